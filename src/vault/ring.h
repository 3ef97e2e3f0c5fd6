#pragma once
// Key rings: tiny stores of named UTF-8 strings. The vault keeps its key in
// one, the account client its sign-in record.
#include <cstddef>
#include <memory>
#include <optional>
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

// The credential store cannot be used as it stands: its keyring is locked,
// it has no default collection to keep new items in, or no service answers.
// Each wraps the store's own words.
extern const Error::Sentinel kRingLocked;
extern const Error::Sentinel kRingNoCollection;
extern const Error::Sentinel kRingNoService;

// For a failure holding one of those: the code "locked" and one sentence
// saying what the user can do, with the failure kept as its cause. None for
// any other failure.
std::optional<Error> userError(const Error& e);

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
