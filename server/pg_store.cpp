// PostgreSQL implementation of the store: pooled libpq connections in non-blocking mode, their
// sockets waited on by the I/O thread of the request, statements prepared once per connection.
#include "pg_store.h"

#include <libpq-fe.h>

#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "migrations.h"
#include "pool.h"
#include "server_log.h"
#include "store_rules.h"

namespace qf::server {
namespace {

namespace asio = boost::asio;
using Socket = asio::posix::stream_descriptor;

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
  kPurchase,
  kLockAdState,
  kInsertCredit,
  kApplyCredit,
  kAddImpression,
  kGetImpression,
  kMoveImpression,
  kPurgeImpressions,
  kLoginOf,
  kLockAccount,
  kReplacePassword,
  kRevokeTokens,
  kDeleteAccount,
  kDeleteImpressionsOf,
  kClearLoginAttempts,
  kProbe,
  kSqlCount
};

constexpr std::array<const char*, kSqlCount> kSql = {
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
    "INSERT INTO accounts (email, name, password_hash, created_at) VALUES ($1, $2, $3, $4::bigint) RETURNING id",
    "SELECT id, name, password_hash, points, password_gen FROM accounts WHERE email = $1",
    "UPDATE accounts SET password_hash = $2 WHERE id = $1::bigint AND password_gen = $3::bigint",
    // Checked and added in one statement. The share lock makes it wait for a password change or a
    // deletion of the account that is under way, and then see its outcome: no token for a
    // password replaced since it was checked, nor for an account that is gone.
    "INSERT INTO tokens (token_hash, account_id, expires_at) SELECT $1, id, $3::bigint FROM accounts "
    "WHERE id = $2::bigint AND password_gen = $4::bigint FOR SHARE",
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
    // One statement, so one round trip: the charge, the purchase record only when the charge took,
    // and the balance as it was before (the answer when the points did not cover the price).
    // Concurrent charges of one account queue on its row; each re-checks the balance it finds.
    "WITH charged AS (UPDATE accounts SET points = points - $2::bigint WHERE id = $1::bigint AND points >= $2::bigint "
    "RETURNING points), recorded AS (INSERT INTO purchases (account_id, item, price, created_at) "
    "SELECT $1::bigint, $3::integer, $2::bigint, $4::bigint FROM charged) "
    // The balance that fell short is read under a share lock, so a purchase that waited for the
    // account's deletion finds no account rather than the balance of its snapshot.
    "SELECT (SELECT points FROM charged), (SELECT points FROM accounts WHERE id = $1::bigint "
    "AND NOT EXISTS (SELECT 1 FROM charged) FOR SHARE)",
    "SELECT ad_day, ad_count FROM accounts WHERE id = $1::bigint FOR UPDATE",
    "INSERT INTO ad_credits (transaction_id, account_id, points, day, created_at) "
    "VALUES ($1, $2::bigint, $3::bigint, $4::bigint, $5::bigint) ON CONFLICT (transaction_id) DO NOTHING",
    "UPDATE accounts SET points = LEAST(points + $2::bigint, $5::bigint), ad_day = $3::bigint, ad_count = $4::bigint "
    "WHERE id = $1::bigint RETURNING points",
    "INSERT INTO adnet_impressions (id, slot, user_id, served_at_ms, duration_ms, state) "
    "VALUES ($1, $2, $3::bigint, $4::bigint, $5::bigint, 0)",
    "SELECT slot, user_id, served_at_ms, duration_ms, state FROM adnet_impressions WHERE id = $1",
    "UPDATE adnet_impressions SET state = $3::integer WHERE id = $1 AND state = $2::integer",
    "DELETE FROM adnet_impressions WHERE served_at_ms < $1::bigint",
    "SELECT email, password_hash, password_gen FROM accounts WHERE id = $1::bigint",
    "SELECT password_gen FROM accounts WHERE id = $1::bigint FOR UPDATE",
    "UPDATE accounts SET password_hash = $2, password_gen = password_gen + 1 WHERE id = $1::bigint",
    "DELETE FROM tokens WHERE account_id = $1::bigint AND token_hash <> $2",
    "DELETE FROM accounts WHERE id = $1::bigint",
    "DELETE FROM adnet_impressions WHERE user_id = $1::bigint",
    // The account-wide rows, and the per-address ones: their keys start with the account's key and ':'.
    "DELETE FROM login_attempts WHERE (scope IN ('email', 'pace') AND key = $1) "
    "OR (scope = 'pair' AND substr(key, 1, length($1) + 1) = $1 || ':')",
    "INSERT INTO server_values (name, value, updated_at) VALUES ('ready', '', $1::bigint) "
    "ON CONFLICT (name) DO UPDATE SET updated_at = excluded.updated_at",
};

std::string StatementName(std::size_t i) { return "qf" + std::to_string(i); }

const char* PreparedName(Sql which) {
  static const std::array<std::string, kSqlCount> kNames = [] {
    std::array<std::string, kSqlCount> names;
    for (std::size_t i = 0; i < kSqlCount; ++i) names[i] = StatementName(i);
    return names;
  }();
  return kNames[which].c_str();
}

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

// A statement's outcome: its result, or why there is none (the connection failed).
class Result {
 public:
  Result() = default;
  explicit Result(PGresult* r) : r_(r) {}
  static Result Broken(std::string why) {
    Result r;
    r.why_ = std::move(why);
    return r;
  }
  ~Result() { PQclear(r_); }
  Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)), why_(std::move(o.why_)) {}
  Result& operator=(Result&& o) noexcept {
    std::swap(r_, o.r_);
    std::swap(why_, o.why_);
    return *this;
  }
  bool Ok() const {
    const auto s = PQresultStatus(r_);
    return r_ != nullptr && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK);
  }
  // No answer came: the connection broke, or none could be had.
  bool Lost() const { return r_ == nullptr; }
  int Rows() const { return PQntuples(r_); }
  bool Affected() const { return r_ != nullptr && std::strcmp(PQcmdTuples(r_), "0") != 0 && *PQcmdTuples(r_) != '\0'; }
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
  }
  bool IsNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  std::int64_t Int(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
  std::string SqlState() const {
    const char* s = r_ == nullptr ? nullptr : PQresultErrorField(r_, PG_DIAG_SQLSTATE);
    return s == nullptr ? std::string() : s;
  }
  // Only the primary message: the detail line may quote row values.
  std::string Message() const {
    const char* m = r_ == nullptr ? nullptr : PQresultErrorField(r_, PG_DIAG_MESSAGE_PRIMARY);
    if (m != nullptr) return m;
    return why_.empty() ? std::string("no result") : why_;
  }

 private:
  PGresult* r_ = nullptr;
  std::string why_;
};

std::string Trimmed(const char* text) {
  std::string s = text == nullptr ? std::string() : text;
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Notices and warnings of the server (and libpq's own) go to the error log instead of stderr.
void NoticeToLog(void* arg, const PGresult* r) {
  auto* log = static_cast<ServerLog*>(arg);
  const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
  const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
  const std::string level = severity == nullptr ? "NOTICE" : severity;
  const std::string text =
      "postgresql: " + level + ": " + (primary != nullptr ? std::string(primary) : Trimmed(PQresultErrorMessage(r)));
  if (level == "NOTICE" || level == "INFO" || level == "LOG" || level == "DEBUG") log->Info(text);
  else log->Warn(text);
}

// The connection parameters: the operator's setting, with UTF-8 asked for in the start-up packet
// (no extra round trip, and libpq knows the encoding from the first byte).
PGconn* StartConnecting(const std::string& conninfo, bool blocking) {
  const char* keys[] = {"dbname", "client_encoding", nullptr};
  const char* values[] = {conninfo.c_str(), "UTF8", nullptr};
  return blocking ? PQconnectdbParams(keys, values, 1) : PQconnectStartParams(keys, values, 1);
}

class Connection {
 public:
  Connection(PGconn* c, ServerLog& log) : c_(c) { PQsetNoticeReceiver(c_, &NoticeToLog, &log); }
  ~Connection() {
    Unbind();
    PQfinish(c_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  PGconn* get() const { return c_; }
  bool Healthy() const { return PQstatus(c_) == CONNECTION_OK; }
  // A connection left inside a transaction or with a reply unread is not lent again.
  bool Reusable() const { return Healthy() && PQtransactionStatus(c_) == PQTRANS_IDLE; }

  // Registers the socket with the reactor of the caller's I/O thread; a connection lent to another
  // thread than last time, or whose socket changed, is registered anew.
  void Bind(const asio::any_io_executor& ex) {
    const int fd = PQsocket(c_);
    auto* ctx = &asio::query(ex, asio::execution::context);
    if (socket_ && fd == fd_ && ctx == ctx_) return;
    Unbind();
    if (fd < 0) return;
    socket_.emplace(ex, fd);
    fd_ = fd;
    ctx_ = ctx;
  }
  // The socket belongs to libpq: the reactor forgets it without closing it.
  void Unbind() {
    if (socket_) socket_->release();
    socket_.reset();
    fd_ = -1;
    ctx_ = nullptr;
  }

  // Reads whatever arrived while the connection sat in the pool. A server that restarted or ended
  // the session shows as a closed socket here, before a request is sent on it.
  // (A server ending a session first sends its reason, which libpq hands to the notice receiver,
  // then closes; the close is seen by peeking once the reason has been read.)
  bool StillUsable() {
    if (!Healthy() || PQtransactionStatus(c_) != PQTRANS_IDLE) return false;
    for (int round = 0; round < 4; ++round) {
      char byte = 0;
      const ssize_t n = ::recv(PQsocket(c_), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n == 0) return false;                                   // closed by the server
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;  // nothing came: the usual case, one system call
      if (PQconsumeInput(c_) == 0) return false;
      const bool busy = PQisBusy(c_) != 0;  // parses what was read: a notice goes to the log
      if (busy || !Healthy()) return false;
    }
    return false;  // still talking while idle: not a connection to trust
  }

  // The I/O thread this connection's socket is registered with, if any.
  const asio::execution_context* Home() const { return ctx_; }

  // The reactor reports a socket's readiness once per change (edge-triggered): a reply that came
  // while nobody waited is not reported again. So the socket is asked first, and the reactor only
  // when the socket is not ready now.
  asio::awaitable<bool> Wait(Socket::wait_type what) {
    if (!socket_) co_return false;
    pollfd now{fd_, static_cast<short>(what == Socket::wait_read ? POLLIN : POLLOUT), 0};
    if (::poll(&now, 1, 0) > 0) co_return true;
    boost::system::error_code ec;
    co_await socket_->async_wait(what, asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  }

  // Sends what libpq has queued, waiting for room in the socket when it is full.
  asio::awaitable<bool> Flush() {
    for (;;) {
      const int rc = PQflush(c_);
      if (rc == 0) co_return true;
      if (rc < 0) co_return false;
      auto waiting = Wait(Socket::wait_write);
      if (!co_await std::move(waiting)) co_return false;
      if (PQconsumeInput(c_) == 0) co_return false;
    }
  }

  // Waits until the next result can be taken without blocking; false when the connection failed.
  asio::awaitable<bool> Ready() {
    if (!Healthy()) co_return false;
    while (PQisBusy(c_) != 0) {
      auto waiting = Wait(Socket::wait_read);
      if (!co_await std::move(waiting)) co_return false;
      if (PQconsumeInput(c_) == 0) co_return false;
    }
    co_return true;
  }

  // The first result of the statement just sent; the rest (there are none for one statement) are read and dropped.
  asio::awaitable<Result> Collect() {
    Result first;
    bool have = false;
    for (;;) {
      auto ready = Ready();
      if (!co_await std::move(ready)) co_return Result::Broken(Trimmed(PQerrorMessage(c_)));
      PGresult* r = PQgetResult(c_);
      if (r == nullptr) break;
      if (!have) {
        first = Result(r);
        have = true;
      } else {
        PQclear(r);
      }
    }
    if (!have) co_return Result::Broken(Trimmed(PQerrorMessage(c_)));
    co_return first;
  }

  asio::awaitable<Result> Run(Sql which, Params& p) {
    if (PQsendQueryPrepared(c_, PreparedName(which), p.Count(), p.Values(), nullptr, nullptr, 0) == 0) {
      co_return Result::Broken(Trimmed(PQerrorMessage(c_)));
    }
    auto flushing = Flush();
    if (!co_await std::move(flushing)) co_return Result::Broken(Trimmed(PQerrorMessage(c_)));
    auto collecting = Collect();
    co_return co_await std::move(collecting);
  }
  asio::awaitable<Result> Run(Sql which) {
    Params none;
    auto running = Run(which, none);
    co_return co_await std::move(running);
  }

  // Prepares every statement in one round trip (pipeline mode); the reason in `error` when one fails.
  asio::awaitable<bool> PrepareAll(std::string& error) {
    if (PQenterPipelineMode(c_) == 0) {
      error = "cannot enter pipeline mode";
      co_return false;
    }
    for (std::size_t i = 0; i < kSqlCount; ++i) {
      if (PQsendPrepare(c_, StatementName(i).c_str(), kSql[i], 0, nullptr) == 0) {
        error = Trimmed(PQerrorMessage(c_));
        co_return false;
      }
    }
    if (PQpipelineSync(c_) == 0) {
      error = Trimmed(PQerrorMessage(c_));
      co_return false;
    }
    auto flushing = Flush();
    if (!co_await std::move(flushing)) {
      error = Trimmed(PQerrorMessage(c_));
      co_return false;
    }
    std::size_t index = 0;
    for (;;) {
      auto ready = Ready();
      if (!co_await std::move(ready)) {
        error = Trimmed(PQerrorMessage(c_));
        co_return false;
      }
      PGresult* raw = PQgetResult(c_);
      if (raw == nullptr) continue;  // the end of one statement's results
      Result r(raw);
      const auto status = PQresultStatus(raw);
      if (status == PGRES_PIPELINE_SYNC) break;
      if (status != PGRES_COMMAND_OK && error.empty()) {
        error = "cannot prepare statement " + std::to_string(index) + " (" + r.Message() + ")";
      }
      ++index;
    }
    PQexitPipelineMode(c_);
    co_return error.empty();
  }

 private:
  PGconn* c_;
  std::optional<Socket> socket_;
  int fd_ = -1;
  asio::execution_context* ctx_ = nullptr;
};

// Lends connections without holding a thread: a caller finding none free is resumed (on its own
// executor) when one is handed back or a place to open a new one frees up.
using ConnPool = Pool<Connection>;
using Lease = ConnPool::Lease;

// One I/O thread's pipeline: a connection in libpq's pipeline mode that carries the single
// statements of every request on that thread at once. Each statement is sent with its own sync
// (so each is its own transaction, as without the pipeline) and the replies come back in order;
// whoever waits at the front reads them and hands each to its caller. Only that thread touches it.
class Line {
 public:
  struct Waiter {
    explicit Waiter(const asio::any_io_executor& ex) : wake(ex, asio::steady_timer::time_point::max()) {}
    asio::steady_timer wake;
    Result result;
    bool have = false;
    bool done = false;
  };

  std::unique_ptr<Connection> conn;
  bool connecting = false;
  bool broken = false;  ///< replaced once the last caller on it is answered

  bool Idle() const { return inflight_.empty(); }

  // Sends the statement; false when it could not even be queued.
  bool Send(Params& p, const char* name, Waiter& me) {
    if (PQsendQueryPrepared(conn->get(), name, p.Count(), p.Values(), nullptr, nullptr, 0) == 0) return false;
    inflight_.push_back(&me);
    if (PQpipelineSync(conn->get()) == 0) {
      // The replies could no longer be told apart: nobody waits on this connection any more.
      broken = true;
      FailAll(Trimmed(PQerrorMessage(conn->get())));
    }
    return true;
  }

  // Waits for this caller's reply, reading the replies of those ahead of it when it is its turn.
  asio::awaitable<void> Await(Waiter& me) {
    while (!me.done) {
      if (reading_) {
        boost::system::error_code ec;
        me.wake.expires_at(asio::steady_timer::time_point::max());
        co_await me.wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        continue;
      }
      reading_ = true;
      int empty = 0;
      while (!me.done) {
        auto ready = conn->Ready();
        bool ok = co_await std::move(ready);
        if (ok && empty > 1) {
          // Nothing to take though replies are due: wait for the socket rather than spin.
          auto waiting = conn->Wait(Socket::wait_read);
          ok = co_await std::move(waiting) && PQconsumeInput(conn->get()) != 0;
          empty = 0;
        }
        if (!ok) {
          broken = true;
          FailAll(Trimmed(PQerrorMessage(conn->get())));
          break;
        }
        PGresult* r = PQgetResult(conn->get());
        if (r == nullptr) {
          ++empty;  // the end of one statement's results; its sync follows
          continue;
        }
        empty = 0;
        Waiter* head = inflight_.front();
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
          PQclear(r);
          inflight_.pop_front();
          if (!head->have) head->result = Result::Broken("no result");
          head->done = true;
          if (head != &me) head->wake.cancel();
        } else if (!head->have) {
          head->result = Result(r);
          head->have = true;
        } else {
          PQclear(r);
        }
      }
      reading_ = false;
      if (!inflight_.empty()) inflight_.front()->wake.cancel();  // the next in line reads on
    }
  }

 private:
  void FailAll(const std::string& why) {
    for (Waiter* w : inflight_) {
      w->result = Result::Broken(why);
      w->done = true;
      w->wake.cancel();
    }
    inflight_.clear();
  }

  std::deque<Waiter*> inflight_;
  bool reading_ = false;
};

// The account columns that the token look-ups select first, in this order.
void ReadAccount(const Result& r, AccountView& out) {
  out.id = r.Int(0, 0);
  out.name = r.Text(0, 1);
  out.points = r.Int(0, 2);
  out.adDay = r.Int(0, 3);
  out.adCount = r.Int(0, 4);
}

// Whether the database can be reached. While it cannot, every call answers Unavailable (503) at
// once, one caller at a time tries a new connection (a few times a second), and the log gets one
// line when the outage begins and one when it ends, however many calls came in between.
class Outage {
 public:
  explicit Outage(ServerLog& log) : log_(log) {}

  bool Active() const { return active_.load(std::memory_order_acquire); }

  // Whether this caller may try to connect now.
  bool MayTry() {
    if (!Active()) return true;
    const std::int64_t now = NowMs();
    std::int64_t next = nextTryMs_.load(std::memory_order_relaxed);
    return now >= next && nextTryMs_.compare_exchange_strong(next, now + kRetryMs, std::memory_order_relaxed);
  }

  // A connection could not be opened.
  void Down(const std::string& why) {
    nextTryMs_.store(NowMs() + kRetryMs, std::memory_order_relaxed);
    if (active_.exchange(true, std::memory_order_acq_rel)) return;
    sinceMs_.store(NowMs(), std::memory_order_relaxed);
    refused_.store(0, std::memory_order_relaxed);
    // libpq's message may run over several lines; the log keeps one line per event.
    std::string line;
    for (const char c : why) {
      if (c == '\n') line += "; ";
      else if (c != '\t' && c != '\r') line += c;
    }
    log_.Error(line + "; the database is unreachable, calls answer 503 until it is back");
  }

  // A connection was opened.
  void Up() {
    if (!active_.exchange(false, std::memory_order_acq_rel)) return;
    const double seconds = static_cast<double>(NowMs() - sinceMs_.load(std::memory_order_relaxed)) / 1000.0;
    char text[160];
    std::snprintf(text, sizeof text,
                  "postgresql: the database is reachable again after %.1f s (%lld calls answered 503)", seconds,
                  static_cast<long long>(refused_.load(std::memory_order_relaxed)));
    log_.Info(text);
  }

  void CountRefused() { refused_.fetch_add(1, std::memory_order_relaxed); }

 private:
  static constexpr std::int64_t kRetryMs = 200;
  static std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  ServerLog& log_;
  std::atomic<bool> active_{false};
  std::atomic<std::int64_t> nextTryMs_{0};
  std::atomic<std::int64_t> sinceMs_{0};
  std::atomic<std::int64_t> refused_{0};
};

// Whether a statement may be sent again after its connection broke: reads may, writes may not
// (the first attempt may have been committed before the connection went).
enum class Retry { Safe, Never };

class PgStore final : public Store {
 public:
  PgStore(std::string conninfo, int poolSize, ServerLog& log)
      : conninfo_(std::move(conninfo)), log_(log), pool_(poolSize, "postgresql"), outage_(log) {}

  // Opens and prepares a connection without blocking the thread (libpq's non-blocking connect).
  asio::awaitable<std::unique_ptr<Connection>> Connect(std::string* error) {
    auto ex = co_await asio::this_coro::executor;
    auto conn = std::make_unique<Connection>(StartConnecting(conninfo_, false), log_);
    auto fail = [&](const std::string& what) -> std::unique_ptr<Connection> {
      // libpq's connection message names host and user but never the password.
      const std::string msg = "postgresql: " + what;
      if (error != nullptr) *error = msg;
      else outage_.Down(msg);
      return nullptr;
    };
    if (conn->get() == nullptr || PQstatus(conn->get()) == CONNECTION_BAD) {
      co_return fail("cannot connect: " + Trimmed(PQerrorMessage(conn->get())));
    }
    PostgresPollingStatusType poll = PGRES_POLLING_WRITING;
    while (poll != PGRES_POLLING_OK) {
      if (poll == PGRES_POLLING_FAILED) co_return fail("cannot connect: " + Trimmed(PQerrorMessage(conn->get())));
      conn->Bind(ex);  // libpq may move to another socket (another address, or a retry without TLS)
      auto waiting = conn->Wait(poll == PGRES_POLLING_READING ? Socket::wait_read : Socket::wait_write);
      if (!co_await std::move(waiting)) co_return fail("cannot connect: the socket failed");
      poll = PQconnectPoll(conn->get());
    }
    conn->Bind(ex);
    if (PQsetnonblocking(conn->get(), 1) != 0) co_return fail("cannot switch to non-blocking mode");
    std::string why;
    auto preparing = conn->PrepareAll(why);
    if (!co_await std::move(preparing)) co_return fail(why);
    outage_.Up();
    co_return conn;
  }

  // Migrates on a plain blocking connection (start-up may block; the statements cannot be prepared
  // before the tables exist), then opens the first pooled connection the way all others are opened.
  bool Start(std::string& error) {
    {
      Connection plain(StartConnecting(conninfo_, true), log_);
      if (plain.get() == nullptr || !plain.Healthy()) {
        error = "postgresql: cannot connect: " + Trimmed(PQerrorMessage(plain.get()));
        return false;
      }
      if (!Migrate(plain, error)) return false;
      // The readiness probe's write, at start: a read-only database (a standby, a full disk) is
      // found before the port opens.
      const std::string now = std::to_string(static_cast<long long>(std::time(nullptr)));
      const char* values[1] = {now.c_str()};
      Result probe(PQexecParams(plain.get(), kSql[kProbe], 1, nullptr, values, nullptr, nullptr, 0));
      if (!probe.Ok()) {
        error = "postgresql: the database does not take writes: " + probe.Message();
        return false;
      }
    }
    asio::io_context io;
    std::unique_ptr<Connection> first;
    asio::co_spawn(io, OpenFirst(first, error), asio::detached);
    io.run();
    if (!first) return false;
    first->Unbind();  // registered with this short-lived context only
    pool_.Seed(std::move(first));
    return true;
  }

  asio::awaitable<void> OpenFirst(std::unique_ptr<Connection>& out, std::string& error) {
    out = co_await Connect(&error);
  }

  StoreCall CreateAccount(const NewAccount& a, std::int64_t& id) override {
    Params p;
    p.Text(a.email).Text(a.name).Text(a.passwordHash).Int(a.now);
    Result r = co_await Query(kInsertAccount, p, Retry::Never);
    if (r.Ok() && r.Rows() == 1) {
      id = r.Int(0, 0);
      co_return StoreStatus::Ok;
    }
    if (r.SqlState() == "23505") co_return StoreStatus::Conflict;
    co_return Fail(r, "insert account");
  }

  StoreCall FindLogin(std::string_view email, Credentials& out) override {
    Params p;
    p.Text(email);
    Result r = co_await Query(kFindLogin, p, Retry::Safe);
    if (!r.Ok()) co_return Fail(r, "find login");
    if (r.Rows() == 0) co_return StoreStatus::NotFound;
    out.id = r.Int(0, 0);
    out.name = r.Text(0, 1);
    out.passwordHash = r.Text(0, 2);
    out.points = r.Int(0, 3);
    out.passwordGen = r.Int(0, 4);
    co_return StoreStatus::Ok;
  }

  StoreCall SetPasswordHash(std::int64_t accountId, std::string_view hash, std::int64_t passwordGen) override {
    Params p;
    p.Int(accountId).Text(hash).Int(passwordGen);
    co_return co_await Exec(kSetHash, p, "set password hash");
  }

  StoreCall LoginOf(std::int64_t accountId, Credentials& out, std::string& email) override {
    Params p;
    p.Int(accountId);
    Result r = co_await Query(kLoginOf, p, Retry::Safe);
    if (!r.Ok()) co_return Fail(r, "login of");
    if (r.Rows() == 0) co_return StoreStatus::NotFound;
    out.id = accountId;
    email = r.Text(0, 0);
    out.passwordHash = r.Text(0, 1);
    out.passwordGen = r.Int(0, 2);
    co_return StoreStatus::Ok;
  }

  StoreCall ReplacePassword(std::int64_t accountId, std::string_view hash, std::int64_t expectGen,
                            std::string_view keepTokenHash) override {
    auto leasing = Acquire();
    Lease c = co_await std::move(leasing);
    if (!c) co_return Unreachable();
    StoreStatus s = co_await Begin(*c);
    // The row lock comes first: a login issuing a token waits for it, and the tokens are revoked
    // by a later statement, which sees every token committed before the lock was granted.
    if (s == StoreStatus::Ok) s = co_await LockAccount(*c, accountId, expectGen);
    if (s == StoreStatus::Ok) {
      Params p;
      p.Int(accountId).Text(hash);
      Result r = co_await c->Run(kReplacePassword, p);
      if (!r.Ok()) s = Fail(r, "replace password");
    }
    if (s == StoreStatus::Ok) {
      Params p;
      p.Int(accountId).Text(keepTokenHash);
      Result r = co_await c->Run(kRevokeTokens, p);
      if (!r.Ok()) s = Fail(r, "revoke tokens");
    }
    co_return co_await Finish(*c, s);
  }

  StoreCall DeleteAccount(std::int64_t accountId, std::string_view emailKey, std::int64_t expectGen) override {
    auto leasing = Acquire();
    Lease c = co_await std::move(leasing);
    if (!c) co_return Unreachable();
    StoreStatus s = co_await Begin(*c);
    if (s == StoreStatus::Ok) s = co_await LockAccount(*c, accountId, expectGen);
    // The save and the tokens go with the account, the ledger's links are cleared (foreign keys).
    const std::array<std::pair<Sql, const char*>, 3> steps = {{{kDeleteImpressionsOf, "delete impressions"},
                                                               {kClearLoginAttempts, "delete attempts"},
                                                               {kDeleteAccount, "delete account"}}};
    for (const auto& [which, what] : steps) {
      if (s != StoreStatus::Ok) break;
      Params p;
      if (which == kClearLoginAttempts) p.Text(emailKey);
      else p.Int(accountId);
      Result r = co_await c->Run(which, p);
      if (!r.Ok()) s = Fail(r, what);
    }
    co_return co_await Finish(*c, s);
  }

  StoreCall AddToken(std::string_view tokenHash, std::int64_t accountId, std::int64_t passwordGen,
                     std::int64_t expiresAt) override {
    Params p;
    p.Text(tokenHash).Int(accountId).Int(expiresAt).Int(passwordGen);
    Result r = co_await Query(kAddToken, p, Retry::Never);
    if (!r.Ok()) co_return Fail(r, "add token");
    co_return r.Affected() ? StoreStatus::Ok : StoreStatus::NotFound;
  }

  StoreCall AccountByToken(std::string_view tokenHash, std::int64_t now, AccountView& out) override {
    Params p;
    p.Text(tokenHash).Int(now);
    Result r = co_await Query(kAccountByToken, p, Retry::Safe);
    if (!r.Ok()) co_return Fail(r, "account by token");
    if (r.Rows() == 0) co_return StoreStatus::NotFound;
    ReadAccount(r, out);
    co_return StoreStatus::Ok;
  }

  StoreCall AccountAndSaveByToken(std::string_view tokenHash, std::int64_t now, AccountView& out, std::string& save,
                                  bool& hasSave) override {
    Params p;
    p.Text(tokenHash).Int(now);
    Result r = co_await Query(kAccountAndSaveByToken, p, Retry::Safe);
    if (!r.Ok()) co_return Fail(r, "account and save by token");
    if (r.Rows() == 0) co_return StoreStatus::NotFound;
    ReadAccount(r, out);
    hasSave = !r.IsNull(0, 5);
    save = hasSave ? r.Text(0, 5) : std::string();
    co_return StoreStatus::Ok;
  }

  StoreCall DropExpiredTokens(std::int64_t accountId, std::int64_t now) override {
    Params p;
    p.Int(accountId).Int(now);
    co_return co_await Exec(kDropExpiredTokens, p, "drop tokens");
  }

  StoreCall CountAttempt(std::string_view scope, std::string_view key, std::int64_t now, std::int64_t window,
                         std::int64_t& count) override {
    Params p;
    p.Text(scope).Text(key).Int(now).Int(window);
    Result r = co_await Query(kCountAttempt, p, Retry::Never);
    if (!r.Ok() || r.Rows() != 1) co_return Fail(r, "count attempt");
    count = r.Int(0, 0);
    co_return StoreStatus::Ok;
  }

  StoreCall ClearAttempts(std::string_view scope, std::string_view key) override {
    Params p;
    p.Text(scope).Text(key);
    co_return co_await Exec(kClearAttempts, p, "clear attempts");
  }

  StoreCall ClearLoginAttempts(std::string_view emailKey) override {
    Params p;
    p.Text(emailKey);
    co_return co_await Exec(kClearLoginAttempts, p, "clear login attempts");
  }

  StoreCall PutSave(std::int64_t accountId, std::int32_t ver, std::string_view save, std::int64_t now) override {
    Params p;
    p.Int(accountId).Int(ver).Text(save).Int(now);
    Result r = co_await Query(kPutSave, p, Retry::Never);
    if (r.Ok()) co_return StoreStatus::Ok;
    // The account was deleted after the request's token was checked.
    if (r.SqlState() == "23503") co_return StoreStatus::NotFound;
    co_return Fail(r, "put save");
  }

  StoreCall Purchase(std::int64_t accountId, int item, std::int64_t price, std::int64_t now,
                     std::int64_t& balance) override {
    StatementTx tx{*this};
    const PurchaseOrder order{accountId, item, price, now};
    co_return co_await PurchaseIn(tx, order, balance);
  }

  StoreCall CreditAd(const AdCredit& credit, std::int64_t& balance, std::int64_t& countToday) override {
    auto leasing = Acquire();
    Lease c = co_await std::move(leasing);
    if (!c) co_return Unreachable();
    {
      Result r = co_await c->Run(kBegin);
      if (!r.Ok()) co_return Fail(r, "begin");
    }
    PooledTx tx{*this, *c};
    StoreStatus result = co_await CreditAdIn(tx, credit, balance, countToday);
    if (!c->Healthy()) co_return StoreStatus::Unavailable;  // the server rolled back; the lease forgets the connection
    if (result == StoreStatus::Ok) {
      Result r = co_await c->Run(kCommit);
      if (r.Ok()) co_return StoreStatus::Ok;
      result = Fail(r, "commit");
      if (!c->Healthy()) co_return result;
    }
    Result r = co_await c->Run(kRollback);
    if (!r.Ok()) Fail(r, "rollback");
    co_return result;
  }

  StoreCall AddImpression(const Impression& i) override {
    Params p;
    p.Text(i.id).Text(i.slot).Int(i.userId).Int(i.servedAtMs).Int(i.durationMs);
    co_return co_await Exec(kAddImpression, p, "add impression");
  }

  StoreCall GetImpression(std::string_view id, Impression& out) override {
    Params p;
    p.Text(id);
    Result r = co_await Query(kGetImpression, p, Retry::Safe);
    if (!r.Ok()) co_return Fail(r, "get impression");
    if (r.Rows() == 0) co_return StoreStatus::NotFound;
    out.id = std::string(id);
    out.slot = r.Text(0, 0);
    out.userId = r.Int(0, 1);
    out.servedAtMs = r.Int(0, 2);
    out.durationMs = r.Int(0, 3);
    out.state = static_cast<ImpressionState>(r.Int(0, 4));
    co_return StoreStatus::Ok;
  }

  StoreCall MoveImpression(std::string_view id, ImpressionState from, ImpressionState to) override {
    Params p;
    p.Text(id).Int(static_cast<int>(from)).Int(static_cast<int>(to));
    Result r = co_await Query(kMoveImpression, p, Retry::Never);
    if (!r.Ok()) co_return Fail(r, "move impression");
    co_return r.Affected() ? StoreStatus::Ok : StoreStatus::Conflict;
  }

  StoreCall PurgeImpressions(std::int64_t servedBeforeMs) override {
    Params p;
    p.Int(servedBeforeMs);
    co_return co_await Exec(kPurgeImpressions, p, "purge impressions");
  }

  StoreCall Probe(std::int64_t now) override {
    Params p;
    p.Int(now);
    co_return co_await Exec(kProbe, p, "readiness probe");
  }

 private:
  // A connection for this call, registered with the caller's thread. One the server closed while
  // it sat in the pool (a restart, an idle timeout) is replaced by a fresh one first.
  // With `wait` false, an empty lease at once when no connection is free and none may be opened.
  asio::awaitable<Lease> Acquire(bool wait = true) {
    auto ex = co_await asio::this_coro::executor;
    // Prefers a connection already registered with the caller's thread: moving a socket to
    // another thread's reactor costs two system calls.
    const asio::execution_context* home = &asio::query(ex, asio::execution::context);
    auto here = [home](const Connection& c) { return c.Home() == home; };
    ConnPool::Grant g;
    if (wait) {
      auto taking = pool_.TakeAsync(here);
      g = co_await std::move(taking);
    } else {
      auto free = pool_.TryTake(here);
      if (!free) co_return Lease();
      g = std::move(*free);
    }
    if (g.conn && !g.conn->StillUsable()) {
      log_.Warn("postgresql: a pooled connection was closed by the server; opening a new one");
      g.conn.reset();
    }
    if (!g.conn) {
      if (outage_.MayTry()) {
        auto connecting = Connect(nullptr);
        g.conn = co_await std::move(connecting);
      }
      if (!g.conn) {
        pool_.Forget();  // the outage is logged once, by outage_
        co_return Lease();
      }
    }
    g.conn->Bind(ex);
    co_return pool_.Lend(std::move(g.conn));
  }

  // One statement on a pooled connection. A read whose connection broke under it is sent once
  // more on a fresh connection; a write is not (it may have been committed).
  asio::awaitable<Result> Query(Sql which, Params& p, Retry retry) {
    auto ex = co_await asio::this_coro::executor;
    Line* line = LineFor(ex);  // first, so that the thread's pipeline has its place before writes take more
    if (retry == Retry::Never) {
      // A write waits for its commit to reach the disk, and a pipeline runs one statement at a
      // time: a free pooled connection lets it commit beside the others.
      auto leasing = Acquire(false);
      Lease c = co_await std::move(leasing);
      if (c) {
        auto running = c->Run(which, p);
        co_return co_await std::move(running);
      }
    }
    if (line != nullptr) {
      bool healthy = false;
      auto piping = OnLine(*line, ex, which, p, healthy);
      std::optional<Result> r = co_await std::move(piping);
      if (r && (r->Ok() || healthy || retry == Retry::Never)) co_return std::move(*r);
      // Not sent (the line is being opened), or a read whose connection broke: the pool takes it.
    }
    for (int attempt = 0;; ++attempt) {
      auto leasing = Acquire();
      Lease c = co_await std::move(leasing);
      if (!c) co_return Result::Broken("no database connection");
      auto running = c->Run(which, p);
      Result r = co_await std::move(running);
      if (c->Healthy() || retry == Retry::Never || attempt > 0) co_return r;
      log_.Warn("postgresql: the connection broke during a read (" + r.Message() + "); trying once more");
    }
  }

  // This thread's pipeline, opened on first use while the pool has a place to spare.
  Line* LineFor(const asio::any_io_executor& ex) {
    const asio::execution_context* ctx = &asio::query(ex, asio::execution::context);
    std::lock_guard lock(linesMutex_);
    auto it = lines_.find(ctx);
    if (it != lines_.end()) return it->second.get();
    if (!pool_.TakePlace()) return nullptr;
    return lines_.emplace(ctx, std::make_unique<Line>()).first->second.get();
  }

  // Nothing when the statement was not sent (the line is still being opened or failed to open).
  asio::awaitable<std::optional<Result>> OnLine(Line& line, asio::any_io_executor ex, Sql which, Params& p,
                                                bool& healthy) {
    if (line.connecting || (line.broken && !line.Idle())) co_return std::nullopt;
    if (line.Idle() && (!line.conn || line.broken || !line.conn->StillUsable())) {
      line.broken = false;
      if (line.conn) log_.Warn("postgresql: a pipelined connection was closed by the server; opening a new one");
      line.conn.reset();
      if (!outage_.MayTry()) co_return std::nullopt;
      line.connecting = true;
      auto connecting = Connect(nullptr);
      auto fresh = co_await std::move(connecting);
      line.connecting = false;
      if (!fresh) co_return std::nullopt;
      if (PQenterPipelineMode(fresh->get()) == 0) co_return std::nullopt;
      line.conn = std::move(fresh);
    }
    if (!line.conn) co_return std::nullopt;
    line.conn->Bind(ex);
    Line::Waiter me(ex);
    if (!line.Send(p, PreparedName(which), me)) co_return Result::Broken(Trimmed(PQerrorMessage(line.conn->get())));
    auto flushing = line.conn->Flush();
    co_await std::move(flushing);  // a failure reaches every caller on the line through its reader
    auto waiting = line.Await(me);
    co_await std::move(waiting);
    healthy = line.conn && line.conn->Healthy();  // (another caller may have replaced it meanwhile)
    co_return std::move(me.result);
  }

  // Logs the failure. A broken connection is left behind by its lease, so the next caller gets a
  // fresh one. A call that got no answer at all is Unavailable: during an outage that has been
  // logged already; otherwise the connection broke under it (once per connection, not per call).
  StoreStatus Fail(const Result& r, const char* what) {
    if (r.Lost()) {
      if (outage_.Active()) outage_.CountRefused();
      else log_.Warn(std::string("postgresql: ") + what + ": no answer (" + r.Message() + ")");
      return StoreStatus::Unavailable;
    }
    log_.Error(std::string("postgresql: ") + what + ": " + r.SqlState() + (r.SqlState().empty() ? "" : " ") +
               r.Message());
    return StoreStatus::Failed;
  }

  // No connection could be had (the outage is logged once, by outage_).
  StoreStatus Unreachable() {
    outage_.CountRefused();
    return StoreStatus::Unavailable;
  }

  StoreCall Begin(Connection& c) {
    Result r = co_await c.Run(kBegin);
    co_return r.Ok() ? StoreStatus::Ok : Fail(r, "begin");
  }

  // Locks the account's row for the rest of the transaction: NotFound without it, Conflict when
  // its password is no longer generation `expectGen`.
  StoreCall LockAccount(Connection& c, std::int64_t accountId, std::int64_t expectGen) {
    Params p;
    p.Int(accountId);
    Result r = co_await c.Run(kLockAccount, p);
    if (!r.Ok()) co_return Fail(r, "lock account");
    if (r.Rows() == 0) co_return StoreStatus::NotFound;
    if (expectGen != kAnyPasswordGen && r.Int(0, 0) != expectGen) co_return StoreStatus::Conflict;
    co_return StoreStatus::Ok;
  }

  // Commits when everything went well, otherwise rolls back; the call's outcome.
  StoreCall Finish(Connection& c, StoreStatus result) {
    if (!c.Healthy()) co_return StoreStatus::Unavailable;  // the server rolled back; the lease forgets the connection
    if (result == StoreStatus::Ok) {
      Result r = co_await c.Run(kCommit);
      if (r.Ok()) co_return StoreStatus::Ok;
      result = Fail(r, "commit");
      if (!c.Healthy()) co_return result;
    }
    Result r = co_await c.Run(kRollback);
    if (!r.Ok()) Fail(r, "rollback");
    co_return result;
  }

  StoreCall Exec(Sql which, Params& p, const char* what) {
    Result r = co_await Query(which, p, Retry::Never);
    co_return r.Ok() ? StoreStatus::Ok : Fail(r, what);
  }

  // The purchase of the point rules (store_rules.h) as one statement, its own transaction: one
  // round trip, on a free pooled connection or the thread's pipeline like any single write.
  struct StatementTx {
    template <class T>
    using Call = asio::awaitable<T>;

    PgStore& store;

    Call<StoreStatus> ChargeAndRecord(const PurchaseOrder& o, Charge& out) {
      Params p;
      p.Int(o.accountId).Int(o.price).Int(o.item).Int(o.now);
      Result r = co_await store.Query(kPurchase, p, Retry::Never);
      if (!r.Ok() || r.Rows() != 1) co_return store.Fail(r, "purchase");
      if (!r.IsNull(0, 0)) out.charged = r.Int(0, 0);
      else if (!r.IsNull(0, 1)) out.held = r.Int(0, 1);
      co_return StoreStatus::Ok;
    }
  };

  // The ad credit's steps on one leased connection inside BEGIN ... COMMIT. The row lock taken by
  // the first step serialises credits of one account, so two callbacks cannot both pass the limit.
  struct PooledTx {
    template <class T>
    using Call = asio::awaitable<T>;

    PgStore& store;
    Connection& c;

    Call<StoreStatus> LockAdState(std::int64_t accountId, AdState& out) {
      Params p;
      p.Int(accountId);
      Result r = co_await c.Run(kLockAdState, p);
      if (!r.Ok()) co_return store.Fail(r, "ad state");
      if (r.Rows() == 0) co_return StoreStatus::NotFound;
      out.day = r.Int(0, 0);
      out.count = r.Int(0, 1);
      co_return StoreStatus::Ok;
    }

    Call<StoreStatus> RecordCredit(const AdCredit& credit) {
      Params p;
      p.Text(credit.transactionId).Int(credit.accountId).Int(credit.points).Int(credit.day).Int(credit.now);
      Result r = co_await c.Run(kInsertCredit, p);
      if (!r.Ok()) co_return store.Fail(r, "insert credit");
      co_return r.Affected() ? StoreStatus::Ok : StoreStatus::Conflict;
    }

    Call<StoreStatus> ApplyCredit(const AdCredit& credit, std::int64_t newCount, std::int64_t& balance) {
      Params p;
      p.Int(credit.accountId).Int(credit.points).Int(credit.day).Int(newCount).Int(kMaxWireInt);
      Result r = co_await c.Run(kApplyCredit, p);
      if (!r.Ok() || r.Rows() != 1) co_return store.Fail(r, "apply credit");
      balance = r.Int(0, 0);
      co_return StoreStatus::Ok;
    }
  };

  bool Migrate(Connection& c, std::string& error) {
    auto exec = [&](const char* sql) {
      Result r(PQexec(c.get(), sql));
      if (!r.Ok()) error = "postgresql migration: " + r.SqlState() + " " + r.Message();
      return r.Ok();
    };
    if (!exec("BEGIN")) return false;
    // "already exists, skipping" on every start is no news for the log.
    if (!exec("SET LOCAL client_min_messages = warning")) {
      exec("ROLLBACK");
      return false;
    }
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
  ConnPool pool_;
  Outage outage_;
  std::mutex linesMutex_;
  std::unordered_map<const asio::execution_context*, std::unique_ptr<Line>> lines_;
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
