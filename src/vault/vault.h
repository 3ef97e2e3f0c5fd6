#pragma once
// The vault seals short secret strings into text that may be stored in the
// workspace, under one AES-GCM key kept in a key ring.
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "vault/ring.h"

namespace pelkan::vault {

// "a saved secret could not be decrypted": bad sealed text, failed
// authentication, or a stored key of an unusable length.
extern const Error::Sentinel kUndecryptable;

// The ring item that holds the key (standard Base64 of 32 random bytes).
inline constexpr std::string_view kKeyItem = "secrets-key";
// Sealed text begins with this.
inline constexpr std::string_view kSealedPrefix = "v1:";

// Fills the buffer with cryptographically secure random bytes.
using RandomSource = std::function<Result<void>(std::span<unsigned char>)>;
RandomSource systemRandom();

class Cipher;

class Vault {
 public:
  explicit Vault(std::shared_ptr<Ring> ring, RandomSource random = systemRandom());
  ~Vault();
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  // "v1:" + Base64(nonce ‖ ciphertext ‖ tag); creates the key on first use
  // when the ring has none.
  Result<std::string> seal(std::string_view plaintext, std::string_view associatedData);
  // The plaintext; never creates a key (an absent key gives kNotFound).
  Result<std::string> open(std::string_view sealed, std::string_view associatedData);
  // From now on a stored key that is no key at all (not Base64, or of no AES
  // length) is replaced by a new one when sealing, as an absent key is. Called
  // once nothing sealed under it is wanted any more. A key that cannot be read
  // now (a locked keyring) is never replaced.
  void replaceUnreadableKey();

 private:
  Result<std::shared_ptr<const Cipher>> cipher(bool create);

  const std::shared_ptr<Ring> ring_;
  const RandomSource random_;
  std::mutex mu_;                         // guards cipher_; held while the key is read or created
  std::shared_ptr<const Cipher> cipher_;  // built once, then shared by every call
  bool replaceUnreadable_ = false;        // guarded by mu_
};

}  // namespace pelkan::vault
