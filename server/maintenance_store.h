// The rarer store work: operator commands, the periodic purge and backups, on one blocking
// connection of its own (never on an I/O thread), reopened when it breaks; safe from many threads.
// Whatever changes an account or its password goes through the request store (store.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store.h"

namespace qf::server {

class ServerLog;

// What an operator may see of an account: never its password hash or tokens.
struct AccountRecord {
  std::int64_t id = 0;
  std::string email;
  std::string name;
  std::int64_t points = 0;
  std::int64_t createdAt = 0;
  std::int64_t adDay = 0;
  std::int64_t adCount = 0;
  bool hasSave = false;
  std::int64_t saveBytes = 0;
  std::int64_t saveVer = 0;
  std::int64_t saveUpdatedAt = 0;
  std::int64_t liveTokens = 0;
  std::int64_t purchases = 0;
  std::int64_t adCredits = 0;
  std::int64_t pointsGranted = 0;  ///< sum of operator grants (negative when more was taken)
};

struct ServerCounts {
  std::int64_t accounts = 0;
  std::int64_t saves = 0;
  std::int64_t adsToday = 0;        ///< rewarded ads credited on the UTC day
  std::int64_t purchasesToday = 0;  ///< purchases since the UTC day began
  std::int64_t pointsSpentToday = 0;
};

struct PurgeResult {
  std::int64_t tokens = 0;
  std::int64_t attempts = 0;
  std::int64_t impressions = 0;
};

// The account named by an operator: a decimal id or an e-mail address.
struct AccountRef {
  std::int64_t id = 0;  ///< when non-zero
  std::string email;    ///< normalised, when id is 0
};

class MaintenanceStore {
 public:
  virtual ~MaintenanceStore() = default;

  virtual StoreStatus FindAccount(const AccountRef& ref, AccountRecord& out) = 0;
  // Adds `delta` points (negative takes) and records the grant; Short when the balance would go
  // below zero; the balance is capped like ad credits.
  virtual StoreStatus GrantPoints(std::int64_t accountId, std::int64_t delta, std::string_view reason, std::int64_t now,
                                  std::int64_t& balance) = 0;

  // The notice set by an operator; `isSet` false when none is (the configured one applies).
  virtual StoreStatus GetNotice(std::string& text, bool& isSet) = 0;
  virtual StoreStatus SetNotice(const std::optional<std::string>& text, std::int64_t now) = 0;

  virtual StoreStatus Counts(std::int64_t day, ServerCounts& out) = 0;

  // Deletes at most `limit` rows of each kind: tokens expired by `now`, throttling rows whose window
  // began at or before `attemptsBefore`, impressions closed and served before `closedBeforeMs` or
  // served before `servedBeforeMs`.
  virtual StoreStatus Purge(std::int64_t now, std::int64_t attemptsBefore, std::int64_t closedBeforeMs,
                            std::int64_t servedBeforeMs, int limit, PurgeResult& out) = 0;

  // A consistent copy of the database into `path` (SQLite only); `error` says why not.
  virtual bool Backup(const std::string& path, std::string& error) = 0;
};

// Opens the store named by the database setting (which must already be migrated).
std::unique_ptr<MaintenanceStore> OpenMaintenanceStore(const std::string& database, ServerLog& log, std::string& error);

// Parses an operator's account argument: digits are an id, anything else an e-mail address.
std::optional<AccountRef> ParseAccountRef(std::string_view text);

}  // namespace qf::server
