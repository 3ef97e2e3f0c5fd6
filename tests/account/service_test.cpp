// The account client against the local account service, started as its own
// process, and the service's pages.
#include <gtest/gtest.h>
#include <httplib.h>

#include "account/client.h"
#include "base/json.h"
#include "fake_service.h"
#include "service_process.h"

using namespace pelkan;
using namespace std::chrono_literals;
using fake::ServiceProcess;

namespace {

// Fetches a bot-check token as the page would. No reply, a status other than 200, unreadable JSON
// and a missing or non-string token all give the empty string, which BotCheckCanBeWithheld relies
// on to see a refusal.
std::string botToken(const std::string& base) {
  httplib::Client http(base);
  auto res = http.Post("/bot-check/token", "", "text/plain");
  if (!res || res->status != 200) return {};
  auto doc = json::parse(res->body);
  const json::Value* t = doc ? json::member(*doc, "token") : nullptr;
  return t && t->IsString() ? std::string(json::view(*t)) : std::string();
}

// Reads a sign-in code from the service's standard output, where it appears as "code for <email>:
// <code>". The address must be in the form the service prints, trimmed and in lower case. skip
// passes over earlier lines for the same address, so 1 gives the second code. The result is empty
// when no such line comes within waitForLine's time limit.
std::string codeFor(ServiceProcess& svc, const std::string& email, size_t skip = 0) {
  std::string line = svc.waitForLine("code for " + email + ": ", skip);
  return line.empty() ? line : line.substr(line.rfind(' ') + 1);
}

// Asks the service directly, past the client, whether it still honours a token. -1 stands for no
// reply, so it cannot be mistaken for an HTTP status.
int sessionStatus(const std::string& base, const std::string& token) {
  httplib::Client http(base);
  auto res = http.Get("/api/v1/auth/session", {{"Authorization", "Bearer " + token}});
  return res ? res->status : -1;
}

// The token in the stored session; empty both when there is no item and when the item cannot be
// read.
std::string storedToken(vault::Ring& ring) {
  auto item = ring.get("session");
  if (!item) return {};
  auto s = account::readSession(*item);
  return s ? s->token : std::string();
}

// Each test gets its own folder and so starts signed out. Clients made by one fixture share the
// ring even when they talk to different services. dir has to stay declared before ring, because
// ring is built from its path.
struct Local : ::testing::Test {
  fake::TempDir dir;
  std::shared_ptr<vault::Ring> ring = vault::makeFolder(dir.path.string());
  std::shared_ptr<account::Client> clientFor(const ServiceProcess& svc) {
    return account::Client::New(svc.base(), "0.1.0", "windows", ring).value();
  }
};

}  // namespace

// Follows one new account from the first code to a later password sign-in, comparing at each stage
// what the ring holds with what the service accepts.
TEST_F(Local, WholeCodeFlow) {
  ServiceProcess svc({});
  ASSERT_FALSE(svc.base().empty()) << svc.output();
  auto client = clientFor(svc);
  const std::string password = "a sturdy passphrase";

  // The spaces and capitals are deliberate: the code line and the user's address below must both
  // show the trimmed, lower-case form.
  auto challenge = client->StartCode({}, "  New.User@example.com ", botToken(svc.base()));
  ASSERT_TRUE(challenge) << challenge.error().message();
  EXPECT_EQ(challenge->resendAfterS, 30);
  std::string code = codeFor(svc, "new.user@example.com");
  ASSERT_EQ(code.size(), 6u) << svc.output();

  std::string wrong = code;
  // Changes the first digit so that the code is certainly wrong but still six digits: 123456
  // becomes 223456, and 923456 becomes 023456.
  wrong[0] = wrong[0] == '9' ? '0' : static_cast<char>(wrong[0] + 1);
  auto refused = client->VerifyCode({}, challenge->challengeId, wrong, password);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), "invalid_code");
  // A refused code must not leave a session behind.
  EXPECT_FALSE(ring->get("session"));

  // The same challenge still accepts the right code after one wrong try.
  auto user = client->VerifyCode({}, challenge->challengeId, code, password);
  ASSERT_TRUE(user) << user.error().message();
  EXPECT_EQ(user->email, "new.user@example.com");
  EXPECT_FALSE(user->id.empty());
  std::string first = storedToken(*ring);
  ASSERT_FALSE(first.empty());

  // Thirty days left: the check asks and changes nothing.
  auto checked = client->Check({});
  ASSERT_TRUE(checked && *checked);
  EXPECT_EQ(storedToken(*ring), first);

  // Five days left: the check refreshes, and the service retires the old token.
  client->now = [] { return std::chrono::system_clock::now() + 25 * 24h; };
  // Only the client's clock has moved; the service is another process and keeps real time. The 401
  // for the first token below therefore comes from the refresh and not from expiry.
  checked = client->Check({});
  ASSERT_TRUE(checked && *checked);
  EXPECT_EQ((*checked)->id, user->id);
  std::string second = storedToken(*ring);
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second, first);
  EXPECT_EQ(sessionStatus(svc.base(), first), 401);
  EXPECT_EQ(sessionStatus(svc.base(), second), 200);

  ASSERT_TRUE(client->SignOut({}));
  EXPECT_FALSE(ring->get("session"));
  EXPECT_EQ(sessionStatus(svc.base(), second), 401) << "the service was told";

  // The account now exists with the chosen password.
  ASSERT_TRUE(client->SignIn({}, "new.user@example.com", password));
  ASSERT_TRUE(client->SignOut({}));

  // Covers standard output and standard error together. The code itself is not in the list,
  // because the service prints it on purpose.
  std::string log = svc.output();
  for (const std::string& secret : {password, first, second})
    EXPECT_EQ(log.find(secret), std::string::npos) << "the service logged a secret";
}

// The steps build on each other: one challenge is opened, refused for several reasons, used up and
// then replaced. The hour-long resend delay makes "too_soon" certain however slowly the test runs.
TEST_F(Local, CodeRules) {
  ServiceProcess svc({"--resend-after", "3600"});
  ASSERT_FALSE(svc.base().empty()) << svc.output();
  auto client = clientFor(svc);
  // Success maps to "ok", so one comparison covers both outcomes and a mismatch prints the code.
  auto codeOf = [](const Result<account::User>& r) { return r ? std::string("ok") : r.error().code(); };
  auto startOf = [](const Result<account::Challenge>& r) { return r ? std::string("ok") : r.error().code(); };

  // Kept aside so that the same token can be spent once and then offered again.
  std::string bot = botToken(svc.base());
  // Uses a token of its own, which leaves bot unspent whether or not the service looks at the
  // token before the address.
  EXPECT_EQ(startOf(client->StartCode({}, "not-an-address", botToken(svc.base()))), "invalid_email");
  EXPECT_EQ(startOf(client->StartCode({}, "a@example.com", "")), "bot_check_failed");
  EXPECT_EQ(startOf(client->StartCode({}, "a@example.com", "made-up")), "bot_check_failed");
  auto challenge = client->StartCode({}, "a@example.com", bot);
  ASSERT_TRUE(challenge) << challenge.error().message();
  EXPECT_EQ(challenge->resendAfterS, 3600);
  // A different address, so the resend delay cannot be the reason for the refusal.
  EXPECT_EQ(startOf(client->StartCode({}, "b@example.com", bot)), "bot_check_failed") << "one use per token";
  // A fresh token this time, which leaves the 3600-second delay as the reason.
  EXPECT_EQ(startOf(client->StartCode({}, "a@example.com", botToken(svc.base()))), "too_soon");

  std::string code = codeFor(svc, "a@example.com");
  ASSERT_EQ(code.size(), 6u);
  EXPECT_EQ(codeOf(client->VerifyCode({}, "chl_unknown", code, "long enough pw")), "expired_code");
  // The code is right here and only the password is refused. This try does not count towards the
  // limit, as the full run of five below shows.
  EXPECT_EQ(codeOf(client->VerifyCode({}, challenge->challengeId, code, "short")), "weak_password");
  // Four wrong codes are answered as wrong; the fifth already reports the limit.
  const char* expected[] = {"invalid_code", "invalid_code", "invalid_code", "invalid_code", "too_many_attempts"};
  for (const char* e : expected)
    EXPECT_EQ(codeOf(client->VerifyCode({}, challenge->challengeId, "abcdef", "long enough pw")), e);
  EXPECT_EQ(codeOf(client->VerifyCode({}, challenge->challengeId, code, "long enough pw")), "too_many_attempts")
      << "not even the right code after five wrong ones";

  // A spent challenge does not hold back a new one.
  auto again = client->StartCode({}, "a@example.com", botToken(svc.base()));
  ASSERT_TRUE(again) << again.error().message();
  // The first line for this address belongs to the spent challenge, so one line is skipped.
  std::string fresh = codeFor(svc, "a@example.com", 1);
  EXPECT_EQ(codeOf(client->VerifyCode({}, again->challengeId, fresh, "long enough pw")), "ok");

  // With a lifetime of zero the code has lapsed as soon as it is issued, so the test needs no
  // sleep. Code and password are otherwise good, which leaves time as the reason for the refusal.
  ServiceProcess quick({"--code-ttl", "0"});
  ASSERT_FALSE(quick.base().empty());
  auto quickClient = clientFor(quick);
  auto lapsed = quickClient->StartCode({}, "c@example.com", botToken(quick.base()));
  ASSERT_TRUE(lapsed);
  EXPECT_EQ(codeOf(quickClient->VerifyCode({}, lapsed->challengeId, codeFor(quick, "c@example.com"), "long enough pw")),
            "expired_code");
}

TEST_F(Local, SeededUsersAndUnknownTokens) {
  // The seed is split at its first colon, so Bob's password is "other:colon".
  ServiceProcess svc({"--user", "ann@example.com:correct-horse-1", "--user", "bob@example.com:other:colon"});
  ASSERT_FALSE(svc.base().empty()) << svc.output();
  auto client = clientFor(svc);
  struct Case {
    // An empty code means the sign-in must succeed.
    std::string email, password, code;
  };
  // A wrong password and an unknown address must give the same code, so the answer does not reveal
  // which accounts exist.
  const Case cases[] = {
      {"ann@example.com", "correct-horse-1", ""},
      {" ANN@example.com ", "correct-horse-1", ""},
      {"bob@example.com", "other:colon", ""},
      {"ann@example.com", "correct-horse-2", "invalid_credentials"},
      {"nobody@example.com", "correct-horse-1", "invalid_credentials"},
  };
  for (const Case& c : cases) {
    auto r = client->SignIn({}, c.email, c.password);
    EXPECT_EQ(r ? std::string() : r.error().code(), c.code) << c.email << " " << c.password;
  }

  ASSERT_TRUE(ring->set("session", R"({"token":"forged","expiresAt":"0001-01-01T00:00:00Z","user":{"id":"u"}})"));
  // The check succeeds with no user, so callers see an ordinary signed-out state and not an error.
  EXPECT_EQ(client->Check({}).value(), std::nullopt);
  EXPECT_FALSE(ring->get("session")) << "an unknown token signs out";
  // The shared beginning catches the seeded password as well as the wrong one tried above.
  EXPECT_EQ(svc.output().find("correct-horse"), std::string::npos);
}

// What a raw client writes, answered on a connection it keeps open: the
// head and as much body as the answer's Content-Length says.
static std::pair<std::string, std::string> rawExchange(const std::string& base, const std::string& request) {
  const int port = std::stoi(base.substr(base.rfind(':') + 1));
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string in;
  char buf[4096];
  // npos means that the end of the head has not arrived yet and the full length is still unknown.
  size_t need = std::string::npos;
  // Reading until the peer closes would hang, since the connection stays open; the loop stops at
  // the length the head announces.
  while (need == std::string::npos || in.size() < need) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
    size_t end = in.find("\r\n\r\n");
    if (need == std::string::npos && end != std::string::npos) {
      size_t at = in.find("Content-Length: ");
      // The 4 is the blank line's "\r\n\r\n" and the 16 is the length of "Content-Length: ". With
      // the head ending at 100 and a length of 71, need is 175. The name counts only when it
      // stands before the end of the head, and without it, as in a 204, the body is taken as
      // empty.
      need = end + 4 + (at != std::string::npos && at < end ? std::stoul(in.substr(at + 16)) : 0);
    }
  }
  ::close(fd);
  size_t end = in.find("\r\n\r\n");
  // The head never ended, so everything received is returned as the head for the failure message.
  if (end == std::string::npos) return {in, ""};
  return {in.substr(0, end), in.substr(end + 4)};
}

// Sent over a plain socket so that the test decides exactly which headers go out. A service that
// waited for a body until the end of the stream would never answer such a request.
TEST(LocalService, APostWithoutBodyOrLengthIsAnsweredAsAnEmptyBody) {
  ServiceProcess svc({});
  ASSERT_FALSE(svc.base().empty()) << svc.output();
  struct Case {
    std::string path, status, body;
  };
  // Login and start need a JSON object and so refuse the empty body, while logout works without
  // one.
  const Case cases[] = {
      {"/api/v1/auth/login", "HTTP/1.1 400",
       R"({"code":"bad_request","message":"The request body must be a JSON object."})"},
      {"/api/v1/auth/email/start", "HTTP/1.1 400",
       R"({"code":"bad_request","message":"The request body must be a JSON object."})"},
      {"/api/v1/auth/logout", "HTTP/1.1 204", ""},
  };
  for (const Case& c : cases) {
    // No Content-Length, no Transfer-Encoding, and the connection stays open.
    auto [head, body] = rawExchange(svc.base(), "POST " + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Only the beginning is compared, because the reason phrase and the other headers follow it.
    EXPECT_TRUE(head.starts_with(c.status)) << c.path << ": " << head;
    EXPECT_EQ(body, c.body) << c.path;
  }
}

TEST(LocalPages, LoginPagesAndBotCheck) {
  ServiceProcess svc({"--user", "ann@example.com:correct-horse-1"});
  ASSERT_FALSE(svc.base().empty()) << svc.output();
  httplib::Client http(svc.base());
  struct Case {
    std::string path, text;
  };
  const Case cases[] = {
      {"/login?from=desktop&tab=signup", "Create a free account"},
      {"/login?from=desktop&tab=forgot", "Forgot your password?"},
      {"/login?from=desktop", "Log in"},
      {"/bot-check", "pelkan-bot-check-again"},
  };
  for (const Case& c : cases) {
    auto res = http.Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_NE(res->body.find(c.text), std::string::npos) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8") << c.path;
  }
  auto frame = http.Get("/bot-check");
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->has_header("X-Frame-Options")) << "the program frames this page";
  EXPECT_EQ(frame->get_header_value("Content-Security-Policy").find("frame-ancestors"), std::string::npos);
  // This is the text whose absence marks a withheld check in BotCheckCanBeWithheld.
  EXPECT_NE(frame->body.find("var mode=\"answer\""), std::string::npos);

  // The forgot-password pages in the browser: new password, then log in with it.
  auto asked = http.Post("/login/code", "tab=forgot&email=ann%40example.com", "application/x-www-form-urlencoded");
  ASSERT_TRUE(asked);
  ASSERT_EQ(asked->status, 200) << asked->body;
  size_t at = asked->body.find("name=\"challenge\" value=\"");
  ASSERT_NE(at, std::string::npos);
  // 24 is the length of the text just searched for, so at now points to the first character of the
  // value, which runs to the next quote.
  at += 24;
  std::string challenge = asked->body.substr(at, asked->body.find('"', at) - at);
  std::string code = codeFor(svc, "ann@example.com");
  // In a form body a plus sign stands for a space, so the password set here is "brand new horse",
  // the one used to sign in below.
  auto done =
      http.Post("/login/verify", "tab=forgot&challenge=" + challenge + "&code=" + code + "&password=brand+new+horse",
                "application/x-www-form-urlencoded");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200);
  EXPECT_NE(done->body.find("Your password was changed."), std::string::npos) << done->body;

  fake::TempDir dir;
  auto client = account::Client::New(svc.base(), "0.1.0", "windows", vault::makeFolder(dir.path.string())).value();
  // Both halves matter: the new password works and the old one has stopped working.
  EXPECT_TRUE(client->SignIn({}, "ann@example.com", "brand new horse"));
  EXPECT_EQ(client->SignIn({}, "ann@example.com", "correct-horse-1").error().code(), "invalid_credentials");
}

TEST(LocalPages, BotCheckCanBeWithheld) {
  // With either flag the page is still served, but it is not in answer mode and the token request
  // yields nothing.
  for (const char* flag : {"--withhold-bot-check", "--fail-bot-check"}) {
    ServiceProcess svc({flag});
    ASSERT_FALSE(svc.base().empty()) << svc.output();
    EXPECT_EQ(botToken(svc.base()), "") << flag << ": no token is handed out";
    httplib::Client http(svc.base());
    auto page = http.Get("/bot-check");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body.find("var mode=\"answer\""), std::string::npos) << flag;
  }
}
