// Start-up benchmark: process start to the page's load event, and the summed
// resident memory of the program and its web processes at idle, for
// build/pelkan and for a minimal WebKitGTK window (the anchor), runs
// interleaved in the same session. Needs a display and a session bus.
// Usage: startup_bench PELKAN ANCHOR [RUNS]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

double monotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra,
            const fs::path& log) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    std::string key = kv.substr(0, kv.find('='));
    if (!extra.contains(key)) env.push_back(kv);
  }
  for (auto& [k, v] : extra) env.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = args;
  for (auto& s : copy) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Parent of every process, from /proc.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t ppid;
    if (rest >> state >> ppid) out[std::stoi(name)] = ppid;
  }
  return out;
}

// A "Key:   123 kB" line of a /proc file.
long kib(pid_t pid, const char* file, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key)) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return 0;
}

std::string comm(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string s;
  std::getline(in, s);
  return s;
}

// The process and all its descendants (the web processes, through the
// sandbox's helpers).
std::vector<pid_t> tree(pid_t root) {
  auto pp = parents();
  std::vector<pid_t> out{root};
  for (size_t i = 0; i < out.size(); ++i)
    for (auto [pid, ppid] : pp)
      if (ppid == out[i]) out.push_back(pid);
  return out;
}

std::optional<double> loadedAt(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  size_t at = text.find("\"loadedAt\":");
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(text.c_str() + at + 11, nullptr);
}

struct Sample {
  double startMs = 0;
  double rssMB = 0;
  double pssMB = 0;  // shared pages split between the processes that map them
  std::string parts;
};

bool stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(100ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return false;
}

std::optional<Sample> measure(const std::string& what, const std::vector<std::string>& args,
                              std::map<std::string, std::string> env, const fs::path& probe, const fs::path& log) {
  fs::remove(probe);
  double t0 = monotonicSeconds();
  pid_t pid = spawn(args, env, log);
  if (pid <= 0) return std::nullopt;
  std::optional<double> at;
  for (int i = 0; i < 600 && !(at = loadedAt(probe)); ++i) std::this_thread::sleep_for(10ms);
  if (!at) {
    std::fprintf(stderr, "%s: no load within 6 s (log %s)\n", what.c_str(), log.c_str());
    stop(pid);
    return std::nullopt;
  }
  // Idle: the page has loaded and painted; let the processes settle.
  std::this_thread::sleep_for(2s);
  Sample s;
  s.startMs = (*at - t0) * 1000;
  long total = 0, pss = 0;
  std::map<std::string, long> byName;
  for (pid_t p : tree(pid)) {
    long rss = kib(p, "status", "VmRSS:");
    total += rss;
    pss += kib(p, "smaps_rollup", "Pss:");
    byName[comm(p)] += rss;
  }
  s.rssMB = static_cast<double>(total) * 1024 / 1e6;
  s.pssMB = static_cast<double>(pss) * 1024 / 1e6;
  for (auto& [name, kib] : byName) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s%s %.1f", s.parts.empty() ? "" : ", ", name.c_str(), kib * 1024 / 1e6);
    s.parts += buf;
  }
  stop(pid);
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_bench PELKAN ANCHOR [RUNS]\n");
    return 2;
  }
  std::string pelkan = argv[1], anchor = argv[2];
  int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  char tmpl[] = "/tmp/pelkan-bench-startup.XXXXXX";
  fs::path dir = ::mkdtemp(tmpl);

  std::vector<double> ourStart, ourRss, ourPss, anchorStart, anchorRss, anchorPss;
  std::string ourParts, anchorParts;
  // Run 0 warms the caches and is not counted.
  for (int run = 0; run <= runs; ++run) {
    fs::path probe = dir / "probe.json";
    auto a = measure("anchor", {anchor, probe.string()}, {}, probe, dir / "anchor.log");
    auto p = measure("pelkan", {pelkan},
                     {{"PELKAN_DATA_DIR", (dir / ("data" + std::to_string(run))).string()},
                      {"PELKAN_SHELL_PROBE", "load:" + probe.string()}},
                     probe, dir / "pelkan.log");
    if (!a || !p) {
      fs::remove_all(dir);
      return 1;
    }
    if (run == 0) continue;
    anchorStart.push_back(a->startMs), anchorRss.push_back(a->rssMB), anchorPss.push_back(a->pssMB);
    ourStart.push_back(p->startMs), ourRss.push_back(p->rssMB), ourPss.push_back(p->pssMB);
    anchorParts = a->parts, ourParts = p->parts;
    std::printf("run %d: pelkan %.0f ms %.1f MB, anchor %.0f ms %.1f MB\n", run, p->startMs, p->rssMB, a->startMs,
                a->rssMB);
  }
  fs::remove_all(dir);

  double os = median(ourStart), as = median(anchorStart), om = median(ourRss), am = median(anchorRss);
  std::printf("startup: pelkan/anchor = %.2f (median of %d warm starts to the load event: pelkan %.0f ms, anchor %.0f ms; goal 400 ms)\n",
              os / as, runs, os, as);
  std::printf("memory: pelkan/anchor = %.2f (median summed RSS at idle: pelkan %.1f MB, anchor %.1f MB; goal 150 MB)\n",
              om / am, om, am);
  double op = median(ourPss), ap = median(anchorPss);
  std::printf("memory-pss: pelkan/anchor = %.2f (median summed PSS at idle: pelkan %.1f MB, anchor %.1f MB)\n", op / ap,
              op, ap);
  std::printf("  pelkan processes (RSS, MB): %s\n  anchor processes (RSS, MB): %s\n", ourParts.c_str(), anchorParts.c_str());
  return 0;
}
