#pragma once
// The native object the interface calls: App and its method table.
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace pelkan {
namespace shell {
class Shell;
}
namespace send {
class Client;
}
namespace vault {
class Ring;
class Vault;
}  // namespace vault
namespace store {
class Store;
}
namespace account {
class Client;
}

// Fixed values of the host.
inline constexpr std::string_view kAppName = "Pelkan";
inline constexpr std::string_view kAppDescription = "Lightweight API client";
inline constexpr std::string_view kAppVersion = PELKAN_VERSION;  // the project version, from the build
inline constexpr std::string_view kPlatformWord = "windows";

struct Config {
  std::string webAppUrl;      // https origin, no trailing slash
  std::string accountApiUrl;  // https origin
};

class App {
 public:
  // A method takes the JSON array of its arguments and the call's
  // cancellation, and answers JSON text or an error.
  using Method = std::function<Result<std::string>(const json::Value& args, std::stop_token)>;

  App(std::string dir, Config config) : dir(std::move(dir)), config(std::move(config)) {}

  // Runs one call. Never throws: an unknown method, malformed arguments or
  // anything a method throws come back as errors.
  Result<std::string> invoke(std::string_view method, std::string_view argsJson, std::stop_token stop) noexcept;

  void add(std::string name, Method m) { methods_[std::move(name)] = std::move(m); }
  bool has(std::string_view name) const { return methods_.find(name) != methods_.end(); }

  // Shutdown hook, registered with the shell; every part that holds state
  // adds its own step.
  void close();
  void onClose(std::function<void()> step) { closeSteps_.push_back(std::move(step)); }

  const std::string dir;
  const Config config;
  shell::Shell* shell = nullptr;  // set once the shell exists; dialogs and the browser go through it

  std::shared_ptr<vault::Ring> ring;
  std::shared_ptr<vault::Vault> vault;
  std::shared_ptr<send::Client> client;
  std::shared_ptr<account::Client> account;

  std::mutex mu;                        // guards store
  std::shared_ptr<store::Store> store;  // none until the first successful Load

  std::mutex earlyMu;  // guards early
  // The workspace loaded at start while the web view comes up, for the first
  // Load to hand over; none when that load failed (Load then tries itself).
  std::future<std::optional<std::string>> early;

 private:
  std::map<std::string, Method, std::less<>> methods_;
  std::vector<std::function<void()>> closeSteps_;
};

}  // namespace pelkan
