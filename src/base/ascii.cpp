/*
 * Folds case and trims byte by byte, so bytes outside ASCII letters pass through unchanged.
 */
#include "base/ascii.h"

#include <algorithm>

namespace pelkan::ascii {

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

std::string uppered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

bool equalFold(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal would otherwise read past a shorter b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim(std::string_view s, std::string_view chars) {
  size_t from = s.find_first_not_of(chars);
  // Past this check some byte remains, so find_last_not_of succeeds.
  if (from == std::string_view::npos) return {};
  return s.substr(from, s.find_last_not_of(chars) - from + 1);
}

}  // namespace pelkan::ascii
