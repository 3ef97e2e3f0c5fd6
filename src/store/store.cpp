#include "store/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <tuple>

#include "base/files.h"
#include "base/sha256.h"
#include "store/canonical.h"
#include "store/secrets.h"
#include "store/sqlite.h"
#include "vault/vault.h"

namespace pelkan::store {

namespace {

constexpr std::string_view kSchema =
    "CREATE TABLE IF NOT EXISTS items ("
    "kind TEXT NOT NULL, id TEXT NOT NULL, position INTEGER NOT NULL, data TEXT NOT NULL, "
    "PRIMARY KEY (kind, id)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, data TEXT NOT NULL) WITHOUT ROWID;";
// In the table's order: sorting here costs less than SQLite's sorter, which
// copies every row's data and spills it to disk past a few megabytes.
constexpr std::string_view kSelectKind = "SELECT id, position, data FROM items WHERE kind = ?";
constexpr std::string_view kSelectMeta = "SELECT data FROM meta WHERE key = 'state'";
constexpr std::string_view kUpdatePosition = "UPDATE items SET position = ? WHERE kind = ? AND id = ?";
constexpr std::string_view kUpsertItem =
    "INSERT INTO items (kind, id, position, data) VALUES (?, ?, ?, ?) "
    "ON CONFLICT (kind, id) DO UPDATE SET position = excluded.position, data = excluded.data";
constexpr std::string_view kSelectKeys = "SELECT kind, id FROM items";
constexpr std::string_view kDeleteItem = "DELETE FROM items WHERE kind = ? AND id = ?";
constexpr std::string_view kUpsertMeta =
    "INSERT INTO meta (key, data) VALUES ('state', ?) ON CONFLICT (key) DO UPDATE SET data = excluded.data";
constexpr const char* kNewerVersion =
    "this workspace was saved by a newer version of Pelkan. Update the app to open it";

Result<void> migrate(sql::Db& db) {
  std::int64_t version = 0;
  {
    auto st = PELKAN_TRY(db.prepare("PRAGMA user_version"));
    if (PELKAN_TRY(st.step())) version = st.integer(0);
  }
  if (version > kSchemaVersion) return fail(kNewerVersion);
  PELKAN_TRYV(db.exec(kSchema));
  PELKAN_TRYV(db.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion)));
  return {};
}

std::optional<size_t> kindIndex(std::string_view kind) {
  for (size_t k = 0; k < kKinds.size(); ++k)
    if (kKinds[k] == kind) return k;
  return std::nullopt;
}

}  // namespace

Store::Store(std::unique_ptr<sql::Db> db, std::shared_ptr<vault::Vault> vault)
    : db_(std::move(db)), vault_(std::move(vault)) {}

Store::~Store() = default;

Result<std::shared_ptr<Store>> Store::open(const std::string& dir, std::shared_ptr<vault::Vault> vault) {
  if (!vault) return fail("the store needs a vault");
  if (auto made = files::makeDirectories(dir); !made)
    return fail(Error::wrap("create the data directory", std::move(made).error()));
  const std::string path = (std::filesystem::path(dir) / kDatabaseFile).string();
  // Create the file ourselves so that it never exists with wider permissions.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errnoError("create " + path, errno));
  ::close(fd);

  auto db = PELKAN_TRY(sql::Db::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  // secure_delete: content SQLite frees (an older form of a row, a deleted
  // row) is overwritten, so a secret typed before it was sealed does not
  // linger in free space.
  PELKAN_TRYV(db->exec("PRAGMA busy_timeout = 5000; PRAGMA journal_mode = WAL; PRAGMA secure_delete = ON"));
  PELKAN_TRYV(migrate(*db));
  return std::shared_ptr<Store>(new Store(std::move(db), std::move(vault)));
}

Result<Workspace> Store::load(bool removeUnreadableSecrets) {
  std::lock_guard lock(mu_);
  if (!db_->isOpen()) return fail("the workspace is closed");
  RowMap rows;
  Memo memo;
  bool sealed = false;
  Workspace ws = PELKAN_TRY(loadLocked(removeUnreadableSecrets, rows, memo, sealed));
  // Nothing stored needs the key any more: the user gave up the secrets that
  // did not open, or there are none. A damaged key may then give way to a
  // new one, or no secret could ever be saved again.
  if (removeUnreadableSecrets || !sealed) vault_->replaceUnreadableKey();
  saved_ = std::move(rows);
  memo_ = std::move(memo);
  return ws;
}

Result<Workspace> Store::loadLocked(bool discard, RowMap& rows, Memo& memo, bool& sealed) {
  Workspace ws;
  // One read transaction, so that the lists come from one moment.
  auto tx = PELKAN_TRY(sql::Transaction::begin(*db_));
  for (size_t k = 0; k < kKinds.size(); ++k) {
    const std::string_view kind = kKinds[k];
    struct Row {
      std::int64_t position;
      std::string id;
      Opened opened;
    };
    std::vector<Row> read;
    auto st = PELKAN_TRY(db_->prepare(kSelectKind));
    st.bind(1, kind);
    while (PELKAN_TRY(st.step())) {
      const std::string_view id = st.text(0);
      auto opened = openSecrets(*vault_, kind, id, st.text(2), discard);
      if (!opened) {
        if (is(opened.error(), kLocked)) return fail(std::move(opened).error());
        return fail(Error::wrap("read " + std::string(kind) + " row " + std::string(id), std::move(opened).error()));
      }
      read.push_back({st.integer(1), std::string(id), std::move(*opened)});
    }
    std::sort(read.begin(), read.end(),
              [](const Row& a, const Row& b) { return std::tie(a.position, a.id) < std::tie(b.position, b.id); });
    memo.at[k].reserve(read.size());
    memo.byHash[k].reserve(read.size());
    rows[k].reserve(read.size());
    ws.lists[k].reserve(read.size());
    for (Row& r : read) {
      sealed = sealed || r.opened.sealed > 0;
      const Hash hash = sha256(r.opened.document);
      // The canonical text is its own canonical form.
      memo.at[k].push_back(Seen{r.opened.document, hash, Known{r.id, hash}});
      memo.byHash[k].try_emplace(hash, Known{r.id, hash});
      if (!r.opened.dropped) rows[k].try_emplace(std::move(r.id), RowState{hash, r.position, 0, r.opened.sealed});
      ws.lists[k].push_back(std::move(r.opened.document));
    }
  }
  auto st = PELKAN_TRY(db_->prepare(kSelectMeta));
  if (PELKAN_TRY(st.step())) ws.meta = std::string(st.text(0));
  return ws;
}

Result<void> Store::save(const Workspace& ws) {
  std::lock_guard lock(mu_);
  if (!db_->isOpen()) return fail("the workspace is closed");
  if (!saved_) return fail("the workspace is not loaded");
  const std::uint64_t save = ++saves_;
  std::vector<Undo> undo;
  auto stats = saveLocked(ws, save, undo);
  if (!stats) {
    // The transaction rolled back; so does the record of the rows. Marks of
    // this save left on untouched rows mean nothing to later saves.
    for (auto u = undo.rbegin(); u != undo.rend(); ++u) {
      auto& rows = (*saved_)[u->kind];
      if (u->old)
        rows.insert_or_assign(std::move(u->id), *u->old);
      else
        rows.erase(u->id);
    }
    return fail(std::move(stats).error());
  }
  // The record now holds exactly the rows of this save.
  for (auto& rows : *saved_) std::erase_if(rows, [&](const auto& e) { return e.second.save != save; });
  for (size_t k = 0; k < kKinds.size(); ++k) {
    auto& byHash = memo_.byHash[k];
    if (byHash.size() <= 2 * memo_.at[k].size() + 64) continue;
    byHash.clear();
    for (const Seen& s : memo_.at[k]) byHash.try_emplace(s.rawHash, s.known);
  }
  lastSave_ = *stats;
  // A secret sealed in a row whose older forms held it in the clear: those
  // forms are gone from the database's pages (secure_delete), but the
  // write-ahead log keeps whole pages of them until it is checkpointed and
  // cut back. Not needed otherwise, so ordinary saves stay cheap. A failed
  // checkpoint is tried again after the next save; the save itself stands.
  if (stats->newlySealed || checkpointOwed_) checkpointOwed_ = !db_->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  return {};
}

Result<const Store::Known*> Store::identify(size_t k, size_t i, const std::string& raw, std::string& doc) {
  auto& at = memo_.at[k];
  if (i < at.size() && at[i].raw == raw) return &at[i].known;
  const Hash rawHash = sha256(raw);
  Known known;
  if (auto m = memo_.byHash[k].find(rawHash); m != memo_.byHash[k].end()) {
    known = m->second;
  } else {
    Parsed p = PELKAN_TRY(parse(raw));
    if (!p.root.isObject() || !p.id || p.id->empty()) return fail("a row in " + std::string(kKinds[k]) + " has no id");
    known.id = std::move(*p.id);
    doc = canonical(p.root);
    known.hash = sha256(doc);
    memo_.byHash[k].try_emplace(rawHash, known);
  }
  Seen seen{raw, rawHash, std::move(known)};
  if (i < at.size())
    at[i] = std::move(seen);
  else
    at.push_back(std::move(seen));
  return &at[i].known;
}

Result<SaveStats> Store::saveLocked(const Workspace& ws, std::uint64_t save, std::vector<Undo>& undo) {
  SaveStats stats;
  auto tx = PELKAN_TRY(sql::Transaction::begin(*db_));
  for (size_t k = 0; k < kKinds.size(); ++k) {
    const std::string_view kind = kKinds[k];
    auto& rows = (*saved_)[k];
    const auto& list = ws.lists[k];
    for (size_t i = 0; i < list.size(); ++i) {
      std::string doc;
      const Known* known = PELKAN_TRY(identify(k, i, list[i], doc));
      const std::string& id = known->id;
      RowState state{known->hash, static_cast<std::int64_t>(i), save};
      auto it = rows.find(id);
      const bool fresh = it == rows.end();
      if (fresh) {
        undo.push_back({k, id, std::nullopt});
        rows.emplace(id, state);
      } else {
        const RowState old = it->second;
        // A second document with the same id (old.save == save) replaces the
        // first and is written in full, so that row and record agree.
        state.sealed = old.sealed;
        if (old.save != save && old.hash == state.hash) {
          if (old.position == state.position) {
            it->second.save = save;
            continue;
          }
          undo.push_back({k, id, old});
          it->second = state;
          auto st = PELKAN_TRY(db_->prepare(kUpdatePosition));
          st.bind(1, state.position).bind(2, kind).bind(3, id);
          PELKAN_TRYV(st.run());
          ++stats.moved;
          continue;
        }
        undo.push_back({k, id, old});
        it->second = state;
      }
      if (doc.empty()) doc = PELKAN_TRY(normalise(list[i]));
      size_t count = 0;
      std::string sealed = PELKAN_TRY(sealSecrets(*vault_, kind, id, doc, &count));
      // More sealed than the stored form had: a value may have been in the
      // clear there (typed, then marked secret).
      if (!fresh && count > state.sealed) stats.newlySealed = true;
      rows.find(id)->second.sealed = count;
      auto st = PELKAN_TRY(db_->prepare(kUpsertItem));
      st.bind(1, kind).bind(2, id).bind(3, state.position).bind(4, sealed);
      PELKAN_TRYV(st.run());
      ++stats.written;
    }
    if (memo_.at[k].size() > list.size()) memo_.at[k].resize(list.size());
  }

  // Collect first, delete after: reading and writing never overlap.
  std::vector<std::pair<std::string, std::string>> gone;
  {
    auto st = PELKAN_TRY(db_->prepare(kSelectKeys));
    while (PELKAN_TRY(st.step())) {
      const std::string_view kind = st.text(0), id = st.text(1);
      auto k = kindIndex(kind);
      if (!k) {
        gone.emplace_back(kind, id);
        continue;
      }
      auto it = (*saved_)[*k].find(id);
      if (it == (*saved_)[*k].end() || it->second.save != save) gone.emplace_back(kind, id);
    }
  }
  for (const auto& [kind, id] : gone) {
    auto st = PELKAN_TRY(db_->prepare(kDeleteItem));
    st.bind(1, kind).bind(2, id);
    PELKAN_TRYV(st.run());
    ++stats.deleted;
  }

  if (!ws.meta.empty()) {
    auto st = PELKAN_TRY(db_->prepare(kUpsertMeta));
    st.bind(1, ws.meta);
    PELKAN_TRYV(st.run());
  }
  PELKAN_TRYV(tx.commit());
  return stats;
}

Result<void> Store::close() {
  std::lock_guard lock(mu_);
  saved_.reset();
  return db_->close();
}

SaveStats Store::lastSave() const {
  std::lock_guard lock(mu_);
  return lastSave_;
}

void Store::failStatementForTesting(long n) {
  std::lock_guard lock(mu_);
  db_->failStatementForTesting(n);
}

long Store::statementsExecuted() const {
  std::lock_guard lock(mu_);
  return db_->statementsExecuted();
}

}  // namespace pelkan::store
