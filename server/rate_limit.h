// Per-key request rates in memory: at most `limit` events per key in any minute, estimated with a
// sliding window (this minute's count plus the share of the last minute's still inside the window).
#pragma once

#include <cstdint>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qf::server {

class RateLimit {
 public:
  explicit RateLimit(int perMinute) : limit_(perMinute) {}

  // Counts the event when it is within the limit and gives 0; otherwise gives the seconds after
  // which to try again (for Retry-After) and counts nothing.
  int Take(std::string_view key, std::int64_t nowMs) {
    const std::int64_t window = nowMs / kWindowMs;
    std::lock_guard lock(mutex_);
    if (counts_.size() >= kPruneAt) Prune(window);
    Counts& c = counts_[std::string(key)];
    if (c.window != window) {
      c.previous = c.window == window - 1 ? c.current : 0;
      c.current = 0;
      c.window = window;
    }
    const std::int64_t into = nowMs % kWindowMs;
    const double estimate = static_cast<double>(c.previous) * static_cast<double>(kWindowMs - into) / kWindowMs +
                            static_cast<double>(c.current);
    if (estimate + 1 > limit_) return static_cast<int>((kWindowMs - into + 999) / 1000);
    ++c.current;
    return 0;
  }

 private:
  static constexpr std::int64_t kWindowMs = 60000;
  static constexpr std::size_t kPruneAt = 4096;
  struct Counts {
    std::int64_t window = 0;
    int previous = 0;
    int current = 0;
  };
  // Keys idle for two windows tell nothing any more.
  void Prune(std::int64_t window) {
    for (auto it = counts_.begin(); it != counts_.end();) {
      it = it->second.window < window - 1 ? counts_.erase(it) : std::next(it);
    }
  }

  const int limit_;
  std::mutex mutex_;
  std::unordered_map<std::string, Counts> counts_;
};

}  // namespace qf::server
