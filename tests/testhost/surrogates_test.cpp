// Text holding a lone UTF-16 surrogate, as JSON.stringify writes it for a
// string cut between the two halves of a pair, through the test host's real
// bridge and the real App: Save and Send go on working, the half becomes
// U+FFFD, and a whole pair stays the character it is.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "base/json.h"
#include "host/csp.h"
#include "host/file_server.h"
#include "host/files.h"
#include "host/locations.h"
#include "host/startup.h"
#include "testhost/server.h"
#include "testhost/test_shell.h"

using namespace pelkan;

// Each test drives an App built over a temporary data directory: SetUp binds a server to a
// loopback port and runs it on a thread, call() posts a JSON argument array, and stringAt() picks
// one string out of the workspace that Load returns. One test saves and reloads texts with broken
// escapes, the other sends a request to a local echo server and looks at what arrives. The bodies
// are raw string literals, so the backslash escapes reach the JSON parser undecoded. TearDown has
// to stop the server before it joins the thread, or the join would wait on a server still running.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kFace = "\xF0\x9F\x98\x80";  // U+1F600, written "\ud83d\ude00"

constexpr std::array kFiles{File{"dist/index.html", "<!doctype html><title>t</title>"}};

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelkan-surrogates-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so tmpl has to be a mutable string.
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

class Surrogates : public ::testing::Test {
 protected:
  void SetUp() override {
    Locations loc;
    loc.dir = (tmp_.path / "data").string();
    loc.instanceId = "com.pelkan.desktop.dev.surrogates";
    loc.appId = applicationId(loc.instanceId);
    loc.development = true;
    auto app = makeApp(loc, Config{"https://app.example.test", "https://api.example.test"});
    ASSERT_TRUE(app) << app.error().message();
    app_ = *app;
    token_ = testhost::randomToken();
    server_ = std::make_unique<testhost::Server>(app_, fileServer(files_), token_);
    // Asking for port 0 and keeping the port that bind returns avoids a clash with a fixed number;
    // call() needs port_ before the thread starts.
    auto port = server_->bind(0);
    ASSERT_TRUE(port.has_value());
    port_ = *port;
    thread_ = std::thread([this] { server_->run(); });
  }
  // gtest runs this even when an ASSERT ended SetUp early, so the server, the thread and the app
  // may each be unset.
  void TearDown() override {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    if (app_) app_->close();
  }

  // POST /native/<method> as the page sends it.
  std::pair<int, std::string> call(const std::string& method, const std::string& body) {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    // The counter gives every call its own id within a test: c1, c2 and so on.
    httplib::Headers h{{"X-Pelkan-Token", token_}, {"X-Pelkan-Call", "c" + std::to_string(++calls_)}};
    auto res = c.Post(("/native/" + method).c_str(), h, body, "application/json");
    // 0 is no HTTP status, so a lost connection fails any comparison with 200 or 500.
    if (!res) return {0, "no answer"};
    return {res->status, res->body};
  }

  // Declared first and so destroyed last: the directory is removed after the server and this
  // fixture's hold on the app are gone.
  TempDir tmp_;
  FileSet files_{kFiles};
  std::shared_ptr<App> app_;
  std::string token_;
  std::unique_ptr<testhost::Server> server_;
  std::thread thread_;
  int port_ = 0;
  int calls_ = 0;
};

// Reads the member from the first element of the list. Failures come back as bracketed texts, so a
// failed EXPECT_EQ prints which step went wrong.
std::string stringAt(const std::string& workspace, const char* list, const char* member) {
  auto doc = json::parse(workspace);
  if (!doc || !doc->IsObject()) return "<not a workspace>";
  const json::Value* l = json::member(*doc, list);
  if (!l || !l->IsArray() || l->Empty()) return "<no document>";
  const json::Value* v = json::member((*l)[0], member);
  return v && v->IsString() ? std::string(json::view(*v)) : "<no text>";
}

}  // namespace

TEST_F(Surrogates, SaveKeepsWorkingAndLoadsTheHalfAsReplacement) {
  ASSERT_EQ(call("Load", "[false]").first, 200);
  // written is the escape text put into the JSON, stored the UTF-8 expected back; an empty stored
  // marks a body that Save must refuse.
  struct Case {
    std::string written, stored;
  };
  const std::string R(kReplacement), F(kFace);
  const Case cases[] = {
      {R"(cut \ud83d)", "cut " + R},
      {R"(\ude00 first)", R + " first"},
      {R"(two \ud83d\ud83d halves)", "two " + R + R + " halves"},
      {R"(pair \ud83d\ude00 and \uD83D\uDE00)", "pair " + F + " and " + F},
      {R"(half then pair \ud83d\ud83d\ude00)", "half then pair " + R + F},
      {R"(escaped \\ud83d stays text)", R"(escaped \ud83d stays text)"},
      {R"(short \ud83)", ""},  // not an escape at all: still refused
  };
  for (const Case& c : cases) {
    // A secret in the same document: the sealed path reads the same text.
    const std::string body = R"([{"requests":[{"id":"r1","name":")" + c.written +
                             R"(","auth":{"type":"bearer","token":")" + c.written + R"("}}],"meta":{"n":1}}])";
    auto [status, answer] = call("Save", body);
    // A refused body leaves nothing new to load, so the loop goes straight to the next case.
    if (c.stored.empty()) {
      EXPECT_EQ(status, 500) << c.written;
      continue;
    }
    ASSERT_EQ(status, 200) << c.written << ": " << answer;
    auto [loaded, ws] = call("Load", "[false]");
    ASSERT_EQ(loaded, 200) << ws;
    EXPECT_EQ(stringAt(ws, "requests", "name"), c.stored) << c.written;
  }
  // Straight through App::invoke as well, and a later ordinary save still works.
  auto direct = app_->invoke("Save", R"([{"requests":[{"id":"r2","name":"x\udbff"}]}])", {});
  ASSERT_TRUE(direct) << direct.error().message();
  ASSERT_EQ(call("Save", R"([{"requests":[{"id":"r3","name":"plain"}]}])").first, 200);
  EXPECT_EQ(stringAt(call("Load", "[false]").second, "requests", "name"), "plain");
}

TEST_F(Surrogates, SendCarriesTheReplacement) {
  httplib::Server echo;
  // The handler runs on a thread of the echo server, so the strings it fills are read and written
  // under this lock.
  std::mutex mu;
  std::string seenBody, seenHeader;
  // Each connection closes after one request, so no idle keep-alive connection holds up the join
  // below.
  echo.set_keep_alive_max_count(1);
  echo.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    seenBody = req.body;
    seenHeader = req.get_header_value("X-Name");
    res.set_content("ok", "text/plain");
  });
  int port = echo.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread t([&] { echo.listen_after_bind(); });

  const std::string request = R"([{"method":"POST","url":"http://127.0.0.1:)" + std::to_string(port) +
                              R"(/echo","headers":[{"name":"X-Name","value":"a\ud83d"}],"body":"b\ude00c"}])";
  auto [status, answer] = call("Send", request);
  // Stop and join come before the first ASSERT after the thread starts: an early return past a
  // joinable std::thread would end the whole program.
  echo.stop();
  t.join();
  ASSERT_EQ(status, 200) << answer;
  // The status above is the bridge's own; this one, inside the answer, is the echo server's.
  EXPECT_NE(answer.find("\"status\":200"), std::string::npos) << answer;
  std::lock_guard lock(mu);
  // The lone low half between b and c turns into three bytes, so five bytes arrive.
  EXPECT_EQ(seenBody, "b" + std::string(kReplacement) + "c");
  EXPECT_EQ(seenHeader, "a" + std::string(kReplacement));
}
