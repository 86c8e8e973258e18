// The shared store: PostgreSQL through libpq, for any number of stateless server instances.
#pragma once

#include <memory>
#include <string>

#include "store.h"

namespace qf::server {

// `conninfo` is a libpq keyword string or URI.
std::unique_ptr<Store> OpenPgStore(const std::string& conninfo, int poolSize, ServerLog& log, std::string& error);

}  // namespace qf::server
