/*
 * Checks the workspace store against a real SQLite file, covering opening, loading, differential
 * saves, id handling and failures. Tests build a Workspace of JSON texts from base(), save it
 * through the store, then judge the outcome twice: by the counts in lastSave() and by reading the
 * rows over a separate connection with Peek. A store has to be loaded before it accepts a save, so
 * the Saved fixture opens, loads and saves base() before each of its tests. Reopening the store
 * before a load forces the answer to come from the file rather than from memory.
 */
#include <sys/stat.h>

#include <functional>

#include "fixture.h"
#include "store/canonical.h"

using namespace storetest;
using pelkan::store::normalise;
using pelkan::store::SaveStats;

namespace {

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. If stat
// fails, the zeroed struct yields mode 0, which then also fails the caller's comparison.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  // The mask drops the file type bits, so directories and regular files can be compared with plain
  // permission values such as 0700.
  return st.st_mode & 0777;
}

// Builds one request document whose id is "r" plus the number, so request(1) has id r1 and a URL
// ending in /1. The extra text is spliced in just before the closing brace and therefore has to
// start with a comma.
std::string request(int i, std::string extra = "") {
  return R"({"id":"r)" + std::to_string(i) + R"(","name":"Request )" + std::to_string(i) +
         R"(","method":"GET","url":"https://example.test/)" + std::to_string(i) + R"(")" + extra + "}";
}

// Five requests (one with a secret), a collection, a folder, an environment
// with a secret variable, a history entry and a tab.
Workspace base() {
  // These texts fix the counts used further down: five single rows here plus five requests make
  // ten rows in all. Adding a document here means adjusting the totals 10 and 11 in later tests.
  Workspace ws = workspace({
      {"collections", R"({"id":"c1","name":"Main","variables":[{"key":"k","value":"v","secret":true}]})"},
      {"folders", R"({"id":"f1","collectionId":"c1","name":"F"})"},
      {"environments", R"({"id":"e1","variables":[{"key":"token","value":"s3cret","secret":true}]})"},
      {"history", R"({"id":"h1","snapshot":{"auth":{"type":"bearer","token":"abc"}}})"},
      {"tabs", R"({"id":"t1","draft":{"auth":{"type":"none"}}})"},
  });
  // Ids r0 to r4 match their list indexes, which lets the tests reason about stored positions.
  // Only r2 carries a bearer token.
  for (int i = 0; i < 5; ++i)
    ws.lists[kindIndex("requests")].push_back(request(i, i == 2 ? R"(,"auth":{"type":"bearer","token":"tok"})" : ""));
  ws.meta = R"({"activeTab":"t1"})";
  return ws;
}

struct Saved : ::testing::Test {
  Workbench wb;
  void SetUp() override {
    // The order matters: a store that has not been loaded refuses to save.
    wb.reopen();
    wb.load();
    wb.save(base());
  }
  std::vector<std::string>& requests(Workspace& ws) { return ws.lists[kindIndex("requests")]; }
};

}  // namespace

TEST(StoreOpen, CreatesOwnerOnlyFilesAndTheSchema) {
  TempDir tmp;
  // None of the three levels exists yet, so open has to create the parents as well. The checks
  // below look at the outermost and the innermost one.
  const fs::path dir = tmp.path / "a" / "b" / "data";
  auto vault = std::make_shared<pelkan::vault::Vault>(pelkan::vault::makeFolder(dir.string()));
  auto store = Store::open(dir.string(), vault);
  ASSERT_TRUE(store) << store.error().message();

  EXPECT_EQ(modeOf(tmp.path / "a"), 0700u);
  EXPECT_EQ(modeOf(dir), 0700u);
  EXPECT_EQ(modeOf(dir / "workspace.db"), 0600u);

  // A fresh store loads successfully as six empty lists, with the text "null" as its meta rather
  // than an empty string.
  auto ws = (*store)->load(false);
  ASSERT_TRUE(ws);
  for (const auto& list : ws->lists) EXPECT_TRUE(list.empty());
  EXPECT_EQ(ws->meta, "null");

  Peek peek(dir / "workspace.db");
  EXPECT_EQ(peek.scalar("PRAGMA user_version"), "1");
  EXPECT_EQ(peek.scalar("PRAGMA journal_mode"), "wal");
  // The pattern has no wildcard at its end, so a table counts only if its stored CREATE text ends
  // in WITHOUT ROWID.
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND sql LIKE '%WITHOUT ROWID'"), "2");
  // The store is still open at this point. SQLite normally removes the -wal file when the last
  // connection closes, so this check depends on the store staying in scope.
  EXPECT_TRUE(fs::exists(dir / "workspace.db-wal"));
  EXPECT_EQ(modeOf(dir / "workspace.db-wal"), 0600u);
}

TEST(StoreOpen, RefusesANewerSchemaWithoutTouchingIt) {
  TempDir tmp;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((tmp.path / "workspace.db").c_str(), &db), SQLITE_OK);
  // Version 2 is one above the version a fresh store writes, as the test before this one shows.
  // The raw handle is closed before the store opens the file.
  sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  auto vault = std::make_shared<pelkan::vault::Vault>(pelkan::vault::makeFolder(tmp.path.string()));
  auto store = Store::open(tmp.path.string(), vault);
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().message(),
            "this workspace was saved by a newer version of Pelkan. Update the app to open it");
  Peek peek(tmp.path / "workspace.db");
  // An empty sqlite_master shows that the version was checked before any table was created.
  EXPECT_EQ(peek.scalar("SELECT count(*) FROM sqlite_master"), "0");
  EXPECT_EQ(peek.scalar("PRAGMA user_version"), "2");
}

TEST(StoreOpen, ADataDirectoryThatIsAFileFails) {
  TempDir tmp;
  std::ofstream(tmp.path / "file") << "x";
  auto vault = std::make_shared<pelkan::vault::Vault>(pelkan::vault::makeFolder(tmp.path.string()));
  // The parent of the requested directory is a regular file, so creating the directory cannot
  // succeed, whatever the permissions are.
  auto store = Store::open((tmp.path / "file" / "data").string(), vault);
  ASSERT_FALSE(store);
  EXPECT_NE(store.error().message().find("create the data directory"), std::string::npos) << store.error().message();
}

TEST(StoreLoad, SaveBeforeLoadIsRefused) {
  Workbench wb;
  wb.reopen();
  auto r = wb.store->save(base());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the workspace is not loaded");
  // Reading zero rows without an SQL error also shows that the schema exists after open, before
  // any load.
  EXPECT_TRUE(Peek(wb.dbFile()).rows().empty());
}

TEST_F(Saved, LoadGivesTheCanonicalDocumentsInStoredOrder) {
  wb.reopen(true);
  Workspace got = wb.load();
  Workspace want = base();
  for (size_t k = 0; k < kKinds.size(); ++k) {
    ASSERT_EQ(got.lists[k].size(), want.lists[k].size()) << kKinds[k];
    // Documents come back in canonical form, not as the text that was sent, so the expected side
    // goes through normalise. The meta below is compared raw.
    for (size_t i = 0; i < want.lists[k].size(); ++i) EXPECT_EQ(got.lists[k][i], normalise(want.lists[k][i]).value());
  }
  EXPECT_EQ(got.meta, want.meta);
}

// Each case changes the saved workspace and says what the save must write.
TEST_F(Saved, WritesOnlyWhatChanged) {
  struct Case {
    const char* name;
    std::function<void(Workspace&)> change;
    SaveStats want;
  };
  auto& R = *this;
  const Case cases[] = {
      {"nothing", [](Workspace&) {}, {0, 0, 0}},
      {"member order and white space",
       [&](Workspace& ws) {
         // Same members and values as request(1), but reordered and spaced out. The canonical
         // forms are equal, so no row may be written.
         R.requests(ws)[1] =
             " { \"url\" : \"https://example.test/1\", \"method\":\"GET\",\n\"name\":\"Request 1\",\"id\":\"r1\" }";
       },
       {0, 0, 0}},
      {"one number written differently",
       [&](Workspace& ws) { R.requests(ws)[1] = request(1, R"(,"n":1)"); },
       {1, 0, 0}},
      {"move index 3 to the front",
       [&](Workspace& ws) {
         auto& r = R.requests(ws);
         // Turns r0 r1 r2 r3 r4 into r3 r0 r1 r2 r4. Four rows get a new position while r4 stays
         // at 4, hence four moves and no writes.
         std::rotate(r.begin(), r.begin() + 3, r.begin() + 4);
       },
       {0, 4, 0}},
      {"one removed", [&](Workspace& ws) { R.requests(ws).erase(R.requests(ws).begin() + 4); }, {0, 0, 1}},
      {"one added at the end", [&](Workspace& ws) { R.requests(ws).push_back(request(9)); }, {1, 0, 0}},
      {"secret changed",
       [&](Workspace& ws) { R.requests(ws)[2] = request(2, R"(,"auth":{"type":"bearer","token":"new"})"); },
       {1, 0, 0}},
      {"tabs emptied", [](Workspace& ws) { ws.lists[kindIndex("tabs")].clear(); }, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Start every case from the base as saved and loaded again.
    wb.save(base());
    // A new store has no memory of the save above, so the comparison that follows has to rest on
    // what load read from the file.
    wb.reopen();
    Workspace ws = wb.load();
    // Taken after the load and before the change, so the differences counted below come from the
    // one save under test.
    auto before = Peek(wb.dbFile()).byKey();

    c.change(ws);
    wb.save(ws);
    SaveStats got = wb.store->lastSave();
    EXPECT_EQ(got.written, c.want.written);
    EXPECT_EQ(got.moved, c.want.moved);
    EXPECT_EQ(got.deleted, c.want.deleted);

    // Rows that were only moved keep their stored (sealed) text byte for byte.
    auto after = Peek(wb.dbFile()).byKey();
    // Counts the changes again from the rows themselves, so that lastSave() is not checked against
    // its own bookkeeping. A row whose text and position both changed counts as rewritten only,
    // matching how the store counts it.
    long rewritten = 0, repositioned = 0;
    for (auto& [key, row] : after) {
      auto old = before.find(key);
      if (old == before.end() || old->second.data != row.data)
        ++rewritten;
      else if (old->second.position != row.position)
        ++repositioned;
    }
    EXPECT_EQ(rewritten, c.want.written);
    EXPECT_EQ(repositioned, c.want.moved);
    long vanished = 0;
    // Adds one for each key that existed before the save and is gone after it.
    for (auto& [key, row] : before) vanished += after.contains(key) ? 0 : 1;
    EXPECT_EQ(vanished, c.want.deleted);

    // What is stored is what was sent, in its order.
    wb.reopen();
    Workspace back = wb.load();
    for (size_t k = 0; k < kKinds.size(); ++k) {
      ASSERT_EQ(back.lists[k].size(), ws.lists[k].size());
      for (size_t i = 0; i < ws.lists[k].size(); ++i) EXPECT_EQ(back.lists[k][i], normalise(ws.lists[k][i]).value());
    }
  }
}

TEST_F(Saved, ADocumentWithoutAUsableIdFailsTheWholeSave) {
  // Covers ids that are a number, empty, absent or null, and documents that are not objects. In
  // the two entries with both id and a second spelling, the later member decides, so the usable
  // "a" before it does not rescue the document.
  const std::string bad[] = {R"({"id":5})", R"({"id":""})",         R"({"name":"no id"})", R"([1])",
                             R"("r1")",     R"({"id":"a","ID":7})", R"({"id":null})",      R"({"id":"a","Id":null})"};
  for (const auto& doc : bad) {
    SCOPED_TRACE(doc);
    auto before = Peek(wb.dbFile()).rows();
    Workspace ws = base();
    // This document is valid by itself. It would reach the file if the save were not all or
    // nothing across kinds.
    requests(ws)[0] = request(0, R"(,"changed":true)");  // a change that must not land
    ws.lists[kindIndex("history")].push_back(doc);
    auto r = wb.store->save(ws);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "a row in history has no id");
    EXPECT_EQ(Peek(wb.dbFile()).rows(), before);
  }
  // The next save still compares with the last one that succeeded.
  Workspace ws = base();
  // Exactly one write is expected. A count of 0 would mean the failed saves had already entered
  // the new r0 into the store's record of the rows.
  requests(ws)[0] = request(0, R"(,"changed":true)");
  wb.save(ws);
  EXPECT_EQ(wb.store->lastSave().written, 1);
}

TEST_F(Saved, IdIsReadWithoutRegardToCase) {
  // When several spellings of id occur, the last one in the text wins, so swapping the two members
  // in the third case changes the stored id from "second" to "first".
  const struct {
    std::string doc;
    std::string storedId;
  } cases[] = {
      {R"({"ID":"upper"})", "upper"},
      {R"({"id":"first","Id":"second"})", "second"},
      {R"({"Id":"second","id":"first"})", "first"},
  };
  for (const auto& c : cases) {
    Workspace ws = base();
    // Replaces the whole list, so one folders row is left after the save and the search below
    // cannot pick up a row from an earlier case.
    ws.lists[kindIndex("folders")] = {c.doc};
    wb.save(ws);
    auto rows = Peek(wb.dbFile()).rows();
    auto it = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.kind == "folders"; });
    ASSERT_NE(it, rows.end()) << c.doc;
    EXPECT_EQ(it->id, c.storedId) << c.doc;
    EXPECT_EQ(it->data, normalise(c.doc).value()) << c.doc << ": both members are kept in the document";
  }
}

TEST_F(Saved, RowsOfUnknownKindsAreNotLoadedAndGoAtTheNextSave) {
  {
    Peek peek(wb.dbFile());
    // Written behind the store's back, with a kind that is not among those the store loads.
    peek.exec("INSERT INTO items (kind, id, position, data) VALUES (?, ?, 0, ?)", {"widgets", "w1", R"({"id":"w1"})"});
  }
  wb.reopen();
  Workspace ws = wb.load();
  size_t total = 0;
  for (auto& l : ws.lists) total += l.size();
  EXPECT_EQ(total, 10u) << "only the six kinds are loaded";
  wb.save(ws);
  // The loaded workspace is saved back unchanged, so the single delete is the widgets row. The
  // store has to notice that row even though load does not return it.
  EXPECT_EQ(wb.store->lastSave().deleted, 1);
  for (const Row& r : Peek(wb.dbFile()).rows()) EXPECT_NE(r.kind, "widgets");
}

TEST_F(Saved, MetaRules) {
  // Stored exactly as received, white space and all.
  Workspace ws = base();
  // The spacing and the order of b before a would not survive normalising, which makes any
  // rewriting of the meta visible.
  ws.meta = "{ \"b\" : 1 ,\"a\":2 }";
  wb.save(ws);
  EXPECT_EQ(Peek(wb.dbFile()).meta(), ws.meta);
  // Empty text leaves the stored meta alone.
  ws.meta = "";
  wb.save(ws);
  EXPECT_EQ(Peek(wb.dbFile()).meta(), "{ \"b\" : 1 ,\"a\":2 }");
  wb.reopen();
  EXPECT_EQ(wb.load().meta, "{ \"b\" : 1 ,\"a\":2 }");
  // No meta row loads as null.
  Peek(wb.dbFile()).exec("DELETE FROM meta");
  // This is a second load on the same open store. It has to read the file again to notice that
  // another connection deleted the row.
  EXPECT_EQ(wb.load().meta, "null");
}

TEST_F(Saved, ADuplicateIdKeepsTheLastDocumentConsistently) {
  Workspace ws = base();
  // The copy lands at index 5, while the first r0 is at index 0.
  requests(ws).push_back(request(0, R"(,"copy":"second")"));
  wb.save(ws);
  auto rows = Peek(wb.dbFile()).byKey();
  EXPECT_EQ(rows.at({"requests", "r0"}).data, normalise(request(0, R"(,"copy":"second")")).value());
  // The position is the index in the list that was sent, so dropping the first copy does not close
  // the gap at 0.
  EXPECT_EQ(rows.at({"requests", "r0"}).position, 5);

  // The first copy as it was before is not mistaken for what is stored.
  Workspace again = base();
  requests(again).push_back(request(0, R"(,"copy":"second")"));
  requests(again)[0] = request(0);  // same as before the first save
  // After the swap the copy is first and the plain r0 is last, so the plain one has to win. The
  // file holds the copy at this point, so a record that remembered the plain text would wrongly
  // skip the write.
  std::swap(requests(again)[0], requests(again)[5]);
  wb.save(again);
  EXPECT_EQ(Peek(wb.dbFile()).byKey().at({"requests", "r0"}).data, normalise(request(0)).value());
  wb.reopen();
  Workspace back = wb.load();
  // Six documents were sent, and the two that share r0 come back as one.
  EXPECT_EQ(requests(back).size(), 5u);
}

TEST_F(Saved, AStoredRowThatDoesNotParseFailsTheLoadAndChangesNothing) {
  // Cuts the folder's JSON off after the key. The error has to name the kind and the id so that
  // the bad row can be found.
  Peek(wb.dbFile()).exec("UPDATE items SET data = '{\"id\":' WHERE kind = 'folders'");
  wb.reopen();
  auto before = Peek(wb.dbFile()).rows();
  auto ws = wb.store->load(false);
  ASSERT_FALSE(ws);
  EXPECT_TRUE(ws.error().message().starts_with("read folders row f1: invalid JSON")) << ws.error().message();
  EXPECT_EQ(Peek(wb.dbFile()).rows(), before);
  // A failed load leaves the store in the unloaded state, so a save cannot replace rows that were
  // not read.
  EXPECT_EQ(wb.store->save(base()).error().message(), "the workspace is not loaded");
}

TEST_F(Saved, ClosedStoreRefusesWork) {
  // After close, load and save report an error through their results.
  ASSERT_TRUE(wb.store->close());
  EXPECT_FALSE(wb.store->load(false));
  EXPECT_FALSE(wb.store->save(base()));
  EXPECT_TRUE(wb.store->close()) << "closing twice is harmless";
}

// Saves in a row on one store, each checked against what a second connection
// reads back, so that the store's record of the rows and the rows themselves
// can never drift apart: a row that left and came back, a failed save in
// between, duplicates and moves.
TEST_F(Saved, ARunOfSavesKeepsTheRecordAndTheRowsTogether) {
  using Change = std::function<void(Workspace&)>;
  // The index is captured by value because the returned closure outlives this call.
  auto without = [this](int n) -> Change {
    return [this, n](Workspace& ws) { requests(ws).erase(requests(ws).begin() + n); };
  };
  // Each workspace starts from base(), but the store carries its state from step to step, so the
  // counts depend on the order of the entries. For example, the step that empties everything
  // deletes 11 rows: the ten of base() and the r7 added earlier.
  const struct {
    const char* name;
    Change change;  // applied to base()
    bool ok;
    SaveStats want;
  } steps[] = {
      {"r4 leaves", without(4), true, {0, 0, 1}},
      {"r4 comes back", [](Workspace&) {}, true, {1, 0, 0}},
      {"a failing save with a new row",
       [this](Workspace& ws) {
         // r7 is valid and comes before the document that fails. If the failed save left it in the
         // record, the later step that really adds r7 would count 0 writes instead of 1.
         requests(ws).push_back(request(7));
         requests(ws).push_back(R"({"no":"id"})");
       },
       false,
       {}},
      {"unchanged after the failure", [](Workspace&) {}, true, {0, 0, 0}},
      {"the new row for real", [this](Workspace& ws) { requests(ws).push_back(request(7)); }, true, {1, 0, 0}},
      {"r0 twice, the copy last",
       [this](Workspace& ws) {
         requests(ws).push_back(request(7));
         // r0 now counts at index 6, where its copy stands. The other rows keep their positions,
         // so there is one write and no move.
         requests(ws).push_back(request(0, R"(,"copy":1)"));
       },
       true,
       {1, 0, 0}},
      {"r0 back to one copy, in front", [this](Workspace& ws) { requests(ws).push_back(request(7)); }, true, {1, 0, 0}},
      {"r7 moves to the front",
       [this](Workspace& ws) { requests(ws).insert(requests(ws).begin(), request(7)); },
       true,
       {0, 6, 0}},
      {"everything goes", [](Workspace& ws) { ws = Workspace{}; }, true, {0, 0, 11}},
      {"everything comes back", [](Workspace&) {}, true, {10, 0, 0}},
  };
  // Holds the last workspace that was saved successfully. After the failing step the file is still
  // compared with this one.
  Workspace good = base();
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    Workspace ws = base();
    s.change(ws);
    auto r = wb.store->save(ws);
    ASSERT_EQ(r.has_value(), s.ok) << (r ? "" : r.error().message());
    if (r) {
      good = ws;
      EXPECT_EQ(wb.store->lastSave().written, s.want.written);
      EXPECT_EQ(wb.store->lastSave().moved, s.want.moved);
      EXPECT_EQ(wb.store->lastSave().deleted, s.want.deleted);
    }
    // A second store on the same directory and vault reads the file independently while the first
    // one stays open.
    auto other = Store::open(wb.dir.string(), wb.vault);
    ASSERT_TRUE(other);
    auto back = (*other)->load(false);
    ASSERT_TRUE(back) << back.error().message();
    for (size_t k = 0; k < kKinds.size(); ++k) {
      // Of documents sharing an id the last is kept, at its own index.
      std::vector<std::string> want;
      std::map<std::string, size_t> last;
      // Later entries overwrite earlier ones, so the map ends up with the last index of each id.
      // With r0 at 0 and 6, only the document at 6 passes the filter below.
      for (size_t i = 0; i < good.lists[k].size(); ++i) last[pelkan::store::parse(good.lists[k][i])->id.value()] = i;
      for (size_t i = 0; i < good.lists[k].size(); ++i)
        if (last[pelkan::store::parse(good.lists[k][i])->id.value()] == i)
          want.push_back(normalise(good.lists[k][i]).value());
      EXPECT_EQ(back->lists[k], want) << kKinds[k];
    }
  }
}

TEST_F(Saved, IdsAreDataNeverSql) {
  // These are JSON string contents, so the escapes are resolved by the parser. The second id
  // contains a NUL character, which would cut the id short wherever it were handled as a C string.
  const std::string ids[] = {R"(x'); DROP TABLE items; --)", R"(a\u0000b)", R"(\u00e9/../x)", "%s %d", R"(\"quoted\")"};
  Workspace ws = base();
  for (const auto& id : ids)
    requests(ws).push_back(R"({"id":")" + id + R"(","auth":{"token":"t-)" + std::to_string(requests(ws).size()) +
                           R"("}})");
  wb.save(ws);
  // base() was already saved by the fixture, so only the five new rows count.
  EXPECT_EQ(wb.store->lastSave().written, 5);
  wb.reopen(true);
  Workspace back = wb.load();
  ASSERT_EQ(requests(back).size(), requests(ws).size());
  for (size_t i = 0; i < requests(ws).size(); ++i) EXPECT_EQ(requests(back)[i], normalise(requests(ws)[i]).value());
  // Unchanged, they are found again; gone, they are deleted one by one.
  wb.save(back);
  // Saving back what was loaded writes nothing, so the ids read from the file match the ids taken
  // from the documents, the one with the NUL included.
  EXPECT_EQ(wb.store->lastSave().written, 0);
  wb.save(base());
  EXPECT_EQ(wb.store->lastSave().deleted, 5);
  EXPECT_EQ(Peek(wb.dbFile()).rows().size(), 10u);
}
