// Test processes: the real qingfeng-server started on an ephemeral loopback port, and helper commands.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qf::server::testing {

// Runs a command to its end with output into `logFile`; gives its exit status (-1 when it could not run).
int RunCommand(const std::vector<std::string>& argv, const std::string& logFile);

// Polls `done` until it holds or `limit` has passed; whether it held. For what the server reaches
// in its own time (a reload, a timer, a count going down), in place of any fixed wait.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30));

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text, unsigned mode = 0644);
// A fresh directory under /tmp (removed by RemoveTree).
std::string MakeTempDir(const std::string& prefix);
void RemoveTree(const std::string& path);

// The server as a child process. Start waits until it listens; Stop sends SIGTERM and waits.
class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // `dir` receives the port file and the logs. False (with the error log in `error`) when the
  // server exited or did not listen within a minute.
  bool Start(const std::string& binary, const std::string& dir, const std::vector<std::string>& args,
             std::string& error);
  // SIGTERM and wait up to `seconds`; gives the exit status, or -1 after a forced kill.
  int Stop(int seconds = 30);
  // Waits up to `seconds` for a server already told to stop, sending nothing more (a second
  // SIGTERM may reach it after it has given up its handler); the exit status, or -1 as for Stop.
  int WaitForExit(int seconds = 60);
  bool Running() const { return pid_ > 0; }
  // Sends a signal (SIGHUP to reload); false when the server is not running.
  bool Signal(int sig) const;
  unsigned short Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  std::string ErrorLog() const { return ReadFile(dir_ + "/error.log"); }
  std::string AccessLog() const { return ReadFile(dir_ + "/access.log"); }

 private:
  pid_t pid_ = -1;
  unsigned short port_ = 0;
  std::string dir_;
};

}  // namespace qf::server::testing
