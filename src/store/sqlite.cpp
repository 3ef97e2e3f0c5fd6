/*
 * Runs SQL over one SQLite connection, lending out compiled statements from a cache keyed by their
 * SQL text. Db::prepare returns a Stmt whose binds only record a failure; the first step reports
 * it. Handles for the same text share one sqlite3_stmt, so one must end before that SQL is
 * prepared again. Transaction issues BEGIN and COMMIT through Db::exec and otherwise rolls back
 * when destroyed.
 */
#include "store/sqlite.h"

namespace pelkan::store::sql {

Stmt::~Stmt() {
  // Null after a move, so only the last holder resets the shared statement.
  if (s_) {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
}

Stmt& Stmt::bind(int i, std::string_view text) {
  int rc = sqlite3_bind_text64(s_, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (bindRc_ == SQLITE_OK) bindRc_ = rc;
  return *this;
}

Stmt& Stmt::bind(int i, std::int64_t n) {
  int rc = sqlite3_bind_int64(s_, i, n);
  if (bindRc_ == SQLITE_OK) bindRc_ = rc;
  return *this;
}

Result<bool> Stmt::step() {
  if (!started_) {
    started_ = true;
    // Counted once per handle, so reading 100 rows adds one to executed_.
    PELKAN_TRYV(db_->starting());
    if (bindRc_ != SQLITE_OK) return fail(db_->error(bindRc_));
  }
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(db_->error(rc));
}

Result<void> Stmt::run() {
  while (PELKAN_TRY(step())) {}
  return {};
}

std::string_view Stmt::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
  if (!p) return {};
  // The byte count is asked for after the text, when it is the UTF-8 length. The view lasts only
  // until the next step or reset.
  return {p, static_cast<size_t>(sqlite3_column_bytes(s_, col))};
}

Result<std::unique_ptr<Db>> Db::open(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    // SQLite can hand back a connection even when opening fails; its message is copied before the
    // close frees it.
    sqlite3_close(raw);
    return fail("open " + path + ": " + msg);
  }
  sqlite3_extended_result_codes(raw, 1);
  return std::unique_ptr<Db>(new Db(raw));
}

Db::~Db() { ignore(close(), "a destructor has no one to tell"); }

Result<void> Db::starting() {
  ++executed_;
  // With 10 executed, asking for the 3rd sets failAt_ to 13; clearing it makes the failure happen
  // once.
  if (failAt_ != 0 && executed_ == failAt_) {
    failAt_ = 0;
    return fail("injected failure of statement " + std::to_string(executed_));
  }
  return {};
}

Result<void> Db::exec(std::string_view sql) {
  if (!db_) return fail("the database is closed");
  PELKAN_TRYV(starting());
  std::string text(sql);
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    Error e(msg ? std::string(msg) : std::string(sqlite3_errstr(rc)));
    sqlite3_free(msg);
    return fail(std::move(e));
  }
  return {};
}

Result<Stmt> Db::prepare(std::string_view sql) {
  if (!db_) return fail("the database is closed");
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(s);
      return fail(error(rc));
    }
    it = cache_.emplace(std::string(sql), std::unique_ptr<sqlite3_stmt, Finalize>(s)).first;
  }
  return Stmt(*this, it->second.get());
}

void Db::rollback() {
  // SQLite ends the transaction itself after some errors, and then ROLLBACK would fail.
  if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Result<void> Db::close() {
  if (!db_) return {};
  // sqlite3_close refuses while statements remain unfinalised, so the cache goes first.
  cache_.clear();
  int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) {
    Error e = error(rc);
    // Statements we do not know of keep it open; let SQLite finish later.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return fail(std::move(e));
  }
  db_ = nullptr;
  return {};
}

Error Db::error(int rc) const {
  if (db_ && sqlite3_extended_errcode(db_) == rc) return Error(sqlite3_errmsg(db_));
  return Error(sqlite3_errstr(rc));
}

Result<Transaction> Transaction::begin(Db& db) {
  PELKAN_TRYV(db.exec("BEGIN"));
  return Transaction(db);
}

Result<void> Transaction::commit() {
  // If COMMIT fails, db_ stays set and the destructor rolls back.
  PELKAN_TRYV(db_->exec("COMMIT"));
  db_ = nullptr;
  return {};
}

}  // namespace pelkan::store::sql
