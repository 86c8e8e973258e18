// The game's rules: accounts, logins, point refresh, cloud saves, the point shop and reward callbacks.
#pragma once

#include <boost/asio/thread_pool.hpp>

#include <string>
#include <variant>

#include "crypto.h"
#include "notice_board.h"
#include "router.h"
#include "settings.h"
#include "store.h"
#include "unix_time.h"

namespace qf::server {

class ServerLog;

class GameService {
 public:
  GameService(const Settings& settings, Store& store, ServerLog& log, asio::thread_pool& hashPool,
              std::string ssvKey, const Clock& clock = SystemClock());

  // Declares the game's routes: api/register, api/login, api/qel/refresh, api/qel/saved,
  // api/qel/buy and the reward callback api/ssv/reward.
  void AddRoutes(Router& router);

  asio::awaitable<Reply> Register(const Request& request);
  asio::awaitable<Reply> Login(const Request& request);
  asio::awaitable<Reply> Refresh(const Request& request);
  asio::awaitable<Reply> UploadSave(const Request& request);
  asio::awaitable<Reply> DownloadSave(const Request& request);
  asio::awaitable<Reply> Buy(const Request& request);
  asio::awaitable<Reply> RewardCallback(const Request& request);

  // The points price of a shop item, or -1 for an unknown item.
  std::int64_t Price(std::int64_t item) const;

  // Refreshes show this board's notice instead of the configured one (it outlives the service).
  void SetNoticeBoard(const NoticeBoard* board) { notices_ = board; }

  // The stored hash of a well-formed bearer token; nothing when the header holds none.
  static std::optional<std::string> TokenHash(const Request& request);

 private:
  // The account behind the bearer token, or the reply that ends the request (401 or 500).
  asio::awaitable<std::variant<AccountView, Reply>> Authenticate(const Request& request);
  Reply RefreshReply(const AccountView& account) const;
  // Counts an attempt against the throttle: whether it is over the limit; nothing when the store failed.
  asio::awaitable<std::optional<bool>> Throttled(std::string_view scope, std::string_view key, int limit);
  asio::awaitable<Reply> IssueToken(std::int64_t accountId, nlohmann::ordered_json body);

  const Settings& settings_;
  Store& store_;
  ServerLog& log_;
  asio::thread_pool& hashPool_;
  PasswordHasher hasher_;
  std::string ssvKey_;
  const Clock& clock_;
  const NoticeBoard* notices_ = nullptr;
};

// Lower-cases the ASCII letters of an e-mail address; nothing when it is not a plausible address.
std::optional<std::string> NormaliseEmail(std::string_view email);
// Too short, a single repeated character or one of the most common passwords.
bool IsWeakPassword(std::string_view password);

}  // namespace qf::server
