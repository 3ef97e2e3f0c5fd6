#pragma once
// Loopback HTTP server of the test host: the embedded files under the real
// policy, and the native methods behind a per-run token.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "host/app.h"
#include "shell/shell.h"

namespace httplib {
class Server;
}

namespace pelkan::testhost {

class Server {
 public:
  // `assets` is the asset handler with the policy middleware already applied.
  Server(std::shared_ptr<App> app, shell::AssetHandler assets, std::string token);
  ~Server();

  // Binds 127.0.0.1 (port 0 picks a free one) and returns the port.
  Result<int> bind(int port);
  // Serves until stop(); returns when the server has stopped.
  void run();
  void stop();

  const std::string& token() const { return token_; }

 private:
  bool authorised(const std::string& given) const;
  std::shared_ptr<std::stop_source> beginCall(const std::string& id);
  void endCall(const std::string& id);
  void cancelCall(const std::string& id);

  std::shared_ptr<App> app_;
  shell::AssetHandler assets_;
  const std::string token_;
  std::unique_ptr<httplib::Server> http_;

  std::mutex mu_;  // guards calls_ and early_
  std::map<std::string, std::shared_ptr<std::stop_source>> calls_;
  std::set<std::string> early_;  // cancels that arrived before their call
};

// 32 random bytes as hex.
std::string randomToken();

}  // namespace pelkan::testhost
