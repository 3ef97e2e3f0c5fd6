// The development key ring: one file per item in the data directory.
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/files.h"
#include "vault/ring.h"

namespace pelkan::vault {
namespace {

class Folder final : public Ring {
 public:
  explicit Folder(std::string dir) : dir_(std::move(dir)) {}

  Result<std::string> get(std::string_view name) override {
    std::string path = PELKAN_TRY(pathOf(name));
    std::optional<std::string> value = PELKAN_TRY(files::readIfExists(path));
    if (!value) return fail(Error::of(kNotFound));
    return std::move(*value);
  }

  // Replaced whole, so a reader or a crash never sees half a value.
  Result<void> set(std::string_view name, std::string_view value) override {
    std::string path = PELKAN_TRY(pathOf(name));
    PELKAN_TRYV(files::makeDirectories(dir_));
    return files::writeAtomically(path, value, 0600);
  }

  Result<void> remove(std::string_view name) override {
    std::string path = PELKAN_TRY(pathOf(name));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(errnoError("remove " + path, errno));
    files::syncDirectory(dir_);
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

  const std::string dir_;
};

}  // namespace

std::shared_ptr<Ring> makeFolder(std::string dir) { return std::make_shared<Folder>(std::move(dir)); }

}  // namespace pelkan::vault
