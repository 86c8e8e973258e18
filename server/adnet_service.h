// The ad-network stand-in: serves rewarded-video impressions and, once one has run its full length,
// credits the game server through the signed reward callback, the way a real ad network does.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "rate_limit.h"
#include "router.h"
#include "settings.h"
#include "store.h"
#include "unix_time.h"

namespace qf::server {

class ServerLog;

class AdnetService {
 public:
  // Sends a reward callback (the query text of GET /api/ssv/reward) to the game server and gives
  // its reply. In this executable it goes through the game's own route table.
  using CallbackSender = std::function<asio::awaitable<Reply>(std::string query)>;

  AdnetService(const Settings& settings, Store& store, ServerLog& log, std::string signingKey, CallbackSender send,
               const Clock& clock = SystemClock());

  // Declares /adnet/v1/load, /adnet/v1/complete and /adnet/v1/skip.
  void AddRoutes(Router& router);

  asio::awaitable<Reply> Load(const Request& request);
  asio::awaitable<Reply> Complete(const Request& request);
  asio::awaitable<Reply> Skip(const Request& request);

 private:
  // Drops impressions nobody completed, at most once a minute.
  asio::awaitable<void> PurgeOld(std::int64_t nowMs);

  const Settings& settings_;
  Store& store_;
  ServerLog& log_;
  std::string key_;
  CallbackSender send_;
  const Clock& clock_;
  std::atomic<std::int64_t> lastPurgeMs_{0};
  RateLimit loads_;  ///< impressions stored per client address and minute
};

}  // namespace qf::server
