/*
 * Runs the account client against a local fake HTTP service, with a folder ring in a temporary
 * directory as its store. A typical test sets the answer for a route, calls the client and then
 * compares three things: the result, the requests the service recorded, and the text of the ring's
 * "session" item. The fixture is built anew for each test, but the cases looped over inside one
 * test share it, so recorded requests add up and a stored record stays until it is replaced or
 * removed.
 */
#include "account/client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_service.h"

using namespace pelkan;
using namespace std::chrono_literals;
using account::Client;
using fake::Answer;
using fake::FakeService;
using fake::Seen;

namespace {

// Answers are registered under method and path together, while recorded requests are looked up by
// path alone.
constexpr auto kLogin = "POST /api/v1/auth/login";
constexpr auto kStart = "POST /api/v1/auth/email/start";
constexpr auto kVerify = "POST /api/v1/auth/email/verify";
constexpr auto kSession = "GET /api/v1/auth/session";
constexpr auto kRefresh = "POST /api/v1/auth/refresh";
constexpr auto kLogout = "POST /api/v1/auth/logout";

// The arguments are pasted in without escaping, so they have to be free of quotes and backslashes.
// The expiry sits inside "session" here, whereas the stored record keeps it at the top level.
std::string signInAnswer(std::string_view token, std::string_view id, std::string_view name = "Ann",
                         std::string_view expiresAt = "2030-01-02T03:04:05Z") {
  return std::string(R"({"token":")") + std::string(token) + R"(","user":{"id":")" + std::string(id) + R"(","name":")" +
         std::string(name) + R"(","email":"ann@example.com"},"session":{"expiresAt":")" + std::string(expiresAt) +
         R"("}})";
}

// The exact text the client stores, members in this order. Tests compare it as a string, so a
// change in the order or spacing of the client's output fails them even if the JSON means the
// same.
std::string record(std::string_view token, std::string_view expiresAt, std::string_view name = "Ann") {
  return std::string(R"({"token":")") + std::string(token) + R"(","expiresAt":")" + std::string(expiresAt) +
         R"(","user":{"id":"u1","name":")" + std::string(name) + R"(","email":"ann@example.com"}})";
}

// Members are initialised in the order they are declared: the ring needs the directory, and the
// client needs the service's address and the ring. Reordering them would use members before they
// exist.
struct AccountClient : ::testing::Test {
  FakeService svc;
  fake::TempDir dir;
  std::shared_ptr<vault::Ring> ring = vault::makeFolder(dir.path.string());
  // The extra slash makes every test that uses this client depend on trailing slashes being
  // trimmed; otherwise its request paths would start with two.
  std::shared_ptr<Client> client = Client::New(svc.base() + "/", "0.1.0", "windows", ring).value();

  std::optional<std::string> item() {
    // Any failure to read becomes nullopt, not just absence. Tests that must tell the two apart
    // ask the client instead.
    auto r = ring->get("session");
    return r ? std::optional<std::string>(*r) : std::nullopt;
  }
  // Writes through the ring and past the client, so a test can plant a record the client would
  // never write itself.
  void storeRecord(const std::string& text) { ASSERT_TRUE(ring->set("session", text)); }
  // The clock so many hours before the stored expiry 2030-01-02T03:04:05Z.
  void clockBefore(std::chrono::hours h) {
    // A negative count puts the clock after the expiry: -24h gives 2030-01-03T03:04:05Z. The time
    // is captured by value, so the clock stands still during a test.
    auto expiry = std::chrono::sys_days(std::chrono::year(2030) / 1 / 2) + 3h + 4min + 5s;
    client->now = [t = expiry - h] { return std::chrono::system_clock::time_point(t); };
  }
};

}  // namespace

TEST(AccountNew, AcceptsHttpsAndLoopbackHttpOnly) {
  fake::TempDir dir;
  auto ring = vault::makeFolder(dir.path.string());
  struct Case {
    std::string address, base, error;
  };
  const Case cases[] = {
      {"https://api.example.com", "https://api.example.com", ""},
      {"https://api.example.com/v1///", "https://api.example.com/v1", ""},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", ""},
      {"http://[::1]:3000", "http://[::1]:3000", ""},
      {"http://localhost:5000", "http://localhost:5000", ""},
      {"http://127.200.3.4", "http://127.200.3.4", ""},
      {"http://[::ffff:127.0.0.1]:9", "http://[::ffff:127.0.0.1]:9", ""},
      {"HTTPS://API.example.com", "HTTPS://API.example.com", ""},
      {"http://localhost.example.com", "", "the API address must use https"},
      {"http://localhostx:80", "", "the API address must use https"},
      {"http://LOCALHOST", "", "the API address must use https"},
      {"http://10.0.0.1", "", "the API address must use https"},
      {"http://[::2]", "", "the API address must use https"},
      {"http://[::ffff:10.0.0.1]", "", "the API address must use https"},
      {"http://user@127.0.0.1:8080/", "http://user@127.0.0.1:8080", ""},
      {"http://127.1", "", "the API address must use https"},
      {"http://2130706433/", "", "the API address must use https"},
      {"http://0x7f.0.0.1", "", "the API address must use https"},
      {"http://%6cocalhost", "", "the API address must use https"},
      {"https://127.1", "https://127.1", ""},
      {"ftp://example.com", "", "the API address must use https"},
      {"api.example.com", "", R"("api.example.com" is not an API address)"},
      {"localhost:8080", "", R"("localhost:8080" is not an API address)"},
      {"", "", R"("" is not an API address)"},
      {"https://", "", R"("https://" is not an API address)"},
      {"https:///path", "", R"("https:///path" is not an API address)"},
      {std::string("https://a\0b", 11), "", R"("https://a\x00b" is not an API address)"},
      {"https://a b\"\\\n\x01\x7f\xff\xc3\xa9", "",
       R"("https://a b\"\\\n\x01\x7f\xff)"
       "\xc3\xa9"
       R"(" is not an API address)"},
      {"https://a b\xc2\xa0\xe2\x80\x8b\xc2\x85\xf3\xa0\x80\x81", "",
       R"("https://a b\u00a0\u200b\u0085\U000e0001" is not an API address)"},
  };
  for (const Case& c : cases) {
    auto made = Client::New(c.address, "0.1.0", "windows", ring);
    if (c.error.empty()) {
      ASSERT_TRUE(made) << c.address << ": " << made.error().message();
      // Apart from trailing slashes the base is kept as typed, upper case included.
      EXPECT_EQ((*made)->base(), c.base) << c.address;
      EXPECT_EQ((*made)->agent(), "Pelkan Desktop/0.1.0 (windows)");
    } else {
      ASSERT_FALSE(made) << c.address;
      EXPECT_EQ(made.error().message(), c.error) << c.address;
    }
  }
}

TEST(AccountTime, ParsesAndWritesRfc3339) {
  struct Case {
    std::string in, out;  // out empty: refused
  };
  // What is written back is normalised: trailing zeros of the fraction go, and +00:00 becomes Z,
  // while other offsets stay. Digits past the ninth are cut, not rounded, so a long row of nines
  // does not carry into the next second. They are still checked, which is why the x after twelve
  // digits is refused. 2024 has a 29 February and 2023 has none.
  const Case cases[] = {
      {"2030-01-02T03:04:05Z", "2030-01-02T03:04:05Z"},
      {"2030-01-02t03:04:05.500000000z", "2030-01-02T03:04:05.5Z"},
      {"2030-01-02T05:04:05.000000001+02:00", "2030-01-02T05:04:05.000000001+02:00"},
      {"2030-01-01T23:30:00-05:30", "2030-01-01T23:30:00-05:30"},
      {"2030-01-02T03:04:05+00:00", "2030-01-02T03:04:05Z"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"2023-02-29T00:00:00Z", ""},
      {"2030-01-02 03:04:05Z", ""},
      {"2030-01-02T03:04:05", ""},
      {"2030-01-02T24:00:00Z", ""},
      {"2030-01-02T03:04:05.Z", ""},
      {"2030-01-02T03:04:05.1234567890Z", "2030-01-02T03:04:05.123456789Z"},
      {"2030-01-02T03:04:05.999999999999999999999+01:00", "2030-01-02T03:04:05.999999999+01:00"},
      {"2030-01-02T03:04:05.123456789012x", ""},
      {"2030-01-02T03:04:05+2:00", ""},
      {"2030-01-02T03:04:05Zjunk", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    auto t = account::parseTime(c.in);
    if (c.out.empty()) {
      EXPECT_FALSE(t) << c.in;
    } else {
      ASSERT_TRUE(t) << c.in << ": " << t.error().message();
      EXPECT_EQ(account::formatTime(*t), c.out) << c.in;
    }
  }
  // The seconds count the instant and not the local reading: 05:04:05 at +02:00 is 03:04:05 in
  // UTC.
  EXPECT_EQ(account::parseTime("2030-01-02T05:04:05+02:00")->seconds,
            account::parseTime("2030-01-02T03:04:05Z")->seconds);
  // The zero time is the first second of year 1, and it is also what a record without an expiry
  // holds.
  EXPECT_TRUE(account::Time{}.isZero());
  EXPECT_EQ(account::formatTime(account::Time{}), "0001-01-01T00:00:00Z");
}

TEST_F(AccountClient, SignInSendsTrimmedSortedBodyWithFixedHeadersAndKeepsTheRecord) {
  // The answer mixes the case of its member names and adds an unknown member. Both have to be
  // tolerated, and neither may show in the stored record.
  svc.answer(kLogin, {200, R"({"TOKEN":"t1","extra":[1,2],"User":{"ID":"u1","name":"Ann","Email":"ann@example.com"},)"
                           R"("session":{"expiresat":"2030-01-02T05:04:05.500+02:00"}})"});
  // White space around the address is dropped, but the password may begin or end with a space and
  // has to arrive unchanged.
  auto user = client->SignIn({}, "  ann@example.com\t", " secret pw ");
  ASSERT_TRUE(user) << user.error().message();
  EXPECT_EQ(*user, (account::User{"u1", "Ann", "ann@example.com"}));

  auto sent = svc.seen("/api/v1/auth/login");
  ASSERT_EQ(sent.size(), 1u);
  const Seen& s = sent[0];
  EXPECT_EQ(s.method, "POST");
  EXPECT_EQ(s.body, R"({"email":"ann@example.com","password":" secret pw "})");
  EXPECT_EQ(s.header("User-Agent"), "Pelkan Desktop/0.1.0 (windows)");
  EXPECT_EQ(s.header("Accept"), "application/json");
  EXPECT_EQ(s.header("X-Pelkan-Client"), "bearer");
  EXPECT_EQ(s.header("Content-Type"), "application/json");
  // A count of one shows that the client's value replaces any default of the HTTP library instead
  // of being sent beside it.
  for (const char* h : {"User-Agent", "Accept", "X-Pelkan-Client", "Content-Type"}) EXPECT_EQ(s.count(h), 1u) << h;
  EXPECT_EQ(s.count("Authorization"), 0u);
  // HTTP libraries may add "Expect: 100-continue" to a request with a body; none may be sent here.
  EXPECT_EQ(s.count("Expect"), 0u);

  // The fraction .500 is stored as .5 and the offset is kept, so the expiry is rewritten in the
  // normal form and not copied from the answer.
  EXPECT_EQ(item(), R"({"token":"t1","expiresAt":"2030-01-02T05:04:05.5+02:00",)"
                    R"("user":{"id":"u1","name":"Ann","email":"ann@example.com"}})");
  EXPECT_EQ(client->Current().value(), *user);
}

TEST_F(AccountClient, EmailIsSentWithWhiteSpaceTrimmed) {
  svc.answer(kLogin, {200, signInAnswer("t1", "u1")});
  svc.answer(kStart, {200, R"({"challengeId":"c1","resendAfterS":30})"});
  struct Case {
    std::string typed, sent;
  };
  // Trimming has to go by whole characters. The no-break space is the bytes C2 A0, so a lone A0 at
  // the end is not white space and stays, just as the last byte of é does. An address of nothing
  // but white space is still sent, as an empty string.
  const Case cases[] = {
      {" \t ann@example.com\r\n", "ann@example.com"},
      {"\xc2\xa0"
       "ann@example.com\xe3\x80\x80\xe2\x80\x83",
       "ann@example.com"},  // no-break, ideographic, em space
      {"ann@exampl\xc3\xa9", "ann@exampl\xc3\xa9"},
      {"ann @example.com\xa0", "ann @example.com\xa0"},  // inner space and a stray byte stay
      {" \xc2\xa0 ", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(client->SignIn({}, c.typed, "pw")) << c.typed;
    ASSERT_TRUE(client->StartCode({}, c.typed, "bot")) << c.typed;
    for (const char* path : {"/api/v1/auth/login", "/api/v1/auth/email/start"}) {
      // Requests pile up over the cases, so the last one recorded belongs to this case.
      auto doc = json::parse(svc.seen(path).back().body);
      ASSERT_TRUE(doc) << path;
      EXPECT_EQ(json::view((*doc)["email"]), c.sent) << path << ": " << c.typed;
    }
  }
}

TEST_F(AccountClient, CodeFlowBodiesAndChallenge) {
  svc.answer(kStart, {200, R"({"challengeId":"c1","resendAfterS":30})"});
  svc.answer(kVerify, {200, signInAnswer("t2", "u2")});
  auto challenge = client->StartCode({}, " new@example.com ", "bot-token");
  ASSERT_TRUE(challenge) << challenge.error().message();
  EXPECT_EQ(challenge->challengeId, "c1");
  EXPECT_EQ(challenge->resendAfterS, 30);
  EXPECT_EQ(account::toJson(*challenge), R"({"challengeId":"c1","resendAfterS":30})");
  EXPECT_EQ(svc.seen("/api/v1/auth/email/start").at(0).body,
            R"({"email":"new@example.com","turnstileToken":"bot-token"})");

  // Unlike the address, the challenge, code and password are sent as typed. The code travels as a
  // string, which keeps its leading zero.
  auto user = client->VerifyCode({}, " c1", "012345 ", " a new password ");
  ASSERT_TRUE(user) << user.error().message();
  EXPECT_EQ(user->id, "u2");
  EXPECT_EQ(svc.seen("/api/v1/auth/email/verify").at(0).body,
            R"({"challengeId":" c1","code":"012345 ","password":" a new password "})")
      << "members sorted by name, values unchanged";
  // Confirming a code stores a session just as a password sign-in does.
  EXPECT_NE(item()->find(R"("token":"t2")"), std::string::npos);

  // Each of these comes with status 200 but is unusable: an empty identifier, a missing one, a
  // number given as a string, and an array in place of an object.
  for (const char* answer : {R"({"challengeId":"","resendAfterS":30})", R"({"resendAfterS":30})",
                             R"({"challengeId":"c","resendAfterS":"30"})", R"([1])"}) {
    svc.answer(kStart, {200, answer});
    auto bad = client->StartCode({}, "a@b.c", "t");
    ASSERT_FALSE(bad) << answer;
    EXPECT_EQ(bad.error().code(), "error") << answer;
  }
}

TEST_F(AccountClient, FailedExchangesGiveCodedErrorsAndStoreNothing) {
  // A valid sign-in waits at the redirect's target, so a client that followed it would succeed and
  // be caught by the checks below.
  svc.answer("POST /elsewhere", {200, signInAnswer("stolen", "u9")});
  // Whole, this answer would sign in; cut at 1 MiB it is not JSON.
  std::string big = signInAnswer("t", "u1");
  // The padding goes in just before the closing brace, which leaves the JSON valid. Its
  // million-odd letters alone reach 1 MiB, so the whole answer is over the limit.
  big.insert(big.size() - 1, ",\"pad\":\"" + std::string(1 << 20, 'x') + "\"");
  struct Case {
    std::string name;
    Answer answer;
    std::string code, message;  // message empty: the built-in one
  };
  // A code and message from the service are passed on only when both are present and the code is
  // not empty; otherwise the built-in error takes their place. The deeply nested bodies check that
  // the parser gives up with an error and does not exhaust the stack.
  const Case cases[] = {
      {"500 with HTML", {500, "<html><body>oops</body></html>"}, "error", ""},
      {"401 with an error object",
       {401, R"({"code":"unauthenticated","message":"Log in again."})"},
       "unauthenticated",
       "Log in again."},
      {"members read without regard to case",
       {400, R"({"Code":"invalid_code","MESSAGE":"Wrong code."})"},
       "invalid_code",
       "Wrong code."},
      {"error object with an empty code", {401, R"({"code":"","message":"x"})"}, "error", ""},
      {"error object without a message", {429, R"({"code":"slow_down"})"}, "error", ""},
      {"302 is not followed", {302, "", {{"Location", "/elsewhere"}}}, "error", ""},
      {"302 with a usable error object",
       {302, R"({"code":"moved","message":"Use the new address."})", {{"Location", "/elsewhere"}}},
       "moved",
       "Use the new address."},
      {"success body over 1 MiB", {200, big}, "error", ""},
      {"success that is not JSON", {200, "ok"}, "error", ""},
      {"success nested a million deep", {200, std::string(1 << 20, '[')}, "error", ""},
      {"error answer nested a million deep", {500, std::string(1 << 20, '{')}, "error", ""},
      {"empty user id", {200, signInAnswer("t", "")}, "error", ""},
      {"no token", {200, R"({"user":{"id":"u1"}})"}, "error", ""},
      {"token of the wrong type", {200, R"({"token":5,"user":{"id":"u1"}})"}, "error", ""},
      {"unreadable expiry", {200, signInAnswer("t", "u1", "Ann", "tomorrow")}, "error", ""},
  };
  for (const Case& c : cases) {
    svc.answer(kLogin, c.answer);
    auto r = client->SignIn({}, "ann@example.com", "pw");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code(), c.code) << c.name;
    EXPECT_EQ(r.error().message(), c.message.empty() ? account::serviceError().message() : c.message) << c.name;
    // The ring is shared by all the cases, so one stored record would also fail the cases after
    // it.
    EXPECT_FALSE(item()) << c.name << ": nothing is stored when an exchange fails";
  }
  EXPECT_TRUE(svc.seen("/elsewhere").empty()) << "redirects are never followed";

  // Just under the limit still reads whole, so the cut is at 1 MiB and not before.
  std::string answer = signInAnswer("t", "u1");
  // The member adds 9 characters besides its letters: 8 before them and the closing quote. With A
  // as the size before, the total is A + 9 + (1048576 - A - 10) = 1048575, one byte under the
  // limit.
  answer.insert(answer.size() - 1, ",\"pad\":\"" + std::string((1 << 20) - answer.size() - 10, 'x') + "\"");
  ASSERT_EQ(answer.size(), (1u << 20) - 1);
  svc.answer(kLogin, {200, answer});
  EXPECT_TRUE(client->SignIn({}, "ann@example.com", "pw"));
}

TEST_F(AccountClient, UnreachableAndCancelled) {
  fake::ClosedPort closed;
  auto away = Client::New(closed.base(), "0.1.0", "windows", ring).value();
  auto r = away->SignIn({}, "ann@example.com", "pw");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), "unreachable");
  EXPECT_EQ(r.error().message(), "Pelkan could not be reached. Check your connection and try again.");

  // A held answer: cancelling the call ends it while the server still waits.
  // The handler shares the gate, as it may still be waking when the test ends.
  auto gate = std::make_shared<fake::Gate>();
  svc.on(kLogin, [gate](const Seen&) {
    gate->pass();
    return Answer{200, signInAnswer("late", "u1")};
  });
  std::stop_source stop;
  // The stop is requested only once the handler has been entered, so it interrupts a request in
  // progress and not one that has yet to start.
  std::thread canceller([&] {
    if (gate->waitEntered()) stop.request_stop();
  });
  auto cancelled = client->SignIn(stop.get_token(), "ann@example.com", "pw");
  EXPECT_FALSE(gate->isOpen()) << "the call returned before the server answered";
  // Opened only after the check above, to release the handler that is still being held; the
  // canceller does not depend on it.
  gate->open();
  canceller.join();
  ASSERT_FALSE(cancelled);
  // A cancelled call carries the same code as a lost connection, so callers cannot tell the two
  // apart by code.
  EXPECT_EQ(cancelled.error().code(), "unreachable");
  EXPECT_FALSE(item());
}

TEST_F(AccountClient, AnswersCutOffInTheHeadAreUnreachable) {
  struct Case {
    std::string bytes, code;
  };
  // The code tells whether a whole answer arrived. A head without its blank line, an interim 100
  // followed by an unfinished head, and a body shorter than announced (9 bytes of 400) all count
  // as unreachable. A complete but unusable answer is "error".
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\n", "unreachable"},
      {"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", "unreachable"},
      {"HTTP/1.1 302 Found\r\nLocation: /api/v1/auth/login\r\n", "unreachable"},
      {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r", "unreachable"},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", "unreachable"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n{\"token\":", "unreachable"},
      // A whole head is an answer, even with nothing after it.
      {"HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n", "error"},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + signInAnswer("t", ""), "error"},
  };
  for (const Case& c : cases) {
    fake::RawAnswer raw(c.bytes);
    auto cut = Client::New(raw.base(), "0.1.0", "windows", ring).value();
    auto r = cut->SignIn({}, "ann@example.com", "pw");
    ASSERT_FALSE(r) << c.bytes;
    EXPECT_EQ(r.error().code(), c.code) << c.bytes;
    EXPECT_FALSE(item()) << c.bytes;
  }
  // The counterpart to the cases above: without a Content-Length the body ends when the connection
  // closes, and that has to count as complete.
  fake::RawAnswer whole("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + signInAnswer("t1", "u1"));
  auto ok = Client::New(whole.base(), "0.1.0", "windows", ring).value()->SignIn({}, "ann@example.com", "pw");
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->id, "u1");
}

TEST_F(AccountClient, CheckRefreshesOnlyInsideSevenDays) {
  struct Case {
    std::string name;
    std::string expiresAt;
    std::chrono::hours before;
    bool refresh;
  };
  // The margin is seven days, and a session already past its expiry is still offered for renewal.
  // In the last case the clock stands at 2030 and the expiry in year 1, so only special treatment
  // of the zero time keeps it from being renewed.
  const Case cases[] = {
      {"8 days left", "2030-01-02T03:04:05Z", 8 * 24h, false},
      {"6 days left", "2030-01-02T03:04:05Z", 6 * 24h, true},
      {"expired a day ago", "2030-01-02T03:04:05Z", -24h, true},
      {"no expiry given", "0001-01-01T00:00:00Z", 0h, false},
  };
  svc.answer(kSession, {200, R"({"user":{"id":"u1","name":"Ann Lee","email":"ann@example.com"}})"});
  svc.answer(kRefresh, {200, R"({"token":"t2","session":{"expiresAt":"2030-02-01T00:00:00.25Z"}})"});
  for (const Case& c : cases) {
    storeRecord(record("t1", c.expiresAt));
    clockBefore(c.before);
    // Counted before the call because earlier cases have left requests behind; the difference is
    // what this case sent.
    size_t refreshes = svc.seen("/api/v1/auth/refresh").size();
    auto user = client->Check({});
    ASSERT_TRUE(user && *user) << c.name;
    EXPECT_EQ((*user)->name, "Ann Lee") << c.name << ": the service's user replaces the stored one";
    EXPECT_EQ(svc.seen("/api/v1/auth/refresh").size(), refreshes + (c.refresh ? 1 : 0)) << c.name;
    // The refresh answer names no user, so the renewed record combines its token and expiry with
    // the user from the session answer. Without a refresh, the new name is still written beside
    // the old token.
    EXPECT_EQ(item(),
              c.refresh ? record("t2", "2030-02-01T00:00:00.25Z", "Ann Lee") : record("t1", c.expiresAt, "Ann Lee"))
        << c.name;
  }
  const Seen asked = svc.seen("/api/v1/auth/session").back();
  EXPECT_EQ(asked.header("Authorization"), "Bearer t1");
  EXPECT_EQ(asked.count("Content-Type"), 0u);
  // Renewal is authorised by the token it replaces. Each case stores t1 again, so the t2 of an
  // earlier case does not appear here.
  const Seen renewed = svc.seen("/api/v1/auth/refresh").back();
  EXPECT_EQ(renewed.header("Authorization"), "Bearer t1");
  EXPECT_EQ(renewed.body, "");
  EXPECT_EQ(renewed.count("Content-Type"), 0u) << "no body, no content type";
}

TEST_F(AccountClient, CheckOutcomes) {
  const std::string stored = record("t1", "2030-01-02T03:04:05Z");
  struct Case {
    std::string name;
    Answer session, refresh;
    bool signedIn;
    std::string after;  // the item afterwards; empty: deleted
  };
  // Only the code "unauthenticated" ends the session; other refusals, broken answers and failed
  // renewals leave the record as it was. In the last case the session answer has an empty user
  // identifier, so "Someone" may not replace the stored user either.
  const Case cases[] = {
      {"unauthenticated signs out", {401, R"({"code":"unauthenticated","message":"Gone."})"}, {}, false, ""},
      {"another code keeps the user", {403, R"({"code":"forbidden","message":"No."})"}, {}, true, stored},
      {"an unusable answer keeps the user", {502, "<html></html>"}, {}, true, stored},
      {"a failed refresh is ignored",
       {200, R"({"user":{"id":"u1","name":"Ann","email":"ann@example.com"}})"},
       {500, "x"},
       true,
       stored},
      {"a refresh without a token is ignored",
       {200, R"({"user":{"id":"","name":"Someone","email":"x@y.z"}})"},
       {200, R"({"token":"","session":{"expiresAt":"2031-01-01T00:00:00Z"}})"},
       true,
       stored},
  };
  // One day before expiry is inside the renewal margin, so a successful session check goes on to
  // the refresh that the later cases make fail.
  clockBefore(24h);
  for (const Case& c : cases) {
    storeRecord(stored);
    svc.answer(kSession, c.session);
    svc.answer(kRefresh, c.refresh);
    auto user = client->Check({});
    ASSERT_TRUE(user) << c.name;
    EXPECT_EQ(user->has_value(), c.signedIn) << c.name;
    if (c.signedIn) {
      EXPECT_EQ((*user)->name, "Ann") << c.name;
    }
    EXPECT_EQ(item().value_or(""), c.after) << c.name;
    EXPECT_EQ(client->Current()->has_value(), c.signedIn) << c.name;
  }

  storeRecord(stored);
  fake::ClosedPort closed;
  // This client shares the ring but talks to a port where nobody listens, so the stored record is
  // all it can answer from.
  auto away = Client::New(closed.base(), "0.1.0", "windows", ring).value();
  auto kept = away->Check({});
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->id, "u1");
  EXPECT_EQ(item(), stored) << "an unreachable service never signs out";
}

TEST_F(AccountClient, UnusableItemsReadAsSignedOutAndStay) {
  // Each text fails for a different reason: no JSON, an empty token, an array in place of an
  // object, an expiry that cannot be read.
  for (const std::string text : {"not json", R"({"token":"","user":{"id":"u1"}})", R"(["t1"])",
                                 R"({"token":"t1","expiresAt":"soon","user":{"id":"u1"}})"}) {
    storeRecord(text);
    size_t asked = svc.seen().size();
    EXPECT_EQ(client->Current().value(), std::nullopt) << text;
    EXPECT_EQ(client->Check({}).value(), std::nullopt) << text;
    EXPECT_EQ(svc.seen().size(), asked) << text << ": no exchange without a session";
    EXPECT_EQ(item(), text) << "the item is left in place";
  }

  // A ring that cannot be read (not mere absence) is an error for both.
  ASSERT_TRUE(ring->remove("session"));
  // The folder ring keeps the item in a file of this name. A directory in its place makes reading
  // fail, which is different from finding nothing. The item is removed first because its file
  // would occupy the path.
  std::filesystem::create_directories(dir.path / "development.session");
  EXPECT_FALSE(client->Current());
  EXPECT_FALSE(client->Check({}));
}

// The credential store refuses values over its size limit; a folder ring
// that cannot be written fails the same way for the client.
TEST_F(AccountClient, RecordTheRingRefusesEndsSignInWithKeychain) {
  std::filesystem::path blocked = dir.path / "not-a-folder";
  std::ofstream(blocked) << "a file where the ring's folder should be";
  struct Case {
    std::string name;
    std::shared_ptr<vault::Ring> ring;
    std::string userName;
  };
  // The ring's directory path is taken by a regular file, so the ring cannot create its folder
  // when the client stores the record.
  std::vector<Case> cases = {{"folder ring that cannot be written", vault::makeFolder(blocked.string()), "Ann"}};
  // The Secret Service is reached over the session bus. Without one the test is marked as failed
  // but goes on with the folder case. The user name alone is 2560 bytes, so the JSON around it
  // takes the record over the limit. The process number keeps the service name of parallel runs
  // apart.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS"))
    cases.push_back({"credential store, record over its size limit",
                     vault::makeKeychain("Pelkan-test-" + std::to_string(::getpid())),
                     std::string(vault::kMaxValueBytes, 'n')});
  else
    ADD_FAILURE() << "no session bus: run inside tools/test-session.sh to test the credential store";
  for (const Case& c : cases) {
    svc.answer(kLogin, {200, signInAnswer("t1", "u1", c.userName)});
    auto signedIn = Client::New(svc.base(), "0.1.0", "windows", c.ring).value();
    auto r = signedIn->SignIn({}, "ann@example.com", "pw");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code(), "keychain") << c.name;
    EXPECT_EQ(r.error().message(), "You could not be kept signed in, because this computer's keychain is locked.")
        << c.name;
    // Reading may itself fail on the blocked folder; value_or treats that like being signed out,
    // as either shows that no session was kept.
    EXPECT_EQ(signedIn->Current().value_or(std::nullopt), std::nullopt) << c.name;
  }
}

TEST_F(AccountClient, SignOutDeletesFirstThenTellsTheService) {
  storeRecord(record("t1", "2030-01-02T03:04:05Z"));
  // The handler runs while SignOut is waiting for its answer, so it sees the ring as it is at that
  // moment. The 500 shows that the service's answer does not decide the outcome.
  svc.on(kLogout, [&](const Seen&) {
    EXPECT_FALSE(item()) << "the record is gone before the service hears of it";
    return Answer{500, "down"};
  });
  ASSERT_TRUE(client->SignOut({}));
  EXPECT_FALSE(item());
  auto told = svc.seen("/api/v1/auth/logout");
  ASSERT_EQ(told.size(), 1u);
  // The token has to be taken from the record before the record is deleted, or there would be
  // nothing to authorise this request with.
  EXPECT_EQ(told[0].header("Authorization"), "Bearer t1");

  ASSERT_TRUE(client->SignOut({})) << "signed out already";
  EXPECT_EQ(svc.seen("/api/v1/auth/logout").size(), 1u) << "nobody to tell";

  storeRecord(record("t1", "2030-01-02T03:04:05Z"));
  fake::ClosedPort closed;
  auto away = Client::New(closed.base(), "0.1.0", "windows", ring).value();
  // Signing out is a local act first: it succeeds and removes the record even when the service
  // cannot be told.
  EXPECT_TRUE(away->SignOut({}));
  EXPECT_FALSE(item());
  EXPECT_EQ(away->Current().value(), std::nullopt);
}
