#pragma once
// Undoing a response's content encodings as the body arrives, with the
// decoded size capped however small the compressed input is.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace pelkan::send {

inline constexpr size_t kBodyLimit = 52'428'800;  // 50 MiB of decoded body
// Content encodings undone at most: each layer holds a decoder and a chunk of
// its own, so more would let a small answer take memory and time far beyond
// the body limit. Identity and empty tokens do not count.
inline constexpr size_t kMaxEncodings = 5;

// The tokens of all Content-Encoding lines, joined with "," and split again,
// trimmed and lower-cased, in the order the server applied them. No header
// gives one empty token.
std::vector<std::string> encodingTokens(const std::vector<std::string>& lines);

// A failure carries a code when it is final ("upstream" for a decoder that
// cannot start or more encodings than kMaxEncodings, "response_too_large");
// an uncoded one is a read failure for explain. An empty body is empty
// whatever the encodings.
class BodyDecoder {
 public:
  explicit BodyDecoder(const std::vector<std::string>& tokens);
  ~BodyDecoder();
  BodyDecoder(const BodyDecoder&) = delete;
  BodyDecoder& operator=(const BodyDecoder&) = delete;

  Result<void> write(std::string_view wire);
  // The body ended normally; decoders that stop short fail here.
  Result<void> finish();
  // The decoded bytes so far.
  std::string& body();
  // Room for the body told by the wire size, so that a large body is not
  // copied again and again as it grows. Never more than the limit.
  void expect(size_t wireBytes);

  // A decoder's step: writes at most room bytes at out and says how many it
  // wrote. A step that fills its room is called again with more.
  class Step {
   public:
    template <typename F>
    explicit Step(F& f)
        : f_(&f), call_([](void* g, char* out, size_t room) { return (*static_cast<F*>(g))(out, room); }) {}
    Result<size_t> operator()(char* out, size_t room) const { return call_(f_, out, room); }

   private:
    void* f_;
    Result<size_t> (*call_)(void*, char*, size_t);
  };

  // Where the last decoding stage writes: the body.
  struct Output {
    virtual ~Output() = default;
    virtual Result<void> push(std::string_view bytes) = 0;
    // Runs a decoder's steps straight into the body's own room.
    virtual Result<void> produce(const Step& step) = 0;
    virtual Result<void> finish() = 0;
  };

 private:
  struct Sink;
  class Stage;
  Result<void> drain(size_t first);
  std::unique_ptr<Sink> sink_;
  std::vector<std::unique_ptr<Stage>> stages_;  // stages_[0] takes the wire bytes, the last writes the body
  bool tooManyLayers_ = false;
};

// The whole decoding of a body held in memory.
Result<std::string> readBody(const std::vector<std::string>& tokens, std::string_view wire);

}  // namespace pelkan::send
