// The vault over a real folder key ring in a temporary directory.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <set>
#include <thread>

#include "base/base64.h"
#include "vault/vault.h"
#include "vault_fixtures.h"

namespace fs = std::filesystem;
using namespace pelkan;
using namespace pelkan::vault;

namespace {

constexpr const char* kUndecryptableText = "a saved secret could not be decrypted";

// A real ring that counts what reaches it and can refuse to store.
class Counting final : public Ring {
 public:
  explicit Counting(std::shared_ptr<Ring> inner) : inner_(std::move(inner)) {}
  Result<std::string> get(std::string_view n) override {
    ++gets;
    return inner_->get(n);
  }
  Result<void> set(std::string_view n, std::string_view v) override {
    ++sets;
    // Refuses before the inner ring is touched, though the attempt has already been counted, so a
    // refused store leaves nothing on disk.
    if (refuseSets) return fail("the store is locked");
    return inner_->set(n, v);
  }
  Result<void> remove(std::string_view n) override { return inner_->remove(n); }
  std::atomic<int> gets{0}, sets{0};
  std::atomic<bool> refuseSets{false};

 private:
  std::shared_ptr<Ring> inner_;
};

// Gives each test a folder ring of its own. tmp is declared before ring because members are built
// in that order and the ring needs the directory's path; keyFile() names the file in which that
// ring keeps the "secrets-key" entry.
struct VaultTest : ::testing::Test {
  TempDir tmp;
  fs::path keyFile() const { return tmp.path / "development.secrets-key"; }
  std::shared_ptr<Ring> ring = makeFolder(tmp.path);
};

// Independent AES-GCM decryption of a sealed text: "v1:" + base64(nonce ‖ ct ‖ tag).
std::optional<std::string> decryptByHand(const std::string& key, const std::string& sealed, const std::string& ad) {
  if (!sealed.starts_with("v1:")) return std::nullopt;
  auto raw = base64::decode(std::string_view(sealed).substr(3));
  // The 12-byte nonce and 16-byte tag make 28 bytes, the size of a sealed empty text; anything
  // shorter would make ctLen wrap around.
  if (!raw || raw->size() < 28) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(raw->data());
  size_t ctLen = raw->size() - 28;
  std::string out(ctLen, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  // Any size other than 16 or 24 is taken as AES-256, so callers must pass a key of 16, 24 or 32
  // bytes.
  const EVP_CIPHER* aes = key.size() == 16   ? EVP_aes_128_gcm()
                          : key.size() == 24 ? EVP_aes_192_gcm()
                                             : EVP_aes_256_gcm();
  // The order is fixed by GCM in OpenSSL: key and nonce first, then the associated data (null
  // output), then the ciphertext, and the tag before the final call, which does the comparison. No
  // nonce length is set, since 12 bytes is the default for GCM.
  bool ok =
      EVP_DecryptInit_ex(ctx, aes, nullptr, reinterpret_cast<const unsigned char*>(key.data()), p) == 1 &&
      EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(ad.data()),
                        static_cast<int>(ad.size())) == 1 &&
      EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, p + 12, static_cast<int>(ctLen)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char*>(p + 12 + ctLen)) == 1 &&
      EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &n) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return out;
}

TEST_F(VaultTest, RoundTripCreatesOneKeyInTheRing) {
  Vault v(ring);
  struct Case {
    const char* label;
    std::string plain;
    std::string ad;
  };
  const Case cases[] = {
      {"empty", "", "requests/req_1"},
      {"ten bytes", "0123456789", "environments/env_2"},
      {"non-ascii", "p\xc3\xa4ss \xf0\x9f\x94\x91", "collections/col_\xc3\xa9"},
      {"nul and newlines", std::string("a\0b\r\n", 5), ""},
      {"long", std::string(100000, 'x'), "history/his_9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto sealed = v.seal(c.plain, c.ad);
    ASSERT_TRUE(sealed) << sealed.error().message();
    // Three characters of prefix, then four for each started group of three bytes; adding 2 before
    // dividing rounds up. Empty text: 30 / 3 = 10 groups, 43 characters. Ten bytes: 40 / 3 = 13
    // groups, 55 characters.
    EXPECT_EQ(sealed->size(), 3 + 4 * ((c.plain.size() + 28 + 2) / 3));
    auto opened = v.open(*sealed, c.ad);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(*opened, c.plain);
  }
  EXPECT_EQ(v.seal("", "a")->size(), 43u);
  EXPECT_EQ(v.seal("0123456789", "a")->size(), 55u);

  // The key file: 44 Base64 characters of 32 bytes, no newline; a second
  // vault over the same ring (a restart) opens what the first sealed, and an
  // independent AES-256-GCM decryption agrees on the layout.
  std::string keyText = readFile(keyFile());
  ASSERT_EQ(keyText.size(), 44u);
  auto key = base64::decode(keyText);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);
  auto sealed = v.seal("layout check", "kind/id");
  Vault restarted(ring);
  EXPECT_EQ(restarted.open(*sealed, "kind/id").value_or("<failed>"), "layout check");
  EXPECT_EQ(decryptByHand(*key, *sealed, "kind/id").value_or("<failed>"), "layout check");
}

// Fifty seals of one plaintext under one key must all differ, because a repeated nonce under the
// same GCM key breaks both secrecy and authentication.
TEST_F(VaultTest, EachSealHasAFreshNonce) {
  Vault v(ring);
  std::set<std::string> texts, nonces;
  for (int i = 0; i < 50; ++i) {
    auto s = v.seal("same plaintext", "same/ad");
    ASSERT_TRUE(s);
    EXPECT_EQ(v.open(*s, "same/ad").value_or("<failed>"), "same plaintext");
    texts.insert(*s);
    // Past "v1:" the decoded bytes begin with the nonce; comparing it apart from the whole text
    // shows that the nonce itself changes.
    nonces.insert(base64::decode(s->substr(3))->substr(0, 12));
  }
  EXPECT_EQ(texts.size(), 50u);
  EXPECT_EQ(nonces.size(), 50u);
}

// The plaintext is 12 bytes, so raw holds 40: nonce in 0 to 11, ciphertext in 12 to 23, tag in 24
// to 39. The cases below cut or change it around those borders.
TEST_F(VaultTest, DamagedOrMisplacedTextIsUndecryptable) {
  Vault v(ring);
  const std::string good = *v.seal("secret value", "requests/req_1");
  const std::string body = good.substr(3);
  std::string raw = *base64::decode(body);
  auto withRaw = [](std::string r) { return "v1:" + base64::encode(r); };
  auto flip = [&](size_t at) {
    std::string r = raw;
    // One flipped bit is the smallest change; the text stays valid Base64 of the same length, so
    // only the authentication can notice.
    r[at] = static_cast<char>(r[at] ^ 1);
    return withRaw(r);
  };
  struct Case {
    const char* label;
    std::string sealed;
    std::string ad;
  };
  // Each row breaks one thing. For the missing padding, 29 bytes encode to 40 characters with a
  // single "=" at the end, and keeping 39 removes just that. The 20-byte row holds the nonce and
  // only 8 bytes after it.
  const Case cases[] = {
      {"other associated data", good, "requests/req_2"},
      {"empty associated data", good, ""},
      {"no prefix", body, "requests/req_1"},
      {"other version", "v2:" + body, "requests/req_1"},
      {"upper-case prefix", "V1:" + body, "requests/req_1"},
      {"not base64", "v1:@@@@" + body.substr(4), "requests/req_1"},
      {"base64 without padding", "v1:" + base64::encode(raw.substr(0, 29)).substr(0, 39), "requests/req_1"},
      {"white space in body", "v1:" + body.substr(0, 8) + "\n" + body.substr(8), "requests/req_1"},
      {"empty body", "v1:", "requests/req_1"},
      {"exactly 12 bytes", withRaw(raw.substr(0, 12)), "requests/req_1"},
      {"12 bytes and half a tag", withRaw(raw.substr(0, 20)), "requests/req_1"},
      {"nonce altered", flip(0), "requests/req_1"},
      {"ciphertext altered", flip(13), "requests/req_1"},
      {"tag altered", flip(raw.size() - 1), "requests/req_1"},
      {"truncated", withRaw(raw.substr(0, raw.size() - 1)), "requests/req_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = v.open(c.sealed, c.ad);
    ASSERT_FALSE(r);
    EXPECT_TRUE(is(r.error(), kUndecryptable));
    EXPECT_EQ(r.error().message(), kUndecryptableText);
  }
  // Sealed under another key.
  TempDir otherDir;
  Vault other(makeFolder(otherDir.path));
  auto foreign = other.seal("secret value", "requests/req_1");
  EXPECT_EQ(v.open(*foreign, "requests/req_1").error().message(), kUndecryptableText);
}

// Opening must not make a key, since a new one could not decrypt existing text. The error is
// kNotFound, not kUndecryptable, so a caller can tell a missing key from a damaged text.
TEST_F(VaultTest, OpenWithoutKeyCreatesNothing) {
  auto counting = std::make_shared<Counting>(ring);
  Vault v(counting);
  for (int i = 0; i < 2; ++i) {  // failures are not remembered: the ring is asked again
    auto r = v.open("v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "a");
    ASSERT_FALSE(r);
    EXPECT_TRUE(is(r.error(), kNotFound));
    EXPECT_EQ(r.error().message(), "not in the keychain");
  }
  EXPECT_EQ(counting->gets, 2);
  EXPECT_EQ(counting->sets, 0);
  EXPECT_FALSE(fs::exists(keyFile()));
  // The next seal creates the key.
  auto s = v.seal("x", "a");
  ASSERT_TRUE(s);
  EXPECT_TRUE(fs::exists(keyFile()));
  EXPECT_EQ(v.open(*s, "a").value_or("<failed>"), "x");
}

TEST_F(VaultTest, StoredKeysOfEveryAesSize) {
  struct Case {
    const char* label;
    std::string keyText;
    bool usable;
    const char* message;  // of the failure, for both seal and open
  };
  // A null message stands for the decoder's own error, checked loosely below. In the "white space
  // inside" row each 15-byte half encodes to 20 characters without padding, so the space is the
  // only thing wrong in the Base64.
  const Case cases[] = {
      {"AES-128", base64::encode(std::string(16, '\x11')), true, ""},
      {"AES-192", base64::encode(std::string(24, '\x22')), true, ""},
      {"AES-256", base64::encode(std::string(32, '\x33')), true, ""},
      {"20 bytes", base64::encode(std::string(20, '\x44')), false, kUndecryptableText},
      {"empty", "", false, kUndecryptableText},
      {"not base64", "not base64!", false, nullptr},
      // White space around the key is an editor's, never Base64's.
      {"trailing newline", base64::encode(std::string(32, '\x55')) + "\n", true, ""},
      {"surrounding white space", " \t" + base64::encode(std::string(32, '\x66')) + "\r\n ", true, ""},
      {"white space inside", base64::encode(std::string(15, '\x77')) + " " + base64::encode(std::string(15, '\x77')),
       false, nullptr},
      {"only white space", "\n", false, kUndecryptableText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(ring->set("secrets-key", c.keyText));
    // A new vault for each row, since a vault that has loaded a usable key keeps it and would
    // ignore the next one.
    Vault v(ring);
    auto s = v.seal("plain", "ad");
    auto o = v.open("v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "ad");
    if (c.usable) {
      ASSERT_TRUE(s) << s.error().message();
      EXPECT_EQ(v.open(*s, "ad").value_or("<failed>"), "plain");
      std::string_view text = c.keyText;
      // The min covers text that is all white space, where find_first_not_of gives npos and
      // remove_prefix would run past the end.
      text.remove_prefix(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
      // For the surrounded key the text is now 44 characters and 3 of white space: 47 - 43 - 1 = 3
      // are cut.
      text.remove_suffix(text.size() - text.find_last_not_of(" \t\r\n") - 1);
      EXPECT_EQ(decryptByHand(*base64::decode(text), *s, "ad").value_or("<failed>"), "plain");
      EXPECT_EQ(readFile(keyFile()), c.keyText) << "a usable key is left as it is";
    } else {
      ASSERT_FALSE(s);
      ASSERT_FALSE(o);
      if (c.message) {
        EXPECT_EQ(s.error().message(), c.message);
        EXPECT_EQ(o.error().message(), c.message);
      } else {  // the decoding error itself
        EXPECT_NE(s.error().message().find("base64"), std::string::npos) << s.error().message();
        EXPECT_FALSE(is(s.error(), kUndecryptable));
      }
      // A bad stored key is never replaced.
      EXPECT_EQ(readFile(keyFile()), c.keyText);
    }
  }
}

// Once a vault has its key it no longer needs the ring, so both the old text and a new seal work
// from memory here. The restarted vault has nothing in memory and must ask the ring.
TEST_F(VaultTest, KeyIsRememberedAfterTheRingLosesIt) {
  Vault v(ring);
  auto before = v.seal("kept", "a/b");
  ASSERT_TRUE(before);
  ASSERT_TRUE(ring->remove("secrets-key"));
  auto after = v.seal("still", "a/b");
  ASSERT_TRUE(after);
  EXPECT_EQ(v.open(*before, "a/b").value_or("<failed>"), "kept");
  EXPECT_EQ(v.open(*after, "a/b").value_or("<failed>"), "still");
  EXPECT_FALSE(fs::exists(keyFile())) << "the key is not written again";
  // Until a restart, which finds no key.
  Vault restarted(ring);
  EXPECT_TRUE(is(restarted.open(*before, "a/b").error(), kNotFound));
}

TEST_F(VaultTest, FailuresWhileCreatingTheKey) {
  // The ring refuses to store the new key (as a locked or full credential
  // store would); a real folder ring sits underneath.
  auto refusing = std::make_shared<Counting>(ring);
  refusing->refuseSets = true;
  Vault v(refusing);
  auto s = v.seal("x", "a");
  ASSERT_FALSE(s);
  // The vault puts its own context in front and keeps an underlying error as the cause.
  EXPECT_EQ(s.error().message(), "save the secrets key: the store is locked");
  ASSERT_NE(s.error().cause(), nullptr);
  EXPECT_FALSE(is(s.error(), kNotFound));
  EXPECT_FALSE(fs::exists(keyFile()));
  // Not remembered: once the ring works, the same vault creates the key.
  refusing->refuseSets = false;
  auto again = v.seal("x", "a");
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_TRUE(fs::exists(keyFile()));

  // Reading the ring fails for another reason than absence: that error,
  // unchanged, and no key is made.
  writeFile(tmp.path / "blocker", "x");
  Vault unreadable(makeFolder(tmp.path / "blocker" / "data"));
  auto u = unreadable.seal("x", "a");
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error().message(),
            "open " + (tmp.path / "blocker" / "data" / "development.secrets-key").string() + ": Not a directory");

  // The random source fails: its error comes back unchanged, nothing stored.
  TempDir other;
  auto ring2 = makeFolder(other.path);
  Vault noRandom(ring2, [](std::span<unsigned char>) -> Result<void> { return fail("entropy exhausted"); });
  auto r = noRandom.seal("x", "a");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "entropy exhausted");
  EXPECT_TRUE(is(ring2->get("secrets-key").error(), kNotFound));

  // With a key already built, a failing nonce draw fails that seal only.
  std::atomic<bool> broken{false};
  // ring2 is still empty, so the first seal draws both key and nonce while the source works. After
  // broken is set only the nonce is left to draw, and opening needs no randomness.
  Vault flaky(ring2, [&](std::span<unsigned char> out) -> Result<void> {
    if (broken) return fail("entropy exhausted");
    return systemRandom()(out);
  });
  auto first = flaky.seal("x", "a");
  ASSERT_TRUE(first);
  broken = true;
  EXPECT_EQ(flaky.seal("y", "a").error().message(), "entropy exhausted");
  EXPECT_EQ(flaky.open(*first, "a").value_or("<failed>"), "x");
}

}  // namespace

// replaceUnreadableKey() only gives permission: the stored text stays until the next seal, which
// must replace it. Each row needs its own vault so that the first seal is tried without
// permission.
TEST_F(VaultTest, AnUnreadableKeyGivesWayOnlyOnceAllowed) {
  const std::string cases[] = {"", "short", base64::encode(std::string(20, '\x44')), "not base64!", "\n\n"};
  for (const std::string& damaged : cases) {
    SCOPED_TRACE(damaged);
    ASSERT_TRUE(ring->set("secrets-key", damaged));
    Vault v(ring);
    ASSERT_FALSE(v.seal("plain", "ad"));
    EXPECT_EQ(readFile(keyFile()), damaged);
    v.replaceUnreadableKey();
    // Opening still fails and creates nothing; sealing makes the new key.
    ASSERT_FALSE(v.open("v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "ad"));
    EXPECT_EQ(readFile(keyFile()), damaged);
    auto s = v.seal("plain", "ad");
    ASSERT_TRUE(s) << s.error().message();
    const std::string key = readFile(keyFile());
    ASSERT_EQ(key.size(), 44u);
    EXPECT_EQ(decryptByHand(*base64::decode(key), *s, "ad").value_or("<failed>"), "plain");
    // A new vault without the permission can read the replacement, so the key in the ring is the
    // one the seal used.
    EXPECT_EQ(Vault(ring).open(*s, "ad").value_or("<failed>"), "plain");
  }

  // A usable key is never replaced, allowed or not.
  const std::string good = base64::encode(std::string(32, '\x12'));
  ASSERT_TRUE(ring->set("secrets-key", good + "\n"));
  Vault v(ring);
  v.replaceUnreadableKey();
  auto s = v.seal("plain", "ad");
  ASSERT_TRUE(s);
  // The trailing newline would be gone if the vault had written the key back, even with the same
  // bytes.
  EXPECT_EQ(readFile(keyFile()), good + "\n");
  EXPECT_EQ(decryptByHand(std::string(32, '\x12'), *s, "ad").value_or("<failed>"), "plain");
}
