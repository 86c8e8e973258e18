// A fixed number of places for database connections, lent to one caller at a time, with the
// pool's gauges and counters in the metrics under the name of its store. Both stores use it:
// SQLite's reads wait on their own thread, PostgreSQL's calls wait as coroutines.
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "metrics.h"

namespace qf::server {

// `Conn` says by `bool Reusable() const` whether a connection handed back may be lent again; one
// left in a bad state is closed and its place freed. The pool opens nothing itself: a caller
// granted an empty place opens the connection, and gives the place up (Forget) when it cannot.
template <class Conn>
class Pool {
 public:
  Pool(int size, std::string_view store) : capacity_(size > 0 ? size : 1), gauges_(Metrics::Get().DbPool(store)) {
    gauges_.size.fetch_add(capacity_, std::memory_order_relaxed);
  }
  ~Pool() {
    gauges_.size.fetch_sub(capacity_, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    gauges_.open.fetch_sub(open_, std::memory_order_relaxed);
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // An idle connection, or an empty one with leave to open a connection in its place.
  struct Grant {
    std::unique_ptr<Conn> conn;
  };

  // A connection lent to one caller: handed back when the lease ends, or forgotten when it is no
  // longer reusable.
  class Lease {
   public:
    Lease() = default;
    Lease(Pool* pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {
      if (pool_ != nullptr) pool_->gauges_.inUse.fetch_add(1, std::memory_order_relaxed);
    }
    Lease(Lease&& o) noexcept : pool_(std::exchange(o.pool_, nullptr)), conn_(std::move(o.conn_)) {}
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
      if (pool_ == nullptr) return;
      pool_->gauges_.inUse.fetch_sub(1, std::memory_order_relaxed);
      if (conn_ && conn_->Reusable()) pool_->Give(std::move(conn_));
      else pool_->Forget();
    }
    explicit operator bool() const { return conn_ != nullptr; }
    Conn* operator->() const { return conn_.get(); }
    Conn& operator*() const { return *conn_; }

   private:
    Pool* pool_ = nullptr;
    std::unique_ptr<Conn> conn_;
  };

  // Whether an idle connection suits the caller best (e.g. one registered with its thread);
  // without one that does, the most recently returned is taken.
  using Prefer = std::function<bool(const Conn&)>;

  // Blocks the calling thread until a connection or a place is free.
  Grant Take(const Prefer& prefer = nullptr) {
    std::unique_lock lock(mutex_);
    if (auto g = TakeLocked(prefer)) return std::move(*g);
    std::condition_variable handed;
    std::optional<Grant> slot;
    const auto since = std::chrono::steady_clock::now();
    Queue([&](Grant g) {
      std::lock_guard relock(mutex_);
      slot = std::move(g);
      handed.notify_one();
    });
    handed.wait(lock, [&] { return slot.has_value(); });
    Granted(since);
    return std::move(*slot);
  }

  // Suspends the calling coroutine until a connection or a place is free; it resumes on its own
  // executor, and its thread serves others meanwhile.
  boost::asio::awaitable<Grant> TakeAsync(Prefer prefer = nullptr) {
    namespace asio = boost::asio;
    auto ex = co_await asio::this_coro::executor;
    {
      std::lock_guard lock(mutex_);
      if (auto g = TakeLocked(prefer)) co_return std::move(*g);
    }
    auto home = asio::prefer(ex, asio::execution::outstanding_work.tracked);
    auto initiation = [this, home, &prefer](auto handler) {
      auto h = std::make_shared<decltype(handler)>(std::move(handler));
      auto post = [home, h](Grant g) {
        asio::post(home, [h, g = std::make_shared<Grant>(std::move(g))]() mutable { std::move (*h)(std::move(*g)); });
      };
      std::unique_lock lock(mutex_);
      if (auto g = TakeLocked(prefer)) {
        lock.unlock();
        post(std::move(*g));
        return;
      }
      Queue([this, post, since = std::chrono::steady_clock::now()](Grant g) {
        Granted(since);
        post(std::move(g));
      });
    };
    auto op =
        asio::async_initiate<decltype(asio::use_awaitable), void(Grant)>(std::move(initiation), asio::use_awaitable);
    co_return co_await std::move(op);
  }

  // An idle connection or a place, without waiting.
  std::optional<Grant> TryTake(const Prefer& prefer = nullptr) {
    std::lock_guard lock(mutex_);
    return TakeLocked(prefer);
  }

  // Lends a connection the caller was granted (or opened in a granted place).
  Lease Lend(std::unique_ptr<Conn> conn) { return Lease(this, std::move(conn)); }

  // Back to the pool, or straight to the longest waiter.
  void Give(std::unique_ptr<Conn> conn) {
    std::unique_lock lock(mutex_);
    if (waiters_.empty()) {
      idle_.push_back(std::move(conn));
      return;
    }
    auto w = std::move(waiters_.front());
    waiters_.pop_front();
    lock.unlock();
    w(Grant{std::move(conn)});
  }

  // A connection was closed (or could not be opened): its place goes to a waiter, who opens one.
  void Forget() {
    std::unique_lock lock(mutex_);
    if (waiters_.empty()) {
      --open_;
      gauges_.open.fetch_sub(1, std::memory_order_relaxed);
      return;
    }
    auto w = std::move(waiters_.front());
    waiters_.pop_front();
    lock.unlock();
    w(Grant{});
  }

  // A place for a connection kept out of the pool for good (a thread's pipeline); one place
  // always stays for the pool, so that transactions can run.
  bool TakePlace() {
    std::lock_guard lock(mutex_);
    if (open_ >= capacity_ - 1) return false;
    ++open_;
    gauges_.open.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  // A connection opened at start-up, so that a bad setting is reported then.
  void Seed(std::unique_ptr<Conn> conn) {
    std::lock_guard lock(mutex_);
    ++open_;
    gauges_.open.fetch_add(1, std::memory_order_relaxed);
    idle_.push_back(std::move(conn));
  }

  // Runs `fn` on every connection that is in the pool right now (none is lent meanwhile).
  template <class Fn>
  void ForEachIdle(Fn fn) {
    std::lock_guard lock(mutex_);
    for (auto& c : idle_) fn(*c);
  }

 private:
  std::optional<Grant> TakeLocked(const Prefer& prefer) {
    if (!idle_.empty()) {
      std::size_t pick = idle_.size() - 1;
      if (prefer) {
        for (std::size_t i = idle_.size(); i-- > 0;) {
          if (prefer(*idle_[i])) {
            pick = i;
            break;
          }
        }
      }
      Grant g{std::move(idle_[pick])};
      idle_[pick] = std::move(idle_.back());
      idle_.pop_back();
      return g;
    }
    if (open_ < capacity_) {
      ++open_;
      gauges_.open.fetch_add(1, std::memory_order_relaxed);
      return Grant{};
    }
    return std::nullopt;
  }

  // Queues a waiter; the lock is held.
  void Queue(std::function<void(Grant)> resume) {
    gauges_.waits.fetch_add(1, std::memory_order_relaxed);
    gauges_.waiting.fetch_add(1, std::memory_order_relaxed);
    waiters_.push_back(std::move(resume));
  }

  void Granted(std::chrono::steady_clock::time_point since) {
    const auto waited = std::chrono::steady_clock::now() - since;
    gauges_.waiting.fetch_sub(1, std::memory_order_relaxed);
    gauges_.waitMicros.fetch_add(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(waited).count()),
        std::memory_order_relaxed);
  }

  const int capacity_;
  PoolGauges& gauges_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Conn>> idle_;
  std::deque<std::function<void(Grant)>> waiters_;
  int open_ = 0;  ///< places taken: connections idle, lent, being opened, or kept out of the pool
};

}  // namespace qf::server
