#pragma once
// Result<T>: a value or an Error, which the caller must look at. An error
// dropped on purpose says why through ignore().
#include <expected>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.h"

namespace pelkan {

template <class T = void>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  Result() = default;
  Result(const Base& b) : Base(b) {}
  Result(Base&& b) : Base(std::move(b)) {}
};

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }

// Drops a result whose failure changes nothing for the caller; why names the
// reason, for the reader (best effort, already reported, shutting down, …).
template <class T>
void ignore(const Result<T>&, std::string_view why) {
  (void)why;
}

}  // namespace pelkan

// Returns early with the error of a failed Result; otherwise yields its value.
#define PELKAN_TRY(expr)                                                                       \
  ({                                                                                           \
    auto&& pelkan_try_ = (expr);                                                               \
    if (!pelkan_try_) return std::unexpected<::pelkan::Error>(std::move(pelkan_try_).error()); \
    std::move(pelkan_try_).value();                                                            \
  })

// The same for Result<void>.
#define PELKAN_TRYV(expr)                                                                      \
  do {                                                                                         \
    auto&& pelkan_try_ = (expr);                                                               \
    if (!pelkan_try_) return std::unexpected<::pelkan::Error>(std::move(pelkan_try_).error()); \
  } while (0)
