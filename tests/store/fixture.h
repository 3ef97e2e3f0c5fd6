#pragma once
// Shared pieces of the store tests: a temporary data directory with a real
// folder key ring and vault, and a second, independent SQLite connection that
// reads the database file the way any other program would.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "store/store.h"
#include "vault/ring.h"
#include "vault/vault.h"

namespace storetest {

namespace fs = std::filesystem;
using pelkan::store::kKinds;
using pelkan::store::Store;
using pelkan::store::Workspace;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "pelkan-store-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

inline size_t kindIndex(std::string_view kind) {
  for (size_t k = 0; k < kKinds.size(); ++k)
    if (kKinds[k] == kind) return k;
  ADD_FAILURE() << "unknown kind " << kind;
  return 0;
}

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One row of the items table.
struct Row {
  std::string kind, id;
  long long position;
  std::string data;
  bool operator==(const Row&) const = default;
};

// The database file as seen through its own SQLite connection.
class Peek {
 public:
  explicit Peek(const fs::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      ADD_FAILURE() << "open " << file << ": " << sqlite3_errmsg(db_);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Peek() { sqlite3_close(db_); }
  Peek(const Peek&) = delete;
  Peek& operator=(const Peek&) = delete;

  // Rows of every kind, ordered by kind and id.
  std::vector<Row> rows() {
    std::vector<Row> out;
    query("SELECT kind, id, position, data FROM items ORDER BY kind, id", [&](sqlite3_stmt* s) {
      out.push_back({col(s, 0), col(s, 1), sqlite3_column_int64(s, 2), col(s, 3)});
    });
    return out;
  }
  std::map<std::pair<std::string, std::string>, Row> byKey() {
    std::map<std::pair<std::string, std::string>, Row> out;
    for (auto& r : rows()) out[{r.kind, r.id}] = r;
    return out;
  }
  std::optional<std::string> meta() {
    std::optional<std::string> out;
    query("SELECT data FROM meta WHERE key = 'state'", [&](sqlite3_stmt* s) { out = col(s, 0); });
    return out;
  }
  // The first column of the first row of sql, as text.
  std::string scalar(const std::string& sql) {
    std::string out;
    query(sql, [&](sqlite3_stmt* s) {
      if (out.empty()) out = col(s, 0);
    });
    return out;
  }
  void exec(const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) ADD_FAILURE() << sql << ": " << msg;
    sqlite3_free(msg);
  }
  // Runs sql with text parameters bound in order.
  void exec(const std::string& sql, const std::vector<std::string>& params) {
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    for (size_t i = 0; i < params.size(); ++i)
      sqlite3_bind_text(s, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                        SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(db_);
    sqlite3_finalize(s);
  }

 private:
  template <class F>
  void query(const std::string& sql, F&& each) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return;
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) each(s);
    if (rc != SQLITE_DONE) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    sqlite3_finalize(s);
  }
  static std::string col(sqlite3_stmt* s, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
  }
  sqlite3* db_ = nullptr;
};

// A data directory with its folder key ring, vault and store, as the host
// builds them in development mode.
struct Workbench {
  TempDir tmp;
  fs::path dir = tmp.path / "data";
  std::shared_ptr<pelkan::vault::Ring> ring = pelkan::vault::makeFolder(dir.string());
  std::shared_ptr<pelkan::vault::Vault> vault = std::make_shared<pelkan::vault::Vault>(ring);
  std::shared_ptr<Store> store;

  fs::path dbFile() const { return dir / "workspace.db"; }

  // A fresh store (as after a restart) over the same files; a new vault
  // when the key is to be read from the ring again.
  Store& reopen(bool newVault = false) {
    if (store) pelkan::ignore(store->close(), "the reopened store shows what was kept");
    store.reset();
    if (newVault) vault = std::make_shared<pelkan::vault::Vault>(ring);
    auto s = Store::open(dir.string(), vault);
    if (!s) ADD_FAILURE() << "open: " << s.error().message();
    store = std::move(*s);
    return *store;
  }
  Workspace load(bool discard = false) {
    auto ws = store->load(discard);
    if (!ws) {
      ADD_FAILURE() << "load: " << ws.error().message();
      return {};
    }
    return *ws;
  }
  void save(const Workspace& ws) {
    auto r = store->save(ws);
    if (!r) ADD_FAILURE() << "save: " << r.error().message();
  }
};

// A workspace built from {kind, document} pairs, in order.
inline Workspace workspace(std::initializer_list<std::pair<std::string_view, std::string>> docs,
                           std::string meta = "null") {
  Workspace ws;
  for (auto& [kind, doc] : docs) ws.lists[kindIndex(kind)].push_back(doc);
  ws.meta = std::move(meta);
  return ws;
}

}  // namespace storetest
