/*
 * Turns bytes into padded Base64 and back. encode packs three bytes into a 24-bit number and cuts
 * it into four 6-bit letters; decode reverses this through kTable, built at compile time from the
 * same alphabet, and hands back an error instead of partial output.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>

namespace pelkan::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeTable() {
  std::array<int8_t, 256> t{};
  // -1 marks a byte outside the alphabet; '=' is among them, so decode refuses it wherever it was
  // not counted as padding.
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr auto kTable = makeTable();

}  // namespace

std::string encode(std::string_view in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(in[k])); };
  for (; i + 3 <= in.size(); i += 3) {
    uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  if (size_t rest = in.size() - i; rest > 0) {
    // One byte left, 'A' (0x41), gives v = 0x410000 and so "QQ==".
    uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> decode(std::string_view in) {
  if (in.size() % 4 != 0) return fail("illegal base64 data: length is not a multiple of 4");
  std::string out;
  out.reserve(in.size() / 4 * 3);
  for (size_t i = 0; i < in.size(); i += 4) {
    bool last = i + 4 == in.size();
    int pad = 0;
    if (last) pad = (in[i + 3] == '=') + (in[i + 2] == '=' && in[i + 3] == '=');
    // "QQ==" gives 16 << 18 | 16 << 12 = 0x410000, the one byte 0x41; "QR==" gives 0x411000, whose
    // low bits are refused below.
    uint32_t v = 0;
    for (int k = 0; k < 4 - pad; ++k) {
      int8_t d = kTable[static_cast<unsigned char>(in[i + k])];
      if (d < 0) return fail("illegal base64 data at input byte " + std::to_string(i + k));
      v |= static_cast<uint32_t>(d) << (18 - 6 * k);
    }
    // Non-canonical trailing bits are refused so that one text has one meaning.
    if ((pad == 1 && (v & 0xff)) || (pad == 2 && (v & 0xffff)))
      return fail("illegal base64 data at input byte " + std::to_string(i + 3 - pad));
    out += static_cast<char>(v >> 16 & 0xff);
    if (pad < 2) out += static_cast<char>(v >> 8 & 0xff);
    if (pad < 1) out += static_cast<char>(v & 0xff);
  }
  return out;
}

}  // namespace pelkan::base64
