// Starting and stopping the tests' own PostgreSQL. PostgreSQL refuses to run as root, so as root the
// cluster belongs to the "postgres" user and its commands run through runuser.
#include "postgres_cluster.h"

#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "server_process.h"

namespace qf::server::testing {
namespace {

// Runs one PostgreSQL cluster for the whole test process, held in this function's static slot. The
// first call to Shared finds the binaries and boots the cluster; later calls return the same
// cluster or the same failure. Server commands go through pg_ctl as child processes, while
// databases are created over libpq. Data, logs and socket lie in one temporary directory, so
// destroying the object stops the server first and then removes everything.
std::unique_ptr<PostgresCluster>& Slot() {
  static std::unique_ptr<PostgresCluster> cluster;
  return cluster;
}

// QF_PG_BIN wins if it holds pg_ctl; if not, the search goes on through the Debian-style
// directories, newest version first. Empty when nothing is found.
std::string FindBinDir() {
  const char* env = std::getenv("QF_PG_BIN");
  if (env != nullptr && std::filesystem::exists(std::string(env) + "/pg_ctl")) return env;
  for (const char* v : {"17", "16", "15", "14", "13"}) {
    std::string dir = std::string("/usr/lib/postgresql/") + v + "/bin";
    if (std::filesystem::exists(dir + "/pg_ctl") && std::filesystem::exists(dir + "/initdb")) return dir;
  }
  return {};
}

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. Gives 0 on
// failure. The cluster has no TCP listener, so the number serves to name its socket file.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace

PostgresCluster* PostgresCluster::Shared(std::string& whyNot, bool& binariesMissing) {
  // These outlive the call, so a failed boot is not repeated by each test that asks; every caller
  // gets the stored reason.
  static bool tried = false;
  static std::string failure;
  static bool missing = false;
  if (!tried) {
    tried = true;
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<PostgresCluster> c(new PostgresCluster());
    c->bin_ = FindBinDir();
    if (c->bin_.empty()) {
      missing = true;
      failure = "PostgreSQL server binaries (initdb, pg_ctl) are not installed";
    } else if (!c->Boot(failure)) {
      // The destructor removes the half-made directory; with running_ still false it does not try
      // to stop a server.
      c.reset();
    } else {
      Slot() = std::move(c);
    }
    if (!Slot() && failure.empty()) failure = "PostgreSQL did not start";
  }
  whyNot = failure;
  binariesMissing = missing;
  return Slot().get();
}

// Later calls to Shared return null, since its record of having tried stays set.
void PostgresCluster::ShutdownShared() { Slot().reset(); }

bool PostgresCluster::Boot(std::string& error) {
  dir_ = MakeTempDir("qf-pg");
  if (dir_.empty()) {
    error = "cannot make a temporary directory for PostgreSQL";
    return false;
  }
  if (::geteuid() == 0) {
    const passwd* pw = ::getpwnam("postgres");
    if (pw == nullptr) {
      error = "running as root but there is no 'postgres' user to run PostgreSQL as";
      return false;
    }
    // mkdtemp makes the directory accessible to its owner alone, so the postgres user could not
    // enter it while root owns it.
    if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      error = "cannot hand " + dir_ + " to the postgres user";
      return false;
    }
    asPostgresUser_ = true;
  }
  const std::string log = dir_ + "/commands.log";
  auto cmd = [&](std::vector<std::string> args) { return Command(std::move(args)); };
  if (cmd({bin_ + "/initdb", "-D", dir_ + "/data", "-U", "qingfeng", "-A", "trust", "-E", "UTF8", "--locale=C",
           "--no-sync"}) != 0) {
    error = "initdb failed: " + ReadFile(log);
    return false;
  }
  port_ = FreePort();
  // With -w, pg_ctl returns once the server accepts connections or 60 seconds have passed, well
  // before RunCommand's own limit of 120.
  if (cmd({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/postgres.log", "-w", "-t", "60", "-o", Options(),
           "start"}) != 0) {
    error = "pg_ctl start failed: " + ReadFile(log) + ReadFile(dir_ + "/postgres.log");
    return false;
  }
  running_ = true;
  return true;
}

// The "--" ends runuser's own options, so that "-D" and the rest reach the command: "runuser -u
// postgres -- .../initdb -D ...".
int PostgresCluster::Command(std::vector<std::string> args) {
  std::vector<std::string> full;
  if (asPostgresUser_) full = {"runuser", "-u", "postgres", "--"};
  full.insert(full.end(), args.begin(), args.end());
  return RunCommand(full, dir_ + "/commands.log");
}

// Unix socket in our own directory only; durability settings off because the data is thrown away.
std::string PostgresCluster::Options() const {
  // Passed to pg_ctl as a single argument, which it splits again for the server. With port 40000
  // the socket is .s.PGSQL.40000 in dir_.
  return "-c listen_addresses='' -k " + dir_ + " -p " + std::to_string(port_) +
         " -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300";
}

bool PostgresCluster::Restart(std::string& error) {
  // The same options give the same port and directory, so connection strings handed out earlier
  // keep working.
  if (Command({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/postgres.log", "-w", "-t", "60", "-m", "fast",
               "-o", Options(), "restart"}) == 0) {
    return true;
  }
  error = "pg_ctl restart failed: " + ReadFile(dir_ + "/commands.log");
  return false;
}

bool PostgresCluster::Stop(std::string& error) {
  // running_ stays set, so the destructor issues a stop even for a server already stopped and
  // ignores the result.
  if (Command({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-w", "-t", "60", "-m", "fast", "stop"}) == 0) return true;
  error = "pg_ctl stop failed: " + ReadFile(dir_ + "/commands.log");
  return false;
}

bool PostgresCluster::Start(std::string& error) {
  if (Command({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/postgres.log", "-w", "-t", "60", "-o", Options(),
               "start"}) == 0) {
    return true;
  }
  error = "pg_ctl start failed: " + ReadFile(dir_ + "/commands.log");
  return false;
}

PostgresCluster::~PostgresCluster() {
  if (running_) {
    std::vector<std::string> args;
    if (asPostgresUser_) args = {"runuser", "-u", "postgres", "--"};
    // Immediate mode skips the orderly shutdown, as the data is deleted next.
    args.insert(args.end(), {bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
    RunCommand(args, "/dev/null");
  }
  RemoveTree(dir_);
}

std::string PostgresCluster::Conninfo(const std::string& db) const {
  // libpq takes a host that begins with a slash as a socket directory.
  return "host=" + dir_ + " port=" + std::to_string(port_) + " user=qingfeng dbname=" + db;
}

std::string PostgresCluster::CreateDatabase(std::string& error) {
  const std::string name = "qf_test_" + std::to_string(nextDb_++);
  // A new cluster already has the database "postgres", which gives a place to connect to before
  // any test database exists.
  PGconn* c = PQconnectdb(Conninfo("postgres").c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish, which is needed even
    // after a failed connect.
    error = std::string("cannot connect to the test cluster: ") + PQerrorMessage(c);
    PQfinish(c);
    return {};
  }
  PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) error = std::string("CREATE DATABASE failed: ") + PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  return ok ? Conninfo(name) : std::string();
}

}  // namespace qf::server::testing
