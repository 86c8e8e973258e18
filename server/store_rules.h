// The rules of the two calls that move points, a purchase and an ad credit, written once for every store.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "store.h"

namespace qf::server {

// How a store runs these rules. A store supplies a transaction type `Tx` with its own statements
// and locking: `Tx::Call<T>` is what its steps and the rule return, the awaitable of its I/O
// (PostgreSQL: asio::awaitable on the request's thread) or `Now<T>` when its steps finish at once
// (SQLite, on its writer thread). The store begins the transaction, runs the rule, and commits
// when it returns `Ok`; any other status undoes everything the steps wrote. Every step returns
// `Ok` or the status that ends the call (`Failed` already logged by the store).

// The purchase step: takes `price` from the balance only when the balance covers it (checked and
// charged in one statement, so purchases running together never overspend) and, with the charge,
// records the purchase: one row, none without a charge. A store sends the whole step as one
// statement where it can, so that a purchase costs one round trip.
//   StoreStatus status = co_await tx.ChargeAndRecord(const PurchaseOrder&, Charge&);
struct PurchaseOrder {
  std::int64_t accountId = 0;
  int item = 0;
  std::int64_t price = 0;
  std::int64_t now = 0;
};

struct Charge {
  std::optional<std::int64_t> charged;  ///< the new balance, when the price was taken (and recorded)
  std::optional<std::int64_t> held;     ///< otherwise the balance as found; nothing when there is no account
};

// The ad credit's steps, in the order the rule calls them:
//   co_await tx.LockAdState(accountId, AdState&)   NotFound without the account; from here until
//                                                 the end no other credit of the account runs
//   co_await tx.RecordCredit(const AdCredit&)      Conflict when the transaction id is known
//   co_await tx.ApplyCredit(const AdCredit&, newCount, balance&)  adds the points (capped at
//                                                 kMaxWireInt) and sets today's count
struct AdState {
  std::int64_t day = 0;    ///< the UTC day of the account's last credited ad
  std::int64_t count = 0;  ///< ads credited on that day
};

// The purchase's answer from what the step found: `balance` receives the new balance, or the
// balance that fell short.
inline StoreStatus PurchaseStatus(const Charge& c, std::int64_t& balance) {
  if (c.charged) {
    balance = *c.charged;
    return StoreStatus::Ok;
  }
  if (!c.held) return StoreStatus::NotFound;
  balance = *c.held;
  return StoreStatus::Short;
}

template <class Tx>
typename Tx::template Call<StoreStatus> PurchaseIn(Tx& tx, const PurchaseOrder& order, std::int64_t& balance) {
  Charge charge;
  const StoreStatus s = co_await tx.ChargeAndRecord(order, charge);
  if (s != StoreStatus::Ok) co_return s;
  co_return PurchaseStatus(charge, balance);
}

// Checks in this order: the account exists, the transaction id is new (a replay is a Conflict even
// once the day's ads are used up), the day's count is below the limit; only then the credit.
// `countToday` receives the ads credited today, this one included (on Limit: the count reached).
template <class Tx>
typename Tx::template Call<StoreStatus> CreditAdIn(Tx& tx, const AdCredit& credit, std::int64_t& balance,
                                                   std::int64_t& countToday) {
  AdState state;
  StoreStatus s = co_await tx.LockAdState(credit.accountId, state);
  if (s != StoreStatus::Ok) co_return s;
  // The count restarts with each UTC day.
  const std::int64_t count = state.day == credit.day ? state.count : 0;
  s = co_await tx.RecordCredit(credit);
  if (s != StoreStatus::Ok) co_return s;
  if (count >= credit.dailyLimit) {
    countToday = count;
    co_return StoreStatus::Limit;  // the store undoes the credit row with the rest of the call
  }
  s = co_await tx.ApplyCredit(credit, count + 1, balance);
  if (s == StoreStatus::Ok) countToday = count + 1;
  co_return s;
}

// A call that finishes before it returns: the rule's coroutine for a store whose steps never wait.
// Its steps return `Now<T>::Ready(value)`; `Get()` takes the result.
template <class T>
class Now {
 public:
  struct promise_type {
    std::optional<T> value;
    std::exception_ptr error;
    Now get_return_object() { return Now(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_value(T v) { value = std::move(v); }
    void unhandled_exception() { error = std::current_exception(); }
  };

  static Now Ready(T v) { return Now(std::move(v)); }

  Now(Now&& o) noexcept : h_(std::exchange(o.h_, nullptr)), value_(std::move(o.value_)) {}
  Now& operator=(Now&&) = delete;
  ~Now() {
    if (h_) h_.destroy();
  }

  T Get() {
    if (!h_) return std::move(*value_);
    if (h_.promise().error) std::rethrow_exception(h_.promise().error);
    return std::move(*h_.promise().value);
  }

  // Awaited inside another `Now` coroutine: the value is there already.
  bool await_ready() const noexcept { return true; }
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  T await_resume() { return Get(); }

 private:
  explicit Now(std::coroutine_handle<promise_type> h) : h_(h) {}
  explicit Now(T v) : value_(std::move(v)) {}
  std::coroutine_handle<promise_type> h_;
  std::optional<T> value_;
};

}  // namespace qf::server
