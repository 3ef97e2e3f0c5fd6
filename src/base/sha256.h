#pragma once
// SHA-256 through OpenSSL.
#include <array>
#include <string>
#include <string_view>

namespace pelkan {

using Sha256 = std::array<unsigned char, 32>;

Sha256 sha256(std::string_view bytes);
// The digest as 32 raw bytes in a string (for base64 and the like).
std::string sha256Bytes(std::string_view bytes);

}  // namespace pelkan
