// The native Send method: JSON in and out through App, and the null answer of
// a cancelled call.
#include <gtest/gtest.h>

#include "base/json.h"
#include "host/app.h"
#include "host/send_methods.h"
#include "send/client.h"
#include "support.h"

using namespace pelkan;
using namespace pelkan::send::test;

namespace {

// Googletest builds a new fixture for each test, so the App and its Client carry no state from one
// test into the next.
struct NativeSend : ::testing::Test {
  App app{"/nonexistent", Config{"https://app.example.test", "https://api.example.test"}};
  void SetUp() override {
    app.client = std::make_shared<send::Client>("Pelkan/0.1.0");
    installSendMethods(app);
  }
  // The url is pasted into the JSON as it stands, so it must hold nothing that needs escaping.
  // Whatever is passed as extra lands just before the closing brace and has to begin with a comma.
  static std::string args(const std::string& url, const std::string& extra = "") {
    return R"([{"method":"POST","url":")" + url +
           R"(","headers":[{"name":"X-A","value":"1"}],"body":"hi","hasSecrets":false)" + extra + "}]";
  }
};

TEST_F(NativeSend, AnswersTheResponseRecordOrTheError) {
  RawServer server([](const Seen& s) { return reply(200, "X-Seen: " + *s.header("X-A") + "\r\n", "got " + s.body); });
  struct Case {
    std::string args;
    bool ok;
    std::string code;     // on failure
    std::string message;  // on failure
  };
  // The faults differ in their code: a URL the send refuses gives "upstream", while a bad argument
  // list gives an empty code and a message alone.
  const Case cases[] = {
      {args(server.url("/")), true, "", ""},
      {args("http://"), false, "upstream", "Enter a full URL, like http://localhost:3000 or https://api.example.com."},
      {R"([{"method":"GET","url":1}])", false, "", "the request's url must be a string"},
      {"[]", false, "", "missing argument 1 (request)"},
      {R"([{}, 2])", false, "", "expected 1 argument, got 2"},
  };
  for (const Case& c : cases) {
    auto r = app.invoke("Send", c.args, {});
    if (!c.ok) {
      ASSERT_FALSE(r) << c.args;
      EXPECT_EQ(r.error().code(), c.code) << c.args;
      EXPECT_EQ(r.error().message(), c.message) << c.args;
      continue;
    }
    ASSERT_TRUE(r) << r.error().message();
    auto doc = json::parse(*r);
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["status"].GetInt(), 200);
    EXPECT_STREQ((*doc)["body"].GetString(), "got hi");
    EXPECT_STREQ((*doc)["encoding"].GetString(), "utf-8");
    // The handler puts "got " before the request body "hi", which makes 6 bytes.
    EXPECT_EQ((*doc)["sizeBytes"].GetInt(), 6);
    EXPECT_TRUE((*doc)["durationMs"].IsDouble());
    // Without a blocked redirect the member is absent altogether, not present as false.
    EXPECT_FALSE(doc->HasMember("redirectBlocked"));
    const auto& phases = (*doc)["phases"];
    // Size() - 1 would wrap round on an empty array, so this check has to stop the test first.
    ASSERT_TRUE(phases.IsArray() && phases.Size() >= 2);
    EXPECT_STREQ(phases[phases.Size() - 1]["name"].GetString(), "Download");
    // The server echoes X-A as X-Seen, and the record is expected to give the name in lower case.
    bool seen = false;
    for (const auto& h : (*doc)["headers"].GetArray())
      seen = seen || (std::string(h["name"].GetString()) == "x-seen" && std::string(h["value"].GetString()) == "1");
    EXPECT_TRUE(seen);
  }
}

TEST_F(NativeSend, ACancelledCallAnswersNull) {
  // A stop that fires while the server answers: whether the exchange finished
  // or not, the call gives null and no error.
  std::stop_source stop;
  RawServer server([&](const Seen&) {
    stop.request_stop();
    return reply(200, "", "done");
  });
  auto r = app.invoke("Send", args(server.url("/")), stop.get_token());
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, "null");
  // Also when the send failed, and when it was stopped before it began.
  RawServer silent([](const Seen&) { return Reply{}; }, RawServer::Silent);
  // This server never answers, so the stop has to come from another thread while the call is
  // waiting.
  std::stop_source late;
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    late.request_stop();
  });
  auto cancelled = app.invoke("Send", args(silent.url("/")), late.get_token());
  // Joined before the assertion, because a failed ASSERT returns at once and destroying a joinable
  // thread ends the program.
  t.join();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(*cancelled, "null");
  // The first server's handler has already fired this stop, so the null wins over the error the
  // ftp URL would give.
  auto invalid = app.invoke("Send", args("ftp://x/"), stop.get_token());
  ASSERT_TRUE(invalid);
  EXPECT_EQ(*invalid, "null");
}

}  // namespace
