// The metrics listener: plain HTTP, GET /metrics only, on its own thread apart from the game's lanes.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <string>
#include <thread>

namespace qf::server {

class ServerLog;

class MetricsServer {
 public:
  explicit MetricsServer(ServerLog& log);
  ~MetricsServer();

  // `listen` is "PORT" (bound on 127.0.0.1) or "ADDRESS:PORT"; port 0 picks a free one.
  bool Start(const std::string& listen, std::string& error);
  unsigned short Port() const { return port_; }
  void Stop();

 private:
  ServerLog& log_;
  boost::asio::io_context context_{1};
  boost::asio::ip::tcp::acceptor acceptor_{context_};
  std::thread thread_;
  unsigned short port_ = 0;
};

// Splits a metrics_listen value; false when it is malformed.
bool ParseListen(const std::string& text, std::string& address, unsigned short& port);

}  // namespace qf::server
