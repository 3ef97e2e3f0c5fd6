#pragma once
#include <expected>
#include <utility>

#include "base/error.h"

namespace pelkan {

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }

}  // namespace pelkan

// Returns early with the error of a failed Result; otherwise yields its value.
#define PELKAN_TRY(expr)                                                   \
  ({                                                                       \
    auto&& pelkan_try_ = (expr);                                           \
    if (!pelkan_try_) return std::unexpected<::pelkan::Error>(std::move(pelkan_try_).error()); \
    std::move(pelkan_try_).value();                                        \
  })

// The same for Result<void>.
#define PELKAN_TRYV(expr)                                                  \
  do {                                                                     \
    auto&& pelkan_try_ = (expr);                                           \
    if (!pelkan_try_) return std::unexpected<::pelkan::Error>(std::move(pelkan_try_).error()); \
  } while (0)
