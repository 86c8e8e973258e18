// The HTTPS front: TLS 1.2+ listener, keep-alive sessions as coroutines, size limits, graceful stop.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "router.h"
#include "settings.h"

namespace qf::server {

class AccessLog;
class ServerLog;

class HttpServer {
 public:
  HttpServer(const Settings& settings, const Router& router, AccessLog& access, ServerLog& log);
  ~HttpServer();

  // Loads the certificate and key and binds the listening socket.
  bool Start(std::string& error);
  unsigned short Port() const { return port_; }

  // Serves on `threads` threads (the calling one included) until Stop has drained the connections.
  void Run(int threads);

  // Stops accepting, lets each connection finish the request it is serving, closes idle ones and
  // ends Run once all are gone (or after a grace period). Safe from any thread.
  void Stop();

  asio::io_context& Context() { return ioc_; }

 private:
  struct Connection;
  asio::awaitable<void> Accept();
  asio::awaitable<void> Session(asio::ip::tcp::socket socket);
  asio::awaitable<void> WatchShutdown();
  std::shared_ptr<Connection> Enlist(asio::any_io_executor executor);
  void Dismiss(std::uint64_t id);

  const Settings& settings_;
  const Router& router_;
  AccessLog& access_;
  ServerLog& log_;
  asio::io_context ioc_;
  asio::ssl::context tls_;
  asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::size_t maxBody_ = 0;
  std::atomic<bool> stopping_{false};

  std::mutex connectionsMutex_;
  std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> connections_;
  std::uint64_t nextId_ = 1;
};

}  // namespace qf::server
