#pragma once
// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
#include <cstddef>
#include <string>
#include <string_view>

namespace pelkan::utf8 {

// Length of the valid sequence at s[i] (i < s.size()) with its code point
// in cp, or 0 when the bytes there are not one.
size_t decodeAt(std::string_view s, size_t i, char32_t& cp);
bool valid(std::string_view s);
// s with every invalid sequence replaced by U+FFFD.
std::string repaired(std::string_view s);

}  // namespace pelkan::utf8
