// The game's rules: accounts, logins, point refresh, cloud saves, the point shop and reward callbacks.
#pragma once

#include <string>
#include <variant>

#include "crypto.h"
#include "notice_board.h"
#include "offload.h"
#include "router.h"
#include "settings.h"
#include "store.h"
#include "unix_time.h"

namespace qf::server {

class ServerLog;

class GameService {
 public:
  GameService(const Settings& settings, Store& store, ServerLog& log, HashPool& hashes, std::string ssvKey,
              const Clock& clock = SystemClock());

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
  // Counts an attempt against the throttle in a window of `window` seconds; `over` receives
  // whether it went past `limit`.
  asio::awaitable<StoreStatus> Throttled(std::string_view scope, std::string_view key, int limit, std::int64_t window,
                                         bool& over);
  // Issues a token when the password checked (generation `passwordGen`) is still the current one:
  // the token, or the reply that ends the request.
  asio::awaitable<std::variant<std::string, Reply>> IssueToken(std::int64_t accountId, std::int64_t passwordGen);

  const Settings& settings_;
  Store& store_;
  ServerLog& log_;
  HashPool& hashes_;
  PasswordHasher hasher_;
  std::string ssvKey_;
  const Clock& clock_;
  const NoticeBoard* notices_ = nullptr;
};

// Lower-cases the ASCII letters of an e-mail address; nothing when it is not a plausible address.
std::optional<std::string> NormaliseEmail(std::string_view email);
// Whether PasswordWeakness (password_rules.h) refuses the password.
bool IsWeakPassword(std::string_view password);

}  // namespace qf::server
