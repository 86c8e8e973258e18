// Runs slow work (password hashing) on a separate pool and resumes the coroutine on its own executor.
//
// GCC 12 mishandles a lambda or braced temporary that sits inside a co_await expression (it frees a
// copy twice). Callers therefore create the awaitable first and await the named object:
//   auto job = Offload(pool, [..] { .. });
//   auto result = co_await std::move(job);
#pragma once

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

template <class Fn>
auto Offload(asio::thread_pool& pool, Fn fn) -> asio::awaitable<decltype(fn())> {
  using R = decltype(fn());
  // Tracked, so the I/O threads keep running while the work is away.
  auto home = asio::prefer(co_await asio::this_coro::executor, asio::execution::outstanding_work.tracked);
  auto initiation = [&pool, home, fn = std::move(fn)](auto handler) mutable {
    Metrics::Get().hashQueue.fetch_add(1, std::memory_order_relaxed);
    asio::post(pool, [home, fn = std::move(fn), handler = std::move(handler)]() mutable {
      Metrics::Get().hashQueue.fetch_sub(1, std::memory_order_relaxed);
      R result = fn();
      asio::post(home, [handler = std::move(handler), result = std::move(result)]() mutable {
        std::move(handler)(std::move(result));
      });
    });
  };
  auto op = asio::async_initiate<decltype(asio::use_awaitable), void(R)>(std::move(initiation), asio::use_awaitable);
  co_return co_await std::move(op);
}

}  // namespace qf::server
