// The player's own account: deleting it and changing its password, both behind the current password.
#pragma once

#include <boost/asio/thread_pool.hpp>

#include <string>
#include <variant>

#include "crypto.h"
#include "maintenance_store.h"
#include "router.h"
#include "settings.h"
#include "store.h"

namespace qf::server {

class ServerLog;

class AccountService {
 public:
  AccountService(const Settings& settings, Store& store, MaintenanceStore& maintenance, ServerLog& log,
                 asio::thread_pool& hashPool);

  // Declares api/account/delete and api/account/password.
  void AddRoutes(Router& router);

  asio::awaitable<Reply> DeleteAccount(const Request& request);
  asio::awaitable<Reply> ChangePassword(const Request& request);

 private:
  struct Checked {
    std::int64_t accountId = 0;
    std::string tokenHash;
    std::string emailKey;
  };
  // Token, throttling and the current password (`password` field), in that order; the reply that
  // ends the request otherwise.
  asio::awaitable<std::variant<Checked, Reply>> CheckPassword(const Request& request, const std::string& password);

  const Settings& settings_;
  Store& store_;
  MaintenanceStore& maintenance_;
  ServerLog& log_;
  asio::thread_pool& hashPool_;
  PasswordHasher hasher_;
};

}  // namespace qf::server
