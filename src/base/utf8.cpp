/*
 * Checks and repairs UTF-8 on top of decodeAt, which reads one sequence and answers 0 for an
 * invalid one. valid skips ASCII in blocks and decodes the rest; repaired copies valid input
 * unchanged and rebuilds other input sequence by sequence.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace pelkan::utf8 {

size_t decodeAt(std::string_view s, size_t i, char32_t& cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  // The second byte's range carries the overlong, surrogate and U+10FFFF rules.
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF)
    n = 2, cp = c & 0x1F;
  else if (c == 0xE0)
    n = 3, lo = 0xA0, cp = c & 0x0F;
  else if (c == 0xED)
    n = 3, hi = 0x9F, cp = c & 0x0F;
  else if (c >= 0xE1 && c <= 0xEF)
    n = 3, cp = c & 0x0F;
  else if (c == 0xF0)
    n = 4, lo = 0x90, cp = c & 0x07;
  else if (c >= 0xF1 && c <= 0xF3)
    n = 4, cp = c & 0x07;
  else if (c == 0xF4)
    n = 4, hi = 0x8F, cp = c & 0x07;
  else
    return 0;
  // Checked before a following byte is read.
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 1; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    // E2 82 AC starts as 2, becomes 130 and then 8364, which is U+20AC.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  return n;
}

bool valid(std::string_view s) {
  size_t i = 0;
  char32_t cp;
  while (i < s.size()) {
    // Fast path over ASCII, eight bytes at a time.
    while (i + 8 <= s.size()) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      // The mask tests the top bit of all eight bytes; one set bit means non-ASCII.
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= s.size()) break;
    size_t n = decodeAt(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string repaired(std::string_view s) {
  if (valid(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    size_t n = decodeAt(s, i, cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte, so a cut-off E2 82 at the end becomes two U+FFFD.
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace pelkan::utf8
