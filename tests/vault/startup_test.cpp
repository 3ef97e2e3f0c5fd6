// The key ring the program starts with: files in a development data
// directory, otherwise the credential store under the service "Pelkan".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/startup.h"
#include "vault/ring.h"
#include "vault/vault.h"
#include "vault_fixtures.h"

namespace fs = std::filesystem;
using namespace pelkan;
using namespace pelkan::vault;

namespace {

// Builds an App with the development flag on, then off, stores a probe through its ring and looks
// for it both as a file and with secret-tool: the value has to be in one place and missing from
// the other. It then seals a text to see that the vault's key lands in the same ring. This lookup
// gives the empty string when there is no such item.
std::string secretToolLookup(const std::string& service, const std::string& account) {
  std::string out;
  FILE* p = ::popen(("secret-tool lookup service " + service + " account " + account).c_str(), "r");
  if (!p) return out;
  char buf[256];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(StartupRing, ChosenByTheDevelopmentFlag) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside tools/test-session.sh";
  for (bool development : {true, false}) {
    SCOPED_TRACE(development ? "development" : "normal");
    TempDir tmp;
    fs::path dir = tmp.path / "data";
    Locations loc{dir.string(), "id", "app.id", development};
    auto app = makeApp(loc, buildConfig());
    ASSERT_TRUE(app) << app.error().message();
    ASSERT_TRUE((*app)->ring && (*app)->vault);

    // The service name "Pelkan" is fixed, so the process id keeps this item apart from those of
    // other running tests.
    const std::string item = "startup-probe-" + std::to_string(::getpid());
    ASSERT_TRUE((*app)->ring->set(item, "probe value"));
    fs::path file = dir / ("development." + item);
    if (development) {
      EXPECT_EQ(readFile(file), "probe value");
      EXPECT_EQ(secretToolLookup("Pelkan", item), "");
    } else {
      EXPECT_FALSE(fs::exists(file));
      EXPECT_EQ(secretToolLookup("Pelkan", item), "probe value");
    }
    ASSERT_TRUE((*app)->ring->remove(item));

    // The vault keeps its key in that same ring.
    auto sealed = (*app)->vault->seal("x", "requests/req_1");
    ASSERT_TRUE(sealed) << sealed.error().message();
    auto key = (*app)->ring->get("secrets-key");
    ASSERT_TRUE(key) << key.error().message();
    EXPECT_EQ(key->size(), 44u);
    // The key file must exist in the development round and must not in the other.
    EXPECT_EQ(fs::exists(dir / "development.secrets-key"), development);
    if (!development) {
      EXPECT_EQ(secretToolLookup("Pelkan", "secrets-key"), *key);
      // In the development round the key is a file under tmp and goes with it; here it has to be
      // removed by hand.
      ASSERT_TRUE((*app)->ring->remove("secrets-key"));  // the session's store is private, but tidy
    }
    (*app)->close();
  }
}

}  // namespace
