/*
 * Builds an Error from what, a colon and strerror's text.
 */
#include "base/error.h"

#include <cstring>

namespace pelkan {

Error errnoError(std::string_view what, int err) { return Error(std::string(what) + ": " + std::strerror(err)); }

}  // namespace pelkan
