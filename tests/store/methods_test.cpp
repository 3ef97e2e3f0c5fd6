// Load and Save as the interface calls them: JSON in, JSON or an error out.
#include "base/json.h"
#include "fixture.h"
#include "host/app.h"
#include "host/store_methods.h"
#include "store/secrets.h"

using namespace storetest;
using pelkan::App;
using pelkan::Config;

namespace {

// Calls go through App::invoke with the arguments as one JSON array. restart() reads dir afresh,
// so a test can point it elsewhere and restart. app is declared after tmp and so is destroyed
// first, before the directory is removed.
struct Host {
  TempDir tmp;
  fs::path dir = tmp.path / "data";
  std::unique_ptr<App> app;

  Host() { restart(); }
  // A new process over the same data directory.
  void restart() {
    // The constructor comes here with no app yet; later calls close the old one before a second
    // opens the same files.
    if (app) app->close();
    app = std::make_unique<App>(dir.string(), Config{"https://app.example.test", "https://api.example.test"});
    // Ring and vault are new too: a vault kept from before would still know the key, and its
    // removal from the ring would go unnoticed.
    app->ring = pelkan::vault::makeFolder(dir.string());
    app->vault = std::make_shared<pelkan::vault::Vault>(app->ring);
    pelkan::installStoreMethods(*app);
  }
  pelkan::Result<std::string> call(std::string_view method, std::string_view args) {
    return app->invoke(method, args, {});
  }
};

}  // namespace

// Save depends on an earlier Load that succeeded. Its refusal has an empty code, unlike the
// "storage" and "locked" failures of Load.
TEST(StoreMethods, SaveBeforeLoadAndAfterAFailedFirstLoad) {
  Host h;
  auto early = h.call("Save", R"([{"requests":[]}])");
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().message(), "the workspace is not loaded");
  EXPECT_EQ(early.error().code(), "");

  // A data directory that cannot be created: "storage", and no store.
  std::ofstream(h.tmp.path / "blocker") << "x";
  // blocker is a regular file, so no directory can be made beneath it. The App takes the path when
  // it is built, hence the restart.
  h.dir = h.tmp.path / "blocker" / "data";
  h.restart();
  auto load = h.call("Load", "[false]");
  ASSERT_FALSE(load);
  EXPECT_EQ(load.error().code(), "storage");
  EXPECT_NE(load.error().message().find("create the data directory"), std::string::npos);
  EXPECT_EQ(h.app->store, nullptr);
  EXPECT_EQ(h.call("Save", R"([{}])").error().message(), "the workspace is not loaded");
}

TEST(StoreMethods, RoundTripThroughJson) {
  Host h;
  EXPECT_EQ(h.call("Load", "[false]").value(),
            R"({"collections":[],"folders":[],"requests":[],"environments":[],"history":[],"tabs":[],"meta":null})");
  // Missing and null lists count as empty; documents keep their numbers.
  auto saved = h.call("Save", R"([{"requests":[{"name":"a","id":"r1","n":1.5,"auth":{"token":"tk"}},{"id":"r2"}],
                                   "folders":null,"meta":{"tabs":["t1"],"x":1}}])");
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(*saved, "null");

  h.restart();
  // Members come back sorted by name: r1 was sent as name, id, n, auth and returns as auth, id, n,
  // name. The rows keep the order they were sent in.
  EXPECT_EQ(h.call("Load", "[false]").value(),
            R"({"collections":[],"folders":[],"requests":[{"auth":{"token":"tk"},"id":"r1","n":1.5,"name":"a"},)"
            R"({"id":"r2"}],"environments":[],"history":[],"tabs":[],"meta":{"tabs":["t1"],"x":1}})");

  // Without a meta member the stored meta stays.
  ASSERT_TRUE(h.call("Save", R"([{"requests":[{"id":"r2"}]}])"));
  h.restart();
  // An empty argument list loads just as [false] does. r1 was not in the last save, so it is gone.
  EXPECT_EQ(h.call("Load", "[]").value(),
            R"({"collections":[],"folders":[],"requests":[{"id":"r2"}],"environments":[],"history":[],"tabs":[],)"
            R"("meta":{"tabs":["t1"],"x":1}})");
}

TEST(StoreMethods, SaveErrorsArePlain) {
  Host h;
  ASSERT_TRUE(h.call("Load", "[false]"));
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {R"([{"history":[{"name":"x"}]}])", "a row in history has no id"},
      {R"([[]])", "the workspace must be a JSON object"},
      {R"([{"tabs":{}}])", "the workspace's tabs must be a list"},
      {R"([])", "missing argument 1 (workspace)"},
  };
  // One Load serves all the cases. They go wrong at a row, the workspace itself, one of its lists
  // and the argument list, and each is refused with an empty code.
  for (const auto& c : cases) {
    auto r = h.call("Save", c.args);
    ASSERT_FALSE(r) << c.args;
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(r.error().code(), "") << c.args;
  }
  auto badArg = h.call("Load", R"(["yes"])");
  ASSERT_FALSE(badArg);
  EXPECT_EQ(badArg.error().message(), "argument 1 (removeUnreadableSecrets) must be a boolean");
}

TEST(StoreMethods, LockedThenLoadWithDiscardWithoutReopening) {
  Host h;
  ASSERT_TRUE(h.call("Load", "[false]"));
  ASSERT_TRUE(h.call("Save", R"([{"requests":[{"id":"r1","auth":{"token":"secret"}}]}])"));
  // Without the key item, and with the new vault that restart() makes, the sealed token cannot be
  // opened.
  ASSERT_TRUE(h.app->ring->remove(pelkan::vault::kKeyItem));
  h.restart();

  auto locked = h.call("Load", "[false]");
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().code(), "locked");
  EXPECT_EQ(locked.error().message(), "the saved secrets could not be unlocked: not in the keychain");
  EXPECT_EQ(pelkan::json::errorObject(locked.error()),
            R"({"code":"locked","message":"the saved secrets could not be unlocked: not in the keychain"})");
  // Kept just to compare addresses: the second Load must work on the store that the locked one
  // left open.
  auto* opened = h.app->store.get();
  ASSERT_NE(opened, nullptr) << "the store stays open after a locked load";

  auto ws = h.call("Load", "[true]");
  ASSERT_TRUE(ws) << ws.error().message();
  EXPECT_NE(ws->find(R"({"auth":{"token":""},"id":"r1"})"), std::string::npos) << *ws;
  EXPECT_EQ(h.app->store.get(), opened) << "not reopened";
}

TEST(StoreMethods, StorageErrorsCarryTheirText) {
  Host h;
  // sqlite3_open creates the file but not its directory.
  fs::create_directories(h.dir);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((h.dir / "workspace.db").c_str(), &db), SQLITE_OK);
    // A version of 2 is enough for the store to refuse the file as saved by a newer app.
    sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  auto r = h.call("Load", "[false]");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), "storage");
  EXPECT_EQ(r.error().message(), "this workspace was saved by a newer version of Pelkan. Update the app to open it");
  EXPECT_EQ(h.app->store, nullptr) << "the next Load tries again";

  // A row that no longer parses is a read failure of the open store.
  fs::remove_all(h.dir);
  // No restart is needed: the failed Load kept no store, so this one opens a new database.
  ASSERT_TRUE(h.call("Load", "[false]"));
  ASSERT_TRUE(h.call("Save", R"([{"folders":[{"id":"f1"}]}])"));
  // Peek writes through its own connection while the store is open. The next Load notices, so it
  // reads the rows from the database again.
  Peek(h.dir / "workspace.db").exec("UPDATE items SET data = 'nope'");
  auto broken = h.call("Load", "[false]");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().code(), "storage");
  EXPECT_TRUE(broken.error().message().starts_with("read folders row f1: invalid JSON")) << broken.error().message();
}

TEST(StoreMethods, CloseForgetsTheStoreAndLoadOpensItAgain) {
  Host h;
  ASSERT_TRUE(h.call("Load", "[false]"));
  ASSERT_TRUE(h.call("Save", R"([{"tabs":[{"id":"t1"}],"meta":1}])"));
  h.app->close();
  EXPECT_EQ(h.app->store, nullptr);
  // SQLite deletes the log when the last connection closes cleanly, so a leftover file would point
  // to one still open.
  EXPECT_FALSE(fs::exists(h.dir / "workspace.db-wal")) << "closing folds the log into the database";
  EXPECT_EQ(h.call("Save", R"([{}])").error().message(), "the workspace is not loaded");
  h.app->close();  // a second close is harmless
  // The same App opens the store again; closing it is not final.
  auto ws = h.call("Load", "[false]");
  ASSERT_TRUE(ws);
  EXPECT_NE(ws->find(R"("tabs":[{"id":"t1"}],"meta":1)"), std::string::npos) << *ws;
}

TEST(StoreMethods, AnEarlyLoadAnswersTheFirstLoadOnlyAndAFailedOneIsToldByLoad) {
  Host h;
  ASSERT_TRUE(h.call("Load", "[false]"));
  ASSERT_TRUE(h.call("Save", R"([{"requests":[{"id":"r1"}]}])"));
  h.restart();
  // This must come before the first Load, which then takes its result.
  pelkan::loadEarly(*h.app);
  const std::string one =
      R"({"collections":[],"folders":[],"requests":[{"id":"r1"}],"environments":[],"history":[],"tabs":[],"meta":null})";
  EXPECT_EQ(h.call("Load", "[false]").value(), one);
  // Saved after the start: a later Load reads the store, not the start's copy.
  ASSERT_TRUE(h.call("Save", R"([{"requests":[{"id":"r1"},{"id":"r2"}]}])"));
  EXPECT_EQ(h.call("Load", "[false]").value(),
            R"({"collections":[],"folders":[],"requests":[{"id":"r1"},{"id":"r2"}],"environments":[],"history":[],)"
            R"("tabs":[],"meta":null})");

  // A data directory that cannot be created: the first Load says why.
  std::ofstream(h.tmp.path / "blocker") << "x";
  h.dir = h.tmp.path / "blocker" / "data";
  h.restart();
  // Nothing is checked here: the failure has to wait for the Load below to report it.
  pelkan::loadEarly(*h.app);
  auto load = h.call("Load", "[false]");
  ASSERT_FALSE(load);
  EXPECT_EQ(load.error().code(), "storage");
  EXPECT_NE(load.error().message().find("create the data directory"), std::string::npos);
}
