// A fixed-size pool of database connections, opened on first need and lent to one caller at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "metrics.h"

namespace qf::server {

template <class Conn>
class ConnectionPool {
 public:
  using Factory = std::function<std::unique_ptr<Conn>()>;

  ConnectionPool(int size, Factory factory) : capacity_(size > 0 ? size : 1), factory_(std::move(factory)) {
    Metrics::Get().dbPoolSize.fetch_add(capacity_, std::memory_order_relaxed);
  }
  ~ConnectionPool() {
    Metrics::Get().dbPoolSize.fetch_sub(capacity_, std::memory_order_relaxed);
    Metrics::Get().dbPoolOpen.fetch_sub(open_, std::memory_order_relaxed);
  }

  // Returns the connection to the pool when it goes out of scope, unless discarded.
  class Lease {
   public:
    Lease() = default;
    Lease(ConnectionPool* pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
    Lease(Lease&& o) noexcept : pool_(o.pool_), conn_(std::move(o.conn_)) { o.pool_ = nullptr; }
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease() {
      if (pool_ != nullptr) pool_->Return(std::move(conn_));
    }
    explicit operator bool() const { return conn_ != nullptr; }
    Conn* operator->() const { return conn_.get(); }
    Conn& operator*() const { return *conn_; }
    // A connection left in a bad state is closed instead of being lent again.
    void Discard() { conn_.reset(); }

   private:
    ConnectionPool* pool_ = nullptr;
    std::unique_ptr<Conn> conn_;
  };

  // Waits for a free connection, opening a new one while the pool is below its size. An empty
  // lease means a new connection could not be opened.
  Lease Acquire() {
    auto& m = Metrics::Get();
    std::unique_lock lock(mutex_);
    std::chrono::steady_clock::time_point waitStart{};
    auto lent = [&] {
      m.dbPoolInUse.fetch_add(1, std::memory_order_relaxed);
      if (waitStart != std::chrono::steady_clock::time_point{}) {
        const auto waited = std::chrono::steady_clock::now() - waitStart;
        m.dbPoolWaitMicros.fetch_add(
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(waited).count()),
            std::memory_order_relaxed);
      }
    };
    for (;;) {
      if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        lent();
        return Lease(this, std::move(c));
      }
      if (open_ < capacity_) {
        ++open_;
        m.dbPoolOpen.fetch_add(1, std::memory_order_relaxed);
        lock.unlock();
        auto c = factory_();
        if (!c) {
          std::lock_guard relock(mutex_);
          --open_;
          m.dbPoolOpen.fetch_sub(1, std::memory_order_relaxed);
          freed_.notify_one();
          return Lease();
        }
        lent();
        return Lease(this, std::move(c));
      }
      if (waitStart == std::chrono::steady_clock::time_point{}) {
        waitStart = std::chrono::steady_clock::now();
        m.dbPoolWaits.fetch_add(1, std::memory_order_relaxed);
      }
      freed_.wait(lock);
    }
  }

  // Runs `fn` on every connection that is in the pool right now (none is lent meanwhile).
  template <class Fn>
  void ForEachIdle(Fn fn) {
    std::lock_guard lock(mutex_);
    for (auto& c : idle_) fn(*c);
  }

  // Lets a first connection be opened eagerly (to report a bad setting at start-up).
  void Seed(std::unique_ptr<Conn> conn) {
    std::lock_guard lock(mutex_);
    ++open_;
    Metrics::Get().dbPoolOpen.fetch_add(1, std::memory_order_relaxed);
    idle_.push_back(std::move(conn));
  }

 private:
  void Return(std::unique_ptr<Conn> conn) {
    std::lock_guard lock(mutex_);
    Metrics::Get().dbPoolInUse.fetch_sub(1, std::memory_order_relaxed);
    if (conn) {
      idle_.push_back(std::move(conn));
    } else {
      --open_;
      Metrics::Get().dbPoolOpen.fetch_sub(1, std::memory_order_relaxed);
    }
    freed_.notify_one();
  }

  int capacity_;
  Factory factory_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Conn>> idle_;
  int open_ = 0;
};

}  // namespace qf::server
