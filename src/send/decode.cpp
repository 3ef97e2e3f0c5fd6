#include "send/decode.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>

#include "base/ascii.h"
#include "base/codes.h"
#include "send/memory_advice.h"

namespace pelkan::send {
namespace {

constexpr size_t kChunk = 256 * 1024;

Error undecodable() { return Error(codes::kUpstream, "The response body could not be decompressed."); }
Error tooLarge() { return Error("response_too_large", "The response is larger than 50 MB."); }
Error truncated() { return Error("the compressed body ended early: unexpected EOF"); }

std::string trimLower(std::string_view s) { return ascii::lowered(ascii::trim(s, " \t")); }

using Output = BodyDecoder::Output;
using Step = BodyDecoder::Step;

// One decoding library behind one interface. A codec is given its input with
// begin, then asked for output with step until a step leaves room unfilled,
// which means the input is used up; the driver below may hand its output on
// between steps, so a codec keeps its place in the input itself.
struct Codec {
  virtual ~Codec() = default;
  virtual void begin(std::string_view in) = 0;
  // Writes at most room bytes at out and says how many it wrote.
  virtual Result<size_t> step(char* out, size_t room) = 0;
  // The body ended: a codec that stops short fails here.
  virtual Result<void> end() = 0;
};

struct Passthrough : Codec {
  void begin(std::string_view in) override { in_ = in; }
  Result<size_t> step(char* out, size_t room) override {
    size_t n = std::min(room, in_.size());
    std::memcpy(out, in_.data(), n);
    in_.remove_prefix(n);
    return n;
  }
  Result<void> end() override { return {}; }

 private:
  std::string_view in_;
};

// zlib in one of its three framings. gzip members may follow one another.
class Inflate : public Codec {
 public:
  enum Kind { Gzip, Zlib, Raw };
  explicit Inflate(Kind k) : kind_(k) {
    std::memset(&z_, 0, sizeof z_);
    ok_ = inflateInit2(&z_, k == Gzip ? 16 + MAX_WBITS : k == Zlib ? MAX_WBITS : -MAX_WBITS) == Z_OK;
  }
  ~Inflate() override {
    if (ok_) inflateEnd(&z_);
  }
  bool ok() const { return ok_; }

  void begin(std::string_view in) override {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<uInt>(in.size());
  }
  Result<size_t> step(char* out, size_t room) override {
    if (done_ && kind_ != Gzip) {  // bytes after a zlib or raw stream are ignored
      z_.avail_in = 0;
      return 0;
    }
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = static_cast<uInt>(room);
    while (z_.avail_out > 0) {
      if (done_) {
        if (kind_ != Gzip || z_.avail_in == 0) break;
        inflateReset(&z_);  // the next gzip member
        done_ = false;
      }
      int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        done_ = true;
        continue;
      }
      if (rc == Z_BUF_ERROR) break;  // wants more input
      // A later gzip member's header is read as the data comes; a bad one is
      // as undecodable as a bad first one.
      if (rc == Z_DATA_ERROR && kind_ == Gzip && z_.msg &&
          std::string_view(z_.msg).find("header") != std::string_view::npos)
        return fail(undecodable());
      if (rc != Z_OK)
        return fail(std::string(kind_ == Gzip ? "gzip: " : "flate: ") + (z_.msg ? z_.msg : "corrupt input"));
      // With room left over, inflate has written all it could from this input.
      if (z_.avail_in == 0 && z_.avail_out > 0) break;
    }
    return room - z_.avail_out;
  }
  Result<void> end() override {
    if (!done_) return fail(truncated());
    return {};
  }

 private:
  Kind kind_;
  z_stream z_;
  bool ok_ = false;
  bool done_ = false;
};

class Brotli : public Codec {
 public:
  Brotli() : s_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {}
  ~Brotli() override {
    if (s_) BrotliDecoderDestroyInstance(s_);
  }
  bool ok() const { return s_ != nullptr; }
  void begin(std::string_view in) override {
    availIn_ = in.size();
    nextIn_ = reinterpret_cast<const uint8_t*>(in.data());
  }
  Result<size_t> step(char* out, size_t room) override {
    size_t availOut = room;
    auto* nextOut = reinterpret_cast<uint8_t*>(out);
    while (!finished_) {
      auto rc = BrotliDecoderDecompressStream(s_, &availIn_, &nextIn_, &availOut, &nextOut, nullptr);
      if (rc == BROTLI_DECODER_RESULT_ERROR)
        return fail(std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(s_)));
      if (rc == BROTLI_DECODER_RESULT_SUCCESS) finished_ = true;
      if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT || rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
    }
    if (finished_) availIn_ = 0;  // bytes after the stream are ignored
    return room - availOut;
  }
  Result<void> end() override {
    if (!finished_) return fail(truncated());
    return {};
  }

 private:
  BrotliDecoderState* s_;
  bool finished_ = false;
  size_t availIn_ = 0;
  const uint8_t* nextIn_ = nullptr;
};

class Zstd : public Codec {
 public:
  Zstd() : d_(ZSTD_createDCtx()) {
    // Decompression is single-threaded in libzstd; bound the window it may ask for.
    if (d_ && ZSTD_isError(ZSTD_DCtx_setParameter(d_, ZSTD_d_windowLogMax, 27))) {
      ZSTD_freeDCtx(d_);
      d_ = nullptr;
    }
  }
  ~Zstd() override {
    if (d_) ZSTD_freeDCtx(d_);
  }
  bool ok() const { return d_ != nullptr; }
  void begin(std::string_view in) override { in_ = ZSTD_inBuffer{in.data(), in.size(), 0}; }
  Result<size_t> step(char* out, size_t room) override {
    ZSTD_outBuffer ob{out, room, 0};
    for (;;) {
      size_t before = in_.pos, wrote = ob.pos;
      size_t rc = ZSTD_decompressStream(d_, &ob, &in_);
      if (ZSTD_isError(rc)) return fail(std::string("zstd: ") + ZSTD_getErrorName(rc));
      // A call that moved nothing would start a new frame: keep the old state.
      if (in_.pos != before || ob.pos != wrote) pendingFrame_ = rc != 0;
      // Room left over means all that this input holds is out.
      if (ob.pos == ob.size || in_.pos == in_.size) return ob.pos;
    }
  }
  Result<void> end() override {
    if (pendingFrame_) return fail(truncated());
    return {};
  }

 private:
  ZSTD_DCtx* d_;
  ZSTD_inBuffer in_{nullptr, 0, 0};
  bool pendingFrame_ = false;
};

enum class Header { NeedMore, Valid, Invalid };

// A gzip member header, read at once as the decoder starts.
Header gzipHeader(std::string_view b) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 1 && at(0) != 0x1f) return Header::Invalid;
  if (b.size() >= 2 && at(1) != 0x8b) return Header::Invalid;
  if (b.size() >= 3 && at(2) != 8) return Header::Invalid;
  if (b.size() < 10) return Header::NeedMore;
  unsigned flags = at(3);
  if (flags & 0xE0) return Header::Invalid;
  size_t i = 10;
  if (flags & 0x04) {  // extra field
    if (b.size() < i + 2) return Header::NeedMore;
    i += 2 + (at(i) | (at(i + 1) << 8));
    if (b.size() < i) return Header::NeedMore;
  }
  for (unsigned bit : {0x08u, 0x10u}) {  // name, comment
    if (!(flags & bit)) continue;
    size_t nul = b.find('\0', i);
    if (nul == std::string_view::npos) return Header::NeedMore;
    i = nul + 1;
  }
  if (flags & 0x02) {  // header CRC: the low half of the CRC-32 of all before it
    if (b.size() < i + 2) return Header::NeedMore;
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(i));
    if ((crc & 0xFFFF) != static_cast<uLong>(at(i) | (at(i + 1) << 8))) return Header::Invalid;
  }
  return Header::Valid;
}

bool zlibWrapped(unsigned char b0, unsigned char b1) { return (b0 & 0x0f) == 8 && ((b0 << 8) | b1) % 31 == 0; }

}  // namespace

// One content encoding: looks ahead at its first bytes, starts its decoder
// (or fails as undecodable), then streams into the next stage.
// One content encoding: looks ahead at its first bytes, starts its decoder
// (or fails as undecodable), and holds the decoder's place in its input
// while the stages after it take what it wrote.
class BodyDecoder::Stage {
 public:
  explicit Stage(std::string token) : token_(std::move(token)) {}

  // New input, which must stay valid until this stage is no longer pending.
  Result<void> begin(std::string_view in) {
    pending_ = false;
    if (in.empty()) return {};
    if (!codec_) {
      if (ahead_.empty()) {
        // Most often the first piece tells enough: no copy of it is kept.
        PELKAN_TRYV(start(in, false));
        if (!codec_) ahead_.assign(in);
      } else {
        ahead_.append(in);
        PELKAN_TRYV(start(ahead_, false));
        if (!codec_) return {};
        held_ = std::move(ahead_);
        ahead_.clear();
        in = held_;
      }
      if (!codec_) return {};
    }
    codec_->begin(in);
    pending_ = true;
    return {};
  }

  // The body ended; what was held for a look ahead is decoded now.
  Result<void> beginLast() {
    pending_ = false;
    if (codec_ || ahead_.empty()) return {};  // nothing arrived: empty, whatever the encoding says
    PELKAN_TRYV(start(ahead_, true));
    held_ = std::move(ahead_);
    ahead_.clear();
    codec_->begin(held_);
    pending_ = true;
    return {};
  }

  bool pending() const { return pending_; }
  // One step into out; the stage stops being pending when its input is used up.
  Result<size_t> step(char* out, size_t room) {
    size_t wrote = PELKAN_TRY(codec_->step(out, room));
    if (wrote < room) pending_ = false;
    return wrote;
  }
  Result<void> end() { return codec_ ? codec_->end() : Result<void>{}; }
  std::vector<char>& chunk() {
    if (chunk_.empty()) chunk_.resize(kChunk);
    return chunk_;
  }

 private:
  // Creates the decoder once enough bytes are known; atEnd: no more will come.
  Result<void> start(std::string_view b, bool atEnd) {
    if (token_ == "gzip" || token_ == "x-gzip") {
      Header h = gzipHeader(b);
      if (h == Header::Invalid || (h == Header::NeedMore && atEnd)) return fail(undecodable());
      if (h == Header::NeedMore) return {};
      auto z = std::make_unique<Inflate>(Inflate::Gzip);
      if (!z->ok()) return fail(undecodable());
      codec_ = std::move(z);
    } else if (token_ == "deflate") {
      if (b.size() < 2 && !atEnd) return {};
      bool wrapped = b.size() >= 2 && zlibWrapped(static_cast<unsigned char>(b[0]), static_cast<unsigned char>(b[1]));
      if (wrapped) {
        auto b0 = static_cast<unsigned char>(b[0]), b1 = static_cast<unsigned char>(b[1]);
        if ((b0 >> 4) > 7 || (b1 & 0x20)) return fail(undecodable());  // window over 32 KiB, preset dictionary
      }
      auto z = std::make_unique<Inflate>(wrapped ? Inflate::Zlib : Inflate::Raw);
      if (!z->ok()) return fail(undecodable());
      codec_ = std::move(z);
    } else if (token_ == "br") {
      auto d = std::make_unique<Brotli>();
      if (!d->ok()) return fail(undecodable());
      codec_ = std::move(d);
    } else if (token_ == "zstd") {
      auto d = std::make_unique<Zstd>();
      if (!d->ok()) return fail(undecodable());
      codec_ = std::move(d);
    } else {
      codec_ = std::make_unique<Passthrough>();
    }
    return {};
  }

  std::string token_;
  std::string ahead_;  // first bytes, until they tell enough to start
  std::string held_;   // those bytes once the decoder started, while it reads them
  std::unique_ptr<Codec> codec_;
  bool pending_ = false;
  std::vector<char> chunk_;  // what this stage's decoder hands on to the next
};

// The decoded bytes, taking at most one byte past the limit. Decoders write
// straight into its spare room, which doubles while the body is small and
// then goes to the limit at once.
struct BodyDecoder::Sink : Output {
  static constexpr size_t kMinRoom = kChunk;
  static constexpr size_t kMost = kBodyLimit + 1;
  // Room handed to a decoder at once: what is made ready ahead of it stays
  // close to what it writes.
  static constexpr size_t kWindow = 8u << 20;
  // Fresh room is mapped ahead in steps no smaller than this.
  static constexpr size_t kPrefaultStep = 1u << 20;
  // A body of unknown size that grows past this gets room up to the limit
  // at once: unwritten room is only address space, while each doubling
  // copies all that came before.
  static constexpr size_t kGrowToLimit = 1u << 20;
  std::string bytes;
  const char* base = nullptr;
  size_t ready = 0;

  // Room for at least need bytes. A new buffer is marked for large pages
  // before the body so far is copied in, or the copy would fault in small ones.
  void reserve(size_t need) {
    if (need <= bytes.capacity()) return;
    std::string fresh;
    fresh.reserve(need);
    adviseLargePages(fresh.data(), fresh.capacity());
    fresh.append(bytes);
    bytes.swap(fresh);
  }

  // The capacity to grow to for need bytes, never past most.
  size_t grown(size_t need, size_t most) const {
    if (bytes.size() >= kGrowToLimit) return most;
    return std::min(std::max(need, 2 * bytes.capacity()), most);
  }

  Result<void> push(std::string_view in) override {
    size_t need = bytes.size() + in.size();
    if (need > kBodyLimit) return fail(tooLarge());
    if (need > bytes.capacity()) reserve(grown(need, kBodyLimit));
    bytes.append(in);
    return {};
  }

  Result<void> produce(const Step& step) override {
    for (;;) {
      const size_t size = bytes.size();
      size_t cap = bytes.capacity();
      if (cap - size < kMinRoom && cap < kMost) cap = grown(size + kMinRoom, kMost);
      reserve(cap);
      size_t room = std::min(cap, kMost) - size;
      // Room made ready grows with the body, so a body of a few MiB in room
      // up to the limit holds about its own size, not a whole window more.
      room = std::min({room, kWindow, std::max(size, kPrefaultStep)});
      Result<size_t> wrote = 0;
      bytes.resize_and_overwrite(size + room, [&](char* p, size_t) noexcept {
        // Pages up to ready are mapped; a move of the buffer mapped what it copied.
        if (p != base) {
          base = p;
          ready = size;
        }
        if (size + room >= ready + kPrefaultStep) {
          prefault(p + ready, size + room - ready);
          ready = size + room;
        }
        wrote = step(p + size, room);
        return size + (wrote ? *wrote : 0);
      });
      if (!wrote) return fail(std::move(wrote).error());
      if (bytes.size() > kBodyLimit) return fail(tooLarge());
      if (*wrote < room) return {};
    }
  }

  Result<void> finish() override { return {}; }
};

std::vector<std::string> encodingTokens(const std::vector<std::string>& lines) {
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "," : "") + lines[i];
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    size_t comma = joined.find(',', from);
    out.push_back(trimLower(std::string_view(joined).substr(from, comma - from)));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return out;
}

BodyDecoder::BodyDecoder(const std::vector<std::string>& tokens) : sink_(std::make_unique<Sink>()) {
  auto layer = [](const std::string& t) { return !t.empty() && t != "identity"; };
  if (static_cast<size_t>(std::count_if(tokens.begin(), tokens.end(), layer)) > kMaxEncodings) {
    tooManyLayers_ = true;
    return;
  }
  // The last token was applied last, so it is undone first.
  for (auto t = tokens.rbegin(); t != tokens.rend(); ++t)
    if (layer(*t)) stages_.push_back(std::make_unique<Stage>(*t));
}

BodyDecoder::~BodyDecoder() = default;

// Runs the stages from the one at first onwards until none holds input: the
// deepest stage with input goes next, so each stage's chunk is taken whole
// by the next before it is written again. A loop, not calls from stage to
// stage: the depth of the stack does not grow with the layers.
Result<void> BodyDecoder::drain(size_t first) {
  size_t i = first;
  for (;;) {
    Stage& s = *stages_[i];
    if (!s.pending()) {
      if (i == first) return {};
      --i;
      continue;
    }
    if (i + 1 == stages_.size()) {
      auto step = [&](char* out, size_t room) { return s.step(out, room); };
      PELKAN_TRYV(sink_->produce(Step(step)));
      continue;  // the sink took all of it
    }
    std::vector<char>& chunk = s.chunk();
    size_t wrote = PELKAN_TRY(s.step(chunk.data(), chunk.size()));
    PELKAN_TRYV(stages_[i + 1]->begin({chunk.data(), wrote}));
    if (stages_[i + 1]->pending()) ++i;
  }
}

Result<void> BodyDecoder::write(std::string_view wire) {
  if (tooManyLayers_ && !wire.empty()) return fail(undecodable());
  if (stages_.empty()) return sink_->push(wire);
  PELKAN_TRYV(stages_.front()->begin(wire));
  return drain(0);
}

Result<void> BodyDecoder::finish() {
  // Each stage in turn learns that its input ended: what it held back for a
  // look ahead goes through, then its decoder says whether it stopped short.
  for (size_t i = 0; i < stages_.size(); ++i) {
    PELKAN_TRYV(stages_[i]->beginLast());
    PELKAN_TRYV(drain(i));
    PELKAN_TRYV(stages_[i]->end());
  }
  return sink_->finish();
}

std::string& BodyDecoder::body() { return sink_->bytes; }

void BodyDecoder::expect(size_t wireBytes) {
  if (tooManyLayers_) return;
  // Room is only address space until written, so a compressed body may be
  // guessed generously.
  // A decoder needs one byte of room past the limit to tell a body of exactly
  // the limit from a larger one.
  size_t guess = stages_.empty() ? wireBytes : wireBytes * 16;
  sink_->reserve(std::min(guess, stages_.empty() ? kBodyLimit : Sink::kMost));
}

Result<std::string> readBody(const std::vector<std::string>& tokens, std::string_view wire) {
  BodyDecoder d(tokens);
  d.expect(wire.size());
  PELKAN_TRYV(d.write(wire));
  PELKAN_TRYV(d.finish());
  return std::move(d.body());
}

}  // namespace pelkan::send
