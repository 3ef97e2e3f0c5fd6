// The test host's server over real loopback HTTP: the token guard, the
// result and error answers, cancellation (also when it overtakes its call),
// calls running side by side, and the assets under their policy.
#include <gtest/gtest.h>
#include <httplib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/csp.h"
#include "host/file_server.h"
#include "testhost/server.h"
#include "testhost/test_shell.h"

using namespace pelkan;
using namespace std::chrono_literals;

// The server library is a prebuilt, uninstrumented system library: what
// ThreadSanitizer sees inside it (its own pool and queue) it cannot judge.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }

namespace {

// The dist/ prefix is not part of the URL: the asset test fetches these two as / and
// /assets/app.js.
constexpr std::array kFiles{
    File{"dist/index.html", "<!doctype html><title>t</title>"},
    File{"dist/assets/app.js", "console.log(1)"},
};

// Waits until its stop token fires (or 20 s pass) and says which.
struct Waiter {
  // Tests poll these counters from their own thread while server threads change them, hence the
  // atomics. The first falls again when a call ends; the other two only grow.
  std::atomic<int> inFlight{0};
  std::atomic<int> maxInFlight{0};
  std::atomic<int> started{0};

  Result<std::string> operator()(std::stop_token stop) {
    int now = ++inFlight;
    // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends once
    // the stored maximum is at least now. If calls 1 and 2 race and 2 is stored first, call 1
    // leaves at once.
    for (int seen = maxInFlight; now > seen && !maxInFlight.compare_exchange_weak(seen, now);) {}
    // Counted last, so a test that sees n calls started can rely on the other two counters
    // including them.
    ++started;
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The predicate is constantly false, so a spurious wakeup does not end the wait; only a stop
    // or the timeout does. A stop requested before the wait begins makes it return immediately,
    // which the early cancel test needs.
    cv.wait_for(lock, stop, 20s, [] { return false; });
    --inFlight;
    // The inner quotes make the answer a JSON string, and the tests compare the body with them
    // included.
    return std::string(stop.stop_requested() ? "\"stopped\"" : "\"timed out\"");
  }
};

// Runs a real server on its own thread for each test. SetUp registers the native methods, binds
// and then starts the thread; TearDown asks the server to stop before joining, since the join
// would otherwise wait for run() to return.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_shared<App>("unused", Config{});
    app_->add("Echo",
              [](const json::Value& args, std::stop_token) -> Result<std::string> { return json::stringify(args); });
    app_->add("Plain", [](const json::Value&, std::stop_token) -> Result<std::string> {
      return fail("the workspace is not loaded");
    });
    app_->add("Coded", [](const json::Value&, std::stop_token) -> Result<std::string> {
      return fail(Error("timeout", "The request timed out."));
    });
    app_->add("Wait", [this](const json::Value&, std::stop_token stop) { return waiter_(std::move(stop)); });
    token_ = testhost::randomToken();
    server_ = std::make_unique<testhost::Server>(app_, withPolicy("default-src 'self'")(fileServer(files_)), token_);
    // Port 0 lets the system pick a free port. Binding happens before the thread starts, so port_
    // is set before a client needs it.
    auto port = server_->bind(0);
    ASSERT_TRUE(port.has_value());
    port_ = *port;
    thread_ = std::thread([this] { server_->run(); });
  }

  void TearDown() override {
    server_->stop();
    thread_.join();
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    // Longer than the 20 s a Waiter holds out, so a lost cancel shows up as a "timed out" body
    // instead of a broken connection.
    c.set_read_timeout(30, 0);
    return c;
  }

  // Each call makes its own client, so several threads can use this helper at once. The id in the
  // header is the one cancel() later names in its path.
  httplib::Result call(const std::string& method, const std::string& body, const std::string& token,
                       const std::string& id = "c1") {
    httplib::Headers h{{"X-Pelkan-Token", token}, {"X-Pelkan-Call", id}};
    return client().Post(("/native/" + method).c_str(), h, body, "application/json");
  }

  // Expects 204 whether or not a call with this id is running, as the early cancel test relies on.
  void cancel(const std::string& id) {
    auto res = client().Post(("/cancel/" + id).c_str(), httplib::Headers{{"X-Pelkan-Token", token_}}, "", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204);
  }

  FileSet files_{kFiles};
  std::shared_ptr<App> app_;
  Waiter waiter_;
  std::string token_;
  std::unique_ptr<testhost::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(ServerTest, NativeCallsNeedTheToken) {
  struct Case {
    std::string token;
    int status;
  };
  // The third token has the right length but the wrong characters, and the fourth is the right one
  // without its last character. Both length and content therefore have to match.
  const std::vector<Case> cases{
      {"", 403},     {"wrong", 403}, {std::string(token_.size(), 'a'), 403}, {token_.substr(0, token_.size() - 1), 403},
      {token_, 200},
  };
  for (const auto& c : cases) {
    auto res = call("Echo", "[1,\"a\"]", c.token);
    ASSERT_TRUE(res) << c.token;
    EXPECT_EQ(res->status, c.status) << c.token;
    if (c.status == 200) {
      EXPECT_EQ(res->body, "[1,\"a\"]");
    }
  }
  // The cancel route is guarded by the token as well, not just the native calls.
  auto res = client().Post("/cancel/c1", httplib::Headers{{"X-Pelkan-Token", "nope"}}, "", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 403);
}

TEST_F(ServerTest, FailuresAnswer500WithTheErrorObject) {
  struct Case {
    std::string method, body, answer;
  };
  // The code member appears only when the error has one. An unknown method is reported the same
  // way as a failure inside a method.
  const std::vector<Case> cases{
      {"Plain", "[]", R"({"message":"the workspace is not loaded"})"},
      {"Coded", "[]", R"({"code":"timeout","message":"The request timed out."})"},
      {"Missing", "[]", R"({"message":"unknown native method \"Missing\""})"},
  };
  for (const auto& c : cases) {
    auto res = call(c.method, c.body, token_);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500) << c.method;
    EXPECT_EQ(res->body, c.answer) << c.method;
  }
  // A body that is not JSON also gets a 500. Only the status is checked here, not the wording.
  auto res = call("Echo", "{not json", token_);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
}

TEST_F(ServerTest, CancelStopsARunningCall) {
  std::optional<httplib::Result> answer;
  std::thread caller([&] { answer.emplace(call("Wait", "[]", token_, "slow-1")); });
  while (waiter_.started.load() < 1) std::this_thread::sleep_for(5ms);
  // The loop above has seen the call start, so this cancel meets a running call. Without that wait
  // it could arrive first and exercise the case of the next test instead.
  cancel("slow-1");
  caller.join();
  ASSERT_TRUE(answer && *answer);
  // A stopped call is not an error by itself: the method returned a value, so the status is 200.
  EXPECT_EQ((*answer)->status, 200);
  EXPECT_EQ((*answer)->body, "\"stopped\"");
}

TEST_F(ServerTest, ACancelThatOvertakesItsCallStillStopsIt) {
  cancel("early-1");
  // Runs on the test's own thread, as the call should end at once. Were the early cancel
  // forgotten, the body would be "timed out" after 20 s.
  auto res = call("Wait", "[]", token_, "early-1");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "\"stopped\"");
  // Only that one: the next call of another id runs until cancelled.
  std::optional<httplib::Result> answer;
  std::thread caller([&] { answer.emplace(call("Wait", "[]", token_, "later-1")); });
  while (waiter_.started.load() < 2) std::this_thread::sleep_for(5ms);
  // The first call has already answered and left, so the one in flight is later-1, still waiting
  // and untouched by the earlier cancel.
  EXPECT_EQ(waiter_.inFlight.load(), 1);
  cancel("later-1");
  caller.join();
  EXPECT_EQ((*answer)->body, "\"stopped\"");
}

TEST_F(ServerTest, CallsRunSideBySideAndEachCancelsAlone) {
  constexpr int kCalls = 12;
  std::vector<std::thread> callers;
  // Sized up front so that each thread writes its own element and no lock is needed. A call that
  // fails leaves its element empty, which the final comparison catches.
  std::vector<std::string> bodies(kCalls);
  for (int i = 0; i < kCalls; ++i)
    callers.emplace_back([&, i] {
      auto res = call("Wait", "[]", token_, "par-" + std::to_string(i));
      if (res) bodies[static_cast<size_t>(i)] = res->body;
    });
  while (waiter_.started.load() < kCalls) std::this_thread::sleep_for(5ms);
  // The started count alone would not prove parallel calls. With room for only 8, the other four
  // would start after the first ones timed out, and the maximum would stay at 8.
  EXPECT_EQ(waiter_.maxInFlight.load(), kCalls);
  for (int i = 0; i < kCalls; ++i) cancel("par-" + std::to_string(i));
  for (auto& t : callers) t.join();
  for (const auto& b : bodies) EXPECT_EQ(b, "\"stopped\"");
}

TEST_F(ServerTest, AssetsComeWithThePolicy) {
  struct Case {
    std::string path;
    int status;
    std::string type;
  };
  // The query string does not affect which file is found, and no token header is needed for
  // assets. The policy and nosniff headers are expected on the 404 as well.
  const std::vector<Case> cases{
      {"/", 200, "text/html"},
      {"/?token=abc", 200, "text/html"},
      {"/assets/app.js", 200, "javascript"},
      {"/nope.css", 404, ""},
  };
  for (const auto& c : cases) {
    auto res = client().Get(c.path.c_str());
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "default-src 'self'") << c.path;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << c.path;
    if (!c.type.empty()) {
      EXPECT_NE(res->get_header_value("Content-Type").find(c.type), std::string::npos) << c.path;
    }
  }
}

TEST(TestShell, RecordsSavesAndOpenedPagesAndHonoursACancelledDialog) {
  namespace fs = std::filesystem;
  // The random suffix keeps runs that share the temp directory from seeing each other's files.
  fs::path dir = fs::temp_directory_path() / ("pelkan-testshell-" + testhost::randomToken().substr(0, 12));
  fs::create_directories(dir);
  testhost::TestShell shell(dir.string());
  auto chosen = shell.saveFileDialog("a.json");
  // Two layers are checked: the outer one tells success from an error, the inner one tells a
  // chosen path from a cancelled dialog.
  ASSERT_TRUE(chosen && *chosen);
  EXPECT_EQ(**chosen, (dir / "downloads" / "a.json").string());
  // A name that climbs out of the downloads directory is an error, not a cancelled dialog.
  EXPECT_FALSE(shell.saveFileDialog("../escape").has_value());
  ASSERT_TRUE(shell.openUrl("https://app.example.invalid/login?from=desktop&tab=signup"));
  std::ifstream urls(dir / "opened-urls.txt");
  std::string line;
  std::getline(urls, line);
  EXPECT_EQ(line, "https://app.example.invalid/login?from=desktop&tab=signup");
  // The presence of this file makes the next dialog count as cancelled; nothing is written into
  // it. The temporary stream closes at the end of the statement, before the dialog is asked.
  std::ofstream(dir / "cancel-save-dialog") << "";
  auto cancelled = shell.saveFileDialog("b.json");
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(cancelled->has_value());
  fs::remove_all(dir);
}

}  // namespace
