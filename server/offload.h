// Runs slow work (password hashing) on a separate pool and resumes the coroutine on its own executor.
//
// GCC 12 mishandles a lambda or braced temporary that sits inside a co_await expression (it frees a
// copy twice). Callers therefore create the awaitable first and await the named object:
//   auto job = hashes.Run([..] { .. });
//   auto result = co_await std::move(job);
#pragma once

#include <atomic>
#include <optional>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "metrics.h"

namespace qf::server {

namespace asio = boost::asio;

// The password hashing threads and their queue. The queue is bounded: once `queueLimit` jobs wait
// for a thread, more are refused at once (the caller answers 503), so a flood of logins costs
// its senders a refusal instead of costing every player a wait that grows with the flood.
class HashPool {
 public:
  HashPool(int threads, int queueLimit)
      : pool_(static_cast<std::size_t>(threads > 0 ? threads : 1)), limit_(queueLimit > 0 ? queueLimit : 1) {}
  ~HashPool() { Join(); }
  HashPool(const HashPool&) = delete;
  HashPool& operator=(const HashPool&) = delete;

  // Runs `fn` on a hashing thread and resumes on the caller's executor with its result; nothing,
  // without waiting, when the queue is full, and nothing when `fn` throws (out of memory, say): an
  // exception never leaves a hashing thread.
  template <class Fn>
  auto Run(Fn fn) -> asio::awaitable<std::optional<decltype(fn())>> {
    using R = decltype(fn());
    if (waiting_.fetch_add(1, std::memory_order_relaxed) >= limit_) {
      waiting_.fetch_sub(1, std::memory_order_relaxed);
      co_return std::nullopt;
    }
    Metrics::Get().hashQueue.fetch_add(1, std::memory_order_relaxed);
    // Tracked, so the I/O threads keep running while the work is away.
    auto home = asio::prefer(co_await asio::this_coro::executor, asio::execution::outstanding_work.tracked);
    auto initiation = [this, home, fn = std::move(fn)](auto handler) mutable {
      asio::post(pool_, [this, home, fn = std::move(fn), handler = std::move(handler)]() mutable {
        waiting_.fetch_sub(1, std::memory_order_relaxed);
        Metrics::Get().hashQueue.fetch_sub(1, std::memory_order_relaxed);
        std::optional<R> result;
        try {
          result.emplace(fn());
        } catch (...) { result.reset(); }
        asio::post(home, [handler = std::move(handler), result = std::move(result)]() mutable {
          std::move(handler)(std::move(result));
        });
      });
    };
    auto op = asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<R>)>(std::move(initiation),
                                                                                          asio::use_awaitable);
    co_return co_await std::move(op);
  }

  // Jobs waiting for a thread now.
  int Waiting() const { return waiting_.load(std::memory_order_relaxed); }
  // Whether a job would be refused now: lets a call that will need a thread be shed before it
  // costs anything else (Run still holds the bound when many ask at once).
  bool Full() const { return Waiting() >= limit_; }

  // Finishes the queued work and stops the threads.
  void Join() { pool_.join(); }

 private:
  asio::thread_pool pool_;
  const int limit_;
  std::atomic<int> waiting_{0};
};

}  // namespace qf::server
