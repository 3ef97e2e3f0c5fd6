#pragma once
// Error values shared by every seam: a message, an optional code, an optional
// wrapped cause and an identity that survives wrapping.
#include <memory>
#include <string>
#include <string_view>

namespace pelkan {

class Error {
 public:
  // A sentinel is a shared error recognised by identity (see is()).
  struct Sentinel {
    const char* message;
  };

  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string code, std::string message) : message_(std::move(message)), code_(std::move(code)) {}
  // The error a sentinel stands for.
  static Error of(const Sentinel& s) {
    Error e(s.message);
    e.identity_ = &s;
    return e;
  }
  // prefix + ": " + cause's message; the cause stays reachable for is().
  static Error wrap(std::string_view prefix, Error cause) {
    Error e(std::string(prefix) + ": " + cause.message_);
    e.code_ = cause.code_;
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    return e;
  }
  // The sentinel's error with a cause: its message + ": " + the cause's;
  // both the sentinel and the cause stay reachable for is().
  static Error wrapAs(const Sentinel& s, Error cause) {
    Error e = wrap(s.message, std::move(cause));
    e.identity_ = &s;
    return e;
  }
  // A message for the user in place of an internal one, which stays
  // reachable as the cause (for is() and for logs).
  static Error explained(std::string code, std::string message, Error cause) {
    Error e(std::move(code), std::move(message));
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    return e;
  }
  Error withCode(std::string code) && {
    code_ = std::move(code);
    return std::move(*this);
  }

  const std::string& message() const { return message_; }
  const std::string& code() const { return code_; }
  const Error* cause() const { return cause_.get(); }
  const Sentinel* identity() const { return identity_; }

 private:
  std::string message_;
  std::string code_;
  std::shared_ptr<const Error> cause_;
  const Sentinel* identity_ = nullptr;
};

// Whether err is, or wraps, the sentinel's error.
inline bool is(const Error& err, const Error::Sentinel& sentinel) {
  for (const Error* e = &err; e != nullptr; e = e->cause())
    if (e->identity() == &sentinel) return true;
  return false;
}

// Adapters for errno-style failures at the edge.
Error errnoError(std::string_view what, int err);

}  // namespace pelkan
