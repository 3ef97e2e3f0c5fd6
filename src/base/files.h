#pragma once
// Files on disk: directories made owner-only, whole files replaced at once.
#include <sys/types.h>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pelkan::files {

// mkdir -p: the directory and any missing parents, each created with mode.
// A part that exists but is not a directory fails with ENOTDIR.
Result<void> makeDirectories(const std::string& dir, mode_t mode = 0700);

// Written to a temporary file beside path, synced and renamed over it, so a
// reader or a crash sees the old content or the new, never half of it. The
// file gets mode whatever the umask; the directory must exist.
Result<void> writeAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// Makes a rename or removal in dir durable; best effort.
void syncDirectory(const std::string& dir);

// The whole file, or nothing when there is no file at path.
Result<std::optional<std::string>> readIfExists(const std::string& path);

}  // namespace pelkan::files
