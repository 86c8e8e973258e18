// GET and HEAD /healthz: "ok" while the database takes writes, 503 while it does not (a read-only
// file, a full disk, PostgreSQL out of reach or read-only), so that a load balancer or an
// orchestrator sends players elsewhere instead of to a server whose every write fails.
#pragma once

#include <atomic>
#include <cstdint>

#include "router.h"
#include "store.h"

namespace qf::server {

class ServerLog;

class Readiness {
 public:
  Readiness(Store& store, ServerLog& log) : store_(store), log_(log) {}

  void AddRoutes(Router& router);
  // Probes with one small write at most once a second, however often it is asked; meanwhile the
  // last probe's outcome is the answer.
  asio::awaitable<Reply> Answer();

 private:
  Store& store_;
  ServerLog& log_;
  std::atomic<std::int64_t> checkedMs_{0};
  std::atomic<bool> probing_{false};
  std::atomic<bool> ready_{true};
};

}  // namespace qf::server
