#pragma once
// Where the workspace lives and which single-instance id the program uses.
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace pelkan {

struct Locations {
  std::string dir;           // data directory (not created here)
  std::string instanceId;    // single-instance id as the program names it
  std::string appId;         // the same id in the shell's stricter syntax
  bool development = false;  // PELKAN_DATA_DIR given: folder key ring
};

using Getenv = std::function<std::optional<std::string>(const char* name)>;
Result<Locations> locations(const Getenv& getenv);
Getenv processEnvironment();

// The last non-empty element of a path, as the platform's path functions give it.
std::string baseName(std::string_view path);
// A valid application id derived deterministically from an id that may hold
// characters the shell refuses; a valid id is returned unchanged.
std::string applicationId(std::string_view id);

}  // namespace pelkan
