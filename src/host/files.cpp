/*
 * Finds files by a linear scan over exact, case-sensitive paths; a folder exists only as the
 * prefix of some file's path.
 */
#include "host/files.h"

namespace pelkan {

std::optional<std::string_view> FileSet::read(std::string_view path) const {
  for (const File& f : files_)
    if (f.path == path) return f.data;
  return std::nullopt;
}

// The slash test keeps "dist/app" from counting as a folder because of "dist/app.js".
bool FileSet::isFolder(std::string_view path) const {
  for (const File& f : files_)
    if (f.path.size() > path.size() && f.path.starts_with(path) && f.path[path.size()] == '/') return true;
  return false;
}

}  // namespace pelkan
