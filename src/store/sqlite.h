#pragma once
// A small RAII layer over the SQLite C API: one connection, cached prepared
// statements, positional binds, and a seam that makes the Nth statement fail
// so that tests can prove every failure path leaves the database whole.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pelkan::store::sql {

class Db;

// A borrowed cached statement. Binds are positional (1-based); the statement
// is reset and its bindings cleared when the handle goes away.
class Stmt {
 public:
  Stmt(Db& db, sqlite3_stmt* s) : db_(&db), s_(s) {}
  Stmt(Stmt&& o) noexcept : db_(o.db_), s_(std::exchange(o.s_, nullptr)), started_(o.started_), bindRc_(o.bindRc_) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& operator=(Stmt&&) = delete;
  ~Stmt();

  Stmt& bind(int i, std::string_view text);
  Stmt& bind(int i, std::int64_t n);

  // One step: true while a row is available, false when done.
  Result<bool> step();
  // Steps to the end, for statements that return no rows.
  Result<void> run();

  std::string_view text(int col) const;
  std::int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }

 private:
  Db* db_;
  sqlite3_stmt* s_;
  bool started_ = false;
  int bindRc_ = SQLITE_OK;
};

class Db {
 public:
  // Opens path with the given sqlite3_open_v2 flags. The connection is used
  // by one thread at a time (its owner serialises), so SQLite's own mutex is
  // off.
  static Result<std::unique_ptr<Db>> open(const std::string& path, int flags);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Runs one or more statements without results; counts as one statement.
  Result<void> exec(std::string_view sql);
  // The cached statement for sql, prepared on first use.
  Result<Stmt> prepare(std::string_view sql);
  // Finalises every statement and closes the connection; later calls fail.
  Result<void> close();
  bool isOpen() const { return db_ != nullptr; }

  // Rolls back an open transaction; never subject to the test seam, so a
  // failure injected into a save cannot leave a transaction behind.
  void rollback();
  bool inTransaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

  // Test seam: the nth statement executed from now on fails (0 disables).
  void failStatementForTesting(long n) { failAt_ = n > 0 ? executed_ + n : 0; }
  // Statements executed on this connection so far.
  long statementsExecuted() const { return executed_; }

  // The error for result code rc, in the connection's words when it is the
  // connection's last error.
  Error error(int rc) const;

 private:
  friend class Stmt;
  explicit Db(sqlite3* db) : db_(db) {}
  // Called as a statement starts; the injected failure, if it is this one.
  Result<void> starting();

  struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  sqlite3* db_;
  std::map<std::string, std::unique_ptr<sqlite3_stmt, Finalize>, std::less<>> cache_;
  long executed_ = 0;
  long failAt_ = 0;
};

// A deferred transaction that rolls back unless committed.
class Transaction {
 public:
  static Result<Transaction> begin(Db& db);
  Transaction(Transaction&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction() {
    if (db_) db_->rollback();
  }
  Result<void> commit();

 private:
  explicit Transaction(Db& db) : db_(&db) {}
  Db* db_;
};

}  // namespace pelkan::store::sql
