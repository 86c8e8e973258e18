// SQLite implementation of the store: a pool of connections, each with its statements prepared once.
#include "sqlite_store.h"

#include <sqlite3.h>

#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "migrations.h"
#include "pool.h"
#include "server_log.h"
#include "sqlite_statement.h"
#include "store_rules.h"

namespace qf::server {
namespace {

namespace asio = boost::asio;

enum Sql : std::size_t {
  kBegin,
  kCommit,
  kRollback,
  kSavepoint,
  kRelease,
  kRollbackTo,
  kBeginRead,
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
  kAdState,
  kInsertCredit,
  kApplyCredit,
  kAddImpression,
  kGetImpression,
  kMoveImpression,
  kPurgeImpressions,
  kLoginOf,
  kAccountExists,
  kReplacePassword,
  kRevokeTokens,
  kDeleteAccount,
  kDeleteImpressionsOf,
  kClearLoginAttempts,
  kProbe,
  kSqlCount
};

constexpr std::array<const char*, kSqlCount> kSql = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT one_call",
    "RELEASE one_call",
    "ROLLBACK TO one_call",
    "BEGIN",
    "INSERT INTO accounts (email, name, password_hash, created_at) VALUES (?1, ?2, ?3, ?4) RETURNING id",
    "SELECT id, name, password_hash, points, password_gen FROM accounts WHERE email = ?1",
    "UPDATE accounts SET password_hash = ?2 WHERE id = ?1 AND password_gen = ?3",
    // Checked and added in one statement: no token for a password replaced since it was checked.
    "INSERT INTO tokens (token_hash, account_id, expires_at) SELECT ?1, id, ?3 FROM accounts "
    "WHERE id = ?2 AND password_gen = ?4",
    "SELECT a.id, a.name, a.points, a.ad_day, a.ad_count FROM tokens t JOIN accounts a ON a.id = t.account_id "
    "WHERE t.token_hash = ?1 AND t.expires_at > ?2",
    "SELECT a.id, a.name, a.points, a.ad_day, a.ad_count, s.body FROM tokens t JOIN accounts a ON a.id = t.account_id "
    "LEFT JOIN saves s ON s.account_id = a.id WHERE t.token_hash = ?1 AND t.expires_at > ?2",
    "DELETE FROM tokens WHERE account_id = ?1 AND expires_at <= ?2",
    "INSERT INTO login_attempts (scope, key, window_start, count) VALUES (?1, ?2, ?3, 1) "
    "ON CONFLICT (scope, key) DO UPDATE SET "
    "count = CASE WHEN login_attempts.window_start <= ?3 - ?4 THEN 1 ELSE login_attempts.count + 1 END, "
    "window_start = CASE WHEN login_attempts.window_start <= ?3 - ?4 THEN ?3 ELSE login_attempts.window_start END "
    "RETURNING count",
    "DELETE FROM login_attempts WHERE scope = ?1 AND key = ?2",
    "INSERT INTO saves (account_id, ver, body, updated_at) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (account_id) DO UPDATE SET ver = excluded.ver, body = excluded.body, updated_at = excluded.updated_at",
    "UPDATE accounts SET points = points - ?2 WHERE id = ?1 AND points >= ?2 RETURNING points",
    "SELECT points FROM accounts WHERE id = ?1",
    "INSERT INTO purchases (account_id, item, price, created_at) VALUES (?1, ?2, ?3, ?4)",
    "SELECT ad_day, ad_count FROM accounts WHERE id = ?1",
    "INSERT INTO ad_credits (transaction_id, account_id, points, day, created_at) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT (transaction_id) DO NOTHING",
    "UPDATE accounts SET points = MIN(points + ?2, ?5), ad_day = ?3, ad_count = ?4 WHERE id = ?1 "
    "RETURNING points",
    "INSERT INTO adnet_impressions (id, slot, user_id, served_at_ms, duration_ms, state) "
    "VALUES (?1, ?2, ?3, ?4, ?5, 0)",
    "SELECT slot, user_id, served_at_ms, duration_ms, state FROM adnet_impressions WHERE id = ?1",
    "UPDATE adnet_impressions SET state = ?3 WHERE id = ?1 AND state = ?2",
    "DELETE FROM adnet_impressions WHERE served_at_ms < ?1",
    "SELECT email, password_hash, password_gen FROM accounts WHERE id = ?1",
    "SELECT 1 FROM accounts WHERE id = ?1",
    "UPDATE accounts SET password_hash = ?2, password_gen = password_gen + 1 WHERE id = ?1 AND (?3 < 0 OR password_gen "
    "= ?3)",
    "DELETE FROM tokens WHERE account_id = ?1 AND token_hash <> ?2",
    "DELETE FROM accounts WHERE id = ?1 AND (?2 < 0 OR password_gen = ?2)",
    "DELETE FROM adnet_impressions WHERE user_id = ?1",
    // The account-wide rows, and the per-address ones: their keys start with the account's key and ':'.
    "DELETE FROM login_attempts WHERE (scope IN ('email', 'pace') AND key = ?1) "
    "OR (scope = 'pair' AND substr(key, 1, length(?1) + 1) = ?1 || ':')",
    "INSERT INTO server_values (name, value, updated_at) VALUES ('ready', '', ?1) "
    "ON CONFLICT (name) DO UPDATE SET updated_at = excluded.updated_at",
};

class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  ~Connection() {
    stmts_.clear();  // finalized before the database is closed
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* db() const { return db_; }
  SqliteStatement& stmt(Sql which) { return stmts_[which]; }

  // Prepares every statement once, for the connection's life; the reason in `error` when one fails.
  bool PrepareAll(std::string& error) {
    stmts_.reserve(kSqlCount);
    for (std::size_t i = 0; i < kSqlCount; ++i) {
      stmts_.emplace_back(db_, kSql[i], SQLITE_PREPARE_PERSISTENT);
      if (!stmts_.back().Prepared()) {
        error = "cannot prepare statement " + std::to_string(i) + ": " + stmts_.back().Error();
        return false;
      }
    }
    return true;
  }

  // A connection is lent again unless a transaction was left open on it by a call that failed
  // half-way; a read's snapshot is kept on purpose.
  bool Reusable() const { return snapshotOpen || sqlite3_get_autocommit(db_) != 0; }

  // A read connection keeps its read transaction, and so its snapshot, from one call to the next
  // while nothing was committed: beginning and ending one costs file locks under a process-wide mutex.
  bool snapshotOpen = false;
  std::uint64_t snapshotGeneration = 0;
  std::chrono::steady_clock::time_point snapshotStart;

 private:
  sqlite3* db_;
  std::vector<SqliteStatement> stmts_;
};

// One statement of a connection for one call: bound, stepped and read through `->`, and reset for
// the next caller when the call is done with it.
class Query : public SqliteStatement::Use {
 public:
  Query(Connection& c, Sql which) : Use(c.stmt(which)) {}
};

// The write-ahead log is kept small. SQLite's own checkpoints (after every 1000 pages) copy the
// log into the database but start the log over only when no reader is using it, which under
// steady load never happens: the log then grows without end. So the writer also runs truncating
// checkpoints, which wait a moment for the readers of the moment and then empty the file: when
// the log passes kTruncateFrames, every kTruncateEvery under load, and after kTruncateIdle without
// writes. journal_size_limit trims what a checkpoint that could not truncate leaves on disk.
constexpr int kAutoCheckpointFrames = 1000;
constexpr int kTruncateFrames = 16384;  // 64 MiB of 4 KiB pages
constexpr auto kTruncateEvery = std::chrono::seconds(30);
constexpr auto kTruncateIdle = std::chrono::seconds(1);
constexpr int kTruncateWaitMs = 200;  // for readers; the writes queue meanwhile
constexpr auto kTruncateRetry = std::chrono::seconds(5);
constexpr int kBusyTimeoutMs = 5000;

// Group commit: one thread runs every write. Writes that arrive while a commit is being synced
// wait and then go together in the next transaction, each inside its own savepoint (a refused or
// failed call undoes only itself), and all of them are answered after that one durable commit.
// So a disk that syncs N times a second carries many more than N writes a second, and nothing is
// acknowledged before it is on disk.
class Committer {
 public:
  using Work = std::function<StoreStatus(Connection&)>;
  using Done = std::function<void(StoreStatus)>;

  // `committed` runs after each batch, before its callers are answered.
  Committer(std::unique_ptr<Connection> conn, ServerLog& log, std::function<void()> committed)
      : conn_(std::move(conn)),
        log_(log),
        committed_(std::move(committed)),
        lastTruncate_(std::chrono::steady_clock::now()),
        thread_([this](const std::stop_token& stop) { Loop(stop); }) {}

  void Submit(Work work, Done done) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back({std::move(work), std::move(done)});
    }
    wake_.notify_one();
  }

 private:
  struct Job {
    Work work;
    Done done;
    StoreStatus result = StoreStatus::Failed;
  };
  static constexpr std::size_t kMaxBatch = 512;

  bool Step(Sql which) {
    Query q(*conn_, which);
    return q->Step() == SQLITE_DONE;
  }

  void Loop(const std::stop_token& stop) {
    sqlite3_wal_hook(conn_->db(), &Committer::WalHook, this);
    std::vector<Job> batch;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (walFrames_ > 0) {
          if (!wake_.wait_for(lock, stop, kTruncateIdle, [&] { return !queue_.empty(); })) {
            if (stop.stop_requested()) return;
            lock.unlock();
            if (TruncateDue(true)) {
              // A quiet moment: nobody waits for the checkpoint. The pool's idle connections
              // give up the snapshots they kept from the last reads, which would hold it back.
              committed_();
              Truncate();
            }
            continue;
          }
        } else {
          wake_.wait(lock, stop, [&] { return !queue_.empty(); });
        }
        if (queue_.empty()) return;
        while (!queue_.empty() && batch.size() < kMaxBatch) {
          batch.push_back(std::move(queue_.front()));
          queue_.pop_front();
        }
      }
      Run(batch);
      committed_();
      for (auto& job : batch) job.done(job.result);
      batch.clear();
      if (TruncateDue(false)) Truncate();
    }
  }

  // After every commit on the writer: what SQLite's automatic checkpoint would do (the hook
  // replaces it), and the log's length for the truncating checkpoints.
  static int WalHook(void* self, sqlite3* db, const char* name, int frames) {
    static_cast<Committer*>(self)->walFrames_ = frames;
    if (frames >= kAutoCheckpointFrames)
      sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
  }

  void Truncate() {
    sqlite3* db = conn_->db();
    sqlite3_busy_timeout(db, kTruncateWaitMs);
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    const auto now = std::chrono::steady_clock::now();
    lastTruncate_ = now;
    if (rc == SQLITE_OK) {
      walFrames_ = 0;
      return;
    }
    // A long read (a backup) still uses the log: no more waits for it for a while.
    nextTruncate_ = now + kTruncateRetry;
    if (rc != SQLITE_BUSY) log_.Warn(std::string("sqlite: checkpoint: ") + sqlite3_errmsg(db));
  }

  bool TruncateDue(bool idle) const {
    const auto now = std::chrono::steady_clock::now();
    if (walFrames_ == 0 || now < nextTruncate_) return false;
    return idle || walFrames_ >= kTruncateFrames || now - lastTruncate_ >= kTruncateEvery;
  }

  void Run(std::vector<Job>& batch) {
    sqlite3* db = conn_->db();
    if (!Step(kBegin)) {
      log_.Error(std::string("sqlite: begin: ") + sqlite3_errmsg(db));
      return;  // every job stays Failed
    }
    bool open = true;
    for (auto& job : batch) {
      if (!open || !Step(kSavepoint)) {
        job.result = StoreStatus::Failed;
        continue;
      }
      job.result = job.work(*conn_);
      if (job.result != StoreStatus::Ok) {
        Step(kRollbackTo);
        Step(kRelease);
      } else {
        Step(kRelease);
      }
      // An I/O error or a full disk makes SQLite roll the whole transaction back by itself.
      if (sqlite3_get_autocommit(db) != 0) open = false;
    }
    if (open && Step(kCommit)) return;
    log_.Error(std::string("sqlite: commit: ") + sqlite3_errmsg(db));
    if (sqlite3_get_autocommit(db) == 0) Step(kRollback);
    for (auto& job : batch) {
      if (job.result == StoreStatus::Ok || !open) job.result = StoreStatus::Failed;
    }
  }

  std::unique_ptr<Connection> conn_;
  ServerLog& log_;
  std::function<void()> committed_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Job> queue_;
  int walFrames_ = 0;  ///< frames in the log after the last commit (the writer thread's own)
  std::chrono::steady_clock::time_point lastTruncate_;
  std::chrono::steady_clock::time_point nextTruncate_{};
  std::jthread thread_;  ///< last: starts after the rest exists, and at the end writes out the queue and stops first
};

// The account columns that the token look-ups select first, in this order.
void ReadAccount(const SqliteStatement& q, AccountView& out) {
  out.id = q.ColInt(0);
  out.name = q.ColText(1);
  out.points = q.ColInt(2);
  out.adDay = q.ColInt(3);
  out.adCount = q.ColInt(4);
}

class SqliteStore final : public Store {
 public:
  SqliteStore(std::string path, int poolSize, ServerLog& log)
      : path_(std::move(path)), log_(log), pool_(poolSize, "sqlite") {}

  std::unique_ptr<Connection> Open(std::string* error) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    auto fail = [&](const std::string& what) -> std::unique_ptr<Connection> {
      const std::string msg = "sqlite: " + what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
      if (error != nullptr) *error = msg;
      else log_.Error(msg);
      sqlite3_close(db);
      return nullptr;
    };
    if (sqlite3_open_v2(path_.c_str(), &db, flags, nullptr) != SQLITE_OK) return fail("cannot open " + path_);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Durable commits: WAL with a full sync on every commit, and foreign keys enforced. The log
    // file is trimmed to 64 MiB whenever a checkpoint starts it over.
    if (sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; "
                     "PRAGMA journal_size_limit=67108864;",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      return fail("cannot set pragmas");
    }
    auto conn = std::make_unique<Connection>(db);
    std::string why;
    if (!conn->PrepareAll(why)) {
      const std::string msg = "sqlite: " + why;
      if (error != nullptr) *error = msg;
      else log_.Error(msg);
      return nullptr;  // the connection closes its database
    }
    return conn;
  }

  // Opens the first connection, checks the journal mode and brings the schema up to date.
  bool Start(std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      error = "sqlite: cannot open " + path_ + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
      sqlite3_close(db);
      return false;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // SQLite opens a file it may not write read-only without a word; every write would then fail.
    bool ok = sqlite3_db_readonly(db, "main") == 0;
    if (!ok) error = "sqlite: the database " + path_ + " cannot be written (a read-only file, folder or file system?)";
    ok = ok && Migrate(db, error) && WriteProbe(db, error);
    sqlite3_close(db);
    if (!ok) return false;
    auto first = Open(&error);
    if (!first) return false;
    pool_.Seed(std::move(first));
    auto writer = Open(&error);
    if (!writer) return false;
    committer_ = std::make_unique<Committer>(std::move(writer), log_, [this] {
      // Later reads must see this batch; snapshots lying idle in the pool would hold back checkpoints.
      generation_.fetch_add(1, std::memory_order_release);
      pool_.ForEachIdle([this](Connection& c) { EndSnapshot(c); });
    });
    return true;
  }

  StoreCall CreateAccount(const NewAccount& a, std::int64_t& id) override {
    return Write([this, &a, &id](Connection& c) {
      Query q(c, kInsertAccount);
      q->Text(1, a.email).Text(2, a.name).Text(3, a.passwordHash).Int(4, a.now);
      const int rc = q->Step();
      if (rc == SQLITE_ROW) {
        id = q->ColInt(0);
        return StoreStatus::Ok;
      }
      if (rc == SQLITE_CONSTRAINT_UNIQUE) return StoreStatus::Conflict;
      return Fail(*q, "insert account");
    });
  }

  StoreCall FindLogin(std::string_view email, Credentials& out) override {
    return Done(Read([&](Connection& c) {
      Query q(c, kFindLogin);
      q->Text(1, email);
      const int rc = q->Step();
      if (rc == SQLITE_DONE) return StoreStatus::NotFound;
      if (rc != SQLITE_ROW) return Fail(*q, "find login");
      out.id = q->ColInt(0);
      out.name = q->ColText(1);
      out.passwordHash = q->ColText(2);
      out.points = q->ColInt(3);
      out.passwordGen = q->ColInt(4);
      return StoreStatus::Ok;
    }));
  }

  StoreCall SetPasswordHash(std::int64_t accountId, std::string_view hash, std::int64_t passwordGen) override {
    return Exec(kSetHash, "set password hash",
                [=](SqliteStatement& q) { q.Int(1, accountId).Text(2, hash).Int(3, passwordGen); });
  }

  StoreCall LoginOf(std::int64_t accountId, Credentials& out, std::string& email) override {
    return Done(Read([&](Connection& c) {
      Query q(c, kLoginOf);
      q->Int(1, accountId);
      const int rc = q->Step();
      if (rc == SQLITE_DONE) return StoreStatus::NotFound;
      if (rc != SQLITE_ROW) return Fail(*q, "login of");
      out.id = accountId;
      email = q->ColText(0);
      out.passwordHash = q->ColText(1);
      out.passwordGen = q->ColInt(2);
      return StoreStatus::Ok;
    }));
  }

  StoreCall ReplacePassword(std::int64_t accountId, std::string_view hash, std::int64_t expectGen,
                            std::string_view keepTokenHash) override {
    return Write([=, this](Connection& c) {
      {
        Query q(c, kReplacePassword);
        q->Int(1, accountId).Text(2, hash).Int(3, expectGen);
        if (q->Step() != SQLITE_DONE) return Fail(*q, "replace password");
        if (q->Changes() == 0) return Missing(c, accountId);
      }
      Query q(c, kRevokeTokens);
      q->Int(1, accountId).Text(2, keepTokenHash);
      return q->Step() == SQLITE_DONE ? StoreStatus::Ok : Fail(*q, "revoke tokens");
    });
  }

  StoreCall DeleteAccount(std::int64_t accountId, std::string_view emailKey, std::int64_t expectGen) override {
    return Write([=, this](Connection& c) {
      // The save and the tokens go with the account, the ledger's links are cleared (foreign keys).
      {
        Query q(c, kDeleteAccount);
        q->Int(1, accountId).Int(2, expectGen);
        if (q->Step() != SQLITE_DONE) return Fail(*q, "delete account");
        if (q->Changes() == 0) return Missing(c, accountId);
      }
      {
        Query q(c, kDeleteImpressionsOf);
        q->Int(1, accountId);
        if (q->Step() != SQLITE_DONE) return Fail(*q, "delete impressions");
      }
      Query q(c, kClearLoginAttempts);
      q->Text(1, emailKey);
      return q->Step() == SQLITE_DONE ? StoreStatus::Ok : Fail(*q, "delete attempts");
    });
  }

  StoreCall AddToken(std::string_view tokenHash, std::int64_t accountId, std::int64_t passwordGen,
                     std::int64_t expiresAt) override {
    return Write([=, this](Connection& c) {
      Query q(c, kAddToken);
      q->Text(1, tokenHash).Int(2, accountId).Int(3, expiresAt).Int(4, passwordGen);
      if (q->Step() != SQLITE_DONE) return Fail(*q, "add token");
      return q->Changes() == 1 ? StoreStatus::Ok : StoreStatus::NotFound;
    });
  }

  StoreCall AccountByToken(std::string_view tokenHash, std::int64_t now, AccountView& out) override {
    return Done(Read([&](Connection& c) {
      Query q(c, kAccountByToken);
      q->Text(1, tokenHash).Int(2, now);
      const int rc = q->Step();
      if (rc == SQLITE_DONE) return StoreStatus::NotFound;
      if (rc != SQLITE_ROW) return Fail(*q, "account by token");
      ReadAccount(*q, out);
      return StoreStatus::Ok;
    }));
  }

  StoreCall AccountAndSaveByToken(std::string_view tokenHash, std::int64_t now, AccountView& out, std::string& save,
                                  bool& hasSave) override {
    return Done(Read([&](Connection& c) {
      Query q(c, kAccountAndSaveByToken);
      q->Text(1, tokenHash).Int(2, now);
      const int rc = q->Step();
      if (rc == SQLITE_DONE) return StoreStatus::NotFound;
      if (rc != SQLITE_ROW) return Fail(*q, "account and save by token");
      ReadAccount(*q, out);
      hasSave = !q->IsNull(5);
      save = hasSave ? q->ColText(5) : std::string();
      return StoreStatus::Ok;
    }));
  }

  StoreCall DropExpiredTokens(std::int64_t accountId, std::int64_t now) override {
    return Exec(kDropExpiredTokens, "drop tokens", [=](SqliteStatement& q) { q.Int(1, accountId).Int(2, now); });
  }

  StoreCall CountAttempt(std::string_view scope, std::string_view key, std::int64_t now, std::int64_t window,
                         std::int64_t& count) override {
    return Write([=, this, &count](Connection& c) {
      Query q(c, kCountAttempt);
      q->Text(1, scope).Text(2, key).Int(3, now).Int(4, window);
      if (q->Step() != SQLITE_ROW) return Fail(*q, "count attempt");
      count = q->ColInt(0);
      return StoreStatus::Ok;
    });
  }

  StoreCall ClearAttempts(std::string_view scope, std::string_view key) override {
    return Exec(kClearAttempts, "clear attempts", [=](SqliteStatement& q) { q.Text(1, scope).Text(2, key); });
  }

  StoreCall ClearLoginAttempts(std::string_view emailKey) override {
    return Exec(kClearLoginAttempts, "clear login attempts", [=](SqliteStatement& q) { q.Text(1, emailKey); });
  }

  StoreCall PutSave(std::int64_t accountId, std::int32_t ver, std::string_view save, std::int64_t now) override {
    return Write([=, this](Connection& c) {
      Query q(c, kPutSave);
      q->Int(1, accountId).Int(2, ver).Text(3, save).Int(4, now);
      const int rc = q->Step();
      if (rc == SQLITE_DONE) return StoreStatus::Ok;
      // The account was deleted after the request's token was checked.
      if (rc == SQLITE_CONSTRAINT_FOREIGNKEY) return StoreStatus::NotFound;
      return Fail(*q, "put save");
    });
  }

  StoreCall Purchase(std::int64_t accountId, int item, std::int64_t price, std::int64_t now,
                     std::int64_t& balance) override {
    return Write([=, this, &balance](Connection& c) {
      WriterTx tx(*this, c);
      return PurchaseIn(tx, PurchaseOrder{accountId, item, price, now}, balance).Get();
    });
  }

  StoreCall CreditAd(const AdCredit& credit, std::int64_t& balance, std::int64_t& countToday) override {
    return Write([this, &credit, &balance, &countToday](Connection& c) {
      WriterTx tx(*this, c);
      return CreditAdIn(tx, credit, balance, countToday).Get();
    });
  }

  StoreCall AddImpression(const Impression& i) override {
    return Exec(kAddImpression, "add impression", [&i](SqliteStatement& q) {
      q.Text(1, i.id).Text(2, i.slot).Int(3, i.userId).Int(4, i.servedAtMs).Int(5, i.durationMs);
    });
  }

  StoreCall GetImpression(std::string_view id, Impression& out) override {
    return Done(Read([&](Connection& c) {
      Query q(c, kGetImpression);
      q->Text(1, id);
      const int rc = q->Step();
      if (rc == SQLITE_DONE) return StoreStatus::NotFound;
      if (rc != SQLITE_ROW) return Fail(*q, "get impression");
      out.id = std::string(id);
      out.slot = q->ColText(0);
      out.userId = q->ColInt(1);
      out.servedAtMs = q->ColInt(2);
      out.durationMs = q->ColInt(3);
      out.state = static_cast<ImpressionState>(q->ColInt(4));
      return StoreStatus::Ok;
    }));
  }

  StoreCall MoveImpression(std::string_view id, ImpressionState from, ImpressionState to) override {
    return Write([=, this](Connection& c) {
      Query q(c, kMoveImpression);
      q->Text(1, id).Int(2, static_cast<int>(from)).Int(3, static_cast<int>(to));
      if (q->Step() != SQLITE_DONE) return Fail(*q, "move impression");
      return q->Changes() == 1 ? StoreStatus::Ok : StoreStatus::Conflict;
    });
  }

  StoreCall PurgeImpressions(std::int64_t servedBeforeMs) override {
    return Exec(kPurgeImpressions, "purge impressions", [=](SqliteStatement& q) { q.Int(1, servedBeforeMs); });
  }

  StoreCall Probe(std::int64_t now) override {
    return Exec(kProbe, "readiness probe", [=](SqliteStatement& q) { q.Int(1, now); });
  }

 private:
  using ConnPool = Pool<Connection>;

  // Reads run at once on the caller's thread: WAL readers never wait for the writer. When all
  // connections are lent the thread waits for one; a free place gets a new connection.
  ConnPool::Lease Lease() {
    auto g = pool_.Take();
    if (!g.conn) g.conn = Open(nullptr);
    if (!g.conn) {
      pool_.Forget();
      log_.Error("sqlite: no database connection");
      return {};
    }
    return pool_.Lend(std::move(g.conn));
  }

  // Another process writing the same file bumps no generation here; its commits are seen once a
  // snapshot is this old (or at once where a read found nothing).
  static constexpr auto kSnapshotAge = std::chrono::milliseconds(5);

  void EndSnapshot(Connection& c) {
    if (!c.snapshotOpen) return;
    c.snapshotOpen = false;
    if (sqlite3_get_autocommit(c.db()) == 0) {
      Query q(c, kCommit);
      q->Step();
    }
  }

  // Keeps the connection's snapshot when it is still current; whether a new one was begun.
  bool Snapshot(Connection& c) {
    const std::uint64_t generation = generation_.load(std::memory_order_acquire);
    const auto now = std::chrono::steady_clock::now();
    if (c.snapshotOpen && c.snapshotGeneration == generation && now - c.snapshotStart < kSnapshotAge &&
        sqlite3_get_autocommit(c.db()) == 0) {
      return false;
    }
    EndSnapshot(c);
    Query q(c, kBeginRead);
    if (q->Step() == SQLITE_DONE) {
      c.snapshotOpen = true;
      c.snapshotGeneration = generation;
      c.snapshotStart = now;
    }  // otherwise the read runs on its own, in autocommit mode
    return true;
  }

  // A result that is there already, as a store call (reads finish before they return).
  static StoreCall Done(StoreStatus s) { co_return s; }

  template <class Fn>
  StoreStatus Read(Fn fn) {
    auto c = Lease();
    if (!c) return StoreStatus::Failed;
    const bool fresh = Snapshot(*c);
    StoreStatus s = fn(*c);
    if (s == StoreStatus::NotFound && !fresh) {
      // Perhaps added a moment ago by another process (a token it just issued): look once more.
      EndSnapshot(*c);
      Snapshot(*c);
      s = fn(*c);
    }
    if (s == StoreStatus::Failed) EndSnapshot(*c);
    return s;
  }

  StoreStatus Fail(const SqliteStatement& q, const char* what) {
    log_.Error(std::string("sqlite: ") + what + ": " + q.Error());
    return StoreStatus::Failed;
  }

  // Why a conditional change of an account touched no row: it is gone, or its password changed.
  StoreStatus Missing(Connection& c, std::int64_t accountId) {
    Query q(c, kAccountExists);
    q->Int(1, accountId);
    const int rc = q->Step();
    if (rc == SQLITE_ROW) return StoreStatus::Conflict;
    if (rc == SQLITE_DONE) return StoreStatus::NotFound;
    return Fail(*q, "account exists");
  }

  // The steps of the point rules (store_rules.h) on the writer's connection. The writer holds the
  // write lock for its whole batch, so nothing else writes between the steps; a status other than
  // Ok makes it roll the call's savepoint back.
  class WriterTx {
   public:
    template <class T>
    using Call = Now<T>;

    WriterTx(SqliteStore& store, Connection& c) : store_(store), c_(c) {}

    // SQLite runs no DML inside a WITH clause: the charge, then its record, in the same savepoint.
    Call<StoreStatus> ChargeAndRecord(const PurchaseOrder& o, Charge& out) {
      {
        Query charge(c_, kCharge);
        charge->Int(1, o.accountId).Int(2, o.price);
        const int rc = charge->Step();
        if (rc == SQLITE_ROW) out.charged = charge->ColInt(0);
        else if (rc != SQLITE_DONE) return Answer(store_.Fail(*charge, "charge"));
      }
      if (!out.charged) {
        Query b(c_, kBalance);
        b->Int(1, o.accountId);
        const int rc = b->Step();
        if (rc == SQLITE_ROW) out.held = b->ColInt(0);
        else if (rc != SQLITE_DONE) return Answer(store_.Fail(*b, "balance"));
        return Answer(StoreStatus::Ok);
      }
      Query p(c_, kInsertPurchase);
      p->Int(1, o.accountId).Int(2, o.item).Int(3, o.price).Int(4, o.now);
      return Answer(p->Step() == SQLITE_DONE ? StoreStatus::Ok : store_.Fail(*p, "record purchase"));
    }

    Call<StoreStatus> LockAdState(std::int64_t accountId, AdState& out) {
      Query s(c_, kAdState);
      s->Int(1, accountId);
      const int rc = s->Step();
      if (rc == SQLITE_DONE) return Answer(StoreStatus::NotFound);
      if (rc != SQLITE_ROW) return Answer(store_.Fail(*s, "ad state"));
      out.day = s->ColInt(0);
      out.count = s->ColInt(1);
      return Answer(StoreStatus::Ok);
    }

    Call<StoreStatus> RecordCredit(const AdCredit& credit) {
      Query ins(c_, kInsertCredit);
      ins->Text(1, credit.transactionId)
          .Int(2, credit.accountId)
          .Int(3, credit.points)
          .Int(4, credit.day)
          .Int(5, credit.now);
      if (ins->Step() != SQLITE_DONE) return Answer(store_.Fail(*ins, "insert credit"));
      return Answer(ins->Changes() == 0 ? StoreStatus::Conflict : StoreStatus::Ok);
    }

    Call<StoreStatus> ApplyCredit(const AdCredit& credit, std::int64_t newCount, std::int64_t& balance) {
      Query u(c_, kApplyCredit);
      u->Int(1, credit.accountId).Int(2, credit.points).Int(3, credit.day).Int(4, newCount).Int(5, kMaxWireInt);
      if (u->Step() != SQLITE_ROW) return Answer(store_.Fail(*u, "apply credit"));
      balance = u->ColInt(0);
      return Answer(StoreStatus::Ok);
    }

   private:
    static Call<StoreStatus> Answer(StoreStatus s) { return Call<StoreStatus>::Ready(s); }

    SqliteStore& store_;
    Connection& c_;
  };

  // Hands a write to the committer and resumes the caller, on its own thread, once the batch that
  // carried it is durable. `work` runs on the committer's thread while the caller waits, so it may
  // refer to the caller's arguments.
  template <class Work>
  StoreCall Write(Work work) {
    auto home = asio::prefer(co_await asio::this_coro::executor, asio::execution::outstanding_work.tracked);
    auto initiation = [this, home, work = std::move(work)](auto handler) mutable {
      auto h = std::make_shared<decltype(handler)>(std::move(handler));
      committer_->Submit(std::move(work),
                         [home, h](StoreStatus s) { asio::post(home, [h, s] { std::move (*h)(s); }); });
    };
    auto op = asio::async_initiate<decltype(asio::use_awaitable), void(StoreStatus)>(std::move(initiation),
                                                                                     asio::use_awaitable);
    co_return co_await std::move(op);
  }

  template <class BindFn>
  StoreCall Exec(Sql which, const char* what, BindFn bind) {
    return Write([this, which, what, bind](Connection& c) {
      Query q(c, which);
      bind(*q);
      return q->Step() == SQLITE_DONE ? StoreStatus::Ok : Fail(*q, what);
    });
  }

  // The readiness probe's write, at start: a full disk is found before the port opens.
  bool WriteProbe(sqlite3* db, std::string& error) {
    SqliteStatement probe(db, kSql[kProbe]);
    probe.Int(1, static_cast<std::int64_t>(std::time(nullptr)));
    if (probe.Step() == SQLITE_DONE) return true;
    error = "sqlite: the database " + path_ + " does not take writes: " + probe.Error();
    return false;
  }

  bool Migrate(sqlite3* db, std::string& error) {
    auto fail = [&](const std::string& what) {
      error = "sqlite migration: " + what + ": " + sqlite3_errmsg(db);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    };
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("journal");
    if (sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
                     "name TEXT NOT NULL, applied_at INTEGER NOT NULL)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      return fail("schema_migrations");
    }
    // The write lock keeps a second server process from applying the same migration.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("lock");
    std::int64_t current = 0;
    {
      SqliteStatement version(db, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
      if (!version.Prepared()) return fail("read version");
      if (version.Step() == SQLITE_ROW) current = version.ColInt(0);
    }
    const auto& list = sqliteMigrations();
    if (!list.empty() && current > list.back().version) {
      error = "the database schema (version " + std::to_string(current) + ") is newer than this server";
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
    for (const auto& m : list) {
      if (m.version <= current) continue;
      const std::string sql(m.sql);
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return fail("migration " + std::to_string(m.version));
      }
      int rc = SQLITE_ERROR;
      {
        SqliteStatement record(db,
                               "INSERT INTO schema_migrations (version, name, applied_at) VALUES (?1, ?2, "
                               "CAST(strftime('%s','now') AS INTEGER))");
        rc = record.Int(1, m.version).Text(2, m.name).Step();
      }
      if (rc != SQLITE_DONE) return fail("record migration");
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("commit");
    return true;
  }

  std::string path_;
  ServerLog& log_;
  ConnPool pool_;
  std::atomic<std::uint64_t> generation_{0};  ///< batches committed by this process's writer
  std::unique_ptr<Committer> committer_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, int poolSize, ServerLog& log, std::string& error) {
  if (!MigrationsInOrder(sqliteMigrations())) {
    error = "embedded sqlite migrations are not numbered 1, 2, 3, ...";
    return nullptr;
  }
  // Memory statistics cost a global mutex on every allocation; nothing here reads them.
  static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)configured;
  auto store = std::make_unique<SqliteStore>(path, poolSize, log);
  if (!store->Start(error)) return nullptr;
  return store;
}

}  // namespace qf::server
