// Picks the backend named by the database setting.
#include "store.h"

#include "pg_store.h"
#include "sqlite_store.h"

namespace qf::server {

// Chooses the backend by the setting's prefix and hands it the rest: "sqlite:a.db" opens "a.db",
// while a URI is passed whole.
std::unique_ptr<Store> OpenStore(const std::string& database, int poolSize, ServerLog& log, std::string& error) {
  const std::string_view db = database;
  if (db.rfind("sqlite:", 0) == 0) { return OpenSqliteStore(std::string(db.substr(7)), poolSize, log, error); }
  if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0) {
    return OpenPgStore(database, poolSize, log, error);
  }
  if (db.rfind("postgresql:", 0) == 0) { return OpenPgStore(std::string(db.substr(11)), poolSize, log, error); }
  error = "the database setting must start with sqlite:, postgresql: or postgresql://";
  return nullptr;
}

}  // namespace qf::server
