// PostgreSQL implementation of the store: pooled libpq connections with statements prepared per connection.
#include "pg_store.h"

#include <libpq-fe.h>

#include <array>
#include <cstring>

#include "connection_pool.h"
#include "migrations.h"
#include "server_log.h"

namespace qf::server {
namespace {

enum Sql : std::size_t {
  kBegin,
  kCommit,
  kRollback,
  kInsertAccount,
  kFindLogin,
  kSetHash,
  kAddToken,
  kAccountByToken,
  kAccountAndSaveByToken,
  kDropExpiredTokens,
  kCountAttempt,
  kClearAttempts,
  kPutSave,
  kCharge,
  kBalance,
  kInsertPurchase,
  kLockAdState,
  kInsertCredit,
  kApplyCredit,
  kAddImpression,
  kGetImpression,
  kMoveImpression,
  kPurgeImpressions,
  kSqlCount
};

constexpr std::array<const char*, kSqlCount> kSql = {
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
    "INSERT INTO accounts (email, name, password_hash, created_at) VALUES ($1, $2, $3, $4::bigint) RETURNING id",
    "SELECT id, name, password_hash, points FROM accounts WHERE email = $1",
    "UPDATE accounts SET password_hash = $2 WHERE id = $1::bigint",
    "INSERT INTO tokens (token_hash, account_id, expires_at) VALUES ($1, $2::bigint, $3::bigint)",
    "SELECT a.id, a.name, a.points, a.ad_day, a.ad_count FROM tokens t JOIN accounts a ON a.id = t.account_id "
    "WHERE t.token_hash = $1 AND t.expires_at > $2::bigint",
    "SELECT a.id, a.name, a.points, a.ad_day, a.ad_count, s.body FROM tokens t JOIN accounts a ON a.id = t.account_id "
    "LEFT JOIN saves s ON s.account_id = a.id WHERE t.token_hash = $1 AND t.expires_at > $2::bigint",
    "DELETE FROM tokens WHERE account_id = $1::bigint AND expires_at <= $2::bigint",
    "INSERT INTO login_attempts AS la (scope, key, window_start, count) VALUES ($1, $2, $3::bigint, 1) "
    "ON CONFLICT (scope, key) DO UPDATE SET "
    "count = CASE WHEN la.window_start <= $3::bigint - $4::bigint THEN 1 ELSE la.count + 1 END, "
    "window_start = CASE WHEN la.window_start <= $3::bigint - $4::bigint THEN $3::bigint ELSE la.window_start END "
    "RETURNING count",
    "DELETE FROM login_attempts WHERE scope = $1 AND key = $2",
    "INSERT INTO saves (account_id, ver, body, updated_at) VALUES ($1::bigint, $2::integer, $3, $4::bigint) "
    "ON CONFLICT (account_id) DO UPDATE SET ver = excluded.ver, body = excluded.body, updated_at = excluded.updated_at",
    "UPDATE accounts SET points = points - $2::bigint WHERE id = $1::bigint AND points >= $2::bigint RETURNING points",
    "SELECT points FROM accounts WHERE id = $1::bigint",
    "INSERT INTO purchases (account_id, item, price, created_at) VALUES ($1::bigint, $2::integer, $3::bigint, $4::bigint)",
    "SELECT ad_day, ad_count FROM accounts WHERE id = $1::bigint FOR UPDATE",
    "INSERT INTO ad_credits (transaction_id, account_id, points, day, created_at) "
    "VALUES ($1, $2::bigint, $3::bigint, $4::bigint, $5::bigint) ON CONFLICT (transaction_id) DO NOTHING",
    "UPDATE accounts SET points = LEAST(points + $2::bigint, 2147483647), ad_day = $3::bigint, ad_count = $4::bigint "
    "WHERE id = $1::bigint RETURNING points",
    "INSERT INTO adnet_impressions (id, slot, user_id, served_at_ms, duration_ms, state) "
    "VALUES ($1, $2, $3::bigint, $4::bigint, $5::bigint, 0)",
    "SELECT slot, user_id, served_at_ms, duration_ms, state FROM adnet_impressions WHERE id = $1",
    "UPDATE adnet_impressions SET state = $3::integer WHERE id = $1 AND state = $2::integer",
    "DELETE FROM adnet_impressions WHERE served_at_ms < $1::bigint",
};

std::string StatementName(std::size_t i) { return "qf" + std::to_string(i); }

// Text parameters for one call; integers are sent as their decimal text.
class Params {
 public:
  Params& Int(std::int64_t v) {
    storage_[count_++] = std::to_string(v);
    return *this;
  }
  Params& Text(std::string_view v) {
    storage_[count_++] = std::string(v);
    return *this;
  }
  int Count() const { return static_cast<int>(count_); }
  const char* const* Values() {
    for (std::size_t i = 0; i < count_; ++i) values_[i] = storage_[i].c_str();
    return values_.data();
  }

 private:
  std::array<std::string, 8> storage_;
  std::array<const char*, 8> values_{};
  std::size_t count_ = 0;
};

class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  bool Ok() const {
    const auto s = PQresultStatus(r_);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
  int Rows() const { return PQntuples(r_); }
  bool Affected() const { return std::strcmp(PQcmdTuples(r_), "0") != 0 && *PQcmdTuples(r_) != '\0'; }
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
  }
  bool IsNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  std::int64_t Int(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
  std::string SqlState() const {
    const char* s = PQresultErrorField(r_, PG_DIAG_SQLSTATE);
    return s == nullptr ? std::string() : s;
  }
  // Only the primary message: the detail line may quote row values.
  std::string Message() const {
    const char* m = PQresultErrorField(r_, PG_DIAG_MESSAGE_PRIMARY);
    return m == nullptr ? std::string("no result") : m;
  }

 private:
  PGresult* r_;
};

class Connection {
 public:
  explicit Connection(PGconn* c) : c_(c) {}
  ~Connection() { PQfinish(c_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  PGconn* get() const { return c_; }
  bool Healthy() const { return PQstatus(c_) == CONNECTION_OK; }

  Result Run(Sql which, Params& p) {
    return Result(PQexecPrepared(c_, StatementName(which).c_str(), p.Count(), p.Values(), nullptr, nullptr, 0));
  }
  Result Run(Sql which) {
    Params none;
    return Run(which, none);
  }

 private:
  PGconn* c_;
};

// The account columns that the token look-ups select first, in this order.
void ReadAccount(const Result& r, AccountView& out) {
  out.id = r.Int(0, 0);
  out.name = r.Text(0, 1);
  out.points = r.Int(0, 2);
  out.adDay = r.Int(0, 3);
  out.adCount = r.Int(0, 4);
}

class PgStore final : public Store {
 public:
  PgStore(std::string conninfo, int poolSize, ServerLog& log)
      : conninfo_(std::move(conninfo)), log_(log), pool_(poolSize, [this] { return Open(nullptr); }) {}

  std::unique_ptr<Connection> Open(std::string* error) {
    auto conn = std::make_unique<Connection>(PQconnectdb(conninfo_.c_str()));
    auto fail = [&](const std::string& what) -> std::unique_ptr<Connection> {
      // libpq's connection message names host and user but never the password.
      std::string msg = "postgresql: " + what + ": " + PQerrorMessage(conn->get());
      while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
      if (error != nullptr) *error = msg;
      else log_.Error(msg);
      return nullptr;
    };
    if (conn->get() == nullptr || !conn->Healthy()) return fail("cannot connect");
    if (PQsetClientEncoding(conn->get(), "UTF8") != 0) return fail("cannot set client encoding");
    for (std::size_t i = 0; i < kSqlCount; ++i) {
      Result r(PQprepare(conn->get(), StatementName(i).c_str(), kSql[i], 0, nullptr));
      if (!r.Ok()) return fail("cannot prepare statement " + std::to_string(i) + " (" + r.Message() + ")");
    }
    return conn;
  }

  // Migrates on a plain connection (the statements cannot be prepared before the tables exist),
  // then opens the first pooled connection.
  bool Start(std::string& error) {
    {
      Connection plain(PQconnectdb(conninfo_.c_str()));
      if (plain.get() == nullptr || !plain.Healthy()) {
        error = std::string("postgresql: cannot connect: ") + PQerrorMessage(plain.get());
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
        return false;
      }
      if (!Migrate(plain, error)) return false;
    }
    auto first = Open(&error);
    if (!first) return false;
    pool_.Seed(std::move(first));
    return true;
  }

  StoreStatus CreateAccount(const NewAccount& a, std::int64_t& id) override {
    auto c = Lease();
    if (!c) return StoreStatus::Failed;
    Params p;
    p.Text(a.email).Text(a.name).Text(a.passwordHash).Int(a.now);
    Result r = c->Run(kInsertAccount, p);
    if (r.Ok() && r.Rows() == 1) {
      id = r.Int(0, 0);
      return StoreStatus::Ok;
    }
    if (r.SqlState() == "23505") return StoreStatus::Conflict;
    return Fail(c, r, "insert account");
  }

  StoreStatus FindLogin(std::string_view email, Credentials& out) override {
    auto c = Lease();
    if (!c) return StoreStatus::Failed;
    Params p;
    p.Text(email);
    Result r = c->Run(kFindLogin, p);
    if (!r.Ok()) return Fail(c, r, "find login");
    if (r.Rows() == 0) return StoreStatus::NotFound;
    out.id = r.Int(0, 0);
    out.name = r.Text(0, 1);
    out.passwordHash = r.Text(0, 2);
    out.points = r.Int(0, 3);
    return StoreStatus::Ok;
  }

  StoreStatus SetPasswordHash(std::int64_t accountId, std::string_view hash) override {
    Params p;
    p.Int(accountId).Text(hash);
    return Exec(kSetHash, p, "set password hash");
  }

  StoreStatus AddToken(std::string_view tokenHash, std::int64_t accountId, std::int64_t expiresAt) override {
    Params p;
    p.Text(tokenHash).Int(accountId).Int(expiresAt);
    return Exec(kAddToken, p, "add token");
  }

  StoreStatus AccountByToken(std::string_view tokenHash, std::int64_t now, AccountView& out) override {
    auto c = Lease();
    if (!c) return StoreStatus::Failed;
    Params p;
    p.Text(tokenHash).Int(now);
    Result r = c->Run(kAccountByToken, p);
    if (!r.Ok()) return Fail(c, r, "account by token");
    if (r.Rows() == 0) return StoreStatus::NotFound;
    ReadAccount(r, out);
    return StoreStatus::Ok;
  }

  StoreStatus AccountAndSaveByToken(std::string_view tokenHash, std::int64_t now, AccountView& out, std::string& save,
                                    bool& hasSave) override {
    auto c = Lease();
    if (!c) return StoreStatus::Failed;
    Params p;
    p.Text(tokenHash).Int(now);
    Result r = c->Run(kAccountAndSaveByToken, p);
    if (!r.Ok()) return Fail(c, r, "account and save by token");
    if (r.Rows() == 0) return StoreStatus::NotFound;
    ReadAccount(r, out);
    hasSave = !r.IsNull(0, 5);
    save = hasSave ? r.Text(0, 5) : std::string();
    return StoreStatus::Ok;
  }

  StoreStatus DropExpiredTokens(std::int64_t accountId, std::int64_t now) override {
    Params p;
    p.Int(accountId).Int(now);
    return Exec(kDropExpiredTokens, p, "drop tokens");
  }

  StoreStatus CountAttempt(std::string_view scope, std::string_view key, std::int64_t now, std::int64_t window,
                           std::int64_t& count) override {
    auto c = Lease();
    if (!c) return StoreStatus::Failed;
    Params p;
    p.Text(scope).Text(key).Int(now).Int(window);
    Result r = c->Run(kCountAttempt, p);
    if (!r.Ok() || r.Rows() != 1) return Fail(c, r, "count attempt");
    count = r.Int(0, 0);
    return StoreStatus::Ok;
  }

  StoreStatus ClearAttempts(std::string_view scope, std::string_view key) override {
    Params p;
    p.Text(scope).Text(key);
    return Exec(kClearAttempts, p, "clear attempts");
  }

  StoreStatus PutSave(std::int64_t accountId, std::int32_t ver, std::string_view save, std::int64_t now) override {
    Params p;
    p.Int(accountId).Int(ver).Text(save).Int(now);
    return Exec(kPutSave, p, "put save");
  }

  StoreStatus Purchase(std::int64_t accountId, int item, std::int64_t price, std::int64_t now,
                       std::int64_t& balance) override {
    auto c = Lease();
    if (!c) return StoreStatus::Failed;
    if (!Begin(c)) return StoreStatus::Failed;
    StoreStatus result = StoreStatus::Ok;
    {
      // Concurrent charges of one account queue on its row; each re-checks the balance it finds.
      Params p;
      p.Int(accountId).Int(price);
      Result r = c->Run(kCharge, p);
      if (!r.Ok()) result = Fail(c, r, "charge");
      else if (r.Rows() == 0) result = StoreStatus::Short;
      else balance = r.Int(0, 0);
    }
    if (result == StoreStatus::Short) {
      Params p;
      p.Int(accountId);
      Result r = c->Run(kBalance, p);
      if (!r.Ok()) result = Fail(c, r, "balance");
      else if (r.Rows() == 0) result = StoreStatus::NotFound;
      else balance = r.Int(0, 0);
    }
    if (result == StoreStatus::Ok) {
      Params p;
      p.Int(accountId).Int(item).Int(price).Int(now);
      Result r = c->Run(kInsertPurchase, p);
      if (!r.Ok()) result = Fail(c, r, "record purchase");
    }
    return Finish(c, result);
  }

  StoreStatus CreditAd(const AdCredit& credit, std::int64_t& balance, std::int64_t& countToday) override {
    auto c = Lease();
    if (!c) return StoreStatus::Failed;
    if (!Begin(c)) return StoreStatus::Failed;
    StoreStatus result = StoreStatus::Ok;
    std::int64_t count = 0;
    {
      // The row lock serialises credits of one account, so two callbacks cannot both pass the limit.
      Params p;
      p.Int(credit.accountId);
      Result r = c->Run(kLockAdState, p);
      if (!r.Ok()) result = Fail(c, r, "ad state");
      else if (r.Rows() == 0) result = StoreStatus::NotFound;
      else count = r.Int(0, 0) == credit.day ? r.Int(0, 1) : 0;
    }
    if (result == StoreStatus::Ok) {
      Params p;
      p.Text(credit.transactionId).Int(credit.accountId).Int(credit.points).Int(credit.day).Int(credit.now);
      Result r = c->Run(kInsertCredit, p);
      if (!r.Ok()) result = Fail(c, r, "insert credit");
      else if (!r.Affected()) result = StoreStatus::Conflict;
    }
    if (result == StoreStatus::Ok && count >= credit.dailyLimit) result = StoreStatus::Limit;
    if (result == StoreStatus::Ok) {
      Params p;
      p.Int(credit.accountId).Int(credit.points).Int(credit.day).Int(count + 1);
      Result r = c->Run(kApplyCredit, p);
      if (!r.Ok() || r.Rows() != 1) {
        result = Fail(c, r, "apply credit");
      } else {
        balance = r.Int(0, 0);
        countToday = count + 1;
      }
    }
    if (result == StoreStatus::Limit) countToday = count;
    return Finish(c, result);
  }

  StoreStatus AddImpression(const Impression& i) override {
    Params p;
    p.Text(i.id).Text(i.slot).Int(i.userId).Int(i.servedAtMs).Int(i.durationMs);
    return Exec(kAddImpression, p, "add impression");
  }

  StoreStatus GetImpression(std::string_view id, Impression& out) override {
    auto c = Lease();
    if (!c) return StoreStatus::Failed;
    Params p;
    p.Text(id);
    Result r = c->Run(kGetImpression, p);
    if (!r.Ok()) return Fail(c, r, "get impression");
    if (r.Rows() == 0) return StoreStatus::NotFound;
    out.id = std::string(id);
    out.slot = r.Text(0, 0);
    out.userId = r.Int(0, 1);
    out.servedAtMs = r.Int(0, 2);
    out.durationMs = r.Int(0, 3);
    out.state = static_cast<ImpressionState>(r.Int(0, 4));
    return StoreStatus::Ok;
  }

  StoreStatus MoveImpression(std::string_view id, ImpressionState from, ImpressionState to) override {
    auto c = Lease();
    if (!c) return StoreStatus::Failed;
    Params p;
    p.Text(id).Int(static_cast<int>(from)).Int(static_cast<int>(to));
    Result r = c->Run(kMoveImpression, p);
    if (!r.Ok()) return Fail(c, r, "move impression");
    return r.Affected() ? StoreStatus::Ok : StoreStatus::Conflict;
  }

  StoreStatus PurgeImpressions(std::int64_t servedBeforeMs) override {
    Params p;
    p.Int(servedBeforeMs);
    return Exec(kPurgeImpressions, p, "purge impressions");
  }

 private:
  using Pool = ConnectionPool<Connection>;

  Pool::Lease Lease() {
    auto lease = pool_.Acquire();
    if (!lease) log_.Error("postgresql: no database connection");
    return lease;
  }

  // Logs the failure; a broken connection is dropped so the next caller gets a fresh one.
  StoreStatus Fail(Pool::Lease& c, const Result& r, const char* what) {
    log_.Error(std::string("postgresql: ") + what + ": " + r.SqlState() + " " + r.Message());
    if (!c->Healthy()) c.Discard();
    return StoreStatus::Failed;
  }

  StoreStatus Exec(Sql which, Params& p, const char* what) {
    auto c = Lease();
    if (!c) return StoreStatus::Failed;
    Result r = c->Run(which, p);
    return r.Ok() ? StoreStatus::Ok : Fail(c, r, what);
  }

  bool Begin(Pool::Lease& c) {
    Result r = c->Run(kBegin);
    if (r.Ok()) return true;
    Fail(c, r, "begin");
    return false;
  }

  StoreStatus Finish(Pool::Lease& c, StoreStatus result) {
    if (!c) return result;  // the connection broke and was dropped; the server rolled back
    if (result == StoreStatus::Ok) {
      Result r = c->Run(kCommit);
      if (r.Ok()) return StoreStatus::Ok;
      result = Fail(c, r, "commit");
      if (!c) return result;
    }
    Result r = c->Run(kRollback);
    if (!r.Ok()) Fail(c, r, "rollback");
    return result;
  }

  bool Migrate(Connection& c, std::string& error) {
    auto exec = [&](const char* sql) {
      Result r(PQexec(c.get(), sql));
      if (!r.Ok()) error = "postgresql migration: " + r.SqlState() + " " + r.Message();
      return r.Ok();
    };
    if (!exec("BEGIN")) return false;
    // Instances starting together queue here; the first applies the migrations, the rest find them done.
    if (!exec("SELECT pg_advisory_xact_lock(727001)") ||
        !exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
              "applied_at TIMESTAMPTZ NOT NULL DEFAULT now())")) {
      exec("ROLLBACK");
      return false;
    }
    Result v(PQexec(c.get(), "SELECT COALESCE(MAX(version), 0) FROM schema_migrations"));
    if (!v.Ok() || v.Rows() != 1) {
      error = "postgresql migration: cannot read the schema version";
      exec("ROLLBACK");
      return false;
    }
    const std::int64_t current = v.Int(0, 0);
    const auto& list = postgresMigrations();
    if (!list.empty() && current > list.back().version) {
      error = "the database schema (version " + std::to_string(current) + ") is newer than this server";
      exec("ROLLBACK");
      return false;
    }
    for (const auto& m : list) {
      if (m.version <= current) continue;
      const std::string sql(m.sql);
      if (!exec(sql.c_str())) {
        error += " (migration " + std::to_string(m.version) + ")";
        std::string keep = error;
        exec("ROLLBACK");
        error = keep;
        return false;
      }
      const std::string version = std::to_string(m.version);
      const std::string name(m.name);
      const char* values[2] = {version.c_str(), name.c_str()};
      Result r(PQexecParams(c.get(), "INSERT INTO schema_migrations (version, name) VALUES ($1::integer, $2)", 2,
                            nullptr, values, nullptr, nullptr, 0));
      if (!r.Ok()) {
        error = "postgresql migration: cannot record version " + version;
        exec("ROLLBACK");
        return false;
      }
    }
    return exec("COMMIT");
  }

  std::string conninfo_;
  ServerLog& log_;
  Pool pool_;
};

}  // namespace

std::unique_ptr<Store> OpenPgStore(const std::string& conninfo, int poolSize, ServerLog& log, std::string& error) {
  if (!MigrationsInOrder(postgresMigrations())) {
    error = "embedded postgresql migrations are not numbered 1, 2, 3, ...";
    return nullptr;
  }
  auto store = std::make_unique<PgStore>(conninfo, poolSize, log);
  if (!store->Start(error)) return nullptr;
  return store;
}

}  // namespace qf::server
