// Key rings against the real things: files in a temporary directory and the
// Secret Service of the private test session (tools/test-session.sh).
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "ring_cases.h"
#include "vault/ring.h"
#include "vault/vault.h"
#include "vault_fixtures.h"

namespace fs = std::filesystem;
using namespace pelkan;
using namespace pelkan::vault;

namespace {

// Puts the folder ring and the Secret Service ring through the shared table, then checks what each
// leaves for others to see: file names and modes for one, items found by secret-tool and libsecret
// for the other. Secret Service items can outlive a test, so the process id and a random number
// keep service names apart. The EveryRing and SecretService tests fail at once when they need a
// session bus and have none. The locked-keyring test starts this same program again as a child,
// told apart by an environment variable, and does its real work there.
std::string uniquePrefix() {
  static std::mt19937_64 rng(std::random_device{}());
  return "t" + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000) + "-";
}

bool haveSessionBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

// Output of a shell command run to completion.
std::string run(const std::string& command) {
  // The exit status is dropped, so callers judge by the text alone; a command that cannot be
  // started gives the empty string.
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  // Appending exactly n bytes keeps NULs and a short last block; fread returning 0 ends the loop.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

struct RingKind {
  const char* name;
  // Gives two rings that must not see each other's items: the folder kind tells them apart by
  // directory and ignores id, the Secret Service kind by service name and ignores tmp.
  std::function<std::pair<std::shared_ptr<Ring>, std::shared_ptr<Ring>>(const fs::path& tmp, const std::string& id)>
      make;
  ringcases::RingTraits traits;
  bool needsBus;
};

// gtest finds this by argument lookup and prints the kind's name in place of the raw bytes of the
// struct.
void PrintTo(const RingKind& kind, std::ostream* os) { *os << kind.name; }

class EveryRing : public ::testing::TestWithParam<RingKind> {};

TEST_P(EveryRing, SharedBehaviour) {
  const RingKind& kind = GetParam();
  if (kind.needsBus) {
    // An assertion and not a skip, so a run outside the session cannot pass without having tried
    // the Secret Service.
    ASSERT_TRUE(haveSessionBus()) << "run inside tools/test-session.sh (needs the Secret Service)";
  }
  TempDir tmp;
  std::string id = uniquePrefix();
  auto [ring, another] = kind.make(tmp.path, id);
  // ADD_FAILURE does not end the test, so one run shows every failing case of the table.
  ringcases::runRingCases(*ring, *another, kind.traits, id, [](const std::string& f) { ADD_FAILURE() << f; });
}

// The last argument names the instances, giving Rings/EveryRing.SharedBehaviour/Folder; gtest
// wants such names unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Rings, EveryRing,
    ::testing::Values(
        RingKind{"Folder",
                 [](const fs::path& tmp, const std::string&) {
                   // Neither directory is created here; that is left to the ring.
                   return std::pair{makeFolder(tmp / "data"), makeFolder(tmp / "other")};
                 },
                 {.limited = false},
                 false},
        RingKind{"SecretService",
                 [](const fs::path&, const std::string& id) {
                   return std::pair{makeKeychain("PelkanTest-" + id + "a"), makeKeychain("PelkanTest-" + id + "b")};
                 },
                 {.limited = true},
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Folder ----

mode_t modeOf(const fs::path& p) {
  // The mask drops the file type and keeps the permission bits, so 0100600 becomes 0600. A path
  // that cannot be read gives 0, which matches none of the expected modes.
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(Folder, ItemIsOnePrivateFileReplacedWhole) {
  TempDir tmp;
  // Two missing levels, so the first set has to create both, and both are checked for mode 0700
  // below.
  fs::path dir = tmp.path / "nested" / "data";
  auto ring = makeFolder(dir);
  ASSERT_TRUE(ring->set("secrets-key", "first value"));
  // A file left readable by others is replaced by a private one.
  ::chmod((dir / "development.secrets-key").c_str(), 0644);
  ASSERT_TRUE(ring->set("secrets-key", "q88iJwOTiPo63dWmSUmIg02gJuZKqCy03aNtPJtZf94="));

  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(modeOf(tmp.path / "nested"), 0700u);
  EXPECT_EQ(modeOf(dir / "development.secrets-key"), 0600u);
  EXPECT_EQ(readFile(dir / "development.secrets-key"), "q88iJwOTiPo63dWmSUmIg02gJuZKqCy03aNtPJtZf94=");
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"development.secrets-key"}) << "no temporary file may stay behind";

  // Written by hand (as a developer might), read back exactly.
  writeFile(dir / "development.session", "{\"token\":\"x\"}\n");
  // The final newline must survive: the ring returns the file's bytes untrimmed.
  EXPECT_EQ(ring->get("session").value(), "{\"token\":\"x\"}\n");
  ASSERT_TRUE(ring->remove("session"));
  EXPECT_FALSE(fs::exists(dir / "development.session"));
}

TEST(Folder, FailuresOtherThanAbsenceAreReported) {
  TempDir tmp;
  writeFile(tmp.path / "plainfile", "x");
  // A directory sits where the file of item "dir" would be, so reading it fails for a reason other
  // than absence.
  fs::create_directories(tmp.path / "data" / "development.dir");
  struct Case {
    const char* label;
    fs::path dir;
    std::string item;
    const char* op;
    std::string messagePart;
  };
  // Each messagePart ties the error to its cause. Item "/../../escape" would follow "development."
  // in the path: the first .. cancels that part and the second leaves data, which ends at
  // tmp/escape, the path checked after the loop.
  const Case cases[] = {
      {"item is a directory", tmp.path / "data", "dir", "get", "development.dir"},
      {"directory under a file", tmp.path / "plainfile" / "data", "secrets-key", "set", "mkdir"},
      {"name climbing out", tmp.path / "data", "/../../escape", "set", "invalid"},
      {"name with a slash", tmp.path / "data", "a/b", "get", "invalid"},
      {"empty name", tmp.path / "data", "", "remove", "invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto ring = makeFolder(c.dir);
    // get and set return different Result types, so only the error is carried out of the branches.
    std::optional<Error> err;
    if (std::string_view(c.op) == "get") {
      auto r = ring->get(c.item);
      if (!r) err = r.error();
    } else if (std::string_view(c.op) == "set") {
      auto r = ring->set(c.item, "v");
      if (!r) err = r.error();
    } else {
      auto r = ring->remove(c.item);
      if (!r) err = r.error();
    }
    ASSERT_TRUE(err.has_value());
    // Absence must stay distinct from failure: a caller that took a failed read for a missing key
    // might make a new one, and texts sealed under the old key would no longer open.
    EXPECT_FALSE(is(*err, kNotFound)) << err->message();
    EXPECT_NE(err->message().find(c.messagePart), std::string::npos) << err->message();
  }
  EXPECT_FALSE(fs::exists(tmp.path / "escape"));
}

// ---- Secret Service ----

class SecretService : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(haveSessionBus()) << "run inside tools/test-session.sh"; }
  // gtest builds a new fixture object for each test, so each gets its own service name.
  std::string service = "PelkanTest-" + uniquePrefix();
};

TEST_F(SecretService, ItemsAreReadableByOtherSecretServiceClients) {
  auto ring = makeKeychain(service);
  const std::string value =
      "gr\xc3\xbc\xc3\x9f"
      "e  \xf0\x9f\x94\x91";
  ASSERT_TRUE(ring->set("session", value));
  // The names go into the shell unquoted, which works because they hold only letters, digits and
  // dashes. secret-tool adds no newline when it writes to a pipe, so the output must equal the
  // value, both spaces included.
  EXPECT_EQ(run("secret-tool lookup service " + service + " account session"), value);
  std::string listing = run("secret-tool search service " + service + " account session 2>/dev/null");
  EXPECT_NE(listing.find("label = " + service + ":session"), std::string::npos) << listing;

  // And an item stored by another client under the same attributes is ours.
  TempDir tmp;
  writeFile(tmp.path / "v", "from secret-tool");
  // secret-tool takes the secret from standard input, here a file without a final newline; the
  // schema name and both attributes have to match those the ring searches by.
  run("secret-tool store --label=x xdg:schema app.pelkan.Keychain service " + service + " account other < " +
      (tmp.path / "v").string());
  EXPECT_EQ(ring->get("other").value_or("<absent>"), "from secret-tool");

  ASSERT_TRUE(ring->remove("session"));
  ASSERT_TRUE(ring->remove("other"));
  EXPECT_EQ(run("secret-tool lookup service " + service + " account session"), "");
}

TEST_F(SecretService, ServiceNameLimit) {
  // Leaves acceptedLength at its default, so the longest accepted name is one byte under
  // kMaxServiceBytes.
  ringcases::runServiceLimitCases([](std::string s) { return makeKeychain(std::move(s)); }, service,
                                  [](const std::string& f) { ADD_FAILURE() << f; });
}

// The vault and the account client use one Secret Service ring from their
// own threads. Not under ThreadSanitizer: GLib's mutexes are futexes it
// cannot see, so libsecret's secure memory shows as a false race.
TEST_F(SecretService, ItemsFromSeveralThreads) {
  constexpr int kThreads = 4, kRounds = 10;
  auto ring = makeKeychain(service);
  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // Each thread keeps to its own item, so the value read must be the one it has just set;
        // only the ring and the counter are shared.
        std::string item = "item" + std::to_string(t);
        for (int i = 0; i < kRounds; ++i) {
          std::string value = item + "=" + std::to_string(i);
          auto set = ring->set(item, value);
          auto got = ring->get(item);
          if (!set || !got || *got != value) ++failures;
        }
        if (!ring->remove(item)) ++failures;
      });
  }
  EXPECT_EQ(failures, 0);
}

// A locked keyring. Locking reaches every client of the Secret Service, so
// the test runs again in a private session of its own and locks everything
// there.
TEST(SecretServiceLocked, ALockedItemIsNotAbsent) {
  // Without the variable this is the parent: it starts the child, checks the result and returns,
  // so everything after this block runs only in the child.
  if (!std::getenv("PELKAN_LOCKED_KEYRING_CHILD")) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Under LeakSanitizer, libsecret's own leak is named by a full stack.
    // No display either: there the keyring would show its unlock prompt and wait.
    const std::string command =
        "env -u PELKAN_IN_SESSION -u DISPLAY -u WAYLAND_DISPLAY PELKAN_LOCKED_KEYRING_CHILD=1"
        " LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=" PELKAN_LIBSECRET_SUPP " " PELKAN_TEST_SESSION " " +
        self + " --gtest_filter=SecretServiceLocked.* 2>&1";
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int status = ::pclose(p);
    // The exit code alone is not enough, since a filter that matches no test also exits with 0;
    // the line below asks for one test passed.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    return;
  }

  const std::string service = "PelkanTest-" + uniquePrefix();
  auto ring = makeKeychain(service);
  Vault before(ring);
  // The first seal makes the vault create its key and store it in the ring, so there is an item to
  // lock.
  auto sealed = before.seal("kept", "requests/r1");
  ASSERT_TRUE(sealed) << sealed.error().message();
  const std::string key = ring->get(kKeyItem).value();

  GError* raw = nullptr;
  ::SecretService* svc = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &raw);
  ASSERT_NE(svc, nullptr) << (raw ? raw->message : "");
  // The list and its objects belong to the caller, so both are released after the lock call.
  GList* collections = secret_service_get_collections(svc);
  // Returns how many objects were locked; with 0 the keyring would still be open and the checks
  // below would prove nothing.
  ASSERT_GT(secret_service_lock_sync(svc, collections, nullptr, nullptr, &raw), 0) << (raw ? raw->message : "");
  g_list_free_full(collections, g_object_unref);
  g_object_unref(svc);

  // The unlock prompt cannot be shown here, as when a user dismisses it.
  auto got = ring->get(kKeyItem);
  ASSERT_FALSE(got);
  EXPECT_FALSE(is(got.error(), kNotFound));
  EXPECT_EQ(got.error().message(), "read the keychain: the keyring is locked");
  // An item that was never stored still counts as absent under the lock, so the locked error is
  // not simply given for every name.
  auto absent = ring->get("never-set");
  ASSERT_FALSE(absent);
  EXPECT_TRUE(is(absent.error(), kNotFound)) << absent.error().message();

  // A vault started now neither opens nor seals, and makes no new key.
  Vault after(ring);
  const struct {
    const char* what;
    // Both calls run while the array is built, so the seal has been tried before the key items are
    // counted below.
    Result<std::string> r;
  } cases[] = {{"open", after.open(*sealed, "requests/r1")}, {"seal", after.seal("new", "requests/r2")}};
  for (const auto& c : cases) {
    ASSERT_FALSE(c.r) << c.what;
    EXPECT_FALSE(is(c.r.error(), kNotFound)) << c.what;
    EXPECT_EQ(c.r.error().message(), "read the keychain: the keyring is locked") << c.what;
  }
  // The ring's items as any Secret Service client finds them.
  static const SecretSchema schema = {
      "app.pelkan.Keychain",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
  };
  // The flags ask neither to unlock nor to load secrets, so the search works on a locked keyring.
  // Without SECRET_SEARCH_ALL at most one item would come back, and a second key would go unseen.
  // The last nullptr ends the attribute list.
  GList* keys = secret_password_search_sync(&schema, SECRET_SEARCH_ALL, nullptr, &raw, "service", service.c_str(),
                                            "account", kKeyItem.data(), nullptr);
  EXPECT_EQ(g_list_length(keys), 1u) << "one key item, the old one";
  g_list_free_full(keys, g_object_unref);
}

}  // namespace
