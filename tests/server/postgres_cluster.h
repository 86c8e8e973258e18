// A throwaway PostgreSQL cluster for the tests: initdb into a temp dir, unix socket only, removed at exit.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qf::server::testing {

class PostgresCluster {
 public:
  // The one cluster of this test process, started on first use. Null when it cannot run:
  // `binariesMissing` tells whether that is because PostgreSQL is not installed at all.
  static PostgresCluster* Shared(std::string& whyNot, bool& binariesMissing);
  // Stops and removes the shared cluster (called once all tests have run).
  static void ShutdownShared();

  ~PostgresCluster();
  // Creates an empty database and gives its libpq connection string.
  std::string CreateDatabase(std::string& error);
  // Restarts the server (pg_ctl restart, fast mode): every client connection is ended.
  bool Restart(std::string& error);
  // Stops the server (fast mode) and starts it again on the same socket, for outages.
  bool Stop(std::string& error);
  bool Start(std::string& error);

 private:
  PostgresCluster() = default;
  bool Boot(std::string& error);
  std::string Conninfo(const std::string& db) const;
  int Command(std::vector<std::string> args);
  std::string Options() const;

  std::string bin_;
  std::string dir_;
  int port_ = 0;
  bool asPostgresUser_ = false;
  bool running_ = false;
  int nextDb_ = 1;
};

}  // namespace qf::server::testing
