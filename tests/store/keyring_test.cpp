// Load and Save through App::invoke when the key ring is in trouble: a key
// item that is no key, with the folder ring and the real Secret Service, and
// a locked keyring or one without a default collection, each in a private
// session of its own.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "base/base64.h"
#include "base/json.h"
#include "fixture.h"
#include "host/app.h"
#include "host/store_methods.h"
#include "vault/ring.h"
#include "vault/vault.h"

using namespace storetest;
using pelkan::App;
using pelkan::Config;
namespace vault = pelkan::vault;

namespace {

std::string uniqueService() {
  static std::mt19937_64 rng(std::random_device{}());
  return "PelkanTest-" + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000);
}

struct Host {
  TempDir tmp;
  fs::path dir = tmp.path / "data";
  std::shared_ptr<vault::Ring> ring;
  std::unique_ptr<App> app;

  explicit Host(bool secretService)
      : ring(secretService ? vault::makeKeychain(uniqueService()) : vault::makeFolder((tmp.path / "data").string())) {
    restart();
  }
  ~Host() {
    if (app) app->close();
    (void)ring->remove(vault::kKeyItem);
  }
  // A new process over the same data directory and key ring.
  void restart() {
    if (app) app->close();
    app = std::make_unique<App>(dir.string(), Config{"https://app.example.test", "https://api.example.test"});
    app->ring = ring;
    app->vault = std::make_shared<vault::Vault>(ring);
    pelkan::installStoreMethods(*app);
  }
  pelkan::Result<std::string> call(std::string_view method, std::string_view args) {
    return app->invoke(method, args, {});
  }
  // Saves one environment whose secret variable holds value, and a request.
  pelkan::Result<std::string> saveSecret(std::string_view value) {
    return call("Save", R"([{"environments":[{"id":"e1","name":"Env","variables":[{"key":"token","value":")" +
                            std::string(value) + R"(","secret":true}]}],"requests":[{"id":"r1","name":"kept"}]}])");
  }
};

// The value of the first variable of the first environment in a loaded workspace.
std::string secretIn(const std::string& workspace) {
  auto doc = pelkan::json::parse(workspace);
  if (!doc) return "<not JSON>";
  const auto* envs = pelkan::json::member(*doc, "environments");
  if (!envs || !envs->IsArray() || envs->Empty()) return "<no environment>";
  const auto* vars = pelkan::json::member((*envs)[0], "variables");
  if (!vars || !vars->IsArray() || vars->Empty()) return "<no variable>";
  const auto* v = pelkan::json::member((*vars)[0], "value");
  return v && v->IsString() ? std::string(pelkan::json::view(*v)) : "<no value>";
}

bool haveSessionBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

// Runs this binary's test again in a private session of its own (its own
// bus and keyring, which the test may lock or break); passes when it passes.
void runInOwnSession(const std::string& filter) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command =
      "env -u PELKAN_IN_SESSION -u DISPLAY -u WAYLAND_DISPLAY PELKAN_KEYRING_CHILD=1"
      " LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=" PELKAN_LIBSECRET_SUPP " " PELKAN_TEST_SESSION " " +
      self + " --gtest_filter=" + filter + " 2>&1";
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = ::pclose(p);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

bool inChild() { return std::getenv("PELKAN_KEYRING_CHILD") != nullptr; }

::SecretService* service() {
  GError* raw = nullptr;
  ::SecretService* svc = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &raw);
  if (raw) g_error_free(raw);
  return svc;
}

class DamagedKey : public ::testing::TestWithParam<bool> {};

}  // namespace

TEST_P(DamagedKey, RemovingTheSecretsLetsSealingWorkAgain) {
  if (GetParam()) {
    ASSERT_TRUE(haveSessionBus()) << "run inside tools/test-session.sh (needs the Secret Service)";
  }
  const std::string damages[] = {"", "short", "not base64 at all!", pelkan::base64::encode(std::string(20, 'k'))};
  for (const std::string& damage : damages) {
    SCOPED_TRACE("key item \"" + damage + "\"");
    Host h(GetParam());
    ASSERT_TRUE(h.call("Load", "[false]"));
    ASSERT_TRUE(h.saveSecret("first-secret"));
    ASSERT_TRUE(h.ring->set(vault::kKeyItem, damage));

    h.restart();
    auto locked = h.call("Load", "[false]");
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().code(), "locked");
    // Saving a secret before the choice neither works nor touches the key.
    EXPECT_FALSE(h.saveSecret("too-early"));
    EXPECT_EQ(h.ring->get(vault::kKeyItem).value_or("<gone>"), damage);

    // "Remove saved secrets and open", then the next save holds a secret.
    auto opened = h.call("Load", "[true]");
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(secretIn(*opened), "");
    auto saved = h.saveSecret("second-secret");
    ASSERT_TRUE(saved) << saved.error().message();
    const std::string key = h.ring->get(vault::kKeyItem).value_or("<gone>");
    EXPECT_EQ(key.size(), 44u) << key;

    h.restart();
    auto again = h.call("Load", "[false]");
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(secretIn(*again), "second-secret");
  }
}

TEST_P(DamagedKey, AKeyWithTheEditorsNewlineIsTheKey) {
  if (GetParam()) {
    ASSERT_TRUE(haveSessionBus()) << "run inside tools/test-session.sh (needs the Secret Service)";
  }
  Host h(GetParam());
  ASSERT_TRUE(h.call("Load", "[false]"));
  ASSERT_TRUE(h.saveSecret("kept-secret"));
  const std::string key = h.ring->get(vault::kKeyItem).value();
  ASSERT_TRUE(h.ring->set(vault::kKeyItem, key + "\n"));
  h.restart();
  auto loaded = h.call("Load", "[false]");
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(secretIn(*loaded), "kept-secret");
  ASSERT_TRUE(h.saveSecret("next-secret"));
  EXPECT_EQ(h.ring->get(vault::kKeyItem).value(), key + "\n") << "a readable key is never replaced";
}

// With no sealed secret stored, nothing needs the damaged key: a secret can
// be saved without asking the user first.
TEST(DamagedKeyNothingSealed, SavingASecretReplacesIt) {
  Host h(false);
  ASSERT_TRUE(h.ring->set(vault::kKeyItem, "garbage"));
  ASSERT_TRUE(h.call("Load", "[false]"));
  auto saved = h.saveSecret("only-secret");
  ASSERT_TRUE(saved) << saved.error().message();
  h.restart();
  EXPECT_EQ(secretIn(h.call("Load", "[false]").value()), "only-secret");
}

INSTANTIATE_TEST_SUITE_P(Rings, DamagedKey, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SecretService" : "Folder"; });

TEST(KeyringTrouble, ALockedKeyringIsToldInOneSentence) {
  if (!inChild()) return runInOwnSession("KeyringTrouble.ALockedKeyringIsToldInOneSentence");
  Host h(true);
  ASSERT_TRUE(h.call("Load", "[false]"));
  ASSERT_TRUE(h.saveSecret("locked-away"));
  ::SecretService* svc = service();
  ASSERT_NE(svc, nullptr);
  GList* collections = secret_service_get_collections(svc);
  ASSERT_GT(secret_service_lock_sync(svc, collections, nullptr, nullptr, nullptr), 0);
  g_list_free_full(collections, g_object_unref);
  g_object_unref(svc);

  const std::string sentence = "This computer\u2019s keyring is locked; unlock it, then try again.";
  h.restart();
  auto load = h.call("Load", "[false]");
  ASSERT_FALSE(load);
  EXPECT_EQ(load.error().code(), "locked");
  EXPECT_EQ(load.error().message(), sentence);
  ASSERT_NE(load.error().cause(), nullptr);
  EXPECT_TRUE(is(*load.error().cause(), vault::kRingLocked));

  ASSERT_TRUE(h.call("Load", "[true]"));
  auto save = h.saveSecret("new-secret");
  ASSERT_FALSE(save);
  EXPECT_EQ(save.error().code(), "locked");
  EXPECT_EQ(save.error().message(), sentence);
  // A save without a secret needs no key and goes on working.
  EXPECT_TRUE(h.call("Save", R"([{"requests":[{"id":"r2"}]}])"));
}

TEST(KeyringTrouble, NoDefaultCollectionIsToldInOneSentence) {
  if (!inChild()) return runInOwnSession("KeyringTrouble.NoDefaultCollectionIsToldInOneSentence");
  ::SecretService* svc = service();
  ASSERT_NE(svc, nullptr);
  GError* raw = nullptr;
  SecretCollection* login = secret_collection_for_alias_sync(svc, "default", SECRET_COLLECTION_NONE, nullptr, &raw);
  ASSERT_NE(login, nullptr) << (raw ? raw->message : "");
  ASSERT_TRUE(secret_collection_delete_sync(login, nullptr, &raw)) << (raw ? raw->message : "");
  g_object_unref(login);
  g_object_unref(svc);

  Host h(true);
  ASSERT_TRUE(h.call("Load", "[false]"));
  auto save = h.saveSecret("nowhere-to-go");
  ASSERT_FALSE(save);
  EXPECT_EQ(save.error().code(), "locked");
  EXPECT_EQ(save.error().message(),
            "This computer\u2019s keyring has no default collection to keep secrets in; create one (for example in "
            "Passwords and Keys), then try again.");
  ASSERT_NE(save.error().cause(), nullptr);
  EXPECT_TRUE(is(*save.error().cause(), vault::kRingNoCollection));
  EXPECT_NE(save.error().cause()->message().find("save the secrets key: "), std::string::npos)
      << save.error().cause()->message();
}
