#pragma once
// The interface's file set, carried in the program under the folder "dist".
#include <optional>
#include <span>
#include <string_view>

namespace pelkan {

struct File {
  std::string_view path;  // e.g. "dist/index.html"
  std::string_view data;
};

class FileSet {
 public:
  explicit FileSet(std::span<const File> files) : files_(files) {}
  std::optional<std::string_view> read(std::string_view path) const;
  bool isFolder(std::string_view path) const;
  std::span<const File> files() const { return files_; }

 private:
  std::span<const File> files_;
};

// The files built into this program (a generated table).
const FileSet& embeddedFiles();

}  // namespace pelkan
