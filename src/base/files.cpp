/*
 * Creates directories, replaces whole files and reads them back through POSIX calls, with failures
 * turned into Errors by errnoError. Fd closes its descriptor on early returns too. writeAtomically
 * fills a temporary file, renames it into place and then has syncDirectory flush the parent that
 * parentOf finds; that last step reports no failure.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace pelkan::files {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the failure that a deferred close would swallow.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

Result<void> makeDirectories(const std::string& dir, mode_t mode) {
  // Starts at 1 to skip a leading slash: "/a/b" makes "/a", then "/a/b". An empty dir makes
  // nothing and succeeds.
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    std::string part = dir.substr(0, end);
    if (!part.empty() && ::mkdir(part.c_str(), mode) != 0) {
      // Saved before stat can overwrite errno.
      int err = errno;
      struct stat st {};
      if (err != EEXIST || ::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(errnoError("mkdir " + part, err == EEXIST ? ENOTDIR : err));
    }
    if (end == std::string::npos) return {};
  }
}

Result<void> writeAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
  // Beside path, so that the rename need not cross file systems.
  std::string tmp = path + ".XXXXXX";
  Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (fd.get() < 0) return fail(errnoError("create " + path, errno));
  // errno reaches err by value, before unlink can change it.
  auto abandon = [&](std::string_view what, int err) {
    ::unlink(tmp.c_str());
    return fail(errnoError(std::string(what) + " " + path, err));
  };
  if (::fchmod(fd.get(), mode) != 0) return abandon("chmod", errno);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandon("write", errno);
    done += static_cast<size_t>(n);
  }
  // The data goes to disk before the rename; the other way round, a crash could leave the new name
  // on incomplete content.
  if (::fsync(fd.get()) != 0) return abandon("sync", errno);
  if (fd.close() != 0) return abandon("close", errno);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon("rename", errno);
  syncDirectory(parentOf(path));
  return {};
}

void syncDirectory(const std::string& dir) {
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.get() >= 0) ::fsync(d.get());
}

Result<std::optional<std::string>> readIfExists(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // A missing parent directory also gives ENOENT and so reads as no file; an empty file gives an
    // empty string.
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(errnoError("open " + path, errno));
  }
  std::string value;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errnoError("read " + path, errno));
    if (n == 0) break;
    value.append(buf, static_cast<size_t>(n));
  }
  return std::optional<std::string>(std::move(value));
}

}  // namespace pelkan::files
