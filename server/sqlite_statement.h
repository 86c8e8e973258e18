// One prepared SQLite statement: binds, steps with its state checked, reads columns, and is
// finalized with its owner. Both SQLite stores run every statement through it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qf::server {

class SqliteStatement {
 public:
  // Prepares `sql` on `db`; `flags` as sqlite3_prepare_v3 takes them (SQLITE_PREPARE_PERSISTENT
  // for a statement kept for a connection's life). A statement that did not prepare refuses to step.
  SqliteStatement(sqlite3* db, const char* sql, unsigned flags = 0);
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& o) noexcept;
  SqliteStatement& operator=(SqliteStatement&&) = delete;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  bool Prepared() const { return s_ != nullptr; }

  // A value that cannot be bound (an index out of range, a text too long) makes the next Step
  // fail with SQLite's code instead of running the statement with the parameter left NULL.
  SqliteStatement& Int(int index, std::int64_t v);
  SqliteStatement& Text(int index, std::string_view v);

  // SQLITE_ROW, SQLITE_DONE or an error code. A statement that has finished (done or failed) is
  // not run again until Reset: SQLite itself would start it over, and a write would be repeated.
  int Step();

  // The current row's columns; outside a row they read as NULL (0, empty).
  std::int64_t ColInt(int i) const;
  std::string ColText(int i) const;
  bool IsNull(int i) const;

  // Rows changed by the last statement that finished on the connection.
  int Changes() const { return sqlite3_changes(db_); }

  // Ready to run again: the row given up, every parameter NULL again.
  void Reset();

  // Why the last Step failed or was refused, as SQLite worded it.
  const std::string& Error() const { return error_; }

  // Keeps the statement of a connection ready for the next caller: resets it when this use ends,
  // so that no read stays open on the connection after its call.
  class Use {
   public:
    explicit Use(SqliteStatement& s) : s_(s) {}
    ~Use() { s_.Reset(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    SqliteStatement* operator->() const { return &s_; }
    SqliteStatement& operator*() const { return s_; }

   private:
    SqliteStatement& s_;
  };

 private:
  enum class State { Ready, Row, Finished, Failed };

  void Failed(int rc, std::string_view why);

  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  State state_ = State::Ready;
  int failure_ = SQLITE_OK;  ///< the code of a failed prepare or bind, which Step answers
  std::string error_;
};

}  // namespace qf::server
