// Server routines as C++20 coroutines of the frame loop: a routine runs until it sends a request,
// suspends without blocking the frame, and resumes on the frame thread when the reply is in.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

#include "platform/http_client.h"

namespace qf {

// The handle of one routine. It starts at once; its frame lives until this object goes, so an
// owner that is destroyed while a request is in flight takes the routine (and the request) with it.
class Routine {
 public:
  struct promise_type {
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool done() const { return !handle_ || handle_.done(); }

 private:
  explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  std::coroutine_handle<promise_type> handle_;
};

// `co_await Send(client, request)` gives the finished request.
class SendAwaiter {
 public:
  SendAwaiter(HttpClient& client, PreparedRequest request) : client_(client), request_(std::move(request)) {}
  SendAwaiter(const SendAwaiter&) = delete;
  SendAwaiter& operator=(const SendAwaiter&) = delete;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    pending_ = client_.Send(request_, [this, h](HttpResult r) {
      result_ = std::move(r);
      h.resume();
    });
  }
  HttpResult await_resume() {
    pending_.reset();  // the request is released before the routine goes on
    return std::move(result_);
  }

 private:
  HttpClient& client_;
  PreparedRequest request_;
  HttpResult result_;
  std::unique_ptr<PendingRequest> pending_;  ///< destroyed with the frame: abandons the transfer
};

inline SendAwaiter Send(HttpClient& client, PreparedRequest request) { return {client, std::move(request)}; }

}  // namespace qf
