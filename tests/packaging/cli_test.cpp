// The programs' own options answer without a display, a key ring or input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs program with args, no display and nothing on standard input.
Outcome run(const std::string& program, const std::string& args) {
  // popen carries standard output alone, so standard error goes through a file. Each run reuses
  // the same name and the redirection truncates it, which means runs must not overlap.
  std::string errFile = testing::TempDir() + "cli-stderr.txt";
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS '" + program + "' " + args +
                    " </dev/null 2>'" + errFile + "'";
  Outcome r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int st = pclose(p);
  // An exit code exists only after a normal exit; other endings, like a failed popen, leave -1,
  // which no case expects.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (FILE* e = fopen(errFile.c_str(), "r")) {
    while ((n = fread(buf.data(), 1, buf.size(), e)) > 0) r.err.append(buf.data(), n);
    fclose(e);
  }
  return r;
}

// One command line and what it must give. args is pasted into the shell command unquoted, so it
// can hold several options, as --help --frobnicate does.
struct Case {
  const char* program;
  const char* args;
  int status;
  std::vector<std::string> outHas;  // every one of these is on standard output
  bool oneErrorLine;                // standard error holds exactly one line
};

TEST(ProgramOptions, AnswerWithoutDisplayOrInput) {
  const std::string version = PELKAN_VERSION;
  // Informational options exit with 0 and rejected arguments with 2. A leading --help wins over an
  // unknown option after it, and --version=2 is not taken for --version.
  const std::vector<Case> cases = {
      {"pelkan", "--version", 0, {"pelkan " + version + "\n"}, false},
      {"pelkan", "-V", 0, {"pelkan " + version + "\n"}, false},
      {"pelkan", "--help", 0, {"Usage: pelkan", "--version", "PELKAN_DATA_DIR"}, false},
      {"pelkan", "-h", 0, {"Usage: pelkan"}, false},
      {"pelkan", "--frobnicate", 2, {}, true},
      {"pelkan", "-x", 2, {}, true},
      {"pelkan", "stray-word", 2, {}, true},
      {"pelkan-send", "--version", 0, {"pelkan-send " + version + "\n"}, false},
      {"pelkan-send",
       "--help",
       0,
       {"Usage: pelkan-send", "\"method\"", "\"url\"", "\"headers\"", "\"hasSecrets\"", "\"status\"", "\"encoding\"",
        "\"durationMs\"", "\"sizeBytes\"", "\"phases\"", "\"redirectBlocked\"", "\"code\"", "\"message\""},
       false},
      {"pelkan-send", "--help --frobnicate", 0, {"Usage: pelkan-send"}, false},
      {"pelkan-send", "--frobnicate", 2, {}, true},
      {"pelkan-send", "--version=2", 2, {}, true},
      {"pelkan-send", "request.json", 2, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    Outcome r = run(std::string(PELKAN_BIN_DIR) + "/" + c.program, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& s : c.outHas) EXPECT_NE(r.out.find(s), std::string::npos) << s << " in\n" << r.out;
    if (c.oneErrorLine) {
      EXPECT_TRUE(r.out.empty()) << r.out;
      // This guard has to stop the test: for empty text size() - 1 wraps round to npos, the same
      // value find() returns, and the next check would pass.
      ASSERT_FALSE(r.err.empty());
      // The first newline must also be the last character: one letter and a newline pass with 1 ==
      // 2 - 1, while two lines or a missing newline fail.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
      EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    } else {
      EXPECT_TRUE(r.err.empty()) << r.err;
    }
  }
}

}  // namespace
