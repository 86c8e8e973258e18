// The embedded, numbered schema migrations of both backends.
#pragma once

#include <string_view>
#include <vector>

namespace qf::server {

struct Migration {
  int version;
  std::string_view name;
  std::string_view sql;
};

const std::vector<Migration>& sqliteMigrations();
const std::vector<Migration>& postgresMigrations();

// The migration list is well formed: versions start at 1 and rise by one.
bool MigrationsInOrder(const std::vector<Migration>& list);

}  // namespace qf::server
