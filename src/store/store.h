#pragma once
// The workspace store: the user's documents as rows of one SQLite database,
// written only where their content or place changed, one transaction per save.
#include <array>
#include <cstring>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"

namespace pelkan::vault {
class Vault;
}

namespace pelkan::store {

namespace sql {
class Db;
}

// The workspace lists, in the order of loading and saving.
inline constexpr std::array<std::string_view, 6> kKinds = {"collections",  "folders", "requests",
                                                            "environments", "history", "tabs"};
inline constexpr std::string_view kDatabaseFile = "workspace.db";
inline constexpr int kSchemaVersion = 1;

// What Load gives and Save takes: each document and the meta value as raw
// JSON text, one list per kind (indexed like kKinds).
struct Workspace {
  std::array<std::vector<std::string>, kKinds.size()> lists;
  std::string meta = "null";  // on Save, empty text leaves the stored meta alone
};

// What the last successful save wrote to the items table.
struct SaveStats {
  long written = 0;  // rows inserted or rewritten in full (sealed again)
  long moved = 0;    // rows whose position alone changed
  long deleted = 0;
};

class Store {
 public:
  // Opens (creating it if needed) the workspace database in dir.
  static Result<std::shared_ptr<Store>> open(const std::string& dir, std::shared_ptr<vault::Vault> vault);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Every document in stored order, secrets opened; with
  // removeUnreadableSecrets a secret that does not open is emptied instead
  // of failing the load.
  Result<Workspace> load(bool removeUnreadableSecrets);
  // Writes the rows that changed since the last load or save.
  Result<void> save(const Workspace& ws);
  Result<void> close();

  SaveStats lastSave() const;
  // Test seam: the nth SQLite statement from now on fails.
  void failStatementForTesting(long n);
  long statementsExecuted() const;

 private:
  struct RowState {
    std::array<unsigned char, 32> hash;
    std::int64_t position;
    bool operator==(const RowState&) const = default;
  };
  using Hash = std::array<unsigned char, 32>;
  struct HashKey {
    size_t operator()(const Hash& h) const noexcept {
      size_t v;
      std::memcpy(&v, h.data(), sizeof v);
      return v;
    }
  };
  struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using RowMap =
      std::array<std::unordered_map<std::string, RowState, IdHash, std::equal_to<>>, kKinds.size()>;
  // What the documents of the last load or save were: the text as received,
  // its id and the hash of its canonical form. The canonical form depends on
  // the text alone, so a text met again needs no parsing: found at the same
  // index by comparison, elsewhere by the hash of the text.
  struct Seen {
    std::string raw;
    std::string id;
    Hash rawHash;
    Hash hash;
  };
  struct Memo {
    std::array<std::vector<Seen>, kKinds.size()> at;
    std::array<std::unordered_map<Hash, size_t, HashKey>, kKinds.size()> byHash;
    void add(size_t k, Seen s) {
      byHash[k].try_emplace(s.rawHash, at[k].size());
      at[k].push_back(std::move(s));
    }
  };

  Store(std::unique_ptr<sql::Db> db, std::shared_ptr<vault::Vault> vault);
  Result<Workspace> loadLocked(bool discard, RowMap& rows, Memo& memo);
  Result<SaveStats> saveLocked(const Workspace& ws, RowMap& rows, Memo& memo);

  mutable std::mutex mu_;  // held for a whole load, save or close
  std::unique_ptr<sql::Db> db_;
  const std::shared_ptr<vault::Vault> vault_;
  std::optional<RowMap> saved_;  // rows as last read or written; none before the first load
  Memo memo_;
  SaveStats lastSave_;
};

}  // namespace pelkan::store
