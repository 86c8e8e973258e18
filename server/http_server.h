// The HTTPS front: TLS 1.2+ listener, keep-alive sessions as coroutines, size limits, graceful stop.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "client_address.h"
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
  // Loads a new certificate and key for the connections accepted from now on; the open ones keep
  // theirs. On failure the old pair stays in use.
  bool ReloadTls(const std::string& certFile, const std::string& keyFile, std::string& error);
  unsigned short Port() const { return port_; }

  // Serves on the configured threads (the calling one included) until Stop has drained the connections.
  void Run();

  // Stops accepting (connections already waiting in the listen queue are still taken), answers
  // every request already received, closes idle connections and ends Run once all are gone (or
  // after drain_timeout). Safe from any thread.
  void Stop();

  // The connection caps in force (max_connections resolved from the descriptor limit).
  std::size_t MaxConnections() const { return maxConnections_; }

  asio::io_context& Context() { return lanes_.front()->context; }

 private:
  struct Connection;
  struct Peer;
  // One thread with its own context and its own connections. A connection lives on one lane, so it
  // needs no strand and no hand-offs between threads; the acceptor deals connections out in turn.
  struct Lane {
    // Declared before the context, so that sessions still open when it is destroyed find them.
    std::mutex mutex;  ///< the lane's thread, Stop and the shutdown watch share `connections`
    std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> connections;
    asio::io_context context{1};
  };
  // Open connections in all and by peer; shared with the sessions, which may outlive the server's
  // other members at destruction.
  struct PeerTable {
    std::atomic<std::size_t> open{0};
    std::mutex mutex;                             ///< the acceptor and the ends of sessions on every lane
    std::unordered_map<std::string, int> byPeer;  ///< IPv6 by /64
  };

  asio::awaitable<void> Accept();
  // Takes an accepted connection within the caps, or closes it at once.
  void Admit(asio::ip::tcp::socket socket, Lane& lane);
  asio::awaitable<void> Session(asio::ip::tcp::socket socket, Lane& lane, std::shared_ptr<Peer> peer);
  // Closes connections past their deadline. One cheap sweep a lane replaces a timer per operation.
  asio::awaitable<void> Sweep(Lane& lane);
  asio::awaitable<void> WatchShutdown();
  std::size_t LiveConnections();

  const Settings& settings_;
  const Router& router_;
  AccessLog& access_;
  ServerLog& log_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keepAlive_;
  std::size_t nextLane_ = 0;
  std::atomic<std::uint64_t> nextId_{1};
  std::shared_ptr<asio::ssl::context> Tls();

  std::mutex tlsMutex_;
  std::shared_ptr<asio::ssl::context> tls_;
  asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::size_t maxBody_ = 0;
  std::atomic<bool> stopping_{false};

  AddressList trustedProxies_;
  std::size_t maxConnections_ = 0;
  std::shared_ptr<PeerTable> peers_ = std::make_shared<PeerTable>();
  std::string idPrefix_;  ///< random per process, so request ids stay unique across restarts
  std::atomic<std::uint64_t> nextRequest_{1};
};

}  // namespace qf::server
