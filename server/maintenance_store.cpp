// Picks the maintenance backend named by the database setting, and reads operators' account names.
#include "maintenance_store.h"

#include "wire/form.h"
#include "game_service.h"

namespace qf::server {

// Picks a backend by the prefix of the database setting; an unknown prefix gives a null store and
// sets `error`. Separately, turns an operator's argument into either an id or a normalised e-mail
// address.
std::unique_ptr<MaintenanceStore> OpenSqliteMaintenance(const std::string& path, ServerLog& log, std::string& error);
std::unique_ptr<MaintenanceStore> OpenPgMaintenance(const std::string& conninfo, ServerLog& log, std::string& error);

std::unique_ptr<MaintenanceStore> OpenMaintenanceStore(const std::string& database, ServerLog& log,
                                                       std::string& error) {
  const std::string_view db = database;
  if (db.rfind("sqlite:", 0) == 0) return OpenSqliteMaintenance(std::string(db.substr(7)), log, error);
  if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0) {
    return OpenPgMaintenance(database, log, error);
  }
  if (db.rfind("postgresql:", 0) == 0) return OpenPgMaintenance(std::string(db.substr(11)), log, error);
  error = "the database setting must start with sqlite:, postgresql: or postgresql://";
  return nullptr;
}

std::optional<AccountRef> ParseAccountRef(std::string_view text) {
  AccountRef ref;
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
    const auto id = wire::ParseDecimal(text, 9223372036854775807LL);
    // Id 0 is refused because a zero id in AccountRef means the e-mail names the account.
    if (!id || *id == 0) return std::nullopt;
    ref.id = *id;
    return ref;
  }
  auto email = NormaliseEmail(text);
  if (!email) return std::nullopt;
  ref.email = std::move(*email);
  return ref;
}

}  // namespace qf::server
