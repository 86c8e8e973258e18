// The readiness probe behind /healthz.
#include "health.h"

#include <chrono>

#include "server_log.h"
#include "unix_time.h"

namespace qf::server {
namespace {

// Answers the readiness route from a cached verdict, which a request refreshes by a write to the
// database once the last check is a second old. Atomics are the only state shared between
// requests, so a request that finds a probe under way doesn't wait but replies with the previous
// verdict.
constexpr std::int64_t kProbeEveryMs = 1000;

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Readiness::AddRoutes(Router& router) {
  for (const char* method : {"GET", "HEAD"}) {
    router.Add({method, "/healthz", 0, false, [this](const Request&) { return Answer(); }});
  }
}

asio::awaitable<Reply> Readiness::Answer() {
  const std::int64_t now = SteadyMs();
  bool idle = false;
  // The exchange lets one request through to probe; the others skip the block.
  if (now - checkedMs_.load(std::memory_order_acquire) >= kProbeEveryMs &&
      probing_.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) {
    // Whatever the probe does (it may throw), the next request may probe again.
    struct Release {
      std::atomic<bool>& flag;
      ~Release() { flag.store(false, std::memory_order_release); }
    } release{probing_};
    const StoreStatus s = co_await store_.Probe(UnixSeconds());
    const bool ready = s == StoreStatus::Ok;
    // Logs only when the verdict flips, so a long outage gives one error line.
    if (ready_.exchange(ready) != ready) {
      if (ready) log_.Info("ready again: the database takes writes");
      else log_.Error("not ready: the database does not take writes; /healthz answers 503");
    }
    // Timed after the probe, so a slow one still leaves a full interval before the next.
    checkedMs_.store(SteadyMs(), std::memory_order_release);
  }
  if (ready_.load()) co_return TextReply("ok");
  Reply r = TextReply("not ready: the database does not take writes");
  r.status = 503;
  co_return r;
}

}  // namespace qf::server
