// The body decoders, fed as the engine feeds them: the encoding tokens of
// the Content-Encoding lines, then the wire bytes in chunks of any size.
// Beyond not crashing: the decoded body never passes the limit, and a
// decoder that succeeds gives the same body however the wire was cut.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "send/decode.h"

using namespace pelkan::send;

namespace {

// Splits off the first line: Content-Encoding lines joined by '\x01'.
std::vector<std::string> headerLines(std::string_view& in) {
  std::vector<std::string> lines;
  size_t end = in.find('\n');
  if (end == std::string_view::npos) return lines;
  std::string_view head = in.substr(0, end);
  in.remove_prefix(end + 1);
  while (!head.empty()) {
    size_t cut = head.find('\x01');
    lines.emplace_back(head.substr(0, cut));
    if (cut == std::string_view::npos) break;
    head.remove_prefix(cut + 1);
  }
  return lines;
}

pelkan::Result<std::string> decodeInChunks(const std::vector<std::string>& tokens, std::string_view wire,
                                           unsigned seed) {
  BodyDecoder d(tokens);
  d.expect(wire.size());
  while (!wire.empty()) {
    size_t n = std::min<size_t>(wire.size(), 1 + seed % 977);
    seed = seed * 1103515245 + 12345;
    PELKAN_TRYV(d.write(wire.substr(0, n)));
    wire.remove_prefix(n);
  }
  PELKAN_TRYV(d.finish());
  return std::move(d.body());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> tokens = encodingTokens(headerLines(in));
  auto whole = readBody(tokens, in);
  auto cut = decodeInChunks(tokens, in, static_cast<unsigned>(size));
  if (whole && whole->size() > kBodyLimit) std::abort();
  if (cut && cut->size() > kBodyLimit) std::abort();
  if (whole.has_value() != cut.has_value()) std::abort();
  if (whole && *whole != *cut) std::abort();
  return 0;
}
