#pragma once
// The content security policy of the served interface and the middleware
// that applies it.
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/files.h"
#include "shell/shell.h"

namespace pelkan {

// Computed once at start-up from the index page: every attribute-less inline
// script is allowed by its SHA-256 hash.
Result<std::string> contentSecurityPolicy(const FileSet& files, std::string_view webAppUrl);

// Wraps an asset handler so that every response, errors included, carries the
// policy and forbids content-type sniffing.
shell::Middleware withPolicy(std::string policy);

}  // namespace pelkan
