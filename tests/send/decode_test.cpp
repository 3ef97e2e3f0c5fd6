// Content decoding with the real compression libraries.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include "send/decode.h"
#include "support.h"

using namespace pelkan::send;
using namespace pelkan::send::test;

namespace {

// About 57 KB of numbered rows: it compresses well, yet no two rows are alike, so output that is
// dropped, repeated or out of order can't compare equal.
const std::string kText = [] {
  std::string s;
  for (int i = 0; i < 2000; ++i) s += "{\"id\":" + std::to_string(i) + ",\"name\":\"row " + std::to_string(i) + "\"}\n";
  return s;
}();

// Bytes that do not compress, so each stage of a stacked body hands on
// several chunks.
const std::string kNoise = [] {
  // The fixed seed makes the same megabyte on every run, so a failure can be reproduced.
  std::string s(1 << 20, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator, which wraps at 32 bits,
    // repeat after short cycles and could be compressed.
    c = static_cast<char>(x >> 24);
  }
  return s;
}();

TEST(Decode, TokensComeFromEveryLineInOrder) {
  using V = std::vector<std::string>;
  // With no header lines the result is one empty token, not an empty list. Expected lists of two
  // or more are put in parentheses because the macro would otherwise split them at their commas.
  EXPECT_EQ(encodingTokens({}), V{""});
  EXPECT_EQ(encodingTokens({"gzip, br"}), (V{"gzip", "br"}));
  EXPECT_EQ(encodingTokens({"gzip", "br"}), (V{"gzip", "br"}));
  EXPECT_EQ(encodingTokens({"GZIP "}), V{"gzip"});
  // The empty entry between two commas keeps its place as an empty token.
  EXPECT_EQ(encodingTokens({"gzip,,identity"}), (V{"gzip", "", "identity"}));
}

// A gzip member with its header CRC flag set and the CRC, plus wrong when
// not zero.
std::string withHeaderCrc(const std::string& gz, unsigned wrong = 0) {
  // Assumes the input has the bare 10-byte gzip header with no optional fields, so that the CRC
  // belongs directly after it and the compressed data starts at offset 10.
  std::string head = gz.substr(0, 10);
  head[3] = static_cast<char>(head[3] | 0x02);
  // The header CRC is the low 16 bits of a CRC-32 over the header, flag byte included, so the flag
  // has to be set before this line. Adding 1 and masking again gives a value that can't match.
  uLong crc = (crc32(0L, reinterpret_cast<const Bytef*>(head.data()), 10) + wrong) & 0xFFFF;
  // Stored low byte first: 0xBEEF goes out as EF, then BE.
  head += static_cast<char>(crc & 0xFF);
  head += static_cast<char>(crc >> 8);
  return head + gz.substr(10);
}

// Header lines name encodings in the order they were applied, so the wire is built from the inside
// out: "gzip, br" is brotli(gzip(text)), and decoding has to start with the last token.
TEST(Decode, UndoesEachEncodingInTheOrderApplied) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // Content-Encoding header lines
    std::string wire;
    std::string want;
  };
  // The two halves become separate gzip members; decoding must carry on past the end of the first
  // to give back the whole text.
  const std::string half1 = kText.substr(0, 5000), half2 = kText.substr(5000);
  const Case cases[] = {
      {"gzip", {"gzip"}, gzip(kText), kText},
      {"x-gzip", {"x-gzip"}, gzip(kText), kText},
      {"gzip with a header CRC", {"gzip"}, withHeaderCrc(gzip(kText)), kText},
      {"gzip members one after another", {"gzip"}, gzip(half1) + gzip(half2), kText},
      {"deflate with a zlib header", {"deflate"}, zlibWrap(kText), kText},
      {"raw deflate", {"deflate"}, rawDeflate(kText), kText},
      {"brotli", {"br"}, brotli(kText), kText},
      {"zstandard", {"zstd"}, zstd(kText), kText},
      {"stacked in one line", {"gzip, br"}, brotli(gzip(kText)), kText},
      {"stacked in two lines", {"gzip", "br"}, brotli(gzip(kText)), kText},
      {"three layers", {"deflate", "zstd, gzip"}, gzip(zstd(zlibWrap(kText))), kText},
      {"stacked, a megabyte through each stage", {"gzip", "br", "zstd"}, zstd(brotli(gzip(kNoise))), kNoise},
      {"upper case with a blank", {"GZIP "}, gzip(kText), kText},
      {"identity", {"identity"}, kText, kText},
      {"unknown encodings pass through", {"compress"}, "\x1f\x9d\x90raw", "\x1f\x9d\x90raw"},
      {"no encoding", {}, kText, kText},
      {"empty gzip body", {"gzip"}, "", ""},
      {"empty body under stacked encodings", {"gzip", "br", "zstd"}, "", ""},
      {"gzip of nothing", {"gzip", "br"}, brotli(gzip("")), ""},
      {"two bytes that are no zlib header are raw deflate", {"deflate"}, rawDeflate(""), ""},
  };
  for (const Case& c : cases) {
    auto got = readBody(encodingTokens(c.lines), c.wire);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// At three bytes a write, a 10-byte gzip header is complete only in the fourth write, so the
// decoder has to keep partial state between calls. The last piece may be shorter, as substr stops
// at the end.
TEST(Decode, StreamsInSmallPieces) {
  // Headers and frames split across writes must not matter.
  const std::pair<const char*, std::string> cases[] = {
      {"gzip", gzip(kText)}, {"deflate", zlibWrap(kText)}, {"br", brotli(kText)}, {"zstd", zstd(kText)}};
  for (const auto& [token, wire] : cases) {
    BodyDecoder d({token});
    for (size_t i = 0; i < wire.size(); i += 3) ASSERT_TRUE(d.write(std::string_view(wire).substr(i, 3))) << token;
    ASSERT_TRUE(d.finish()) << token;
    EXPECT_EQ(d.body(), kText) << token;
  }
}

TEST(Decode, Failures) {
  struct Case {
    const char* name;
    std::string token;
    std::string wire;
    const char* code;     // "" for a read failure left to explain
    const char* message;  // exact for coded failures, a suffix for read failures
  };
  std::string gz = gzip(kText);
  // Valid zlib headers (check bits right) that ask for what we refuse.
  std::string dict = std::string("\x78\x20", 2) + "\0\0\0\1" + rawDeflate(kText);
  // The low four bits, 8, mean deflate, and the high four, 8, give a window of 2^(8+8) bytes. Read
  // as one number, 0x881c is 34844 = 31 * 1124, so the header's check passes and the window size
  // alone is wrong.
  std::string wide = "\x88\x1c";  // a 64 KiB window
  std::string corrupt = gz;
  // Starts beyond the 10-byte header, so the header is still accepted and the failure comes from
  // the compressed data. XOR with a nonzero value changes every byte it touches.
  for (size_t i = 20; i < 40; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
  const std::string badCrc = withHeaderCrc(gz, 1);
  const Case cases[] = {
      {"gzip header CRC wrong", "gzip", badCrc, "upstream", "The response body could not be decompressed."},
      {"a later member's header CRC wrong", "gzip", gz + badCrc, "upstream",
       "The response body could not be decompressed."},
      {"declared gzip, is not", "gzip", kText, "upstream", "The response body could not be decompressed."},
      {"gzip header cut short", "gzip", gz.substr(0, 5), "upstream", "The response body could not be decompressed."},
      {"zlib with a preset dictionary", "deflate", dict, "upstream", "The response body could not be decompressed."},
      {"zlib window over 32 KiB", "deflate", wide + "rest", "upstream", "The response body could not be decompressed."},
      {"truncated gzip", "gzip", gz.substr(0, gz.size() / 2), "", "EOF"},
      {"truncated brotli", "br", brotli(kText).substr(0, 100), "", "EOF"},
      {"truncated zstd", "zstd", zstd(kText).substr(0, 100), "", "EOF"},
      {"corrupt gzip data", "gzip", corrupt, "", ""},
      {"corrupt brotli data", "br", "\xff\xff\xff\xff garbage", "", ""},
  };
  for (const Case& c : cases) {
    auto got = readBody({c.token}, c.wire);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().code(), c.code) << c.name << ": " << got.error().message();
    const std::string& m = got.error().message();
    // An empty code marks a read failure. Where the expected suffix is empty too, ends_with
    // accepts anything, so the check that the message isn't empty is the one that counts.
    if (*c.code) {
      EXPECT_EQ(m, c.message) << c.name;
    } else {
      EXPECT_TRUE(m.ends_with(c.message)) << c.name << ": " << m;
      EXPECT_FALSE(m.empty());
    }
  }
}

// The cap counts layers, not tokens: five gzips with two identities among them are seven tokens
// but still allowed, while five gzips and one unknown encoding make six and are refused.
TEST(Decode, MoreEncodingsThanFiveAreRefused) {
  std::string five = kText;
  for (int i = 0; i < 5; ++i) five = gzip(five);
  const std::string six = gzip(five);
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string wire;
    bool refused;
  };
  const Case cases[] = {
      {"five layers", {"gzip, gzip, gzip", "gzip, gzip"}, five, false},
      {"six layers", {"gzip, gzip, gzip", "gzip, gzip, gzip"}, six, true},
      {"identity is no layer", {"gzip, identity, gzip, gzip", "identity, gzip, gzip"}, five, false},
      {"unknown encodings are layers", {"gzip, gzip, gzip, gzip, gzip, compress"}, five, true},
      {"an empty body is empty whatever the layers", {"gzip, gzip, gzip, gzip, gzip, gzip"}, "", false},
  };
  for (const Case& c : cases) {
    auto got = readBody(encodingTokens(c.lines), c.wire);
    if (c.refused) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().code(), "upstream") << c.name;
      EXPECT_EQ(got.error().message(), "The response body could not be decompressed.") << c.name;
    } else {
      ASSERT_TRUE(got) << c.name << ": " << got.error().message();
      // An empty wire has to decode to an empty body even under six layers, so the expected text
      // depends on the wire and not on the layer count.
      EXPECT_EQ(*got, c.wire.empty() ? "" : kText) << c.name;
    }
  }
}

// A run of one letter compresses to a tiny fraction of its size, so a limit applied to the bytes
// received would let the oversized body through. Exactly the limit must pass and one byte more
// must fail.
TEST(Decode, LimitIsOnTheDecodedSize) {
  const std::string exact(kBodyLimit, 'a');
  const std::string over(kBodyLimit + 1, 'a');
  struct Case {
    const char* token;
    std::string (*encode)(std::string_view);
  };
  auto gz = [](std::string_view s) { return gzip(s); };
  const Case cases[] = {
      {"gzip", +gz}, {"br", brotli}, {"zstd", zstd}, {"identity", [](std::string_view s) { return std::string(s); }}};
  for (const Case& c : cases) {
    auto ok = readBody({c.token}, c.encode(exact));
    ASSERT_TRUE(ok) << c.token << ": " << ok.error().message();
    EXPECT_EQ(ok->size(), kBodyLimit) << c.token;
    auto big = readBody({c.token}, c.encode(over));
    ASSERT_FALSE(big) << c.token;
    EXPECT_EQ(big.error().code(), "response_too_large") << c.token;
    EXPECT_EQ(big.error().message(), "The response is larger than 50 MB.");
  }
}

// Bytes of [data, data + bytes) the kernel holds in memory.
size_t resident(const char* data, size_t bytes) {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // mincore needs a page-aligned start, so the range is widened to whole pages. With 4096-byte
  // pages, 5000 bytes at address 4100 become 4096 to 12288, two pages.
  uintptr_t from = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
  uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes + page - 1) & ~(page - 1);
  std::vector<unsigned char> in((to - from) / page);
  // On failure the largest size is returned, so the caller's upper bound fails instead of passing
  // unmeasured.
  if (::mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return SIZE_MAX;
  size_t n = 0;
  // mincore writes one byte per page, and its lowest bit says whether the page is resident.
  for (unsigned char c : in) n += c & 1;
  return n * page;
}

TEST(Decode, ABodyOfAFewMegabytesHoldsMemoryForAboutThatMuch) {
  // Room up to the limit is only address space; what is made ready ahead of
  // the decoder must stay in step with the body, or every body past 1 MiB
  // costs several times its size. Two huge pages of slack for the edges.
  constexpr size_t kSlack = 4u << 20;
  for (size_t size : {size_t{1300} << 10, size_t{3} << 20}) {
    // A little noise, then one long run: the wire is small, so a single 16 KiB write can expand to
    // a large part of the body.
    const std::string plain = kNoise.substr(0, 1 << 10) + std::string(size - (1 << 10), 'a');
    const std::pair<const char*, std::string> cases[] = {
        {"gzip", gzip(plain)}, {"br", brotli(plain)}, {"zstd", zstd(plain)}};
    for (const auto& [token, wire] : cases) {
      BodyDecoder d({token});
      for (size_t i = 0; i < wire.size(); i += 16384) ASSERT_TRUE(d.write(std::string_view(wire).substr(i, 16384)));
      ASSERT_TRUE(d.finish());
      // Taken by reference, and measured while the decoder is alive: a copy would have its own
      // allocation and say nothing about the decoder's.
      const std::string& body = d.body();
      // Compared as a bool so that a mismatch doesn't print megabytes of text.
      ASSERT_TRUE(body == plain) << token;
      // Measures the capacity, not the size, so that memory touched beyond the end of the body
      // counts. For 3 MiB the bound is 2 * 3 + 4 = 10 MiB.
      EXPECT_LE(resident(body.data(), body.capacity()), 2 * size + kSlack) << token << " " << size;
    }
  }
}

TEST(Decode, ABodyOfUnknownSizeGrowsToTheLimitWithNothingLost) {
  // As a chunked response arrives: 16 KiB pieces, no size told up front.
  // Every line differs, so a piece lost or misplaced as the room grows shows.
  std::string exact;
  exact.reserve(kBodyLimit);
  char line[32];
  // Each line is 16 bytes, 15 zero-padded digits and a newline, and the resize below cuts off
  // whatever runs past the limit.
  for (size_t i = 0; exact.size() < kBodyLimit; ++i)
    exact.append(line, std::snprintf(line, sizeof line, "%015zu\n", i));
  exact.resize(kBodyLimit);
  const std::string over = exact + "x";
  auto gz = [](std::string_view s) { return gzip(s); };
  const std::pair<const char*, std::string (*)(std::string_view)> cases[] = {
      {"gzip", +gz}, {"br", brotli}, {"zstd", zstd}, {"identity", [](std::string_view s) { return std::string(s); }}};
  // Returns a Result so that the oversized body can be refused either during a write or at finish.
  auto inPieces = [](const char* token, const std::string& wire) -> pelkan::Result<std::string> {
    BodyDecoder d({token});
    for (size_t i = 0; i < wire.size(); i += 16384) PELKAN_TRYV(d.write(std::string_view(wire).substr(i, 16384)));
    PELKAN_TRYV(d.finish());
    return std::move(d.body());
  };
  for (const auto& [token, encode] : cases) {
    auto ok = inPieces(token, encode(exact));
    ASSERT_TRUE(ok) << token << ": " << ok.error().message();
    EXPECT_EQ(ok->size(), kBodyLimit) << token;
    EXPECT_TRUE(*ok == exact) << token;
    auto big = inPieces(token, encode(over));
    ASSERT_FALSE(big) << token;
    EXPECT_EQ(big.error().code(), "response_too_large") << token;
  }
}

}  // namespace
