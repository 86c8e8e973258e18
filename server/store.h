// The storage interface behind the services; SQLite and PostgreSQL implement it alike.
#pragma once

#include <utility>  // Boost 1.74's awaitable.hpp uses std::exchange without including it

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qf::server {

class ServerLog;

// What a store call came to. `Failed` means the backend itself failed (logged by the store).
enum class StoreStatus {
  Ok,
  NotFound,     ///< no such account, token, save or impression
  Conflict,     ///< the e-mail is taken, the transaction was credited already, the impression moved on
  Short,        ///< the balance does not cover the price
  Limit,        ///< the day's rewarded ads are used up
  Unavailable,  ///< the database cannot be reached now (logged once per outage); worth trying again soon
  Failed,
};

// The rows of the login throttle (table login_attempts) by scope. An account's rows are keyed by
// the SHA-256 of its normalised e-mail (`emailKey`); a pair's by that key, ':' and the address.
namespace scope {
inline constexpr std::string_view kAddress = "address";  ///< every login and sign-up from one address
inline constexpr std::string_view kAccount = "email";    ///< every login attempt on one account
inline constexpr std::string_view kPair = "pair";        ///< attempts on one account from one address
inline constexpr std::string_view kPace = "pace";        ///< one account's attempts in the current second
inline constexpr std::string_view kToken = "token";      ///< password checks made with one token
}  // namespace scope

// Any password generation, for an operator's command that acts whatever the password is now.
inline constexpr std::int64_t kAnyPasswordGen = -1;

struct NewAccount {
  std::string email;  ///< normalised (lower-case)
  std::string name;
  std::string passwordHash;
  std::int64_t now = 0;
};

struct Credentials {
  std::int64_t id = 0;
  std::string name;
  std::string passwordHash;
  std::int64_t points = 0;
  std::int64_t passwordGen = 0;  ///< counts the password's replacements; a token is issued only against the current one
};

struct AccountView {
  std::int64_t id = 0;
  std::string name;
  std::int64_t points = 0;
  std::int64_t adDay = 0;    ///< UTC day (Unix seconds / 86400) of the last credited ad
  std::int64_t adCount = 0;  ///< ads credited on `adDay`
};

struct AdCredit {
  std::int64_t accountId = 0;
  std::string transactionId;
  std::int64_t points = 0;
  std::int64_t day = 0;  ///< today's UTC day
  std::int64_t dailyLimit = 0;
  std::int64_t now = 0;
};

// A store operation, awaited by the caller: `StoreStatus s = co_await store.AddToken(...);`.
using StoreCall = boost::asio::awaitable<StoreStatus>;

enum class ImpressionState { Served = 0, Completed = 1, Skipped = 2 };

struct Impression {
  std::string id;
  std::string slot;
  std::int64_t userId = 0;
  std::int64_t servedAtMs = 0;
  std::int64_t durationMs = 0;
  ImpressionState state = ImpressionState::Served;
};

// Every operation is one atomic unit; implementations are safe to call from many threads. Calls
// are awaited on the I/O thread of the request: while one waits for the database, that thread
// serves other connections. Out-parameters must live until the call has been awaited. A store may
// keep connections registered with the caller's io_context, so every io_context that calls it must
// outlive the store (outside the server, e.g. a command-line tool, create the io_context first).
class Store {
 public:
  virtual ~Store() = default;

  virtual StoreCall CreateAccount(const NewAccount& account, std::int64_t& id) = 0;
  virtual StoreCall FindLogin(std::string_view email, Credentials& out) = 0;
  // The same password at the current hashing cost: stored only while the password is still
  // generation `passwordGen` (a password changed meanwhile is never replaced by the old one).
  virtual StoreCall SetPasswordHash(std::int64_t accountId, std::string_view hash, std::int64_t passwordGen) = 0;
  // The e-mail, password hash and generation of an account, for a password check before a change.
  virtual StoreCall LoginOf(std::int64_t accountId, Credentials& out, std::string& email) = 0;
  // Replaces the password when it is still generation `expectGen` (or for kAnyPasswordGen) and ends
  // every session but `keepTokenHash` (empty: all), in one transaction. NotFound without the
  // account, Conflict when the password changed since it was checked.
  virtual StoreCall ReplacePassword(std::int64_t accountId, std::string_view hash, std::int64_t expectGen,
                                    std::string_view keepTokenHash) = 0;
  // Deletes the account (when its password is still generation `expectGen`, or for
  // kAnyPasswordGen) with its save, tokens, pending impressions and every throttling row that
  // names it, in one transaction; purchases, ad credits and grants stay, unlinked. NotFound
  // without the account, Conflict when the password changed since it was checked.
  virtual StoreCall DeleteAccount(std::int64_t accountId, std::string_view emailKey, std::int64_t expectGen) = 0;

  // Token hashes only; the tokens themselves are never stored. The token is added only while the
  // account's password is still generation `passwordGen`, checked and added in one statement:
  // NotFound when the password changed since it was checked, or the account is gone.
  virtual StoreCall AddToken(std::string_view tokenHash, std::int64_t accountId, std::int64_t passwordGen,
                             std::int64_t expiresAt) = 0;
  virtual StoreCall AccountByToken(std::string_view tokenHash, std::int64_t now, AccountView& out) = 0;
  // The account and its stored game in one read (`hasSave` false when it has none).
  virtual StoreCall AccountAndSaveByToken(std::string_view tokenHash, std::int64_t now, AccountView& out,
                                          std::string& save, bool& hasSave) = 0;
  virtual StoreCall DropExpiredTokens(std::int64_t accountId, std::int64_t now) = 0;

  // Counts one attempt for (scope, key) in a fixed window that restarts once `window` seconds old;
  // `count` receives the attempts in the current window, this one included.
  virtual StoreCall CountAttempt(std::string_view scope, std::string_view key, std::int64_t now, std::int64_t window,
                                 std::int64_t& count) = 0;
  virtual StoreCall ClearAttempts(std::string_view scope, std::string_view key) = 0;
  // Every throttling row of the account: account-wide, per address and its pacing.
  virtual StoreCall ClearLoginAttempts(std::string_view emailKey) = 0;

  // NotFound when the account is gone (deleted while the call ran).
  virtual StoreCall PutSave(std::int64_t accountId, std::int32_t ver, std::string_view save, std::int64_t now) = 0;

  // Charges `price` if the balance covers it and records the purchase; `balance` receives the new
  // balance. NotFound when the account is gone, also when it is deleted while the call runs.
  virtual StoreCall Purchase(std::int64_t accountId, int item, std::int64_t price, std::int64_t now,
                             std::int64_t& balance) = 0;
  // Credits one rewarded ad once per transaction id and within the daily limit.
  virtual StoreCall CreditAd(const AdCredit& credit, std::int64_t& balance, std::int64_t& countToday) = 0;

  // The ad-network stand-in's impressions.
  virtual StoreCall AddImpression(const Impression& impression) = 0;
  virtual StoreCall GetImpression(std::string_view id, Impression& out) = 0;
  // Moves the impression from `from` to `to`; Conflict when it was no longer in `from`.
  virtual StoreCall MoveImpression(std::string_view id, ImpressionState from, ImpressionState to) = 0;
  virtual StoreCall PurgeImpressions(std::int64_t servedBeforeMs) = 0;

  // One small durable write (a row of its own), to tell whether the database takes writes now.
  virtual StoreCall Probe(std::int64_t now) = 0;
};

// Opens "sqlite:PATH", "postgresql:CONNINFO" or a "postgresql://" / "postgres://" URI, applies the
// pending migrations and returns the store, or nothing with the reason in `error`.
std::unique_ptr<Store> OpenStore(const std::string& database, int poolSize, ServerLog& log, std::string& error);

// Balances are kept in 64 bits; the wire's int fields get them capped.
constexpr std::int64_t kMaxWireInt = 2147483647;

}  // namespace qf::server
