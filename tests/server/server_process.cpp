// Child processes for the tests, without a shell in between.
#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Starts child processes with posix_spawn, sends their output to a log file and polls for their
// end. RunCommand takes a helper command from start to exit, while ServerProcess keeps the
// server's pid between calls. Both share Spawn and WaitFor, whose time-out leads to SIGKILL and a
// second wait that reaps the child. The file helpers also carry the start handshake, in which the
// server reports its port through a file. The environment is passed on unchanged, and POSIX leaves
// the declaration of environ to the program.
extern char** environ;

namespace qf::server::testing {
namespace {

pid_t Spawn(const std::vector<std::string>& argv, const std::string& logFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Appending lets several commands share one log, as the cluster's commands do.
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Must follow the open of descriptor 1, so that errors land in the same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers refer to the strings in argv, which has to stay unchanged until the spawn
  // returns.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // Searches PATH for names without a slash, such as "bash" or "runuser".
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for the child up to `seconds`; its exit status, -2 on time-out.
int WaitFor(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    // A child ended by a signal gives 128 plus its number, as in a shell: SIGKILL (9) becomes 137.
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) return -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int RunCommand(const std::vector<std::string>& argv, const std::string& logFile) {
  const pid_t pid = Spawn(argv, logFile);
  if (pid < 0) return -1;
  const int rc = WaitFor(pid, 120);
  // The second wait collects the killed child, which would otherwise remain as a zombie.
  if (rc == -2) {
    kill(pid, SIGKILL);
    WaitFor(pid, 5);
    return -1;
  }
  return rc;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The pid check matters beyond the return value: kill with -1 would signal every process this user
// may signal.
bool ServerProcess::Signal(int sig) const { return pid_ > 0 && ::kill(pid_, sig) == 0; }

// A file that cannot be opened reads as empty, which Start relies on while the port file does not
// exist yet.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text, unsigned mode) {
  // The umask can take bits from this mode, and an existing file keeps its old one, hence the
  // fchmod.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return;
  ::fchmod(fd, mode);
  const ssize_t n = ::write(fd, text.data(), text.size());
  (void)n;
  ::close(fd);
}

std::string MakeTempDir(const std::string& prefix) {
  // mkdtemp overwrites the X characters in place, so it needs a writable string.
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  const char* d = mkdtemp(tmpl.data());
  return d == nullptr ? std::string() : std::string(d);
}

void RemoveTree(const std::string& path) {
  // With an error code remove_all reports file system errors without throwing, which matters in
  // destructors.
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) Stop(5);
}

bool ServerProcess::Start(const std::string& binary, const std::string& dir, const std::vector<std::string>& args,
                          std::string& error) {
  dir_ = dir;
  // A port file left by an earlier run in this directory would be read as the new server's port,
  // so it goes before the spawn.
  const std::string portFile = dir + "/port";
  ::unlink(portFile.c_str());
  std::vector<std::string> argv{
      binary,         "--port",           "0", "--port-file", portFile, "--error-log", dir + "/error.log",
      "--access-log", dir + "/access.log"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = Spawn(argv, dir + "/stdout.log");
  if (pid_ < 0) {
    error = "cannot start " + binary;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = ReadFile(portFile);
    if (!text.empty()) {
      port_ = static_cast<unsigned short>(std::atoi(text.c_str()));
      return true;
    }
    int status = 0;
    // This waitpid has already reaped the child, so pid_ is cleared to keep Stop and the
    // destructor from signalling a pid that may be reused.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error = "server exited at start: " + ErrorLog() + ReadFile(dir + "/stdout.log");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  error = "server did not listen within 60 s: " + ErrorLog();
  // Leaves no child behind: SIGTERM, then SIGKILL after one second.
  Stop(1);
  return false;
}

int ServerProcess::Stop(int seconds) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  return WaitForExit(seconds);
}

// Clears pid_ on every path, so a second call returns -1 at once and Running() turns false.
int ServerProcess::WaitForExit(int seconds) {
  if (pid_ <= 0) return -1;
  int rc = WaitFor(pid_, seconds);
  if (rc == -2) {
    kill(pid_, SIGKILL);
    WaitFor(pid_, 5);
    rc = -1;
  }
  pid_ = -1;
  return rc;
}

}  // namespace qf::server::testing
