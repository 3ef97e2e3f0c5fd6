// A large workspace (10,000 requests, 500 history entries, 50 environments
// with secrets): load and the three kinds of save, each against a naive save
// that deletes and rewrites every row (canonical form, sealing, insert) in
// one transaction on its own database file.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/canonical.h"
#include "store/secrets.h"
#include "store/store.h"
#include "vault/ring.h"
#include "vault/vault.h"

namespace fs = std::filesystem;
using pelkan::store::kKinds;
using pelkan::store::Workspace;

namespace {

// Stops the run with exit status 1 at the first failed step, so no figure is printed from a
// workspace that was only partly written.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench: %s\n", what);
    std::exit(1);
  }
}
// Takes the Result by value and moves its content out, so the caller owns what it gets and no
// reference into the Result survives the call.
template <class T>
T must(pelkan::Result<T> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "bench: %s: %s\n", what, r.error().message().c_str());
    std::exit(1);
  }
  return std::move(*r);
}
// The template above would match a Result<void> equally well; on such a tie the plain function
// wins, and there is no value to hand back.
void must(pelkan::Result<void> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "bench: %s: %s\n", what, r.error().message().c_str());
    std::exit(1);
  }
}

// Builds one request as JSON text. The note lands in the name alone, so two calls with the same i
// and different notes differ in that one member. With secrets on, every i divisible by 4 gets a
// bearer token: 2,500 of the 10,000. The i % 20 picks one of the 20 collections that bigWorkspace
// creates, so each collectionId resolves.
std::string request(int i, const std::string& note = "", bool secrets = true) {
  std::string n = std::to_string(i);
  std::string auth = secrets && i % 4 == 0 ? R"("auth":{"type":"bearer","token":"tok-)" + n + R"(-abcdefghijklmnop"})"
                                           : R"("auth":{"type":"none"})";
  return R"({"id":"req_)" + n + R"(","collectionId":"col_)" + std::to_string(i % 20) + R"(","folderId":null,)" +
         R"("name":"Request )" + n + note + R"(","method":"POST","url":"https://api.example.test/v1/items/)" + n +
         R"(?page=1","params":[{"key":"page","value":"1","enabled":true}],)" +
         R"("headers":[{"key":"Content-Type","value":"application/json","enabled":true},)" +
         R"({"key":"X-Trace","value":"{{trace}}","enabled":false}],)" +
         R"("body":{"mode":"json","text":"{\"name\":\"item )" + n + R"(\",\"count\":)" + n +
         R"(,\"tags\":[\"a\",\"b\"]}"},)" + auth + R"(,"sortKey":"a)" + n + R"(","updatedAt":1734650000.5})";
}

// With secrets, a quarter of the requests carry a token and every
// collection and environment has sealed variables.
Workspace bigWorkspace(bool secrets = true) {
  // Spliced in unquoted as a JSON boolean. The variables keep the same keys and values either way;
  // only the flag differs.
  const std::string secret = secrets ? "true" : "false";
  Workspace ws;
  for (int i = 0; i < 20; ++i)
    ws.lists[0].push_back(
        R"({"id":"col_)" + std::to_string(i) +
        R"(","name":"Collection","variables":[{"key":"base","value":"https://api.example.test"},{"key":"key","value":"secret-)" +
        std::to_string(i) + R"(","secret":)" + secret + "}]}");
  for (int i = 0; i < 10000; ++i) ws.lists[2].push_back(request(i, "", secrets));
  // Each environment has ten variables, the first three of them secret when secrets are on, which
  // makes 150 in all. The value is i * 10 + v, so k2 of env_3 holds value-32 and no two
  // environments share a value.
  for (int i = 0; i < 50; ++i) {
    std::string vars;
    for (int v = 0; v < 10; ++v)
      vars += std::string(v ? "," : "") + R"({"key":"k)" + std::to_string(v) + R"(","value":"value-)" +
              std::to_string(i * 10 + v) + R"(","secret":)" + (v < 3 ? secret : "false") + "}";
    ws.lists[3].push_back(R"({"id":"env_)" + std::to_string(i) + R"(","name":"Env","variables":[)" + vars + "]}");
  }
  // Each snapshot embeds a whole request. As 7 and 4 have no common factor, i * 7 is divisible by
  // 4 exactly when i is, so 125 of the 500 entries carry a token.
  for (int i = 0; i < 500; ++i)
    ws.lists[4].push_back(R"({"id":"his_)" + std::to_string(i) + R"(","at":1734650000,"status":200,"snapshot":)" +
                          request(i * 7, "", secrets) + "}");
  ws.lists[5].push_back(R"({"id":"tab_1","draft":)" + request(1, "", secrets) + "}");
  // The state names tab_1, the one entry put in lists[5] just above; the two ids have to stay
  // equal.
  ws.meta = R"({"activeTab":"tab_1","tabs":["tab_1"]})";
  return ws;
}

// The anchor: every row deleted and written again, as a store without change
// detection would have to.
struct Naive {
  sqlite3* db = nullptr;
  // Held by reference, so the vault must outlive this object; main declares its vault first and so
  // destroys it last.
  pelkan::vault::Vault& vault;
  Naive(const fs::path& file, pelkan::vault::Vault& v) : vault(v) {
    check(sqlite3_open(file.c_str(), &db) == SQLITE_OK, "open naive");
    sqlite3_exec(db,
                 "PRAGMA busy_timeout = 5000; PRAGMA journal_mode = WAL;"
                 "CREATE TABLE IF NOT EXISTS items (kind TEXT NOT NULL, id TEXT NOT NULL, position INTEGER NOT NULL,"
                 " data TEXT NOT NULL, PRIMARY KEY (kind, id)) WITHOUT ROWID;"
                 "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, data TEXT NOT NULL) WITHOUT ROWID;",
                 nullptr, nullptr, nullptr);
  }
  ~Naive() { sqlite3_close(db); }
  // One transaction runs from BEGIN to COMMIT. The delete has to come first, because the same
  // (kind, id) pairs are inserted again and would break the primary key.
  void save(const Workspace& ws) {
    check(sqlite3_exec(db, "BEGIN; DELETE FROM items", nullptr, nullptr, nullptr) == SQLITE_OK, "naive begin");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO items (kind, id, position, data) VALUES (?, ?, ?, ?)", -1, &ins, nullptr);
    // kKinds and ws.lists run in parallel: entry k names the kind of every document in list k.
    for (size_t k = 0; k < kKinds.size(); ++k)
      for (size_t i = 0; i < ws.lists[k].size(); ++i) {
        auto p = must(pelkan::store::parse(ws.lists[k][i]), "parse");
        std::string doc = pelkan::store::canonical(p.root);
        std::string sealed = must(pelkan::store::sealSecrets(vault, kKinds[k], *p.id, doc), "seal");
        // SQLITE_STATIC lets SQLite keep the pointer without copying, which suits kKinds. The id
        // and the sealed text die at the end of each pass, so they are bound as SQLITE_TRANSIENT
        // and copied.
        sqlite3_bind_text(ins, 1, kKinds[k].data(), static_cast<int>(kKinds[k].size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 2, p.id->data(), static_cast<int>(p.id->size()), SQLITE_TRANSIENT);
        // The position is the index within its own list, so it starts at 0 again for each kind.
        sqlite3_bind_int64(ins, 3, static_cast<sqlite3_int64>(i));
        sqlite3_bind_text(ins, 4, sealed.data(), static_cast<int>(sealed.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(ins) == SQLITE_DONE, "naive insert");
        // A stepped statement must be reset before it can be bound again. Old bindings survive a
        // reset, but all four are replaced on the next pass.
        sqlite3_reset(ins);
      }
    sqlite3_finalize(ins);
    sqlite3_stmt* meta = nullptr;
    // The state row is not deleted with the items, so from the second save on the insert meets its
    // key and takes the update branch.
    sqlite3_prepare_v2(
        db, "INSERT INTO meta (key, data) VALUES ('state', ?) ON CONFLICT (key) DO UPDATE SET data = excluded.data", -1,
        &meta, nullptr);
    sqlite3_bind_text(meta, 1, ws.meta.data(), static_cast<int>(ws.meta.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(meta) == SQLITE_DONE, "naive meta");
    sqlite3_finalize(meta);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "naive commit");
  }
};

// Median wall time of runs calls, in milliseconds.
double median(int runs, const std::function<void(int)>& f) {
  // Needs at least one run, as the result is read from the middle of the sorted times: with 7 runs
  // that is ms[3], the fourth fastest. An even count gives the upper of the two middle values.
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f(r);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// Rows of the items table whose data differs between two snapshots.
std::vector<std::string> dataColumn(const fs::path& file) {
  // Returns the data of every row; the comparing is done in main. Ordering by the primary key lets
  // two results be matched index by index, as long as no row was added or removed in between.
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT data FROM items ORDER BY kind, id", -1, &s, nullptr);
  std::vector<std::string> out;
  while (sqlite3_step(s) == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_bytes(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "pelkan-store-bench-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the writable buffer of tmpl.
  const fs::path dir = ::mkdtemp(tmpl.data());
  const int runs = 7;
  {
    auto vault = std::make_shared<pelkan::vault::Vault>(pelkan::vault::makeFolder(dir.string()));
    Workspace ws = bigWorkspace();
    Naive naive(dir / "naive.db", *vault);
    auto store = must(pelkan::store::Store::open(dir.string(), vault), "open");
    must((*store).load(false), "first load");
    must(store->save(ws), "first save");

    if (std::getenv("PELKAN_BENCH_PROFILE")) {  // only the unchanged save, for a profiler
      for (int i = 0; i < 200; ++i) must(store->save(ws), "save unchanged");
      return 0;
    }
    // Every ratio printed below divides by this time. The first run fills an empty table; the
    // other six first delete the 10,571 rows of the run before.
    double anchor = median(runs, [&](int) { naive.save(ws); });
    double load = median(runs, [&](int) { must(store->load(false), "load"); });
    double plainLoad = 0;
    {
      // Rows with nothing sealed are read as they are stored.
      const fs::path plainDir = dir / "plain";
      auto plain = must(pelkan::store::Store::open(plainDir.string(), vault), "open plain");
      must(plain->load(false), "first plain load");
      must(plain->save(bigWorkspace(false)), "plain save");
      plainLoad = median(runs, [&](int) { must(plain->load(false), "plain load"); });
      pelkan::ignore(plain->close(), "only timed");
    }
    double unchanged = median(runs, [&](int) { must(store->save(ws), "save unchanged"); });
    // lastSave describes the latest save only, so this counts the rows of the seventh run, not the
    // sum over all runs.
    long unchangedRows = store->lastSave().written + store->lastSave().moved + store->lastSave().deleted;

    // Edits go to a copy, so ws stays as the reference that later steps save to restore the store.
    Workspace changed = ws;
    long changedRows = 0;
    auto beforeChange = dataColumn(dir / "workspace.db");
    double one = median(runs, [&](int r) {
      // The run number in the name gives each save a real difference; with a fixed note, every run
      // after the first would measure an unchanged save. Request 5000 is divisible by 4, so the
      // changed document also carries a token.
      changed.lists[2][5000] = request(5000, " v" + std::to_string(r));
      must(store->save(changed), "save one changed");
      changedRows = store->lastSave().written;
    });
    auto afterChange = dataColumn(dir / "workspace.db");
    long differing = 0;
    for (size_t i = 0; i < std::min(beforeChange.size(), afterChange.size()); ++i)
      differing += beforeChange[i] != afterChange[i];

    must(store->save(ws), "reset");
    Workspace front = ws;
    // Brings the last request to the front: req_9999 takes index 0 and each of the others moves
    // down by one.
    std::rotate(front.lists[2].begin(), front.lists[2].end() - 1, front.lists[2].end());
    long movedRows = 0;
    double moved = median(runs, [&](int r) {
      // Alternating the two orders means each run finds the opposite one stored. Run 6 saves
      // front, which is why ws is saved again before the next measurement.
      must(store->save(r % 2 == 0 ? front : ws), "save moved");
      movedRows = store->lastSave().moved;
    });

    // The first save after a load meets texts it has not seen (the interface
    // writes members in its own order), so every document is parsed once.
    must(store->save(ws), "reset");
    long firstRows = 0;
    double first = 0;
    {
      // median() would time the whole body, and the reload before each save must stay outside the
      // clock, so its arithmetic is repeated here.
      std::vector<double> ms;
      for (int r = 0; r < runs; ++r) {
        must(store->load(false), "reload");
        auto t0 = std::chrono::steady_clock::now();
        must(store->save(ws), "first save after load");
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        firstRows = store->lastSave().written + store->lastSave().moved + store->lastSave().deleted;
      }
      std::sort(ms.begin(), ms.end());
      first = ms[ms.size() / 2];
    }

    std::printf("store-load: ours/anchor = %.3f (%.1f ms vs rewrite-all save %.1f ms)\n", load / anchor, load, anchor);
    std::printf("store-load-nothing-sealed: ours/anchor = %.3f (%.1f ms, the same workspace without secrets)\n",
                plainLoad / anchor, plainLoad);
    std::printf(
        "store-save-unchanged: ours/anchor = %.3f (%.1f ms, %ld rows written; %.0fx cheaper than the rewrite)\n",
        unchanged / anchor, unchanged, unchangedRows, anchor / unchanged);
    std::printf("store-save-one-changed: ours/anchor = %.3f (%.1f ms, %ld row written, %ld row data changed on disk)\n",
                one / anchor, one, changedRows, differing);
    std::printf("store-save-move-to-front: ours/anchor = %.3f (%.1f ms, %ld positions updated, no row resealed)\n",
                moved / anchor, moved, movedRows);
    std::printf("store-save-first-after-load: ours/anchor = %.3f (%.1f ms, %ld rows written; every document parsed)\n",
                first / anchor, first, firstRows);
    pelkan::ignore(store->close(), "the figures are printed");
  }
  // Placed after the inner block, so the naive database connection has been closed by its
  // destructor before its directory is removed.
  fs::remove_all(dir);
  return 0;
}
