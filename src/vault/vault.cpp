/*
 * Seals strings with AES-GCM under one key that is loaded from the ring, or created there, on
 * first need and then cached. Sealing and opening both get the shared Cipher under the mutex, then
 * work outside it, so slow ring access happens once and encryption can run in parallel. Sealing
 * may create a key; opening may not. Failures to authenticate or parse sealed text all come out as
 * the same undecryptable error, while ring failures keep their own.
 */
#include "vault/vault.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <utility>
#include <vector>

#include "base/base64.h"

namespace pelkan::vault {

const Error::Sentinel kUndecryptable{"a saved secret could not be decrypted"};

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx newCtx() { return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

// A const string converts to a view and so gets the read-only overload; only a mutable string
// yields a writable pointer.
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }
const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

Error undecryptable() { return Error::of(kUndecryptable); }

bool isKeyLength(std::size_t n) { return n == 16 || n == 24 || n == 32; }

// An editor saving the key file leaves a newline behind; white space is never
// part of Base64, so the key around it is read as it is.
std::string_view withoutSurroundingSpace(std::string_view s) {
  // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Overwrites key material before its memory is released.
struct SecretBytes {
  std::string bytes;
  ~SecretBytes() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

}  // namespace

// AES-GCM with one key. Holds no per-call state, so any number of threads may
// use one instance at once; each call has its own context.
class Cipher {
 public:
  static Result<std::shared_ptr<const Cipher>> make(std::string key) {
    const EVP_CIPHER* aes = nullptr;
    switch (key.size()) {
      case 16: aes = EVP_aes_128_gcm(); break;
      case 24: aes = EVP_aes_192_gcm(); break;
      case 32: aes = EVP_aes_256_gcm(); break;
      // A key of a wrong length never reaches a SecretBytes member, so it is wiped here by hand.
      default: OPENSSL_cleanse(key.data(), key.size()); return fail(undecryptable());
    }
    return std::shared_ptr<const Cipher>(new Cipher(aes, std::move(key)));
  }

  // ciphertext ‖ tag
  Result<std::string> encrypt(std::string_view nonce, std::string_view plaintext, std::string_view ad) const {
    // OpenSSL takes lengths as int, and the output is 16 bytes longer than the plaintext, so the
    // tag's size is taken off the limit.
    if (plaintext.size() > INT_MAX - kTagBytes || ad.size() > INT_MAX) return fail("the secret is too long to seal");
    CipherCtx ctx = newCtx();
    std::string out(plaintext.size() + kTagBytes, '\0');
    int n = 0, fin = 0;
    // The order matters to OpenSSL: choose the cipher, set the nonce length, then give key and
    // nonce. Associated data goes in with a null output before the plaintext, and the tag can be
    // read only after the final step. The plaintext call overwrites the n left by the associated
    // data, so n is the offset at which the final step continues.
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), aes_, nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key_.bytes), bytes(nonce)) == 1 &&
              (ad.empty() || EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytes(ad), static_cast<int>(ad.size())) == 1) &&
              EVP_EncryptUpdate(ctx.get(), bytes(out), &n, bytes(plaintext), static_cast<int>(plaintext.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), bytes(out) + n, &fin) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes(out) + plaintext.size()) == 1;
    if (!ok) {
      // OpenSSL queues errors per thread; clearing them keeps this failure from being mistaken for
      // that of a later, unrelated call on the same thread.
      ERR_clear_error();
      return fail("the secret could not be encrypted");
    }
    return out;
  }

  // Any authentication failure is undecryptable; nothing else is told apart.
  Result<std::string> decrypt(std::string_view nonce, std::string_view sealed, std::string_view ad) const {
    if (sealed.size() < kTagBytes || sealed.size() > INT_MAX || ad.size() > INT_MAX) return fail(undecryptable());
    std::string_view body = sealed.substr(0, sealed.size() - kTagBytes);
    // For a 5-byte secret sealed is 21 bytes: 5 of body and 16 of tag. The tag is copied because
    // the control call wants a mutable pointer.
    std::string tag(sealed.substr(body.size()));
    CipherCtx ctx = newCtx();
    std::string out(body.size(), '\0');
    int n = 0, fin = 0;
    // The expected tag has to be set before the final step, which is where it is compared. Until
    // that step succeeds the bytes in out are unauthenticated, so a failure wipes them instead of
    // returning them.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), aes_, nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key_.bytes), bytes(nonce)) == 1 &&
              (ad.empty() || EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytes(ad), static_cast<int>(ad.size())) == 1) &&
              EVP_DecryptUpdate(ctx.get(), bytes(out), &n, bytes(body), static_cast<int>(body.size())) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, bytes(tag)) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), bytes(out) + n, &fin) == 1;
    if (!ok) {
      ERR_clear_error();
      OPENSSL_cleanse(out.data(), out.size());
      return fail(undecryptable());
    }
    return out;
  }

 private:
  Cipher(const EVP_CIPHER* aes, std::string key) : aes_(aes), key_{std::move(key)} {}

  const EVP_CIPHER* aes_;
  SecretBytes key_;
};

RandomSource systemRandom() {
  return [](std::span<unsigned char> out) -> Result<void> {
    if (out.size() > INT_MAX || RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
      ERR_clear_error();
      return fail("the secure random source failed");
    }
    return {};
  };
}

Vault::Vault(std::shared_ptr<Ring> ring, RandomSource random) : ring_(std::move(ring)), random_(std::move(random)) {}
Vault::~Vault() = default;

Result<std::shared_ptr<const Cipher>> Vault::cipher(bool create) {
  // Held through reading and creating the key, so concurrent first seals
  // create one key.
  std::lock_guard lock(mu_);
  if (cipher_) return cipher_;

  SecretBytes key;
  Result<std::string> text = ring_->get(kKeyItem);
  // Only true absence, and only while sealing, goes on to make a key. A locked or failing ring
  // returns here, so its existing key is not overwritten.
  if (!text && !(create && is(text.error(), kNotFound))) return fail(std::move(text).error());
  if (text) {
    Result<std::string> decoded = base64::decode(withoutSurroundingSpace(*text));
    OPENSSL_cleanse(text->data(), text->size());
    if (decoded) key.bytes = std::move(*decoded);
    const bool usable = decoded && isKeyLength(key.bytes.size());
    // A stored key that is no key is replaced only once the user has given
    // up what it sealed; until then it is reported as it stands.
    if (!usable && !(create && replaceUnreadable_)) {
      if (!decoded) return fail(std::move(decoded).error());
      return fail(undecryptable());
    }
    if (!usable) {
      OPENSSL_cleanse(key.bytes.data(), key.bytes.size());
      key.bytes.clear();
    }
  }
  // Reached with an empty key only when create is set, either because the ring had none or because
  // an unusable one was given up. Keys already stored may be 16, 24 or 32 bytes; new ones have 32.
  if (key.bytes.empty()) {
    key.bytes.assign(kKeyBytes, '\0');
    PELKAN_TRYV(random_(std::span(bytes(key.bytes), key.bytes.size())));
    std::string encoded = base64::encode(key.bytes);
    Result<void> saved = ring_->set(kKeyItem, encoded);
    OPENSSL_cleanse(encoded.data(), encoded.size());
    // The cipher is cached only after the key is saved. Otherwise secrets could be sealed under a
    // key that is lost when the process ends.
    if (!saved) return fail(Error::wrap("save the secrets key", std::move(saved).error()));
  }
  cipher_ = PELKAN_TRY(Cipher::make(std::exchange(key.bytes, {})));
  return cipher_;
}

void Vault::replaceUnreadableKey() {
  std::lock_guard lock(mu_);
  // The flag matters only while no cipher is cached; a cached cipher means the stored key was
  // usable.
  replaceUnreadable_ = true;
}

Result<std::string> Vault::seal(std::string_view plaintext, std::string_view associatedData) {
  std::shared_ptr<const Cipher> c = PELKAN_TRY(cipher(true));
  std::string out(kNonceBytes, '\0');
  // A fresh nonce for each seal is essential, since repeating one under the same key breaks GCM.
  // The nonce is also the start of the output: a 5-byte secret gives 12 + 5 + 16 = 33 bytes, 44
  // Base64 characters, 47 with the prefix.
  PELKAN_TRYV(random_(std::span(bytes(out), kNonceBytes)));
  out += PELKAN_TRY(c->encrypt(out, plaintext, associatedData));
  return std::string(kSealedPrefix) + base64::encode(out);
}

Result<std::string> Vault::open(std::string_view sealed, std::string_view associatedData) {
  // The key comes first, so a missing key or locked ring is reported as such even when the sealed
  // text is malformed too.
  std::shared_ptr<const Cipher> c = PELKAN_TRY(cipher(false));
  if (!sealed.starts_with(kSealedPrefix)) return fail(undecryptable());
  Result<std::string> raw = base64::decode(sealed.substr(kSealedPrefix.size()));
  // This only makes sure the nonce can be split off; decrypt refuses a remainder too short for a
  // tag.
  if (!raw || raw->size() < kNonceBytes) return fail(undecryptable());
  std::string_view all = *raw;
  return c->decrypt(all.substr(0, kNonceBytes), all.substr(kNonceBytes), associatedData);
}

}  // namespace pelkan::vault
