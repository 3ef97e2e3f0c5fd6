// The development key ring: one file per item in the data directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "vault/ring.h"

namespace pelkan::vault {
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

class Folder final : public Ring {
 public:
  explicit Folder(std::string dir) : dir_(std::move(dir)) {}

  Result<std::string> get(std::string_view name) override {
    std::string path = PELKAN_TRY(pathOf(name));
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
      if (errno == ENOENT) return fail(Error::of(kNotFound));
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
    return value;
  }

  // Written to a temporary file and renamed over the item, so a reader or a
  // crash never sees half a value.
  Result<void> set(std::string_view name, std::string_view value) override {
    std::string path = PELKAN_TRY(pathOf(name));
    PELKAN_TRYV(makeDirs());
    std::string tmp = path + ".XXXXXX";
    Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));  // mode 0600
    if (fd.get() < 0) return fail(errnoError("create " + path, errno));
    auto abandon = [&](std::string_view what, int err) {
      ::unlink(tmp.c_str());
      return fail(errnoError(std::string(what) + " " + path, err));
    };
    if (::fchmod(fd.get(), 0600) != 0) return abandon("chmod", errno);
    for (size_t done = 0; done < value.size();) {
      ssize_t n = ::write(fd.get(), value.data() + done, value.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return abandon("write", errno);
      done += static_cast<size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return abandon("sync", errno);
    if (fd.close() != 0) return abandon("close", errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon("rename", errno);
    syncDir();
    return {};
  }

  Result<void> remove(std::string_view name) override {
    std::string path = PELKAN_TRY(pathOf(name));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(errnoError("remove " + path, errno));
    syncDir();
    return {};
  }

 private:
  // Item names are the program's own words; one that could reach outside
  // the directory is refused rather than followed.
  Result<std::string> pathOf(std::string_view name) const {
    if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
      return fail("invalid key ring item name");
    return dir_ + "/development." + std::string(name);
  }

  // The directory and any missing parents, each 0700.
  Result<void> makeDirs() const {
    for (size_t end = dir_.find('/', 1);; end = dir_.find('/', end + 1)) {
      std::string part = dir_.substr(0, end);
      if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(errnoError("mkdir " + part, errno));
      if (end == std::string::npos) return {};
    }
  }

  // Makes a rename or removal durable; best effort, the item itself is intact.
  void syncDir() const {
    Fd d(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0) ::fsync(d.get());
  }

  const std::string dir_;
};

}  // namespace

std::shared_ptr<Ring> makeFolder(std::string dir) { return std::make_shared<Folder>(std::move(dir)); }

}  // namespace pelkan::vault
