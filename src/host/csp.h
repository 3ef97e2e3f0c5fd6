#pragma once
// The content security policy of the served interface and the asset
// middleware that applies it.
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/files.h"
#include "shell/shell.h"

namespace pelkan {

// Computed once at start-up from the index page: every attribute-less inline
// script is allowed by its SHA-256 hash.
Result<std::string> contentSecurityPolicy(const FileSet& files, std::string_view webAppUrl);

// Wraps the asset handler so that every response, errors included, carries the
// policy and forbids content-type sniffing.
shell::Middleware withPolicy(std::string policy);

// Serves the file set: cleaned paths relative to "dist", folders answer with
// their index.html, missing files answer 404.
shell::AssetHandler assetHandler(const FileSet& files);

// Lexical cleaning of a URL path; never climbs above the root.
std::string cleanPath(std::string_view path);
std::string contentType(std::string_view path, std::string_view data);

}  // namespace pelkan
