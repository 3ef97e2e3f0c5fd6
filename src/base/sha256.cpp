#include "base/sha256.h"

#include <openssl/evp.h>

namespace pelkan {

// A store hashes every document on every save; fetching the digest and a
// context once per thread keeps OpenSSL's lookups out of that loop.
Sha256 sha256(std::string_view bytes) {
  struct Digest {
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Digest() {
      EVP_MD_CTX_free(ctx);
      EVP_MD_free(md);
    }
  };
  thread_local Digest d;
  Sha256 out{};
  unsigned int n = 0;
  if (!d.md || !d.ctx || !EVP_DigestInit_ex2(d.ctx, d.md, nullptr) ||
      !EVP_DigestUpdate(d.ctx, bytes.data(), bytes.size()) || !EVP_DigestFinal_ex(d.ctx, out.data(), &n))
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &n, EVP_sha256(), nullptr);
  return out;
}

std::string sha256Bytes(std::string_view bytes) {
  Sha256 d = sha256(bytes);
  return std::string(reinterpret_cast<const char*>(d.data()), d.size());
}

}  // namespace pelkan
