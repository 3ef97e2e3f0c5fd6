#pragma once
// Standard Base64 (RFC 4648 alphabet) with padding. Decoding is strict:
// padding is required and no white space or other characters are accepted.
#include <string>
#include <string_view>

#include "base/result.h"

namespace pelkan::base64 {

std::string encode(std::string_view bytes);
Result<std::string> decode(std::string_view text);

}  // namespace pelkan::base64
