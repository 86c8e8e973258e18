// Purges on a timer and notice polling.
#include "housekeeping.h"

#include <chrono>
#include <utility>

#include "metrics.h"
#include "server_log.h"
#include "unix_time.h"

namespace qf::server {
namespace {

// An impression closed this long ago can no longer be asked about by its game.
constexpr std::int64_t kClosedKeepMs = 60'000;

}  // namespace

Housekeeping::Housekeeping(const Settings& settings, MaintenanceStore& store, NoticeBoard& notices, ServerLog& log)
    : settings_(settings), store_(store), notices_(notices), log_(log) {}

Housekeeping::~Housekeeping() { Stop(); }

// The first read runs on the caller's thread, before the loop exists, so a stored notice is in
// place when this returns, provided the store answers.
void Housekeeping::Start() {
  ReloadNotice();
  thread_ = std::thread([this] { Loop(); });
}

// Setting the flag under the mutex keeps the loop from missing it between its check and its wait.
// The join waits for a running purge or reload to finish; the joinable test lets the destructor
// call this again after an explicit stop.
void Housekeeping::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

PurgeResult Housekeeping::Purge() {
  const std::int64_t now = UnixSeconds();
  const std::int64_t nowMs = now * 1000;
  // With impressionTtl 600 and adDuration 30 this is 630000 ms.
  const std::int64_t keepMs = static_cast<std::int64_t>(settings_.impressionTtl) * 1000 +
                              static_cast<std::int64_t>(settings_.adDuration * 1000);
  PurgeResult result;
  if (store_.Purge(now, now - settings_.loginWindow, nowMs - kClosedKeepMs, nowMs - keepMs, settings_.purgeBatch,
                   result) != StoreStatus::Ok) {
    return result;
  }
  const std::int64_t total = result.tokens + result.attempts + result.impressions;
  Metrics::Get().purgedRows.fetch_add(static_cast<std::uint64_t>(total), std::memory_order_relaxed);
  if (total > 0) {
    log_.Info("housekeeping purged " + std::to_string(result.tokens) + " expired tokens, " +
              std::to_string(result.attempts) + " throttling rows, " + std::to_string(result.impressions) +
              " impressions");
  }
  return result;
}

void Housekeeping::ReloadNotice() {
  std::string text;
  bool isSet = false;
  // A failed read keeps the notice now showing; only a successful read that finds none set clears
  // the override.
  if (store_.GetNotice(text, isSet) != StoreStatus::Ok) return;
  notices_.SetOverride(isSet ? std::optional<std::string>(std::move(text)) : std::nullopt);
}

void Housekeeping::ReloadNoticeSoon() {
  {
    std::lock_guard lock(mutex_);
    noticeAsked_ = true;
  }
  wake_.notify_all();
}

void Housekeeping::Loop() {
  using Clock = std::chrono::steady_clock;
  const auto purgeEvery = std::chrono::seconds(settings_.housekeepingInterval);
  const auto noticeEvery = std::chrono::seconds(settings_.noticePoll);
  // The first purge comes early: an interval of 3600 s starts after 5 s, one of 2 s after 2 s.
  auto nextPurge = Clock::now() + std::min<Clock::duration>(purgeEvery, std::chrono::seconds(5));
  auto nextNotice = Clock::now() + noticeEvery;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    wake_.wait_until(lock, std::min(nextPurge, nextNotice), [this] { return stop_ || noticeAsked_; });
    if (stop_) break;
    // Cleared before the reload, so a request that arrives during it sets the flag again and gets
    // its own pass.
    const bool asked = std::exchange(noticeAsked_, false);
    // Database work runs unlocked, so Stop and ReloadNoticeSoon can set their flags without
    // waiting for it.
    lock.unlock();
    const auto now = Clock::now();
    if (asked || now >= nextNotice) {
      ReloadNotice();
      if (asked) log_.Info("SIGHUP: reloaded the notice");
      nextNotice = now + noticeEvery;
    }
    if (now >= nextPurge) {
      // A full batch means more is waiting: come back soon rather than after a whole interval.
      const PurgeResult r = Purge();
      // With a batch of 500, 500 rows of one kind bring the next pass in a second; 499 of each
      // wait the whole interval.
      const bool full = r.tokens >= settings_.purgeBatch || r.attempts >= settings_.purgeBatch ||
                        r.impressions >= settings_.purgeBatch;
      nextPurge = Clock::now() + (full ? std::chrono::seconds(1) : purgeEvery);
    }
    lock.lock();
  }
}

}  // namespace qf::server
