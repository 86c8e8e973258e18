// Checks on the embedded migration lists.
#include "migrations.h"

namespace qf::server {

bool MigrationsInOrder(const std::vector<Migration>& list) {
  int expected = 1;
  for (const auto& m : list) {
    if (m.version != expected++) return false;
  }
  return true;
}

}  // namespace qf::server
