#pragma once
// The workspace store: the user's documents as rows of one SQLite database,
// written only where their content or place changed, one transaction per save.
#include <array>
#include <cstdint>
#include <cstring>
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
  bool newlySealed = false;  // a row holds more sealed secrets than its stored form did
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
  struct RowState {
    Hash hash;  // SHA-256 of the canonical open document
    std::int64_t position;
    std::uint64_t save = 0;  // the save that last met this row
    size_t sealed = 0;       // sealed secrets in the stored form
  };
  using RowMap = std::array<std::unordered_map<std::string, RowState, IdHash, std::equal_to<>>, kKinds.size()>;
  // A row state changed by the running save, to be put back if it fails.
  struct Undo {
    size_t kind;
    std::string id;
    std::optional<RowState> old;  // none: the row was new
  };

  // Document texts met before: the text as received → its id and the hash of
  // its canonical form. That form depends on the text alone, so entries never
  // go stale and a text met again needs no parsing: found at the same index by
  // comparison, elsewhere by the hash of the text.
  struct Known {
    std::string id;
    Hash hash;
  };
  struct Seen {
    std::string raw;
    Hash rawHash;
    Known known;
  };
  struct Memo {
    std::array<std::vector<Seen>, kKinds.size()> at;
    std::array<std::unordered_map<Hash, Known, HashKey>, kKinds.size()> byHash;
  };

  Store(std::unique_ptr<sql::Db> db, std::shared_ptr<vault::Vault> vault);
  // sealed tells whether any stored secret was sealed.
  Result<Workspace> loadLocked(bool discard, RowMap& rows, Memo& memo, bool& sealed);
  // Writes the changed rows and updates saved_ in place, noting in undo what
  // it changed there.
  Result<SaveStats> saveLocked(const Workspace& ws, std::uint64_t save, std::vector<Undo>& undo);
  // The id and canonical hash of document i of kind k, from the memo or by
  // parsing (then also its canonical text, in doc).
  Result<const Known*> identify(size_t k, size_t i, const std::string& raw, std::string& doc);

  mutable std::mutex mu_;  // held for a whole load, save or close
  std::unique_ptr<sql::Db> db_;
  const std::shared_ptr<vault::Vault> vault_;
  std::optional<RowMap> saved_;  // rows as last read or written; none before the first load
  std::uint64_t saves_ = 0;      // saves begun
  Memo memo_;
  SaveStats lastSave_;
  bool checkpointOwed_ = false;  // a checkpoint after a newly sealed secret failed
};

}  // namespace pelkan::store
