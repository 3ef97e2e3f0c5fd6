// A slow Check must never bring back a session that was signed out or
// replaced while its exchange was held.
#include <gtest/gtest.h>

#include <thread>

#include "account/client.h"
#include "fake_service.h"

using namespace pelkan;
using namespace std::chrono_literals;
using fake::Answer;
using fake::Seen;

// The stand-in server's library is not built with ThreadSanitizer, so its
// own locking is invisible to it; only the client's accesses are in question.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }

// Each case runs Check on its own thread and parks it inside the fake service's session handler.
// The sign-out or new sign-in then runs to its end on the test thread, and only afterwards does
// the held answer go out. The late answer therefore meets a stored session that is no longer the
// one the check started from.
TEST(AccountRace, SlowCheckNeverRestoresAnOldSession) {
  const std::string old = R"({"token":"t1","expiresAt":"2030-01-02T03:04:05Z",)"
                          R"("user":{"id":"u1","name":"Ann","email":"ann@example.com"}})";
  struct Case {
    std::string name;
    // The bare word "unauthenticated" is a marker the handler below turns into a 401; other text
    // is sent unchanged as the body of a 200.
    std::string sessionAnswer;  // what the held session request finally answers
    bool signOut;               // meanwhile: sign out, or else sign in as someone else
  };
  const Case cases[] = {
      {"refreshing check overlapped by sign-out", R"({"user":{"id":"u1","name":"Ann","email":"a@b.c"}})", true},
      {"refreshing check overlapped by a new sign-in", R"({"user":{"id":"u1","name":"Ann","email":"a@b.c"}})", false},
      {"unauthenticated check overlapped by a new sign-in", "unauthenticated", false},
  };
  for (const Case& c : cases) {
    fake::FakeService svc;
    fake::TempDir dir;
    auto ring = vault::makeFolder(dir.path.string());
    auto client = account::Client::New(svc.base(), "0.1.0", "windows", ring).value();
    // Two days before expiry: the check refreshes, and would store t-refreshed.
    client->now = [] {
      return std::chrono::system_clock::time_point(std::chrono::sys_days(std::chrono::year(2029) / 12 / 31));
    };
    // Written straight into the ring, so t1 is in place without a login request.
    ASSERT_TRUE(ring->set("session", old));

    fake::Gate gate;
    // This runs on a thread of the fake service, so blocking here holds back the answer and not
    // the test.
    svc.on("GET /api/v1/auth/session", [&](const Seen&) {
      gate.pass();
      if (c.sessionAnswer == "unauthenticated") return Answer{401, R"({"code":"unauthenticated","message":"Gone."})"};
      return Answer{200, c.sessionAnswer};
    });
    svc.answer("POST /api/v1/auth/refresh",
               {200, R"({"token":"t-refreshed","session":{"expiresAt":"2030-03-01T00:00:00Z"}})"});
    svc.answer("POST /api/v1/auth/logout", {204, ""});
    svc.answer("POST /api/v1/auth/login",
               {200, R"({"token":"t-bob","user":{"id":"u2","name":"Bob","email":"bob@example.com"},)"
                     R"("session":{"expiresAt":"2030-06-01T00:00:00Z"}})"});

    // The checker thread writes this, and the test reads it only after join, which is what orders
    // the two accesses.
    Result<std::optional<account::User>> checked;
    std::thread checker([&] { checked = client->Check({}); });
    // Once the request has arrived, Check is already under way with the old session. Without this
    // wait the sign-out or sign-in could finish before the check began, and nothing would overlap.
    ASSERT_TRUE(gate.waitEntered()) << c.name;
    if (c.signOut) {
      ASSERT_TRUE(client->SignOut({})) << c.name;
    } else {
      ASSERT_TRUE(client->SignIn({}, "bob@example.com", "pw")) << c.name;
    }
    // Opened only after the other call has returned, so the ring already holds its final state
    // when the check resumes.
    gate.open();
    checker.join();
    // Being overtaken is no failure for the check, even where its own answer was a 401.
    ASSERT_TRUE(checked) << c.name;

    auto now = ring->get("session");
    if (c.signOut) {
      EXPECT_FALSE(now) << c.name << ": signed out stays signed out";
      // Signed out is a successful result with no user in it, not an error.
      EXPECT_EQ(client->Current().value(), std::nullopt) << c.name;
    } else {
      ASSERT_TRUE(now) << c.name;
      // Finding t-bob rules out both t1 and t-refreshed, since the record holds one token.
      EXPECT_NE(now->find(R"("token":"t-bob")"), std::string::npos) << c.name << ": " << *now;
      EXPECT_EQ(client->Current().value()->id, "u2") << c.name;
    }
  }
}

// Many callers at once: no lost or torn records, and (under ThreadSanitizer)
// no unguarded access to the session item.
TEST(AccountRace, ConcurrentCallersLeaveAWholeRecord) {
  fake::FakeService svc;
  fake::TempDir dir;
  auto ring = vault::makeFolder(dir.path.string());
  auto client = account::Client::New(svc.base(), "0.1.0", "windows", ring).value();
  // Atomic because logins may be answered on several service threads at once; each one gets its
  // own token: t1, t2 and so on.
  std::atomic<int> issued = 0;
  svc.on("POST /api/v1/auth/login", [&](const Seen&) {
    std::string t = "t" + std::to_string(++issued);
    return Answer{200, R"({"token":")" + t +
                           R"(","user":{"id":"u1","name":"Ann","email":"a@b.c"},)"
                           R"("session":{"expiresAt":"2030-01-01T00:00:00Z"}})"};
  });
  svc.answer("GET /api/v1/auth/session", {200, R"({"user":{"id":"u1","name":"Ann","email":"a@b.c"}})"});
  svc.answer("POST /api/v1/auth/refresh", {200, R"({"token":"t-new","session":{"expiresAt":"2031-01-01T00:00:00Z"}})"});
  svc.answer("POST /api/v1/auth/logout", {204, ""});

  std::vector<std::thread> threads;
  for (int k = 0; k < 6; ++k)
    threads.emplace_back([&, k] {
      for (int i = 0; i < 15; ++i) {
        // Adding k shifts the cycle, so threads do different things at the same step: at i = 0 the
        // six threads do SignIn, Check, Current, SignOut, SignIn and Check.
        switch ((k + i) % 4) {
          case 0: ignore(client->SignIn({}, "a@b.c", "pw"), "only the races matter here"); break;
          case 1: ignore(client->Check({}), "only the races matter here"); break;
          case 2: ignore(client->Current(), "only the races matter here"); break;
          case 3: ignore(client->SignOut({}), "only the races matter here"); break;
        }
      }
    });
  for (auto& t : threads) t.join();
  auto last = ring->get("session");
  // Which call finishes last is left to chance, so a complete record and no record are both right
  // endings. A record that does not parse, or an error other than kNotFound, fails the test.
  if (last) {
    auto s = account::readSession(*last);
    ASSERT_TRUE(s) << *last;
    EXPECT_FALSE(s->token.empty());
    EXPECT_EQ(s->user.id, "u1");
  } else {
    EXPECT_TRUE(is(last.error(), vault::kNotFound)) << last.error().message();
  }
}
