// The account native methods through App::invoke, and the account client at
// start-up.
#include <gtest/gtest.h>

#include "account/client.h"
#include "fake_service.h"
#include "host/account_methods.h"
#include "host/app.h"
#include "host/startup.h"

using namespace pelkan;
using fake::Answer;
using fake::Seen;

namespace {

// Members are built from top to bottom, and app's config needs both dir.path and svc.base(), so
// app must stay last. They are destroyed in reverse, so app goes while the server still runs and
// the folder still exists.
struct AccountMethods : ::testing::Test {
  fake::FakeService svc;
  fake::TempDir dir;
  App app{dir.path.string(), Config{"https://app.example.test", svc.base()}};

  void SetUp() override {
    // The ring comes first because the client is handed app.ring on the next line.
    app.ring = vault::makeFolder(dir.path.string());
    app.account = account::Client::New(svc.base(), "0.1.0", "windows", app.ring).value();
    installAccountMethods(app);
    svc.answer("POST /api/v1/auth/login",
               {200, R"({"token":"t1","user":{"id":"u1","name":"Ann","email":"ann@example.com"},)"
                     R"("session":{"expiresAt":"2030-01-01T00:00:00Z"}})"});
    svc.answer("POST /api/v1/auth/email/start", {200, R"({"challengeId":"c1","resendAfterS":45})"});
    // The match is on the exact text of the body, so the code must be sent as a JSON string with
    // no space after the colon. "000000" gets the 400 and "123456" gets the account u2.
    svc.on("POST /api/v1/auth/email/verify", [](const Seen& s) {
      if (s.body.find(R"("code":"123456")") == std::string::npos)
        return Answer{400, R"({"code":"invalid_code","message":"That code is not right."})"};
      return Answer{200, R"({"token":"t2","user":{"id":"u2","name":"Bo","email":"bo@example.com"}})"};
    });
    // The name differs from the "Bo" that verify returns, so a CheckAccount result of "Bo B" can
    // only have come from this endpoint.
    svc.answer("GET /api/v1/auth/session", {200, R"({"user":{"id":"u2","name":"Bo B","email":"bo@example.com"}})"});
    svc.answer("POST /api/v1/auth/logout", {204, ""});
  }
};

}  // namespace

// The steps share one app and run in order, each relying on the sign-in state left by those before
// it. The first CheckAccount gives null although the service would answer with u2, because nobody
// has signed in yet.
TEST_F(AccountMethods, ForwardArgumentsResultsAndErrors) {
  struct Step {
    std::string method, args;
    std::string result;  // JSON result, or the error object when the call fails
  };
  const Step steps[] = {
      {"Account", "[]", "null"},
      {"CheckAccount", "[]", "null"},
      {"SignIn", R"([" ann@example.com ","pw"])", R"({"id":"u1","name":"Ann","email":"ann@example.com"})"},
      {"Account", "[]", R"({"id":"u1","name":"Ann","email":"ann@example.com"})"},
      {"StartEmailCode", R"(["bo@example.com","bot"])", R"({"challengeId":"c1","resendAfterS":45})"},
      {"VerifyEmailCode", R"(["c1","000000","long password"])",
       R"({"code":"invalid_code","message":"That code is not right."})"},
      {"VerifyEmailCode", R"(["c1","123456","long password"])", R"({"id":"u2","name":"Bo","email":"bo@example.com"})"},
      {"CheckAccount", "[]", R"({"id":"u2","name":"Bo B","email":"bo@example.com"})"},
      {"SignOut", "[]", "null"},
      {"Account", "[]", "null"},
      {"SignIn", R"(["ann@example.com"])", R"j({"message":"missing argument 2 (password)"})j"},
      {"SignIn", R"(["ann@example.com", 5])", R"j({"message":"argument 2 (password) must be a string"})j"},
      {"SignOut", R"([1])", R"({"message":"expected 0 arguments, got 1"})"},
  };
  for (const Step& s : steps) {
    auto r = app.invoke(s.method, s.args, {});
    EXPECT_EQ(r ? *r : json::errorObject(r.error()), s.result) << s.method << " " << s.args;
  }
  EXPECT_EQ(svc.seen("/api/v1/auth/email/start").at(0).body, R"({"email":"bo@example.com","turnstileToken":"bot"})");
  EXPECT_EQ(svc.seen("/api/v1/auth/login").at(0).body, R"({"email":"ann@example.com","password":"pw"})");
}

TEST_F(AccountMethods, NetworkMethodsAreCancellable) {
  std::stop_source stop;
  // Stopping before the first call means each invoke gets a token that is already stopped, so the
  // outcome does not depend on timing.
  stop.request_stop();
  for (const char* m : {"SignIn", "StartEmailCode", "VerifyEmailCode"}) {
    // The argument count must fit each method, or the call could fail on its arguments instead of
    // reporting "unreachable".
    std::string args = std::string(m) == "VerifyEmailCode" ? R"(["c1","123456","pw"])" : R"(["a@b.c","x"])";
    auto r = app.invoke(m, args, stop.get_token());
    ASSERT_FALSE(r) << m;
    EXPECT_EQ(r.error().code(), "unreachable") << m;
  }
  EXPECT_TRUE(svc.seen().empty()) << "a cancelled call sends nothing";
}

TEST(AccountStartUp, RejectedAddressStopsTheStart) {
  fake::TempDir dir;
  Locations loc{dir.path.string(), "pelkan-test", "dev.pelkan.test", true};
  auto refused = makeApp(loc, Config{"https://app.example.test", "http://api.example.test"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the API address must use https");

  // Reuses loc, so the refused start must leave nothing behind that blocks this one. The trailing
  // slash is there to show that base() drops it.
  auto made = makeApp(loc, Config{"https://app.example.test", "https://api.example.test/"});
  ASSERT_TRUE(made) << made.error().message();
  ASSERT_TRUE((*made)->account);
  EXPECT_EQ((*made)->account->base(), "https://api.example.test");
  EXPECT_TRUE((*made)->has("CheckAccount"));
  EXPECT_EQ((*made)->invoke("Account", "[]", {}).value(), "null");
}
