#pragma once
// The send operation: one request, hop by hop under the redirect policy, on
// the engine that every send of the client shares.
#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "send/types.h"

namespace pelkan::send {

class Engine;

struct ClientOptions {
  // Tests only: a CA bundle trusted in place of the system store. There is no
  // way to turn verification off.
  std::string caFile;
  // The limit of one send, redirects and body included; tests shorten it.
  std::chrono::milliseconds deadline{std::chrono::minutes(5)};
};

class Client {
 public:
  explicit Client(std::string userAgent, ClientOptions options = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends one request, following redirects under the credential rule. Safe to
  // call from many threads at once; stop cancels promptly.
  Result<Response> send(const Request& request, std::stop_token stop = {});

  const std::string& userAgent() const { return userAgent_; }

 private:
  std::string userAgent_;
  ClientOptions options_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace pelkan::send
