// A process saving in a loop is killed at random moments; each time the
// database must pass SQLite's integrity check and hold exactly one of the
// saves that committed, never an older one than the child reported.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "crash_workload.h"
#include "fixture.h"
#include "store/canonical.h"

extern char** environ;

using namespace storetest;

namespace {

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawnChild(const std::string& dir) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  std::string exe = PELKAN_CRASH_CHILD;
  char* argv[] = {exe.data(), const_cast<char*>(dir.c_str()), nullptr};
  Child c;
  if (posix_spawn(&c.pid, exe.c_str(), &fa, nullptr, argv, environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  c.out = fds[0];
  return c;
}

// Everything the child wrote, as the last number reported (0 for none).
long lastReported(int fd, std::string& pending) {
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) pending.append(buf, static_cast<size_t>(n));
  long last = 0;
  size_t end = pending.rfind('\n');
  if (end == std::string::npos) return 0;
  size_t start = pending.rfind('\n', end - 1);
  last = std::stol(pending.substr(start == std::string::npos ? 0 : start + 1, end));
  return last;
}

}  // namespace

TEST(Crash, KilledSavesLeaveOneCommittedWorkspace) {
  TempDir tmp;
  const std::string dir = (tmp.path / "data").string();
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> delayUs(0, 20000);
  long floor = 0;  // the child reported this save as committed
  long mid = 0;    // rounds that found a save that was not yet reported
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Child c = spawnChild(dir);
    ASSERT_GT(c.pid, 0);
    // Kill it while it saves: wait for its first line, then a random while.
    // Every other round first waits for one committed save of its own, so
    // that a slow machine still moves the workspace on.
    std::string out;
    const size_t linesFirst = round % 2 == 0 ? 2 : 1;
    while (std::count(out.begin(), out.end(), '\n') < static_cast<long>(linesFirst)) {
      pollfd pfd{c.out, POLLIN, 0};
      ASSERT_EQ(::poll(&pfd, 1, 30000), 1) << "the child did not start or save";
      char buf[256];
      ssize_t n = ::read(c.out, buf, sizeof buf);
      ASSERT_GT(n, 0) << "the child stopped before saving";
      out.append(buf, static_cast<size_t>(n));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ::kill(c.pid, SIGKILL);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    long reported = lastReported(c.out, out);
    ::close(c.out);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child stopped by itself: " << status;
    floor = std::max(floor, reported);

    {
      Peek peek(fs::path(dir) / "workspace.db");
      ASSERT_EQ(peek.scalar("PRAGMA integrity_check"), "ok");
    }
    auto vault = std::make_shared<pelkan::vault::Vault>(pelkan::vault::makeFolder(dir));
    auto store = Store::open(dir, vault);
    ASSERT_TRUE(store) << store.error().message();
    auto ws = (*store)->load(false);
    ASSERT_TRUE(ws) << ws.error().message();
    long k = ws->meta == "null" ? 0 : std::stol(ws->meta.substr(ws->meta.find(':') + 1));
    ASSERT_GE(k, floor) << "a reported save was lost";
    ASSERT_LE(k, floor + 1) << "more saved than the child ever began";
    if (k > reported) ++mid;
    floor = k;

    Workspace want = k == 0 ? Workspace{} : crashWorkspace(k);
    for (size_t l = 0; l < kKinds.size(); ++l) {
      ASSERT_EQ(ws->lists[l].size(), want.lists[l].size()) << kKinds[l] << " of save " << k;
      for (size_t i = 0; i < want.lists[l].size(); ++i)
        ASSERT_EQ(ws->lists[l][i], pelkan::store::normalise(want.lists[l][i]).value()) << kKinds[l] << " of save " << k;
    }
    ASSERT_TRUE((*store)->close());
  }
  EXPECT_GT(floor, 50) << "the child should have got through many saves";
  RecordProperty("saves", static_cast<int>(floor));
  RecordProperty("committed-unreported", static_cast<int>(mid));
}
