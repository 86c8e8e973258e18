// A fixed-size pool of database connections, opened on first need and lent to one caller at a time.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qf::server {

template <class Conn>
class ConnectionPool {
 public:
  using Factory = std::function<std::unique_ptr<Conn>()>;

  ConnectionPool(int size, Factory factory) : capacity_(size > 0 ? size : 1), factory_(std::move(factory)) {}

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
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return Lease(this, std::move(c));
      }
      if (open_ < capacity_) {
        ++open_;
        lock.unlock();
        auto c = factory_();
        if (!c) {
          std::lock_guard relock(mutex_);
          --open_;
          freed_.notify_one();
          return Lease();
        }
        return Lease(this, std::move(c));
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
    idle_.push_back(std::move(conn));
  }

 private:
  void Return(std::unique_ptr<Conn> conn) {
    std::lock_guard lock(mutex_);
    if (conn) idle_.push_back(std::move(conn));
    else --open_;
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
