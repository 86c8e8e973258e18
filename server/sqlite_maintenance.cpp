// SQLite side of the maintenance store: one connection of its own, statements prepared per call.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include "maintenance_store.h"
#include "server_log.h"
#include "sqlite_statement.h"

namespace qf::server {

// Runs maintenance work on the SQLite database: account look-ups, point grants, the notice,
// counts, purges and backups. OpenSqliteMaintenance opens the database and hands the connection to
// a SqliteMaintenance, which owns and closes it. Each store method holds one mutex for its whole
// run, so calls from several threads take turns on the connection. SQL failures are logged through
// Fail and answered as a status, while opening and Backup put their reason in the error string.
std::unique_ptr<MaintenanceStore> OpenSqliteMaintenance(const std::string& path, ServerLog& log, std::string& error);

namespace {

// The notice's key in server_values, a table the readiness probe shares under the key 'ready'.
constexpr const char* kNoticeName = "notice";

class SqliteMaintenance final : public MaintenanceStore {
 public:
  SqliteMaintenance(sqlite3* db, ServerLog& log) : db_(db), log_(log) {}
  // sqlite3_close refuses while statements are open; here each one is local to a call, so none is
  // left.
  ~SqliteMaintenance() override { sqlite3_close(db_); }

  StoreStatus FindAccount(const AccountRef& ref, AccountRecord& out) override {
    std::lock_guard lock(mutex_);
    // A nonzero ref.id selects by id and ignores the e-mail; id 0 selects by e-mail. The cast to
    // BLOB makes length() count bytes, where text would be counted in characters.
    SqliteStatement q(db_,
                      "SELECT a.id, a.email, a.name, a.points, a.created_at, a.ad_day, a.ad_count, "
                      "s.ver, length(CAST(s.body AS BLOB)), s.updated_at, "
                      "(SELECT count(*) FROM tokens t WHERE t.account_id = a.id AND t.expires_at > ?3), "
                      "(SELECT count(*) FROM purchases p WHERE p.account_id = a.id), "
                      "(SELECT count(*) FROM ad_credits c WHERE c.account_id = a.id), "
                      "(SELECT COALESCE(sum(g.points), 0) FROM point_grants g WHERE g.account_id = a.id) "
                      "FROM accounts a LEFT JOIN saves s ON s.account_id = a.id "
                      "WHERE (?1 <> 0 AND a.id = ?1) OR (?1 = 0 AND a.email = ?2)");
    q.Int(1, ref.id).Text(2, ref.email).Int(3, static_cast<std::int64_t>(std::time(nullptr)));
    const int rc = q.Step();
    if (rc == SQLITE_DONE) return StoreStatus::NotFound;
    if (rc != SQLITE_ROW) return Fail(q, "find account");
    out.id = q.ColInt(0);
    out.email = q.ColText(1);
    out.name = q.ColText(2);
    out.points = q.ColInt(3);
    out.createdAt = q.ColInt(4);
    out.adDay = q.ColInt(5);
    out.adCount = q.ColInt(6);
    // The LEFT JOIN gives NULL save columns to an account without a save, so the three values
    // below then read as 0.
    out.hasSave = !q.IsNull(7);
    out.saveVer = q.ColInt(7);
    out.saveBytes = q.ColInt(8);
    out.saveUpdatedAt = q.ColInt(9);
    out.liveTokens = q.ColInt(10);
    out.purchases = q.ColInt(11);
    out.adCredits = q.ColInt(12);
    out.pointsGranted = q.ColInt(13);
    return StoreStatus::Ok;
  }

  StoreStatus GrantPoints(std::int64_t accountId, std::int64_t delta, std::string_view reason, std::int64_t now,
                          std::int64_t& balance) override {
    std::lock_guard lock(mutex_);
    // Takes the write lock before the balance is read, so no other connection can change it
    // between the check and the update.
    if (!Exec("BEGIN IMMEDIATE")) return StoreStatus::Failed;
    StoreStatus result = StoreStatus::Ok;
    {
      SqliteStatement q(db_, "SELECT points FROM accounts WHERE id = ?1");
      q.Int(1, accountId);
      const int rc = q.Step();
      if (rc == SQLITE_DONE) result = StoreStatus::NotFound;
      else if (rc != SQLITE_ROW) result = Fail(q, "grant: balance");
      else balance = q.ColInt(0);
    }
    // A negative delta may not overdraw: 30 points with a delta of -50 gives -20, so the answer is
    // Short, nothing is written and balance still tells the 30 held.
    if (result == StoreStatus::Ok && balance + delta < 0) result = StoreStatus::Short;
    if (result == StoreStatus::Ok) {
      // The sum stops at 2147483647: 2147483600 plus 100 is stored as 2147483647, and RETURNING
      // hands back that stored value. The braces finalize the statement before Finish, since a
      // COMMIT fails while a writing statement is still pending.
      SqliteStatement q(db_,
                        "UPDATE accounts SET points = MIN(points + ?2, 2147483647) WHERE id = ?1 RETURNING points");
      q.Int(1, accountId).Int(2, delta);
      if (q.Step() != SQLITE_ROW) result = Fail(q, "grant: update");
      else balance = q.ColInt(0);
    }
    if (result == StoreStatus::Ok) {
      SqliteStatement q(db_,
                        "INSERT INTO point_grants (account_id, points, reason, created_at) VALUES (?1, ?2, ?3, ?4)");
      q.Int(1, accountId).Int(2, delta).Text(3, reason).Int(4, now);
      if (q.Step() != SQLITE_DONE) result = Fail(q, "grant: record");
    }
    return Finish(result);
  }

  StoreStatus GetNotice(std::string& text, bool& isSet) override {
    std::lock_guard lock(mutex_);
    SqliteStatement q(db_, "SELECT value FROM server_values WHERE name = ?1");
    q.Text(1, kNoticeName);
    const int rc = q.Step();
    // Tells a stored empty notice (true, empty text) from no notice at all (false).
    isSet = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(q, "get notice");
    text = isSet ? q.ColText(0) : std::string();
    return StoreStatus::Ok;
  }

  StoreStatus SetNotice(const std::optional<std::string>& text, std::int64_t now) override {
    std::lock_guard lock(mutex_);
    // No value deletes the row, while an empty string is stored as a notice. Clearing a notice
    // that is not there is also Ok.
    if (!text) {
      SqliteStatement q(db_, "DELETE FROM server_values WHERE name = ?1");
      q.Text(1, kNoticeName);
      return q.Step() == SQLITE_DONE ? StoreStatus::Ok : Fail(q, "clear notice");
    }
    SqliteStatement q(db_,
                      "INSERT INTO server_values (name, value, updated_at) VALUES (?1, ?2, ?3) "
                      "ON CONFLICT (name) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at");
    q.Text(1, kNoticeName).Text(2, *text).Int(3, now);
    return q.Step() == SQLITE_DONE ? StoreStatus::Ok : Fail(q, "set notice");
  }

  StoreStatus Counts(std::int64_t day, ServerCounts& out) override {
    std::lock_guard lock(mutex_);
    // `day` counts days since the Unix epoch. Credits store that number, but purchases store
    // seconds, so day 20000 becomes 1728000000, the first second of that day. COALESCE turns the
    // NULL sum of no purchases into 0.
    SqliteStatement q(db_,
                      "SELECT (SELECT count(*) FROM accounts), (SELECT count(*) FROM saves), "
                      "(SELECT count(*) FROM ad_credits WHERE day = ?1), "
                      "(SELECT count(*) FROM purchases WHERE created_at >= ?1 * 86400), "
                      "(SELECT COALESCE(sum(price), 0) FROM purchases WHERE created_at >= ?1 * 86400)");
    q.Int(1, day);
    if (q.Step() != SQLITE_ROW) return Fail(q, "counts");
    out.accounts = q.ColInt(0);
    out.saves = q.ColInt(1);
    out.adsToday = q.ColInt(2);
    out.purchasesToday = q.ColInt(3);
    out.pointsSpentToday = q.ColInt(4);
    return StoreStatus::Ok;
  }

  StoreStatus Purge(std::int64_t now, std::int64_t attemptsBefore, std::int64_t closedBeforeMs,
                    std::int64_t servedBeforeMs, int limit, PurgeResult& out) override {
    std::lock_guard lock(mutex_);
    // Each delete is its own short transaction, so a purge never holds the write lock for long.
    struct Step {
      const char* sql;
      std::int64_t a, b;
      std::int64_t* count;
    };
    // The subqueries carry the LIMIT because plain SQLite builds take none on DELETE itself. With
    // cut-offs of 5000 (closed) and 1000 (served), an impression served at 3000 goes if its state
    // is nonzero and stays if it is 0; one served at 900 goes in either state.
    const Step steps[] = {
        {"DELETE FROM tokens WHERE token_hash IN "
         "(SELECT token_hash FROM tokens WHERE expires_at <= ?1 LIMIT ?3)",
         now, 0, &out.tokens},
        {"DELETE FROM login_attempts WHERE (scope, key) IN "
         "(SELECT scope, key FROM login_attempts WHERE window_start <= ?1 LIMIT ?3)",
         attemptsBefore, 0, &out.attempts},
        {"DELETE FROM adnet_impressions WHERE id IN (SELECT id FROM adnet_impressions "
         "WHERE (state <> 0 AND served_at_ms < ?1) OR served_at_ms < ?2 LIMIT ?3)",
         closedBeforeMs, servedBeforeMs, &out.impressions},
    };
    for (const Step& s : steps) {
      SqliteStatement q(db_, s.sql);
      q.Int(1, s.a).Int(3, limit);
      // The token and attempt deletes have no ?2, so their b of 0 is left unbound.
      if (s.b != 0) q.Int(2, s.b);
      // A failure ends the purge here, but the deletes before it stay committed and their counts
      // stay in `out`.
      if (q.Step() != SQLITE_DONE) return Fail(q, "purge");
      *s.count = q.Changes();
    }
    return StoreStatus::Ok;
  }

  // Holds the mutex until the copy is done, so every other call on this object waits for it.
  bool Backup(const std::string& path, std::string& error) override {
    std::lock_guard lock(mutex_);
    // The copy grows under a temporary name, so a failed backup leaves an earlier file at `path`
    // untouched.
    const std::string tmp = path + ".partial";
    std::remove(tmp.c_str());
    sqlite3* dest = nullptr;
    if (sqlite3_open_v2(tmp.c_str(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      error = "cannot create " + tmp + ": " + (dest != nullptr ? sqlite3_errmsg(dest) : "out of memory");
      // A failed open usually still yields a handle that must be closed; closing null does
      // nothing.
      sqlite3_close(dest);
      return false;
    }
    ::chmod(tmp.c_str(), 0600);
    // One step copies every page under one read transaction: a snapshot of the last commit, while
    // the server goes on writing (WAL lets readers and the writer proceed together).
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", db_, "main");
    // Stays an error when sqlite3_backup_init returns null, which leads to the failure branch
    // below.
    int rc = SQLITE_ERROR;
    if (b != nullptr) {
      do {
        rc = sqlite3_backup_step(b, -1);
        // A lock held elsewhere is temporary: wait 50 ms and try again, with no limit on the
        // number of tries. Other errors end the loop.
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
      } while (rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_OK);
      sqlite3_backup_finish(b);
    }
    if (rc != SQLITE_DONE) {
      // SQLite reports a failed sqlite3_backup_init on the destination handle, not on the source.
      error = std::string("backup failed: ") + sqlite3_errmsg(dest);
      sqlite3_close(dest);
      std::remove(tmp.c_str());
      return false;
    }
    // The copy is a plain rollback-journal database: one self-contained file.
    sqlite3_exec(dest, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_close(dest);
    // The rename replaces an existing file at `path` in one step, after the handle is closed.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
      error = "cannot move the copy to " + path;
      std::remove(tmp.c_str());
      return false;
    }
    return true;
  }

 private:
  // Uses the statement's own text, which also covers a failed prepare or bind that Step only
  // repeated.
  StoreStatus Fail(const SqliteStatement& q, const char* what) {
    log_.Error(std::string("sqlite: ") + what + ": " + q.Error());
    return StoreStatus::Failed;
  }
  // For calls made directly on the connection; must run before another call on db_ replaces the
  // message.
  StoreStatus Fail(const char* what) {
    log_.Error(std::string("sqlite: ") + what + ": " + sqlite3_errmsg(db_));
    return StoreStatus::Failed;
  }
  bool Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    // The SQL text serves as the label, as in "sqlite: COMMIT: " and the reason.
    Fail(sql);
    return false;
  }
  // Ends the transaction GrantPoints began: only Ok commits. A failed COMMIT can leave the
  // transaction open, so it falls through to the ROLLBACK as well; otherwise the next BEGIN would
  // fail.
  StoreStatus Finish(StoreStatus result) {
    if (result == StoreStatus::Ok) {
      if (Exec("COMMIT")) return StoreStatus::Ok;
      result = StoreStatus::Failed;
    }
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return result;
  }

  sqlite3* db_;
  ServerLog& log_;
  // Not recursive: the private helpers rely on the caller holding it and must not lock it again.
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<MaintenanceStore> OpenSqliteMaintenance(const std::string& path, ServerLog& log, std::string& error) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. NOMUTEX drops
  // SQLite's own locking of the connection, which mutex_ replaces.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    error = "sqlite: cannot open " + path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  // Waits up to 5 seconds for a lock held by another connection, such as the server's writer,
  // before a call fails as busy.
  sqlite3_busy_timeout(db, 5000);
  if (sqlite3_exec(db, "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = std::string("sqlite: cannot set pragmas: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return nullptr;
  }
  return std::make_unique<SqliteMaintenance>(db, log);
}

}  // namespace qf::server
