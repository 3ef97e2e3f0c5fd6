#pragma once
// Key rings: tiny stores of named UTF-8 strings. The vault keeps its key in
// one, the account client its sign-in record.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pelkan::vault {

// Absence of an item, "not in the keychain". Every ring reports absence with
// this one value; callers test it with is(), also through wrapping.
extern const Error::Sentinel kNotFound;

// The credential store takes at most this many bytes of value; every ring
// that stands for it refuses more, so what works on one platform works on all.
inline constexpr std::size_t kMaxValueBytes = 2560;
// Service names of this many bytes or more are refused by the credential store ring.
inline constexpr std::size_t kMaxServiceBytes = 512;

class Ring {
 public:
  virtual ~Ring() = default;
  // The value byte for byte; kNotFound when the item is absent.
  virtual Result<std::string> get(std::string_view name) = 0;
  // Creates or replaces the item.
  virtual Result<void> set(std::string_view name, std::string_view value) = 0;
  // Deletes the item; an absent item is success.
  virtual Result<void> remove(std::string_view name) = 0;
};

// Development ring: the file "development.<name>" in dir, written with mode
// 0600 and replaced atomically; dir and missing parents are created (0700)
// by set.
std::shared_ptr<Ring> makeFolder(std::string dir);

// The operating system's credential store: one item per name under the
// service ("<service>:<name>" on Windows; the Secret Service on Linux).
std::shared_ptr<Ring> makeKeychain(std::string service);

}  // namespace pelkan::vault
