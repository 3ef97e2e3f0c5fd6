#pragma once
// The interface's files served under the scheme.
#include <string>
#include <string_view>

#include "host/files.h"
#include "shell/shell.h"

namespace pelkan {

// Serves the file set: cleaned paths relative to "dist", folders answer with
// their index.html, missing files answer 404. files must outlive it.
shell::AssetHandler fileServer(const FileSet& files);

// Lexical cleaning of a URL path; never climbs above the root.
std::string cleanPath(std::string_view path);
// By the name's extension, else judged from the first bytes.
std::string contentType(std::string_view path, std::string_view data);

}  // namespace pelkan
