#pragma once
// A local stand-in for the account service and the web application's pages,
// for development and tests: users, codes and sessions live in memory.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace pelkan::accountservice {

struct Options {
  enum class BotCheck { Answer, Withhold, Fail };
  BotCheck botCheck = BotCheck::Answer;
  std::chrono::seconds codeLifetime{600};
  std::chrono::seconds sessionLifetime{30 * 24 * 3600};
  std::chrono::seconds resendAfter{30};
};

class Service {
 public:
  using Log = std::function<void(std::string_view line)>;

  // log receives the lines meant for the developer: the e-mail codes.
  Service(Options options, Log log);

  // Seeds an account; false when the e-mail is not usable.
  bool addUser(std::string_view email, std::string_view password);
  void install(httplib::Server& server);

 private:
  using Clock = std::chrono::steady_clock;
  struct Account {
    std::string id, name, email;
    std::string salt, hash;  // PBKDF2 of the password; the password itself is not kept
  };
  struct Session {
    std::string email;
    Clock::time_point ends;
    std::chrono::system_clock::time_point endsWall;
  };
  struct Pending {
    std::string email, code;
    Clock::time_point started, ends;
    int wrong = 0;
  };
  struct Outcome {
    int status;
    std::string body;  // JSON
  };

  Outcome login(std::string_view email, std::string_view password);
  Outcome startCode(std::string_view email, std::string_view botToken, bool checkBot);
  Outcome verifyCode(std::string_view challengeId, std::string_view code, std::string_view password);
  Outcome session(std::string_view token);
  Outcome refresh(std::string_view token);
  Outcome logout(std::string_view token);
  std::string issueBotToken();

  // Under mu_.
  Account* find(std::string_view email);
  std::string signedIn(const Account& a);
  const Account* bearer(std::string_view token);
  void purge();

  const Options options_;
  const Log log_;
  std::mutex mu_;                                         // guards everything below
  std::map<std::string, Account, std::less<>> accounts_;  // by normalised e-mail
  std::map<std::string, Session, std::less<>> sessions_;  // by token
  std::map<std::string, Pending, std::less<>> pending_;   // by challenge id
  std::map<std::string, Clock::time_point, std::less<>> botTokens_;
  std::uint64_t nextId_ = 1;
};

}  // namespace pelkan::accountservice
