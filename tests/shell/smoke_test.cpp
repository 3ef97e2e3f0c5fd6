// The real program in a real window on the test display: build/pelkan is
// started with its own data directories and observed from outside (X
// windows, focus, a screenshot) and from inside (the probe file written by
// the backend when PELKAN_SHELL_PROBE is set).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <rapidjson/pointer.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "base/json.h"
#include "host/csp.h"
#include "host/files.h"

// Last: Xlib defines macros (None, Bool) that clash with other headers.
#include <X11/Xlib.h>

extern char** environ;

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using pelkan::json::Document;

namespace {

using Clock = std::chrono::steady_clock;

// Generous bounds: the first start of the web processes can be slow on a
// loaded machine (and a session's first accessibility-bus activation can
// take its full D-Bus timeout); every loop still ends by itself.
constexpr auto kWindowLimit = 60s;
constexpr auto kExitLimit = 15s;

std::string capture(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen((cmd + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (!pred()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// One launch of build/pelkan; killed at the end of the test if still running.
class Program {
 public:
  // extra: variables to set; drop: variables to remove (after extra).
  Program(const fs::path& dataDir, const fs::path& log, std::map<std::string, std::string> extra = {},
          const std::vector<std::string>& drop = {}) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string_view kv(*e);
      size_t eq = kv.find('=');
      if (eq != std::string_view::npos) env[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
    }
    env.erase("PELKAN_SHELL_PROBE");
    env["PELKAN_DATA_DIR"] = dataDir.string();
    for (auto& [k, v] : extra) env[k] = v;
    for (const auto& k : drop) env.erase(k);
    std::vector<std::string> flat;
    for (auto& [k, v] : env) flat.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : flat) envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {const_cast<char*>(PELKAN_BINARY), nullptr};
    started_ = Clock::now();
    if (posix_spawn(&pid_, PELKAN_BINARY, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status once the process has ended within the limit.
  std::optional<int> exitStatus(std::chrono::milliseconds limit) {
    waitFor(
        [&] {
          if (status_) return true;
          int st = 0;
          if (::waitpid(pid_, &st, WNOHANG) == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
          return status_.has_value();
        },
        limit);
    return status_;
  }
  std::chrono::milliseconds sinceStart() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  Clock::time_point started_;
};

// Visible top-level windows titled "Pelkan" that belong to pid.
std::vector<std::string> windowsOf(pid_t pid) {
  std::vector<std::string> out;
  std::istringstream in(
      capture("xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^Pelkan$'"));
  for (std::string id; in >> id;) out.push_back(id);
  return out;
}

std::string waitWindow(pid_t pid) {
  std::string id;
  waitFor(
      [&] {
        auto w = windowsOf(pid);
        if (w.size() == 1) id = w[0];
        return !id.empty();
      },
      kWindowLimit);
  return id;
}

std::string focusedWindow() { return capture("xdotool getwindowfocus"); }

// What a user's close button does: WM_DELETE_WINDOW to the window.
bool requestClose(const std::string& window) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = std::stoul(window);
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  Status ok = XSendEvent(d, ev.xclient.window, False, NoEventMask, &ev);
  XFlush(d);
  XCloseDisplay(d);
  return ok != 0;
}

struct Smoke : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (make test runs these under xvfb-run)";
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "needs a session bus (tools/test-session.sh)";
    char tmpl[] = "/tmp/pelkan-smoke.XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  void TearDown() override {
    if (HasFailure() && !dir.empty()) {
      for (const char* name : {"a.log", "b.log", "c.log"})
        if (std::ifstream in(dir / name); in) std::cerr << "--- " << name << "\n" << in.rdbuf() << "\n";
    }
    if (!dir.empty()) fs::remove_all(dir);
  }
};

// The number of colours in a screenshot of the window, once it shows at
// least 16 (text and the logo, not a blank window) or the limit has passed.
int paintedColours(const std::string& window, const fs::path& shot) {
  int colours = 0;
  waitFor(
      [&] {
        capture("import -window " + window + " " + shot.string());
        std::string n = capture("identify -format %k " + shot.string());
        colours = n.empty() ? 0 : std::stoi(n);
        return colours >= 16;
      },
      10s);
  return colours;
}

std::optional<Document> readJson(const fs::path& p) {
  std::ifstream in(p);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  auto doc = pelkan::json::parse(ss.str());
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

TEST_F(Smoke, TheWindowShowsTheInterfaceUnderItsPolicyAndTheBridgeAnswers) {
  fs::path probe = dir / "probe.json";
  Program a(dir / "data1", dir / "a.log", {{"PELKAN_SHELL_PROBE", probe.string()}});
  ASSERT_GT(a.pid(), 0);
  std::string window = waitWindow(a.pid());
  ASSERT_FALSE(window.empty()) << "no window titled Pelkan within the limit";
  std::cout << "window after " << a.sinceStart().count() << " ms\n";

  EXPECT_NE(capture("xdotool getwindowgeometry " + window).find("Geometry: 1360x860"), std::string::npos);
  EXPECT_NE(capture("xprop -id " + window + " WM_NORMAL_HINTS").find("minimum size: 1024 by 600"), std::string::npos);

  std::optional<Document> found;
  ASSERT_TRUE(waitFor([&] { return (found = readJson(probe)).has_value(); }, kWindowLimit)) << "no probe result";
  const Document& doc = *found;
  ASSERT_FALSE(doc.HasParseError());

  auto policy = pelkan::contentSecurityPolicy(pelkan::embeddedFiles(), PELKAN_WEB_APP_URL);
  ASSERT_TRUE(policy) << policy.error().message();
  const std::string unknown = pelkan::json::quote("unknown native method \"NoSuchMethod\"");
  const std::string foreign = pelkan::json::quote("unknown native method \"other.Thing.WebApp\"");

  struct Expect {
    const char* pointer;
    std::string json;  // expected value as JSON text
  };
  const Expect expects[] = {
      {"/page/title", R"("Pelkan")"},
      {"/page/url", R"("pelkan://app/")"},
      {"/page/secure", "true"},
      {"/page/index/status", "200"},
      {"/page/index/type", R"("text/html; charset=utf-8")"},
      {"/page/index/csp", pelkan::json::quote(*policy)},
      {"/page/index/nosniff", R"("nosniff")"},
      {"/page/root/status", "200"},
      {"/page/root/type", R"("text/html; charset=utf-8")"},
      {"/page/missing/status", "404"},
      {"/page/missing/csp", pelkan::json::quote(*policy)},
      {"/page/missing/nosniff", R"("nosniff")"},
      {"/page/inline/ran", "false"},
      {"/page/blobWorker/echo", "42"},
      {"/page/blobWorker/name", R"("Pelkan")"},
      {"/page/chunks/some", "true"},
      {"/page/chunks/failed", "[]"},
      {"/page/bridge/webApp", std::string(R"({"ok":)") + pelkan::json::quote(PELKAN_WEB_APP_URL) + "}"},
      {"/page/bridge/extraArgs", R"({"error":{"message":"expected 0 arguments, got 1"}})"},
      {"/page/bridge/unknown", R"({"error":{"message":)" + unknown + "}}"},
      {"/page/bridge/foreign", R"({"error":{"message":)" + foreign + "}}"},
      {"/page/bridge/notText", R"({"error":{"message":"the native call must be JSON text"}})"},
      {"/page/bridge/cancel", R"("null")"},
      {"/page/bridge/parallel", "true"},
      {"/page/navigation/stayed", "true"},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.pointer);
    const pelkan::json::Value* got = rapidjson::Pointer(e.pointer).Get(doc);
    ASSERT_NE(got, nullptr) << pelkan::json::stringify(doc);
    auto want = pelkan::json::parse(e.json);
    ASSERT_TRUE(want) << e.json;
    EXPECT_TRUE(*got == *want) << "got " << pelkan::json::stringify(*got) << ", want " << e.json;
  }
  const pelkan::json::Value* malformed = rapidjson::Pointer("/page/bridge/malformed/error/message").Get(doc);
  ASSERT_TRUE(malformed && malformed->IsString());
  EXPECT_TRUE(pelkan::json::view(*malformed).starts_with("read the native call: invalid JSON"));
  EXPECT_EQ(windowsOf(a.pid()).size(), 1u) << "a page's request for a new window opens none";

  // A painted window, not a blank one: the interface draws text and its logo.
  EXPECT_GE(paintedColours(window, dir / "window.png"), 16) << "the screenshot is blank";

  ASSERT_TRUE(requestClose(window));
  EXPECT_EQ(a.exitStatus(kExitLimit), 0) << "closing the last window ends the program";
}

// Where OpenGL would be drawn by the CPU, the window is drawn without it
// (cairo for GTK, no GL compositing for the page): the same pictures for a
// fraction of the memory, and scrollbars that do not animate (each frame
// repaints the whole window there). A renderer the user chose is kept.
TEST_F(Smoke, WithoutAGpuTheWindowIsDrawnOnTheCpuUnlessTheUserChoseARenderer) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> drop;
    bool cairo;  // GTK draws with cairo
  };
  const Case cases[] = {
      {"software GL", {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, {"GSK_RENDERER"}, true},
      {"software GL, the user's renderer", {{"LIBGL_ALWAYS_SOFTWARE", "true"}, {"GSK_RENDERER", "gl"}}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path probe = dir / "probe.json";
    fs::remove(probe);
    auto env = c.env;
    env["PELKAN_SHELL_PROBE"] = "load:" + probe.string();
    Program a(dir / "data1", dir / "a.log", env, c.drop);
    std::string window = waitWindow(a.pid());
    ASSERT_FALSE(window.empty());
    std::optional<Document> found;
    ASSERT_TRUE(waitFor([&] { return (found = readJson(probe)).has_value(); }, kWindowLimit)) << "no probe result";
    const pelkan::json::Value* renderer = rapidjson::Pointer("/drawing/renderer").Get(*found);
    const pelkan::json::Value* pageGl = rapidjson::Pointer("/drawing/pageGl").Get(*found);
    const pelkan::json::Value* overlay = rapidjson::Pointer("/drawing/overlayScrollbars").Get(*found);
    ASSERT_TRUE(renderer && renderer->IsString() && pageGl && pageGl->IsBool() && overlay && overlay->IsBool())
        << pelkan::json::stringify(*found);
    EXPECT_EQ(pelkan::json::view(*renderer) == "GskCairoRenderer", c.cairo) << pelkan::json::view(*renderer);
    EXPECT_EQ(overlay->GetBool(), !c.cairo) << "overlay scrollbars animate with a whole-window repaint per frame";
    EXPECT_FALSE(pageGl->GetBool()) << "the page is composited with GL drawn by the CPU";
    EXPECT_GE(paintedColours(window, dir / "window.png"), 16) << "the screenshot is blank";
    ASSERT_TRUE(requestClose(window));
    EXPECT_EQ(a.exitStatus(kExitLimit), 0);
    // GL left alone or not, nothing is written to standard error.
    std::ifstream in(dir / "a.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    fs::remove(dir / "a.log");
  }
}

TEST_F(Smoke, ASecondLaunchHandsOverAndAnotherDataDirectoryRunsBeside) {
  Program a(dir / "data1", dir / "a.log");
  std::string windowA = waitWindow(a.pid());
  ASSERT_FALSE(windowA.empty());

  // Another data directory is another instance, with its own window; this
  // name needs the derived application id (a leading digit, a blank).
  Program b(dir / "2nd data", dir / "b.log");
  std::string windowB = waitWindow(b.pid());
  ASSERT_FALSE(windowB.empty()) << "an instance with another data directory runs beside the first";
  EXPECT_FALSE(b.exitStatus(0ms).has_value());

  capture("xdotool windowfocus --sync " + windowB);
  ASSERT_TRUE(waitFor([&] { return focusedWindow() == windowB; }, 5s)) << "the second window takes the focus first";

  // The same data directory again: hands over and ends, the first window
  // comes to the front.
  Program again(dir / "data1", dir / "c.log");
  auto status = again.exitStatus(kExitLimit);
  EXPECT_EQ(status, 0) << "the second launch exits 0";
  {
    std::ifstream in(dir / "c.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << "the hand-over leaves the bus quietly: " << log;
  }
  std::cout << "hand-over exited after " << again.sinceStart().count() << " ms\n";
  EXPECT_TRUE(waitFor([&] { return focusedWindow() == windowA; }, 5s))
      << "the running instance focuses its window; focus is on " << focusedWindow();
  EXPECT_EQ(windowsOf(a.pid()).size(), 1u);
  EXPECT_FALSE(a.exitStatus(0ms).has_value()) << "the first instance keeps running";
  EXPECT_FALSE(b.exitStatus(0ms).has_value());

  // Ending the session's processes the usual ways.
  ::kill(a.pid(), SIGTERM);
  EXPECT_EQ(a.exitStatus(kExitLimit), 0) << "SIGTERM closes the window and ends cleanly";
  ASSERT_TRUE(requestClose(windowB));
  EXPECT_EQ(b.exitStatus(kExitLimit), 0);
}

// The page processes started by launches with this data directory (they
// inherit the launch's environment), found through /proc.
int pageProcessesOf(const fs::path& dataDir) {
  const std::string mark = "PELKAN_DATA_DIR=" + dataDir.string();
  int n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || !name.starts_with("WebKitWebProces")) continue;
    std::ifstream env(entry.path() / "environ");
    for (std::string item; std::getline(env, item, '\0');)
      if (item == mark) {
        ++n;
        break;
      }
  }
  return n;
}

// A second launch during the first one's start: whichever of the two takes
// the id, one window shows a usable workspace, and the other launch ends
// with 0 and leaves no page process behind.
TEST_F(Smoke, TwoLaunchesAtOnceShowOneWindowAndLeaveOnePage) {
  fs::path probe = dir / "probe.json";
  const fs::path data = dir / "data1";
  std::map<std::string, std::string> env{{"PELKAN_SHELL_PROBE", "usable:" + probe.string()},
                                         {"XDG_DATA_HOME", (dir / "xdg-data").string()}};
  Program a(data, dir / "a.log", env);
  Program b(data, dir / "b.log", env);
  ASSERT_GT(a.pid(), 0);
  ASSERT_GT(b.pid(), 0);

  std::optional<int> exited;
  Program* running = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        if ((exited = a.exitStatus(0ms))) running = &b;
        if (!exited && (exited = b.exitStatus(0ms))) running = &a;
        return exited.has_value();
      },
      kWindowLimit))
      << "neither launch handed over";
  EXPECT_EQ(*exited, 0) << "the launch that found the other running exits 0";
  std::string window = waitWindow(running->pid());
  ASSERT_FALSE(window.empty()) << "the instance that runs shows its window";

  // Its workspace is usable: the page loaded and its Load was answered.
  std::optional<Document> found;
  ASSERT_TRUE(waitFor(
      [&] {
        found = readJson(probe);
        return found && rapidjson::Pointer("/page/marks/usable").Get(*found) != nullptr;
      },
      kWindowLimit))
      << "the workspace never became usable";
  const pelkan::json::Value* pid = rapidjson::Pointer("/pid").Get(*found);
  ASSERT_TRUE(pid && pid->IsInt());
  EXPECT_EQ(pid->GetInt(), running->pid()) << "the probe is written by the instance that runs";

  EXPECT_TRUE(waitFor([&] { return pageProcessesOf(data) == 1; }, kExitLimit))
      << "page processes left for this data directory: " << pageProcessesOf(data);
  EXPECT_EQ(windowsOf(running->pid()).size(), 1u);

  ASSERT_TRUE(requestClose(window));
  EXPECT_EQ(running->exitStatus(kExitLimit), 0);
}

TEST_F(Smoke, StartUpFailuresAreWrittenToStandardErrorAndEndWithStatusOne) {
  struct Case {
    const char* name;
    std::vector<std::string> drop;
    const char* message;  // in the log (standard error)
  } cases[] = {
      {"no configuration directory",
       {"PELKAN_DATA_DIR", "XDG_CONFIG_HOME", "HOME"},
       "pelkan: neither $XDG_CONFIG_HOME nor $HOME are defined\n"},
      {"no display for the window", {"DISPLAY", "WAYLAND_DISPLAY"}, "pelkan: cannot open the display for the window\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path log = dir / ("fatal" + std::to_string(n++) + ".log");
    Program p(dir / "data1", log, {}, c.drop);
    EXPECT_EQ(p.exitStatus(kExitLimit), 1);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}

// What the page has seen since the probe ran (keys, SaveFile answers, its
// width), read back through the backend's SIGUSR1 report.
std::optional<Document> pageReport(const Program& p, const fs::path& probe) {
  fs::path file = probe.string() + ".report";
  fs::remove(file);
  ::kill(p.pid(), SIGUSR1);
  std::optional<Document> doc;
  waitFor([&] { return (doc = readJson(file)).has_value(); }, 5s);
  return doc;
}

// The keys the page saw, without the bare modifiers.
std::vector<std::string> keysSeen(const Document& report) {
  std::vector<std::string> out;
  if (!report.HasMember("keys") || !report["keys"].IsArray()) return out;
  for (const auto& k : report["keys"].GetArray()) {
    std::string key(pelkan::json::view(k["key"]));
    if (key == "Control" || key == "Shift") continue;
    out.push_back((k["ctrl"].GetBool() ? "ctrl+" : "") + key);
  }
  return out;
}

TEST_F(Smoke, KeysReachThePageFirstZoomFollowsTheMenuAndTheSaveDialogAnswers) {
  fs::path probe = dir / "probe.json";
  Program a(dir / "data1", dir / "a.log", {{"PELKAN_SHELL_PROBE", probe.string()}});
  std::string window = waitWindow(a.pid());
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(waitFor([&] { return readJson(probe).has_value(); }, kWindowLimit)) << "no probe result";
  capture("xdotool windowfocus --sync " + window);

  // Page first: the page's own handlers see the menu's keys; only what it
  // leaves alone reaches the menu (zoom acts on the page's CSS width).
  struct Step {
    const char* keys;
    const char* seen;  // last key the page saw
    double zoom;       // zoom level afterwards
  };
  const Step steps[] = {
      {"ctrl+z", "ctrl+z", 1.0},     {"BackSpace", "Backspace", 1.0}, {"ctrl+plus", "ctrl++", 1.1},
      {"ctrl+plus", "ctrl++", 1.25}, {"ctrl+0", "ctrl+0", 1.0},       {"ctrl+minus", "ctrl+-", 0.9},
      {"ctrl+minus", "ctrl+-", 0.8}, {"ctrl+0", "ctrl+0", 1.0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    capture(std::string("xdotool key --clearmodifiers ") + step.keys);
    int want = static_cast<int>(1360 / step.zoom);
    std::optional<Document> report;
    bool settled = waitFor(
        [&] {
          report = pageReport(a, probe);
          if (!report || !report->HasMember("width")) return false;
          auto keys = keysSeen(*report);
          return !keys.empty() && keys.back() == step.seen && std::abs((*report)["width"].GetInt() - want) <= 1;
        },
        5s);
    ASSERT_TRUE(report.has_value());
    ASSERT_TRUE(settled) << pelkan::json::stringify(*report) << " want width " << want;
  }

  // No zoom gesture: Ctrl + wheel leaves the page at its size.
  capture("xdotool mousemove --window " + window + " 600 400 keydown ctrl click 4 click 4 click 5 keyup ctrl");
  std::this_thread::sleep_for(500ms);
  auto wheel = pageReport(a, probe);
  ASSERT_TRUE(wheel && wheel->HasMember("width"));
  EXPECT_EQ((*wheel)["width"].GetInt(), 1360);

  // The edit keys act once: the page's own editing handles them, the menu's
  // actions do not repeat them.
  capture("xdotool mousemove --window " + window + " 1290 20 click 1");
  struct Edit {
    const char* keys;   // xdotool key or type arguments
    const char* value;  // the probe input's text afterwards
  };
  const Edit edits[] = {
      {"type --delay 20 abc", "abc"},    {"key Left Right", "abc"},  // ends the typing run, so undo has two steps
      {"type --delay 20 def", "abcdef"}, {"key BackSpace", "abcde"}, {"key ctrl+z", "abc"},
      {"key ctrl+shift+z", "abcde"},     {"key ctrl+a ctrl+x", ""},  {"key ctrl+v", "abcde"},
      {"key ctrl+v", "abcdeabcde"},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.keys);
    capture(std::string("xdotool ") + e.keys);
    std::string value;
    EXPECT_TRUE(waitFor(
        [&] {
          auto r = pageReport(a, probe);
          value = r && r->HasMember("value") && (*r)["value"].IsString()
                      ? std::string(pelkan::json::view((*r)["value"]))
                      : "?";
          return value == e.value;
        },
        3s))
        << "value " << value << ", want " << e.value;
  }

  // F8 makes the probe call SaveFile twice: cancel the first dialog, save
  // from the second into a folder of ours.
  fs::path out = dir / "out";
  fs::create_directories(out);
  auto dialogOf = [&](const std::string& except) {
    std::string id;
    waitFor(
        [&] {
          std::istringstream in(
              capture("xdotool search --all --onlyvisible --pid " + std::to_string(a.pid()) + " --name '.*'"));
          for (std::string w; in >> w;)
            if (w != window && w != except) id = w;
          return !id.empty();
        },
        10s);
    return id;
  };
  auto saves = [&]() -> std::string {
    auto r = pageReport(a, probe);
    return r && r->HasMember("saves") ? pelkan::json::stringify((*r)["saves"]) : "";
  };
  capture("xdotool key F8");
  std::string first = dialogOf("");
  ASSERT_FALSE(first.empty()) << "no save dialog";
  capture("xdotool windowfocus --sync " + first + " key Escape");
  EXPECT_TRUE(waitFor([&] { return saves() == R"([{"ok":false}])"; }, 10s)) << "cancel gives false: " << saves();

  std::string second = dialogOf(first);
  ASSERT_FALSE(second.empty()) << "no second save dialog";
  // The proposed name is kept: only the folder is typed in front of it.
  capture("xdotool windowfocus --sync " + second + " key Home type --delay 5 '" + out.string() + "/'");
  capture("xdotool key Return");
  EXPECT_TRUE(waitFor([&] { return saves() == R"([{"ok":false},{"ok":true}])"; }, 10s)) << saves();
  fs::path saved = out / "probe.txt";
  ASSERT_TRUE(fs::exists(saved)) << "the folder part of exports/probe.txt is dropped";
  std::ifstream in(saved);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "saved by the probe\n");
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(saved).permissions(), static_cast<fs::perms>(0644 & ~mask));

  ASSERT_TRUE(requestClose(window));
  EXPECT_EQ(a.exitStatus(kExitLimit), 0);
}

// The processes below pid, by their command name.
std::vector<pid_t> descendants(pid_t root, std::string_view name) {
  std::vector<pid_t> all{root}, out;
  for (size_t i = 0; i < all.size(); ++i) {
    std::istringstream kids(capture("pgrep -P " + std::to_string(all[i])));
    for (pid_t k; kids >> k;) all.push_back(k);
  }
  for (pid_t p : all) {
    std::ifstream in("/proc/" + std::to_string(p) + "/comm");
    std::string comm;
    if (std::getline(in, comm) && comm == name) out.push_back(p);
  }
  return out;
}

TEST_F(Smoke, ACrashedPageProcessIsReplacedAndTheInterfaceLoadsAgain) {
  fs::path probe = dir / "probe.json";
  Program a(dir / "data1", dir / "a.log", {{"PELKAN_SHELL_PROBE", probe.string()}});
  ASSERT_FALSE(waitWindow(a.pid()).empty());
  std::optional<Document> first;
  ASSERT_TRUE(waitFor([&] { return (first = readJson(probe)).has_value(); }, kWindowLimit));
  double loaded = (*first)["loadedAt"].GetDouble();

  // The web process is the last of the chain (the sandbox's helpers carry
  // the same name).
  auto web = descendants(a.pid(), "WebKitWebProces");
  ASSERT_FALSE(web.empty());
  ASSERT_EQ(::kill(web.back(), SIGKILL), 0);
  std::optional<Document> again;
  EXPECT_TRUE(waitFor(
      [&] {
        again = readJson(probe);
        return again && (*again)["loadedAt"].GetDouble() > loaded;
      },
      kWindowLimit))
      << "the page did not load again";
  ASSERT_TRUE(again.has_value());
  const pelkan::json::Value* title = rapidjson::Pointer("/page/title").Get(*again);
  EXPECT_TRUE(title && *title == "Pelkan");
  EXPECT_FALSE(a.exitStatus(0ms).has_value()) << "the program keeps running";
}

TEST_F(Smoke, OpenSignUpStartsTheDefaultBrowserWithoutWaitingForIt) {
  // A stand-in browser, the only handler of https in a desktop database of
  // our own, records the address and keeps running.
  fs::path share = dir / "share", config = dir / "config", seen = dir / "browser.txt";
  fs::create_directories(share / "applications");
  fs::create_directories(config);
  fs::path script = dir / "browser.sh";
  std::ofstream(script)
      << "#!/bin/sh\necho \"$$ ${GSK_RENDERER:-none}${GDK_DEBUG:-}${GDK_DISABLE:-}${WEBKIT_DISABLE_DMABUF_RENDERER:-} "
         "$1\" > '"
      << seen.string() << ".tmp' && mv '" << seen.string() << ".tmp' '" << seen.string() << "'\nexec sleep 20\n";
  fs::permissions(script, fs::perms::owner_all);
  std::ofstream(share / "applications" / "pelkan-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test browser\nNoDisplay=true\nExec=" << script.string()
      << " %u\nMimeType=x-scheme-handler/https;\n";
  std::ofstream(config / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/https=pelkan-test-browser.desktop\n";

  fs::path probe = dir / "probe.json";
  Program a(dir / "data1", dir / "a.log",
            {{"PELKAN_SHELL_PROBE", probe.string()},
             {"LIBGL_ALWAYS_SOFTWARE", "1"},  // the window's own renderer is chosen
             {"XDG_DATA_HOME", share.string()},
             {"XDG_DATA_DIRS", share.string()},  // no real browser to fall back on
             {"XDG_CONFIG_HOME", config.string()},
             {"XDG_CONFIG_DIRS", config.string()},
             {"GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas"}});
  std::string window = waitWindow(a.pid());
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(waitFor([&] { return readJson(probe).has_value(); }, kWindowLimit)) << "no probe result";
  // On a busy machine a key sent while the window still settles can be lost:
  // send F9 again only when the page answered and had not seen it, so the
  // call is made once.
  std::optional<Document> report;
  bool seenF9 = false;
  for (int attempt = 0; attempt < 5 && !seenF9; ++attempt) {
    capture("xdotool windowfocus --sync " + window + " key F9");
    waitFor(
        [&] {
          report = pageReport(a, probe);
          auto keys = report ? keysSeen(*report) : std::vector<std::string>{};
          seenF9 = std::find(keys.begin(), keys.end(), "F9") != keys.end();
          return seenF9;
        },
        5s);
    if (!report) break;
  }
  ASSERT_TRUE(seenF9) << (report ? pelkan::json::stringify(*report) : "no report from the page");

  std::string opens;
  ASSERT_TRUE(waitFor(
      [&] {
        report = pageReport(a, probe);
        opens = report && report->HasMember("opens") ? pelkan::json::stringify((*report)["opens"]) : "";
        return opens != "[]" && !opens.empty();
      },
      kWindowLimit))
      << (report ? pelkan::json::stringify(*report) : "no report from the page");
  EXPECT_EQ(opens, R"([{"ok":null}])");
  std::string line;
  ASSERT_TRUE(waitFor([&] { return std::getline(std::ifstream(seen) >> std::ws, line) && !line.empty(); }, 10s))
      << "the browser was not started";
  std::istringstream fields(line);
  pid_t browser = 0;
  std::string renderer, address;
  fields >> browser >> renderer >> address;
  EXPECT_EQ(address, std::string(PELKAN_WEB_APP_URL) + "/login?from=desktop&tab=signup");
  EXPECT_EQ(renderer, "none") << "the browser inherits the renderer (or GL switch) chosen for the window";
  EXPECT_EQ(::kill(browser, 0), 0) << "the call answered while the browser still runs";
  ::kill(browser, SIGTERM);

  ASSERT_TRUE(requestClose(window));
  EXPECT_EQ(a.exitStatus(kExitLimit), 0);
}

}  // namespace
