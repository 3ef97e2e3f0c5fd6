// A value typed in the clear and then marked secret leaves no copy of itself
// in any file of the data directory once the sealing save returns: not in
// workspace.db, its free pages, nor the write-ahead log.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <unordered_set>

#include "fixture.h"
#include "host/app.h"
#include "host/store_methods.h"
#include "vault/ring.h"
#include "vault/vault.h"

using namespace storetest;
using pelkan::App;
using pelkan::Config;

namespace {

constexpr size_t kWindow = 6;  // shorter runs of letters turn up by chance

struct Host {
  TempDir tmp;
  fs::path dir = tmp.path / "data";
  std::unique_ptr<App> app;
  Host() {
    app = std::make_unique<App>(dir.string(), Config{"https://app.example.test", "https://api.example.test"});
    app->ring = pelkan::vault::makeFolder(dir.string());
    app->vault = std::make_shared<pelkan::vault::Vault>(app->ring);
    pelkan::installStoreMethods(*app);
  }
  ~Host() { app->close(); }
  void save(const std::string& workspace) {
    auto r = app->invoke("Save", "[" + workspace + "]", {});
    ASSERT_TRUE(r) << r.error().message();
  }
};

std::string environment(const std::string& value, bool secret, const std::string& pad = "") {
  return R"({"environments":[{"id":"e1","name":"Env )" + pad +
         R"(","variables":[{"key":"a","value":"open"},)"
         R"({"key":"token","value":")" +
         value + R"(","secret":)" + (secret ? "true" : "false") + "}]}]}";
}

// The first run of kWindow bytes of value found in a file of dir, or "".
std::string leak(const fs::path& dir, const std::string& value) {
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unordered_set<std::string_view> runs;
    for (size_t i = 0; i + kWindow <= bytes.size(); ++i) runs.insert(std::string_view(bytes).substr(i, kWindow));
    for (size_t i = 0; i + kWindow <= value.size(); ++i)
      if (runs.contains(std::string_view(value).substr(i, kWindow)))
        return entry.path().filename().string() + " holds \"" + value.substr(i, kWindow) + "\"";
  }
  return "";
}

std::string randomLetters(size_t n) {
  std::mt19937 rng(7);
  std::string s(n, 'a');
  for (char& c : s) c = static_cast<char>('a' + rng() % 26 + (rng() % 2 ? 'A' - 'a' : 0));
  return s;
}

}  // namespace

TEST(Cleartext, NoCopyOfASealedValueStaysInTheDataDirectory) {
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"short token", "Qx7-plain-Secret-4711"},
      // Past a page: the row spills into overflow pages, freed when it shrinks.
      {"longer than a page", randomLetters(9000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host h;
    ASSERT_TRUE(h.app->invoke("Load", "[false]", {}));
    // Some other rows, so that pages are shared and reused.
    h.save(R"({"requests":[{"id":"r1","name":"one"},{"id":"r2","name":"two"}]})");
    // Typed one character at a time, each state saved, then marked secret.
    const size_t step = std::max<size_t>(1, c.value.size() / 40);
    for (size_t n = 1; n < c.value.size(); n += step) {
      h.save(environment(c.value.substr(0, n), false));
      // Halfway, as SQLite's own checkpoint does once the log is long: the
      // clear forms reach the database file's pages as well.
      if (n <= c.value.size() / 2 && n + step > c.value.size() / 2)
        Peek(h.dir / "workspace.db").exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    h.save(environment(c.value, false));
    ASSERT_NE(leak(h.dir, c.value), "") << "the test finds what it looks for";
    h.save(environment(c.value, true));
    EXPECT_EQ(leak(h.dir, c.value), "") << "while the program runs";
    // Later saves of the same row do not bring it back.
    h.save(environment(c.value, true, "renamed"));
    h.app->close();
    EXPECT_EQ(leak(h.dir, c.value), "") << "after the program ends";
  }
}

TEST(Cleartext, SavesThatSealNothingNewAreNotCheckpointed) {
  Host h;
  ASSERT_TRUE(h.app->invoke("Load", "[false]", {}));
  h.save(environment("sealed-from-the-start", true));
  const fs::path wal = h.dir / "workspace.db-wal";
  const auto before = fs::file_size(wal);
  ASSERT_GT(before, 0u);
  h.save(environment("sealed-from-the-start", true, "renamed"));
  EXPECT_GT(fs::file_size(wal), before) << "the log grows as usual";
  h.save(environment("typed-in-the-clear", false));
  h.save(environment("typed-in-the-clear", true));
  EXPECT_EQ(fs::file_size(wal), 0u) << "cut back after a value was newly sealed";
}
