// An address on which nothing listens, for tests whose game must reach no server: a loopback port
// bound for the whole test process and never listened on, so no other program can take it meanwhile
// and a connection to it is refused at once.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

namespace qf::testing {

inline std::string DeadBaseUrl() {
  static const int port = [] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no loopback port to hold";
      return 1;
    }
    return static_cast<int>(ntohs(address.sin_port));
  }();
  return "https://127.0.0.1:" + std::to_string(port) + "/";
}

}  // namespace qf::testing
