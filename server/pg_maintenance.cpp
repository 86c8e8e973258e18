// PostgreSQL side of the maintenance store: one libpq connection of its own, reopened when it breaks.
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "maintenance_store.h"
#include "server_log.h"

namespace qf::server {

// Runs an operator's tasks against the database: looking up an account, granting points, reading
// or setting the notice, counting activity and purging old rows. OpenPgMaintenance connects and
// hands the connection to a PgMaintenance object, which closes it at the end. Each method that
// queries takes the one mutex, collects its parameters in Args and passes them to Run, which can
// reopen a dropped connection and returns a Res owning the reply. Fail turns a bad reply into a
// log line and the status Failed. Only a points grant spans several statements, so it alone goes
// through Begin and Finish.
std::unique_ptr<MaintenanceStore> OpenPgMaintenance(const std::string& conninfo, ServerLog& log, std::string& error);

namespace {

constexpr const char* kNoticeName = "notice";

// Sole owner of a libpq result. Copying is disabled because two owners would clear the same result
// twice.
class Res {
 public:
  explicit Res(PGresult* r) : r_(r) {}
  ~Res() { PQclear(r_); }
  // The source is left with null, which PQclear ignores, so its destructor does nothing.
  Res(Res&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  Res(const Res&) = delete;
  Res& operator=(const Res&) = delete;
  // A null result counts as failed too: PQresultStatus reports it as a fatal error.
  bool Ok() const {
    const auto s = PQresultStatus(r_);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
  int Rows() const { return PQntuples(r_); }
  // PQcmdTuples gives the row count as text, or an empty string for commands without one, which
  // parses to 0.
  std::int64_t Affected() const { return std::strtoll(PQcmdTuples(r_), nullptr, 10); }
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
  }
  // Needed where zero or empty text is a real value: for SQL NULL libpq returns an empty string,
  // so Int yields 0 and Text yields "".
  bool IsNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  std::int64_t Int(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
  std::string Message() const {
    const char* m = PQresultErrorField(r_, PG_DIAG_MESSAGE_PRIMARY);
    return m == nullptr ? std::string("no result") : m;
  }

 private:
  PGresult* r_;
};

// Parameters as text; numbers are cast in the SQL.
class Args {
 public:
  Args& Int(std::int64_t v) {
    store_.push_back(std::to_string(v));
    return *this;
  }
  Args& Text(std::string_view v) {
    store_.emplace_back(v);
    return *this;
  }
  // The pointers lead into store_, so they hold only while this Args lives and gains no further
  // parameter.
  std::vector<const char*> Values() const {
    std::vector<const char*> v;
    for (const auto& s : store_) v.push_back(s.c_str());
    return v;
  }
  int Count() const { return static_cast<int>(store_.size()); }

 private:
  std::vector<std::string> store_;
};

class PgMaintenance final : public MaintenanceStore {
 public:
  PgMaintenance(std::string conninfo, PGconn* conn, ServerLog& log)
      : conninfo_(std::move(conninfo)), conn_(conn), log_(log) {}
  ~PgMaintenance() override { PQfinish(conn_); }

  // A nonzero ref.id selects by id and ignores the email; id 0 selects by email. When no row
  // matches, `out` is left untouched.
  StoreStatus FindAccount(const AccountRef& ref, AccountRecord& out) override {
    std::lock_guard lock(mutex_);
    Args a;
    a.Int(ref.id).Text(ref.email).Int(static_cast<std::int64_t>(std::time(nullptr)));
    Res r =
        Run("SELECT a.id, a.email, a.name, a.points, a.created_at, a.ad_day, a.ad_count, "
            "s.ver, octet_length(s.body), s.updated_at, "
            "(SELECT count(*) FROM tokens t WHERE t.account_id = a.id AND t.expires_at > $3::bigint), "
            "(SELECT count(*) FROM purchases p WHERE p.account_id = a.id), "
            "(SELECT count(*) FROM ad_credits c WHERE c.account_id = a.id), "
            "(SELECT COALESCE(sum(g.points), 0) FROM point_grants g WHERE g.account_id = a.id) "
            "FROM accounts a LEFT JOIN saves s ON s.account_id = a.id "
            "WHERE ($1::bigint <> 0 AND a.id = $1::bigint) OR ($1::bigint = 0 AND a.email = $2)",
            a);
    if (!r.Ok()) return Fail(r, "find account");
    if (r.Rows() == 0) return StoreStatus::NotFound;
    out.id = r.Int(0, 0);
    out.email = r.Text(0, 1);
    out.name = r.Text(0, 2);
    out.points = r.Int(0, 3);
    out.createdAt = r.Int(0, 4);
    out.adDay = r.Int(0, 5);
    out.adCount = r.Int(0, 6);
    // The LEFT JOIN keeps an account that has no save, with columns 7 to 9 NULL; ver stands for
    // all three.
    out.hasSave = !r.IsNull(0, 7);
    out.saveVer = out.hasSave ? r.Int(0, 7) : 0;
    out.saveBytes = out.hasSave ? r.Int(0, 8) : 0;
    out.saveUpdatedAt = out.hasSave ? r.Int(0, 9) : 0;
    out.liveTokens = r.Int(0, 10);
    out.purchases = r.Int(0, 11);
    out.adCredits = r.Int(0, 12);
    out.pointsGranted = r.Int(0, 13);
    return StoreStatus::Ok;
  }

  // Reads the balance under a row lock, checks it, updates it and records the grant, all in one
  // transaction, so points and ledger change together or not at all. After the first failure the
  // later steps are skipped and Finish rolls back. Rely on `balance` only for Ok (the new value)
  // and Short (the current one).
  StoreStatus GrantPoints(std::int64_t accountId, std::int64_t delta, std::string_view reason, std::int64_t now,
                          std::int64_t& balance) override {
    std::lock_guard lock(mutex_);
    if (!Begin()) return StoreStatus::Failed;
    StoreStatus result = StoreStatus::Ok;
    Args id;
    id.Int(accountId);
    // FOR UPDATE holds the row until the transaction ends, so no purchase or other grant can
    // change the points between this check and the update.
    Res s = Run("SELECT points FROM accounts WHERE id = $1::bigint FOR UPDATE", id);
    if (!s.Ok()) result = Fail(s, "grant: balance");
    else if (s.Rows() == 0) result = StoreStatus::NotFound;
    else balance = s.Int(0, 0);
    // Only a negative delta can normally end here: with 30 points and a delta of -50 the sum is
    // -20, so the result is Short and `balance` stays 30.
    if (result == StoreStatus::Ok && balance + delta < 0) result = StoreStatus::Short;
    if (result == StoreStatus::Ok) {
      Args a;
      a.Int(accountId).Int(delta);
      Res u =
          Run("UPDATE accounts SET points = LEAST(points + $2::bigint, 2147483647) WHERE id = $1::bigint "
              "RETURNING points",
              a);
      if (!u.Ok() || u.Rows() != 1) result = Fail(u, "grant: update");
      else balance = u.Int(0, 0);
    }
    if (result == StoreStatus::Ok) {
      Args a;
      a.Int(accountId).Int(delta).Text(reason).Int(now);
      Res i =
          Run("INSERT INTO point_grants (account_id, points, reason, created_at) "
              "VALUES ($1::bigint, $2::bigint, $3, $4::bigint)",
              a);
      if (!i.Ok()) result = Fail(i, "grant: record");
    }
    return Finish(result);
  }

  StoreStatus GetNotice(std::string& text, bool& isSet) override {
    std::lock_guard lock(mutex_);
    Args a;
    a.Text(kNoticeName);
    Res r = Run("SELECT value FROM server_values WHERE name = $1", a);
    if (!r.Ok()) return Fail(r, "get notice");
    isSet = r.Rows() == 1;
    text = isSet ? r.Text(0, 0) : std::string();
    return StoreStatus::Ok;
  }

  // No text deletes the row, and succeeds even if none was there. An empty string is stored, and
  // GetNotice then reports it as set.
  StoreStatus SetNotice(const std::optional<std::string>& text, std::int64_t now) override {
    std::lock_guard lock(mutex_);
    Args a;
    a.Text(kNoticeName);
    if (!text) {
      Res r = Run("DELETE FROM server_values WHERE name = $1", a);
      return r.Ok() ? StoreStatus::Ok : Fail(r, "clear notice");
    }
    // Added only now because the DELETE above takes a single parameter; these become $2 and $3.
    a.Text(*text).Int(now);
    Res r =
        Run("INSERT INTO server_values (name, value, updated_at) VALUES ($1, $2, $3::bigint) "
            "ON CONFLICT (name) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
            a);
    return r.Ok() ? StoreStatus::Ok : Fail(r, "set notice");
  }

  // `day` counts days since the Unix epoch: day 20000 starts at second 20000 * 86400 = 1728000000.
  // Purchases are counted from that second on with no upper bound, while ad credits must match the
  // day exactly.
  StoreStatus Counts(std::int64_t day, ServerCounts& out) override {
    std::lock_guard lock(mutex_);
    Args a;
    a.Int(day);
    Res r =
        Run("SELECT (SELECT count(*) FROM accounts), (SELECT count(*) FROM saves), "
            "(SELECT count(*) FROM ad_credits WHERE day = $1::bigint), "
            "(SELECT count(*) FROM purchases WHERE created_at >= $1::bigint * 86400), "
            "(SELECT COALESCE(sum(price), 0) FROM purchases WHERE created_at >= $1::bigint * 86400)",
            a);
    if (!r.Ok() || r.Rows() != 1) return Fail(r, "counts");
    out.accounts = r.Int(0, 0);
    out.saves = r.Int(0, 1);
    out.adsToday = r.Int(0, 2);
    out.purchasesToday = r.Int(0, 3);
    out.pointsSpentToday = r.Int(0, 4);
    return StoreStatus::Ok;
  }

  // `limit` applies to each table separately, so a count equal to it may mean that more rows
  // remain. A failure returns at once, but the earlier deletes stay committed and their counts
  // stay in `out`.
  StoreStatus Purge(std::int64_t now, std::int64_t attemptsBefore, std::int64_t closedBeforeMs,
                    std::int64_t servedBeforeMs, int limit, PurgeResult& out) override {
    std::lock_guard lock(mutex_);
    // Each delete is its own short statement; SKIP LOCKED leaves rows a request is using alone.
    {
      Args a;
      a.Int(now).Int(limit);
      Res r =
          Run("DELETE FROM tokens WHERE token_hash IN (SELECT token_hash FROM tokens "
              "WHERE expires_at <= $1::bigint LIMIT $2::bigint FOR UPDATE SKIP LOCKED)",
              a);
      if (!r.Ok()) return Fail(r, "purge tokens");
      out.tokens = r.Affected();
    }
    {
      Args a;
      a.Int(attemptsBefore).Int(limit);
      Res r =
          Run("DELETE FROM login_attempts WHERE (scope, key) IN (SELECT scope, key FROM login_attempts "
              "WHERE window_start <= $1::bigint LIMIT $2::bigint FOR UPDATE SKIP LOCKED)",
              a);
      if (!r.Ok()) return Fail(r, "purge attempts");
      out.attempts = r.Affected();
    }
    {
      Args a;
      // With closedBeforeMs 9000 and servedBeforeMs 5000, a row served at 7000 goes only if its
      // state is not 0; one served at 4000 goes whatever its state.
      a.Int(closedBeforeMs).Int(servedBeforeMs).Int(limit);
      Res r =
          Run("DELETE FROM adnet_impressions WHERE id IN (SELECT id FROM adnet_impressions "
              "WHERE (state <> 0 AND served_at_ms < $1::bigint) OR served_at_ms < $2::bigint "
              "LIMIT $3::bigint FOR UPDATE SKIP LOCKED)",
              a);
      if (!r.Ok()) return Fail(r, "purge impressions");
      out.impressions = r.Affected();
    }
    return StoreStatus::Ok;
  }

  bool Backup(const std::string&, std::string& error) override {
    error = "a PostgreSQL database is backed up with pg_dump (see the server's README)";
    return false;
  }

 private:
  // Runs one statement. A connection the server closed (a database restart) is reopened and,
  // outside a transaction, the statement sent once more, so the first call after a restart works.
  Res Run(const char* sql, const Args& args) {
    if (PQstatus(conn_) != CONNECTION_OK) PQreset(conn_);
    // Must be read before sending, since a broken connection no longer reports whether it was in a
    // transaction. Inside one, repeating a single statement on a new connection would run it
    // without the steps before it.
    const bool outside = PQtransactionStatus(conn_) == PQTRANS_IDLE;
    const auto values = args.Values();
    Res r(PQexecParams(conn_, sql, args.Count(), nullptr, values.data(), nullptr, nullptr, 0));
    // An SQL error on a live connection is returned as it is; only a lost connection leads to a
    // second attempt.
    if (r.Ok() || !outside || PQstatus(conn_) == CONNECTION_OK) return r;
    log_.Warn("postgresql: the maintenance connection was closed by the server; opening a new one");
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) return r;
    return Res(PQexecParams(conn_, sql, args.Count(), nullptr, values.data(), nullptr, nullptr, 0));
  }
  Res Run(const char* sql) { return Run(sql, Args()); }
  StoreStatus Fail(const Res& r, const char* what) {
    log_.Error(std::string("postgresql: ") + what + ": " + r.Message());
    return StoreStatus::Failed;
  }
  // On false no transaction is open, so the caller returns without calling Finish.
  bool Begin() {
    Res r = Run("BEGIN");
    if (r.Ok()) return true;
    Fail(r, "begin");
    return false;
  }
  // Ends what Begin opened and must be reached on every path after it, or the next caller would
  // inherit the open transaction and its locks.
  StoreStatus Finish(StoreStatus result) {
    if (result == StoreStatus::Ok) {
      Res c = Run("COMMIT");
      if (c.Ok()) return StoreStatus::Ok;
      result = Fail(c, "commit");
    }
    // If the connection broke on the way, Run reopens it first and this finds no transaction,
    // which PostgreSQL answers with a mere warning.
    Res r = Run("ROLLBACK");
    return result;
  }

  std::string conninfo_;
  PGconn* conn_;
  ServerLog& log_;
  // A libpq connection must not be used by two threads at once. Holding the mutex for the whole
  // method also keeps other calls' statements out of a grant's transaction.
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<MaintenanceStore> OpenPgMaintenance(const std::string& conninfo, ServerLog& log, std::string& error) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  // PQconnectdb returns null only when out of memory. A failed attempt still yields an object that
  // holds the error text and has to be freed.
  if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
    // The message is copied before PQfinish, which frees the memory it lives in.
    error = std::string("postgresql: cannot connect: ") + (conn != nullptr ? PQerrorMessage(conn) : "out of memory");
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    PQfinish(conn);
    return nullptr;
  }
  if (PQsetClientEncoding(conn, "UTF8") != 0) {
    error = "postgresql: cannot set client encoding";
    PQfinish(conn);
    return nullptr;
  }
  return std::make_unique<PgMaintenance>(conninfo, conn, log);
}

}  // namespace qf::server
