// The embedded store: one SQLite database file in WAL mode with synchronous=FULL.
#pragma once

#include <memory>
#include <string>

#include "store.h"

namespace qf::server {

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, int poolSize, ServerLog& log, std::string& error);

}  // namespace qf::server
