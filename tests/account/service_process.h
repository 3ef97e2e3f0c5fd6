#pragma once
// Runs build/pelkan-account-service as a child process on a free loopback
// port and collects what it writes. The child dies with the test process.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelkan::fake {

class ServiceProcess {
 public:
  explicit ServiceProcess(std::vector<std::string> args) {
    args.insert(args.begin(), {PELKAN_ACCOUNT_SERVICE, "--port", "0"});
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    readers_.emplace_back([this, fd = out[0]] { pump(fd, out_); });
    readers_.emplace_back([this, fd = err[0]] { pump(fd, err_); });
    base_ = waitForLine("http://");
  }
  ~ServiceProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    for (auto& t : readers_) t.join();
  }

  // The base address the service printed first; empty when it did not start.
  const std::string& base() const { return base_; }

  // The first line of standard output beginning with prefix (waits up to 10 s).
  std::string waitForLine(const std::string& prefix, size_t skip = 0) {
    std::unique_lock lock(mu_);
    std::string found;
    cv_.wait_for(lock, std::chrono::seconds(10), [&] {
      size_t seen = 0;
      for (size_t at = 0; at < out_.size();) {
        size_t end = out_.find('\n', at);
        if (end == std::string::npos) break;
        std::string line = out_.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0 && seen++ == skip) {
          found = line;
          return true;
        }
        at = end + 1;
      }
      return false;
    });
    return found;
  }
  // Everything both streams held so far.
  std::string output() {
    std::lock_guard lock(mu_);
    return out_ + err_;
  }

 private:
  void pump(int fd, std::string& into) {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard lock(mu_);
      into.append(buf, static_cast<size_t>(n));
      cv_.notify_all();
    }
    ::close(fd);
  }

  pid_t pid_ = -1;
  std::string base_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string out_, err_;
  std::vector<std::thread> readers_;
};

}  // namespace pelkan::fake
