/*
 * Drives the host methods as a caller would, by method name and JSON argument text, and compares
 * the JSON or the error that comes back. The fixture joins an App to a FakeShell, which records
 * what it is asked to show or open and answers dialogs from fields that a test sets first. Files
 * go to a temporary directory that is removed after each test. The last test registers methods of
 * its own to pin how results, errors, exceptions and cancellation pass through invoke().
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/base64.h"
#include "host/app.h"
#include "host/host_methods.h"
#include "shell/shell.h"

using namespace pelkan;
namespace fs = std::filesystem;

namespace {

// Stands in for the desktop: a set answer is the chosen path, nullopt is a cancelled dialog, and
// failDialog wins over both. The name is recorded before either outcome, so suggested also counts
// failed dialogs.
struct FakeShell : shell::Shell {
  std::vector<std::string> suggested;
  std::vector<std::string> opened;
  std::optional<std::string> answer;
  bool failDialog = false;

  Result<std::optional<std::string>> saveFileDialog(std::string_view name) override {
    suggested.emplace_back(name);
    if (failDialog) return fail("no display");
    return answer;
  }
  Result<void> openUrl(std::string_view url) override {
    opened.emplace_back(url);
    return {};
  }
};

struct HostMethods : ::testing::Test {
  // The process id keeps test processes that run at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("pelkan-host-" + std::to_string(::getpid()));
  FakeShell shell;
  App app{dir.string(), Config{"https://app.example.test", "https://api.example.test"}};

  void SetUp() override {
    fs::create_directories(dir);
    app.shell = &shell;
    installHostMethods(app);
  }
  void TearDown() override { fs::remove_all(dir); }
  Result<std::string> call(std::string_view m, std::string_view args) { return app.invoke(m, args, {}); }
};

}  // namespace

TEST_F(HostMethods, SaveFile) {
  // The explicit length is needed because the data starts with a NUL; 1 + 1 + 5 + 1 bytes make 8.
  std::string bytes("\x00\x01hello\xff", 8);
  // The four backslashes become two in the JSON and one in the decoded name, so both kinds of
  // separator are in play.
  std::string args = "[\"exports/sub\\\\a.json\"," + json::quote(base64::encode(bytes)) + "]";

  shell.answer = (dir / "out.json").string();
  EXPECT_EQ(call("SaveFile", args).value(), "true");
  EXPECT_EQ(shell.suggested.back(), "a.json") << "only the last element is proposed";
  std::ifstream in(dir / "out.json", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "out.json").c_str(), &st), 0);
  EXPECT_EQ(
      st.st_mode & 0777, 0644 & ~[] {
        // umask can be read only by setting it, so it is put back at once. With 022 the expected
        // mode is 0644, with 077 it is 0600.
        mode_t m = umask(0);
        umask(m);
        return m;
      }());

  shell.answer = std::nullopt;
  EXPECT_EQ(call("SaveFile", args).value(), "false") << "cancel is no error";

  size_t dialogs = shell.suggested.size();
  auto bad = call("SaveFile", R"(["a.json", "not base64!"])");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().code().empty());
  EXPECT_EQ(shell.suggested.size(), dialogs) << "invalid base64 shows no dialog";

  shell.failDialog = true;
  EXPECT_EQ(call("SaveFile", args).error().message(), "open the save dialog: no display");

  shell.failDialog = false;
  // The parent directory does not exist, so the file cannot be created.
  shell.answer = (dir / "missing" / "x.json").string();
  EXPECT_FALSE(call("SaveFile", args).has_value()) << "a write failure is reported";
}

TEST_F(HostMethods, SaveFileProposesOnlyTheLastElementOfTheName) {
  struct Case {
    const char* name;
    const char* proposed;
  } cases[] = {
      {"a.json", "a.json"},
      {"exports/a.json", "a.json"},
      {"/abs/dir/a.json", "a.json"},
      {"exports\\sub\\a.json", "a.json"},
      {"exports/a.json/", "a.json"},
      {"exports//", "exports"},
      {"", ""},
  };
  // Every dialog here is cancelled, so the cases write no file and leave just the suggested name
  // to compare.
  shell.answer = std::nullopt;
  for (const auto& c : cases) {
    std::string args = "[" + json::quote(c.name) + ",\"eA==\"]";
    EXPECT_EQ(call("SaveFile", args).value(), "false") << c.name;
    EXPECT_EQ(shell.suggested.back(), c.proposed) << c.name;
  }
}

TEST_F(HostMethods, WebAppAndBrowserPages) {
  EXPECT_EQ(call("WebApp", "[]").value(), "\"https://app.example.test\"");
  EXPECT_EQ(call("OpenSignUp", "[]").value(), "null");
  EXPECT_EQ(call("OpenForgotPassword", "[]").value(), "null");
  EXPECT_EQ(shell.opened, (std::vector<std::string>{"https://app.example.test/login?from=desktop&tab=signup",
                                                    "https://app.example.test/login?from=desktop&tab=forgot"}));
}

TEST_F(HostMethods, BridgeOutcomes) {
  app.add("Coded", [](const json::Value&, std::stop_token) -> Result<std::string> {
    return fail(Error("timeout", "The request timed out."));
  });
  app.add("Throws",
          [](const json::Value&, std::stop_token) -> Result<std::string> { throw std::runtime_error("boom"); });
  app.add("Echo", [](const json::Value& a, std::stop_token stop) -> Result<std::string> {
    return json::stringify(a) + (stop.stop_requested() ? "!" : "");
  });

  EXPECT_EQ(call("Echo", R"([1,"x",{"a":null}])").value(), R"([1,"x",{"a":null}])");
  EXPECT_EQ(json::errorObject(call("Coded", "[]").error()), R"({"code":"timeout","message":"The request timed out."})");
  EXPECT_EQ(json::errorObject(call("Nope", "[]").error()), R"({"message":"unknown native method \"Nope\""})");
  EXPECT_EQ(call("Throws", "[]").error().message(), "the native method failed: boom");
  EXPECT_TRUE(call("Echo", "{}").error().message().find("array") != std::string::npos);
  EXPECT_TRUE(call("Echo", "[1,").error().message().starts_with("read the arguments: invalid JSON"));
  EXPECT_EQ(call("WebApp", "[1]").error().message(), "expected 0 arguments, got 1");

  // The stop is requested before the call, so Echo sees it on entry and the test depends on no
  // timing.
  std::stop_source cancel;
  cancel.request_stop();
  EXPECT_EQ(app.invoke("Echo", "[]", cancel.get_token()).value(), "[]!") << "the cancellation reaches the method";
}
