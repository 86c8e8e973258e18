// sd_notify without libsystemd: the protocol is a single datagram of newline-separated
// assignments on an AF_UNIX socket; a name starting with '@' is in the abstract namespace.
#include "systemd_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace qf::server {

// Sends the state text as one datagram to the socket named in the environment, and succeeds
// without sending when none is set.
bool NotifySystemd(const std::string& state, std::string& error) {
  const char* path = std::getenv("NOTIFY_SOCKET");
  if (path == nullptr || *path == '\0') return true;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::size_t length = std::strlen(path);
  // The length must stay below sun_path's size, which leaves a zero byte after the longest path.
  if ((path[0] != '/' && path[0] != '@') || length >= sizeof addr.sun_path) {
    error = std::string("NOTIFY_SOCKET is not a unix socket path: ") + path;
    return false;
  }
  std::memcpy(addr.sun_path, path, length);
  // An abstract name starts with a zero byte in place of the '@'.
  if (path[0] == '@') addr.sun_path[0] = '\0';
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot open a socket for systemd: ") + std::strerror(errno);
    return false;
  }
  // The exact length matters for abstract names, where trailing zero bytes would count as part of
  // the name.
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
  const ssize_t sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), size);
  // Saved before close, which may overwrite errno.
  const int err = errno;
  ::close(fd);
  if (sent != static_cast<ssize_t>(state.size())) {
    error = std::string("cannot notify systemd: ") + std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace qf::server
