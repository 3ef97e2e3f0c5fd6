#pragma once
// ASCII-only text helpers. They never consult the locale: protocol tokens,
// header names and e-mail addresses fold the same on every machine.
#include <string>
#include <string_view>

namespace pelkan::ascii {

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lowered(std::string_view s);
std::string uppered(std::string_view s);
// Equal once ASCII letters are folded; other bytes must match exactly.
bool equalFold(std::string_view a, std::string_view b);

// s without the given bytes at either end (by default space, tab, CR, LF).
constexpr std::string_view kSpace = " \t\r\n";
std::string_view trim(std::string_view s, std::string_view chars = kSpace);

}  // namespace pelkan::ascii
