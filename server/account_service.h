// The player's own account: deleting it and changing its password, both behind the current password.
#pragma once

#include <string>
#include <variant>

#include "crypto.h"
#include "offload.h"
#include "router.h"
#include "settings.h"
#include "store.h"
#include "unix_time.h"

namespace qf::server {

class ServerLog;

class AccountService {
 public:
  AccountService(const Settings& settings, Store& store, ServerLog& log, HashPool& hashes,
                 const Clock& clock = SystemClock());

  // Declares api/account/delete and api/account/password.
  void AddRoutes(Router& router);

  asio::awaitable<Reply> DeleteAccount(const Request& request);
  asio::awaitable<Reply> ChangePassword(const Request& request);

 private:
  struct Checked {
    std::int64_t accountId = 0;
    std::string tokenHash;
    std::string emailKey;
    std::int64_t passwordGen = 0;  ///< the password generation `password` was checked against
  };
  // Token, throttling and the current password (`password` field), in that order; the reply that
  // ends the request otherwise. The throttle counts this token's checks only: a player signed in
  // is never refused because of what others try on the account.
  asio::awaitable<std::variant<Checked, Reply>> CheckPassword(const Request& request, const std::string& password);

  const Settings& settings_;
  Store& store_;
  ServerLog& log_;
  HashPool& hashes_;
  const Clock& clock_;
  PasswordHasher hasher_;
};

}  // namespace qf::server
