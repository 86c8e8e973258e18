// The prepared SQLite statement both SQLite stores use.
#include "sqlite_statement.h"

#include <utility>

namespace qf::server {

// Wraps one prepared SQLite statement and remembers the first failed prepare or bind, which Step
// then answers without running anything. Int and Text do nothing once a failure is recorded, so
// callers can chain binds and check only Step. Step moves the state to Row, Finished or Failed,
// and the column readers give real values only in Row. Reset makes a prepared statement ready for
// new binds.
SqliteStatement::SqliteStatement(sqlite3* db, const char* sql, unsigned flags) : db_(db) {
  const int rc = sqlite3_prepare_v3(db, sql, -1, flags, &s_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s_);
    s_ = nullptr;
    Failed(rc, sqlite3_errmsg(db));
  } else if (s_ == nullptr) {
    Failed(SQLITE_MISUSE, "no statement in the text");
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(s_); }

// Leaves the source with a null handle, so the statement is finalized once, by its new owner.
SqliteStatement::SqliteStatement(SqliteStatement&& o) noexcept
    : db_(o.db_),
      s_(std::exchange(o.s_, nullptr)),
      state_(o.state_),
      failure_(o.failure_),
      error_(std::move(o.error_)) {}

void SqliteStatement::Failed(int rc, std::string_view why) {
  state_ = State::Failed;
  failure_ = rc;
  error_ = why;
}

SqliteStatement& SqliteStatement::Int(int index, std::int64_t v) {
  if (state_ == State::Failed) return *this;
  const int rc = sqlite3_bind_int64(s_, index, v);
  if (rc != SQLITE_OK) Failed(rc, sqlite3_errmsg(db_));
  return *this;
}

SqliteStatement& SqliteStatement::Text(int index, std::string_view v) {
  if (state_ == State::Failed) return *this;
  // SQLITE_TRANSIENT makes SQLite copy the bytes now, so `v` need not outlive this call.
  const int rc = sqlite3_bind_text64(s_, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) Failed(rc, sqlite3_errmsg(db_));
  return *this;
}

int SqliteStatement::Step() {
  switch (state_) {
    case State::Failed: return failure_;
    case State::Finished: Failed(SQLITE_MISUSE, "the statement was stepped again after it finished"); return failure_;
    case State::Ready:
    case State::Row: break;
  }
  const int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) state_ = State::Row;
  else if (rc == SQLITE_DONE) state_ = State::Finished;
  else Failed(rc, sqlite3_errmsg(db_));
  return rc;
}

std::int64_t SqliteStatement::ColInt(int i) const { return state_ == State::Row ? sqlite3_column_int64(s_, i) : 0; }

std::string SqliteStatement::ColText(int i) const {
  if (state_ != State::Row) return {};
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
  // The text is fetched before its length because fetching may convert the value and change its
  // size. Passing the length keeps embedded zero bytes.
  return p == nullptr ? std::string() : std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, i)));
}

bool SqliteStatement::IsNull(int i) const { return state_ != State::Row || sqlite3_column_type(s_, i) == SQLITE_NULL; }

void SqliteStatement::Reset() {
  if (s_ == nullptr) return;  // never prepared: stays failed
  // The result is ignored: it only repeats the error of the last run.
  sqlite3_reset(s_);
  sqlite3_clear_bindings(s_);
  state_ = State::Ready;
  failure_ = SQLITE_OK;
  error_.clear();
}

}  // namespace qf::server
