// Start-up benchmark: process start to a usable workspace (URL field and a
// restored tab on screen) with the first-run samples and with 10,000
// requests, against a minimal WebKitGTK window's load event (the anchor);
// where the time goes, from host and page marks; the summed and per-process
// memory five seconds later, by kind (private and shared memory, mapped
// files); the size of the interface's script. Runs interleaved in the same
// session. Needs a display and a session bus. Without a GPU the program
// draws on the CPU, which the bare window does not: a second bare window
// drawn the same way is measured too, so the program's own share stays seen.
// Usage: startup_bench PELKAN ANCHOR WORKSPACE_TOOL UI_DIST [RUNS]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

#include <rapidjson/document.h>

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

std::string slurp(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A number anywhere in the probe's JSON, by its key path ("host.viewAt").
std::optional<double> number(const rapidjson::Value& root, std::string_view path) {
  const rapidjson::Value* v = &root;
  while (!path.empty()) {
    size_t dot = path.find('.');
    std::string key(path.substr(0, dot));
    if (!v->IsObject() || !v->HasMember(key.c_str())) return std::nullopt;
    v = &(*v)[key.c_str()];
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  if (!v->IsNumber()) return std::nullopt;
  return v->GetDouble();
}

struct Sample {
  double startMs = 0;   // to the load event
  double usableMs = 0;  // to the usable workspace (pelkan only)
  double rssMB = 0;
  double pssMB = 0;       // shared pages split between the processes that map them
  double anonMB = 0;      // anonymous memory alone: not lowered by other programs mapping the same libraries
  bool welcomed = false;  // the first-run welcome was passed on the way
  std::map<std::string, double> pssByName, phases;
  // Per process: anonymous memory (heaps, script, buffers), mapped files
  // (libraries, fonts) and shared memory (frames passed between processes).
  std::map<std::string, std::array<double, 3>> pssKinds;
  std::string parts;
  bool cpuDrawn = false;  // the program drew without GL (its probe says)
};

constexpr std::array<const char*, 3> kKinds{"Pss_Anon:", "Pss_File:", "Pss_Shmem:"};
constexpr std::array<const char*, 3> kKindNames{"anon", "file", "shmem"};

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

// The native steps, read from the same clock in the program and in the bare
// window, as ms since the spawn.
void hostPhases(Sample& s, const rapidjson::Value& probe, double t0) {
  for (auto [name, key] : {std::pair{"main entered", "host.enteredAt"},
                           {"gtk ready", "host.gtkAt"},
                           {"web view made", "host.viewAt"},
                           {"single instance checked", "host.registeredAt"},
                           {"load started", "host.startedAt"},
                           {"load committed", "host.committedAt"}})
    if (auto v = number(probe, key); v && *v > 0) s.phases[name] = (*v - t0) * 1000;
}

// Page marks (ms on the page's clock) become ms since the spawn through the
// host's reading at the answer.
void pagePhases(Sample& s, const rapidjson::Value& probe, double t0) {
  auto answered = number(probe, "host.answeredAt");
  auto now = number(probe, "page.now");
  auto ms = [&](double host) { return (host - t0) * 1000; };
  if (!answered || !now) return;
  auto page = [&](double at) { return ms(*answered) - (*now - at); };
  for (auto [name, key] : {std::pair{"page received", "page.nav.responseEnd"},
                           {"dom interactive", "page.nav.domInteractive"},
                           {"scripts run (DOMContentLoaded)", "page.nav.domContentLoaded"},
                           {"first render", "page.marks.firstRender"},
                           {"Load called", "page.marks.loadCalled"},
                           {"Load answered", "page.marks.loadAnswered"},
                           {"load event", "page.nav.loadEvent"},
                           {"shell in the DOM", "page.marks.shell"},
                           {"usable (frame painted)", "page.marks.usable"}})
    if (auto v = number(probe, key); v && *v > 0) s.phases[name] = page(*v);
  // The interface's own marks on its way to the first screen.
  if (probe.HasMember("page") && probe["page"].HasMember("user") && probe["page"]["user"].IsObject())
    for (auto& m : probe["page"]["user"].GetObject())
      if (m.value.IsNumber()) s.phases[std::string("page: ") + m.name.GetString()] = page(m.value.GetDouble());
  if (probe.HasMember("page") && probe["page"].HasMember("scripts")) {
    double last = 0;
    for (auto& e : probe["page"]["scripts"].GetArray())
      if (e.HasMember("end") && e["end"].IsNumber()) last = std::max(last, e["end"].GetDouble());
    if (last > 0) s.phases["scripts fetched"] = page(last);
  }
}

std::optional<Sample> measure(const std::string& what, const std::vector<std::string>& args,
                              std::map<std::string, std::string> env, const fs::path& probe, const fs::path& log,
                              bool usable) {
  fs::remove(probe);
  double t0 = monotonicSeconds();
  pid_t pid = spawn(args, env, log);
  if (pid <= 0) return std::nullopt;
  std::optional<rapidjson::Document> doc;
  for (int i = 0; i < 4000 && !doc; ++i) {
    if (fs::exists(probe)) {
      rapidjson::Document d;
      d.Parse(slurp(probe).c_str());
      if (!d.HasParseError() && d.IsObject()) doc = std::move(d);
    }
    if (!doc) std::this_thread::sleep_for(5ms);
  }
  if (!doc) {
    std::fprintf(stderr, "%s: no probe within 20 s (log %s)\n", what.c_str(), log.c_str());
    stop(pid);
    return std::nullopt;
  }
  Sample s;
  s.startMs = (*number(*doc, "loadedAt") - t0) * 1000;
  hostPhases(s, *doc, t0);
  if (!usable) s.phases["load event"] = s.startMs;
  if (usable) {
    pagePhases(s, *doc, t0);
    if (!s.phases.contains("usable (frame painted)")) {
      std::fprintf(stderr, "%s: the workspace never became usable (probe %s)\n", what.c_str(), slurp(probe).c_str());
      stop(pid);
      return std::nullopt;
    }
    s.usableMs = s.phases["usable (frame painted)"];
    s.welcomed = number(*doc, "page.marks.welcomed").has_value();
    const rapidjson::Value* drawing = doc->HasMember("drawing") ? &(*doc)["drawing"] : nullptr;
    s.cpuDrawn = drawing && drawing->IsObject() && drawing->HasMember("pageGl") && (*drawing)["pageGl"].IsFalse();
  }
  // Idle: five seconds after the workspace is usable (the bare window: after its load).
  std::this_thread::sleep_for(5s);
  long total = 0, pss = 0;
  std::map<std::string, long> byName;
  for (pid_t p : tree(pid)) {
    long rss = kib(p, "status", "VmRSS:");
    long ps = kib(p, "smaps_rollup", "Pss:");
    total += rss;
    pss += ps;
    byName[comm(p)] += rss;
    s.pssByName[comm(p)] += static_cast<double>(ps) * 1024 / 1e6;
    for (size_t k = 0; k < kKinds.size(); ++k)
      s.pssKinds[comm(p)][k] += static_cast<double>(kib(p, "smaps_rollup", kKinds[k])) * 1024 / 1e6;
    s.anonMB += static_cast<double>(kib(p, "smaps_rollup", kKinds[0])) * 1024 / 1e6;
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

long gzipped(const fs::path& file) {
  std::string cmd = "gzip -9 -c '" + file.string() + "' | wc -c";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  long n = -1;
  if (std::fscanf(p, "%ld", &n) != 1) n = -1;
  ::pclose(p);
  return n;
}

// The interface's script: what index.html loads at once (its entry and the
// chunks it preloads) and every chunk, raw and compressed.
void bundleSizes(const fs::path& dist) {
  std::string index = slurp(dist / "index.html");
  std::vector<fs::path> first;
  for (size_t at = 0; (at = index.find("/assets/", at)) != std::string::npos; ++at) {
    size_t end = index.find('"', at);
    std::string name = index.substr(at + 1, end - at - 1);
    if (name.ends_with(".js") || name.ends_with(".css")) first.push_back(dist / name);
  }
  long firstRaw = 0, firstGz = 0, allRaw = 0, allGz = 0, jsRaw = 0, jsGz = 0, chunks = 0;
  bool ascii = true;  // one non-ASCII character makes the engine keep and parse it as two-byte text
  for (auto& f : first) {
    firstRaw += static_cast<long>(fs::file_size(f)), firstGz += gzipped(f);
    if (f.extension() != ".js") continue;
    jsRaw += static_cast<long>(fs::file_size(f)), jsGz += gzipped(f);
    std::string text = slurp(f);
    ascii = ascii && std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }
  for (auto& e : fs::recursive_directory_iterator(dist))
    if (e.is_regular_file() && (e.path().extension() == ".js" || e.path().extension() == ".css"))
      allRaw += static_cast<long>(e.file_size()), allGz += gzipped(e.path()), ++chunks;
  std::printf(
      "bundle: first script %.1f KB (%.1f KB compressed; goal 150 KB compressed; %s); at start with style %.1f KB "
      "(%.1f KB); all %ld files %.1f KB (%.1f KB)\n",
      jsRaw / 1e3, jsGz / 1e3, ascii ? "all ASCII" : "not all ASCII", firstRaw / 1e3, firstGz / 1e3, chunks,
      allRaw / 1e3, allGz / 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: startup_bench PELKAN ANCHOR WORKSPACE_TOOL UI_DIST [RUNS]\n");
    return 2;
  }
  std::string pelkan = argv[1], anchor = argv[2], grow = argv[3];
  fs::path dist = argv[4];
  int runs = argc > 5 ? std::max(1, std::atoi(argv[5])) : 5;
  char tmpl[] = "/tmp/pelkan-bench-startup.XXXXXX";
  fs::path dir = ::mkdtemp(tmpl);
  fs::path probe = dir / "probe.json";
  // The web view's own storage (the welcome flag) stays in the run's folder.
  std::map<std::string, std::string> session{{"XDG_DATA_HOME", (dir / "xdg-data").string()},
                                             {"XDG_CACHE_HOME", (dir / "xdg-cache").string()}};
  auto runPelkan = [&](const fs::path& data) {
    auto env = session;
    env["PELKAN_DATA_DIR"] = data.string();
    env["PELKAN_SHELL_PROBE"] = "usable:" + probe.string();
    return measure("pelkan " + data.filename().string(), {pelkan}, env, probe, dir / "pelkan.log", true);
  };
  auto fail = [&] {
    std::fprintf(stderr, "logs kept in %s\n", dir.c_str());
    return 1;
  };

  // The sample workspace is what the first start seeds and saves; the large
  // one grows a copy of it through the store.
  fs::path sample = dir / "sample", large = dir / "large";
  auto first = runPelkan(sample);
  if (!first) return fail();
  const bool cpuDrawn = first->cpuDrawn;
  fs::copy(sample, large, fs::copy_options::recursive);
  std::string cmd = "'" + grow + "' '" + large.string() + "' 10000 >/dev/null";
  if (std::system(cmd.c_str()) != 0) return fail();

  struct Series {
    std::vector<double> start, usable, rss, pss, anon;
    std::map<std::string, std::vector<double>> phases, pssByName;
    std::map<std::string, std::array<std::vector<double>, 3>> pssKinds;
    std::string parts;
    void add(const Sample& s) {
      start.push_back(s.startMs), usable.push_back(s.usableMs), rss.push_back(s.rssMB), pss.push_back(s.pssMB);
      anon.push_back(s.anonMB);
      for (auto& [k, v] : s.phases) phases[k].push_back(v);
      for (auto& [k, v] : s.pssByName) pssByName[k].push_back(v);
      for (auto& [k, v] : s.pssKinds)
        for (size_t i = 0; i < v.size(); ++i) pssKinds[k][i].push_back(v[i]);
      parts = s.parts;
    }
  } bare, bareCpu, small, big;
  // Run 0 warms the caches and is not counted.
  for (int run = 0; run <= runs; ++run) {
    auto a = measure("anchor", {anchor, probe.string()}, session, probe, dir / "anchor.log", false);
    std::optional<Sample> c;
    if (cpuDrawn)
      c = measure("anchor (CPU)", {anchor, probe.string(), "cpu"}, session, probe, dir / "anchor.log", false);
    auto p = runPelkan(sample);
    auto q = runPelkan(large);
    if (!a || !p || !q || (cpuDrawn && !c)) return fail();
    if (run == 0) continue;
    if (p->welcomed || q->welcomed) std::printf("run %d: passed the welcome screen on the way\n", run);
    bare.add(*a), small.add(*p), big.add(*q);
    if (c) bareCpu.add(*c);
    std::printf(
        "run %d: anchor load %.0f ms, PSS %.1f MB | sample usable %.0f ms (load %.0f), PSS %.1f MB | "
        "10,000 usable %.0f ms (load %.0f), PSS %.1f MB\n",
        run, a->startMs, a->pssMB, p->usableMs, p->startMs, p->pssMB, q->usableMs, q->startMs, q->pssMB);
  }
  fs::remove_all(dir);

  double as = median(bare.start);
  std::printf(
      "startup-usable-sample: pelkan/anchor = %.2f (median of %d: start to the usable workspace %.0f ms, "
      "anchor's load event %.0f ms; goal 1.10)\n",
      median(small.usable) / as, runs, median(small.usable), as);
  std::printf("startup-usable-10000: pelkan/anchor = %.2f (median of %d: %.0f ms against %.0f ms; goal 1.25)\n",
              median(big.usable) / as, runs, median(big.usable), as);
  std::printf("startup-load: pelkan/anchor = %.2f (median start to the load event, sample: %.0f ms against %.0f ms)\n",
              median(small.start) / as, median(small.start), as);
  double ap = median(bare.pss);
  std::printf(
      "memory-pss-sample: pelkan/anchor = %.2f (median summed PSS 5 s after usable: %.1f MB against %.1f MB; goal "
      "1.10)\n",
      median(small.pss) / ap, median(small.pss), ap);
  std::printf("memory-pss-10000: pelkan/anchor = %.2f (%.1f MB against %.1f MB)\n", median(big.pss) / ap,
              median(big.pss), ap);
  std::printf("memory-rss-sample: pelkan/anchor = %.2f (median summed RSS: %.1f MB against %.1f MB)\n",
              median(small.rss) / median(bare.rss), median(small.rss), median(bare.rss));
  // PSS moves with whatever else maps the same libraries (other WebKit
  // programs on a shared machine); anonymous memory is the program's own.
  double aa = median(bare.anon);
  std::printf("memory-anon-sample: pelkan/anchor = %.2f (median summed anonymous memory: %.1f MB against %.1f MB)\n",
              median(small.anon) / aa, median(small.anon), aa);
  std::printf("memory-anon-10000: pelkan/anchor = %.2f (%.1f MB against %.1f MB)\n", median(big.anon) / aa,
              median(big.anon), aa);
  if (cpuDrawn) {
    // The same without what drawing on the CPU saves: what the program
    // itself holds beyond a bare window.
    std::printf("memory-anon-sample-cpu-drawn: pelkan/anchor = %.2f (%.1f MB against %.1f MB)\n",
                median(small.anon) / median(bareCpu.anon), median(small.anon), median(bareCpu.anon));
    double cp = median(bareCpu.pss);
    std::printf(
        "memory-pss-sample-cpu-drawn: pelkan/anchor = %.2f (against a bare window drawn on the CPU too: %.1f MB "
        "against %.1f MB)\n",
        median(small.pss) / cp, median(small.pss), cp);
    std::printf("memory-pss-10000-cpu-drawn: pelkan/anchor = %.2f (%.1f MB against %.1f MB)\n", median(big.pss) / cp,
                median(big.pss), cp);
  }
  auto pssLine = [](const char* what, Series& s) {
    std::string line;
    for (auto& [name, v] : s.pssByName) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "%s%s %.1f", line.empty() ? "" : ", ", name.c_str(), median(v));
      line += buf;
    }
    std::printf("  PSS by process, MB (%s): %s\n", what, line.c_str());
  };
  auto kindLine = [](const char* what, Series& s) {
    std::string line;
    for (auto& [name, kinds] : s.pssKinds) {
      line += line.empty() ? "" : "; ";
      line += name;
      for (size_t i = 0; i < kinds.size(); ++i) {
        char buf[48];
        std::snprintf(buf, sizeof buf, " %s %.1f", kKindNames[i], median(kinds[i]));
        line += buf;
      }
    }
    std::printf("  PSS by kind, MB (%s): %s\n", what, line.c_str());
  };
  pssLine("anchor", bare);
  if (cpuDrawn) pssLine("anchor drawn on the CPU", bareCpu);
  pssLine("sample", small), pssLine("10,000", big);
  kindLine("anchor", bare);
  if (cpuDrawn) kindLine("anchor drawn on the CPU", bareCpu);
  kindLine("sample", small), kindLine("10,000", big);
  // One row per step in the order the sample start takes them, the bare
  // window's column beside the program's, so a gap shows where it opens.
  std::vector<std::pair<const char*, Series*>> columns{{"anchor", &bare}};
  if (cpuDrawn) columns.emplace_back("anchor CPU", &bareCpu);
  columns.emplace_back("sample", &small), columns.emplace_back("10,000", &big);
  std::vector<std::pair<double, std::string>> order;
  for (auto& [k, v] : small.phases) order.emplace_back(median(v), k);
  for (auto& [k, v] : bare.phases)
    if (!small.phases.contains(k)) order.emplace_back(median(v), k);
  std::sort(order.begin(), order.end());
  std::printf("  where the time goes (median ms since the spawn):\n    %-32s", "");
  for (auto& [name, series] : columns) std::printf(" %10s", name);
  std::printf("\n");
  for (auto& [ms, k] : order) {
    std::printf("    %-32s", k.c_str());
    for (auto& [name, series] : columns) {
      auto it = series->phases.find(k);
      if (it == series->phases.end())
        std::printf(" %10s", "-");
      else
        std::printf(" %10.0f", median(it->second));
    }
    std::printf("\n");
  }
  bundleSizes(dist);
  return 0;
}
