#pragma once
// Client of the account service: password and e-mail-code sign-in, the
// session kept in the key ring, its check and refresh, and sign-out.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/rfc3339.h"
#include "base/json.h"
#include "base/result.h"
#include "vault/ring.h"

namespace pelkan::account {

// Account errors are Errors with a code; their text is the message alone.
Error unreachable();    // "unreachable": transport failure, time limit, cancellation
Error serviceError();   // "error": the service answered something unusable
Error keychainError();  // "keychain": signed in, but the record could not be kept

struct User {
  std::string id;
  std::string name;
  std::string email;
  bool operator==(const User&) const = default;
};

struct Challenge {
  std::string challengeId;
  std::int64_t resendAfterS = 0;
};

// The sign-in record kept in the ring under kSessionItem.
struct Session {
  std::string token;
  Time expiresAt;  // the zero time when the service gave none
  User user;
  bool operator==(const Session&) const = default;
};

inline constexpr std::string_view kSessionItem = "session";

// JSON forms shared with the native methods and the ring.
std::string toJson(const User& u);
std::string toJson(const Challenge& c);
std::string toJson(const Session& s);
// Lenient reading: members matched without regard to case, others ignored.
// Fails on a non-object or on a member of the wrong type.
Result<User> readUser(const json::Value& v);
Result<Session> readSession(std::string_view text);

// The address as a quoted literal: double quotes, with backslash escapes for
// quotes, backslashes, control and invisible characters (\u00a0, \u200b)
// and bytes that are not UTF-8.
std::string quoted(std::string_view s);

class Client {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Checks the base address: https, or http to a loopback host.
  static Result<std::shared_ptr<Client>> New(std::string_view base, std::string_view version, std::string_view os,
                                             std::shared_ptr<vault::Ring> ring);

  // The stored user, without the network; none when signed out.
  Result<std::optional<User>> Current();
  // Asks the service about the stored session, refreshing it when fewer than
  // seven days remain. An unreachable service never signs the user out.
  Result<std::optional<User>> Check(std::stop_token stop);
  Result<User> SignIn(std::stop_token stop, std::string_view email, std::string_view password);
  Result<Challenge> StartCode(std::stop_token stop, std::string_view email, std::string_view botCheckToken);
  Result<User> VerifyCode(std::stop_token stop, std::string_view challengeId, std::string_view code,
                          std::string_view password);
  // Deletes the stored record first, then tells the service (at most 10 s).
  Result<void> SignOut(std::stop_token stop);

  const std::string& base() const { return base_; }
  const std::string& agent() const { return agent_; }

  // The clock; replace it before the client is shared between threads.
  Clock now = [] { return std::chrono::system_clock::now(); };

 private:
  Client(std::string base, std::string agent, std::shared_ptr<vault::Ring> ring, bool direct)
      : base_(std::move(base)), agent_(std::move(agent)), ring_(std::move(ring)), direct_(direct) {}

  using Body = std::vector<std::pair<std::string, std::string>>;
  using Target = std::function<Result<void>(const json::Value&)>;
  // One exchange. Fails with an account error in every case.
  Result<void> call(std::stop_token stop, std::string_view method, std::string_view path, std::string_view token,
                    const std::optional<Body>& body, const Target& target,
                    std::chrono::milliseconds limit = std::chrono::seconds(45));
  // Stores a sign-in answer as the session and returns its user.
  Result<User> keep(const Session& answer);

  // The session item. read and save expect mu_ held.
  Result<std::optional<Session>> read();
  Result<void> save(const Session& s);
  Result<std::optional<Session>> load();
  void replace(std::string_view oldToken, const Session& next);
  Result<void> forget(std::string_view token);

  const std::string base_;
  const std::string agent_;
  const std::shared_ptr<vault::Ring> ring_;
  const bool direct_;  // a loopback service is never reached through a proxy
  std::mutex mu_;      // guards every read and write of the session item; never held during an exchange
};

}  // namespace pelkan::account
