// Listener and sessions on Boost.Beast. Handlers run on the I/O thread of their connection; only
// password hashing is sent elsewhere (see offload.h).
#include "http_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>

#include <array>
#include <chrono>
#include <thread>

#include "metrics.h"
#include "port_file.h"
#include "server_log.h"

namespace qf::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Stream = beast::ssl_stream<tcp::socket>;

namespace {

constexpr std::size_t kHeaderLimit = 8192;
constexpr auto kShutdownGrace = std::chrono::seconds(10);
constexpr auto kTlsCloseTimeout = std::chrono::seconds(1);
constexpr auto kDrainTimeout = std::chrono::seconds(2);
constexpr auto kSweepInterval = std::chrono::milliseconds(250);
constexpr std::size_t kDrainLimit = 16u << 20;

// Mozilla's "intermediate" TLS 1.2 suites; TLS 1.3 uses OpenSSL's own (all strong).
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

bool ClientWentAway(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::operation_aborted ||
         ec == ssl::error::stream_truncated || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe;
}

// The connection itself is gone: there is nobody left to say a TLS goodbye to.
bool ConnectionLost(const beast::error_code& ec) {
  return ec == asio::error::eof || ec == ssl::error::stream_truncated || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe;
}

// A server context with our protocol floor, suites and the certificate pair; null with `error` set.
std::shared_ptr<ssl::context> MakeTlsContext(const std::string& certFile, const std::string& keyFile,
                                             std::string& error) {
  auto tls = std::make_shared<ssl::context>(ssl::context::tls_server);
  beast::error_code ec;
  tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                   ec);
  SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
  SSL_CTX_set_cipher_list(tls->native_handle(), kTls12Ciphers);
  tls->use_certificate_chain_file(certFile, ec);
  if (ec) {
    error = "cannot load the TLS certificate " + certFile + ": " + ec.message();
    return nullptr;
  }
  tls->use_private_key_file(keyFile, ssl::context::pem, ec);
  if (ec || SSL_CTX_check_private_key(tls->native_handle()) != 1) {
    error = "cannot load the TLS key " + keyFile + " (or it does not match the certificate)";
    return nullptr;
  }
  return tls;
}

// The whole HTTP/1.1 response as it goes on the wire.
// A reply to HEAD carries the header only, with the length the body would have.
std::string Serialize(const Reply& reply, bool keepAlive, bool head) {
  const auto reason = http::obsolete_reason(static_cast<http::status>(reply.status));
  std::string wire;
  wire.reserve(160 + reply.body.size());
  wire += "HTTP/1.1 ";
  wire += std::to_string(reply.status);
  wire += ' ';
  wire += reason;
  wire += "\r\nServer: qingfeng\r\nContent-Type: ";
  wire += reply.contentType;
  wire += "\r\nCache-Control: no-store\r\n";
  if (reply.retryAfter > 0) {
    wire += "Retry-After: ";
    wire += std::to_string(reply.retryAfter);
    wire += "\r\n";
  }
  wire += "Content-Length: ";
  wire += std::to_string(reply.body.size());
  wire += keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
  if (!head) wire += reply.body;
  return wire;
}

}  // namespace

// A live connection as the sweeper and the shutdown see it. Touched only on its lane's thread,
// except `idle`, which Stop reads through a post to that thread as well.
struct HttpServer::Connection {
  std::uint64_t id = 0;
  tcp::socket* socket = nullptr;  ///< null once the session has ended
  Clock::time_point deadline = Clock::time_point::max();
  bool idle = false;              ///< waiting for the next request
};

HttpServer::HttpServer(const Settings& settings, const Router& router, AccessLog& access, ServerLog& log)
    : settings_(settings),
      router_(router),
      access_(access),
      log_(log),
      lanes_([&] {
        std::vector<std::unique_ptr<Lane>> v;
        for (int i = 0; i < std::max(1, settings.threads); ++i) v.push_back(std::make_unique<Lane>());
        return v;
      }()),
      acceptor_(lanes_.front()->context) {
  for (auto& lane : lanes_) keepAlive_.push_back(asio::make_work_guard(lane->context));
}

HttpServer::~HttpServer() = default;

bool HttpServer::ReloadTls(const std::string& certFile, const std::string& keyFile, std::string& error) {
  auto fresh = MakeTlsContext(certFile, keyFile, error);
  if (!fresh) return false;
  std::lock_guard lock(tlsMutex_);
  tls_ = std::move(fresh);
  return true;
}

std::shared_ptr<ssl::context> HttpServer::Tls() {
  std::lock_guard lock(tlsMutex_);
  return tls_;
}

bool HttpServer::Start(std::string& error) {
  beast::error_code ec;
  if (!ReloadTls(settings_.tlsCert, settings_.tlsKey, error)) return false;

  const auto address = asio::ip::make_address(settings_.listen, ec);
  if (ec) {
    error = "bad listen address " + settings_.listen;
    return false;
  }
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings_.port));
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + settings_.listen + ":" + std::to_string(settings_.port) + ": " + ec.message();
    return false;
  }
  port_ = acceptor_.local_endpoint().port();
  maxBody_ = std::max(router_.MaxBodyLimit(), static_cast<std::size_t>(settings_.maxFormBytes));
  if (!settings_.portFile.empty()) WritePortFile(settings_.portFile, port_);
  return true;
}

void HttpServer::Run() {
  asio::co_spawn(acceptor_.get_executor(), Accept(), asio::detached);
  for (auto& lane : lanes_) asio::co_spawn(lane->context, Sweep(*lane), asio::detached);
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < lanes_.size(); ++i) threads.emplace_back([this, i] { lanes_[i]->context.run(); });
  lanes_.front()->context.run();
  for (auto& t : threads) t.join();
}

void HttpServer::Stop() {
  if (stopping_.exchange(true)) return;
  asio::post(acceptor_.get_executor(), [this] {
    beast::error_code ec;
    acceptor_.close(ec);
  });
  for (auto& lane : lanes_) {
    // Only connections waiting for a request are cut; the others close after their reply.
    asio::post(lane->context, [l = lane.get()] {
      std::lock_guard lock(l->mutex);
      for (auto& [id, c] : l->connections) {
        if (c->socket != nullptr && c->idle) c->socket->cancel();
      }
    });
  }
  asio::co_spawn(lanes_.front()->context, WatchShutdown(), asio::detached);
}

std::size_t HttpServer::LiveConnections() {
  std::size_t n = 0;
  for (auto& lane : lanes_) {
    std::lock_guard lock(lane->mutex);
    n += lane->connections.size();
  }
  return n;
}

asio::awaitable<void> HttpServer::WatchShutdown() {
  const auto deadline = Clock::now() + kShutdownGrace;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (LiveConnections() > 0) {
    if (Clock::now() > deadline) {
      log_.Warn("shutdown grace period over; closing the remaining connections");
      break;
    }
    timer.expires_after(std::chrono::milliseconds(20));
    beast::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  keepAlive_.clear();
  for (auto& lane : lanes_) lane->context.stop();
}

asio::awaitable<void> HttpServer::Sweep(Lane& lane) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(kSweepInterval);
    beast::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    const auto now = Clock::now();
    std::lock_guard lock(lane.mutex);
    for (auto& [id, c] : lane.connections) {
      if (c->socket != nullptr && now > c->deadline) {
        c->deadline = Clock::time_point::max();
        c->socket->cancel();  // the session sees operation_aborted and ends
      }
    }
  }
}

asio::awaitable<void> HttpServer::Accept() {
  for (;;) {
    Lane& lane = *lanes_[nextLane_];
    nextLane_ = (nextLane_ + 1) % lanes_.size();
    tcp::socket socket(lane.context);
    beast::error_code ec;
    co_await acceptor_.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (stopping_ || ec == asio::error::operation_aborted || !acceptor_.is_open()) co_return;
      log_.Warn("accept failed: " + ec.message());
      // Out of descriptors and the like: back off instead of spinning.
      asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(50));
      co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    asio::co_spawn(lane.context, Session(std::move(socket), lane), [this](std::exception_ptr e) {
      if (!e) return;
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        log_.Error(std::string("connection ended by an exception: ") + ex.what());
      } catch (...) {
        log_.Error("connection ended by an unknown exception");
      }
    });
  }
}

asio::awaitable<void> HttpServer::Session(tcp::socket socket, Lane& lane) {
  beast::error_code ec;
  const auto peer = socket.remote_endpoint(ec);
  const std::string remote = ec ? std::string("-") : peer.address().to_string();
  // The session holds its context, so a reload never pulls it from under an open connection.
  const auto tls = Tls();
  Stream stream(std::move(socket), *tls);
  auto conn = std::make_shared<Connection>();
  conn->id = nextId_++;
  conn->socket = &beast::get_lowest_layer(stream);
  {
    std::lock_guard lock(lane.mutex);
    lane.connections.emplace(conn->id, conn);
  }
  Metrics::Get().openConnections.fetch_add(1, std::memory_order_relaxed);
  struct Leave {
    Lane& lane;
    std::shared_ptr<Connection> conn;
    ~Leave() {
      Metrics::Get().openConnections.fetch_sub(1, std::memory_order_relaxed);
      std::lock_guard lock(lane.mutex);
      conn->socket = nullptr;
      lane.connections.erase(conn->id);
    }
  } leave{lane, conn};
  auto expireIn = [&](auto d) { conn->deadline = Clock::now() + d; };

  // A client that connects and never finishes TLS gets no longer than one request would.
  expireIn(std::chrono::seconds(settings_.requestTimeout));
  co_await stream.async_handshake(ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return;

  beast::flat_buffer buffer;
  bool open = true;
  while (open) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(maxBody_);
    conn->idle = true;
    if (stopping_) break;
    // The idle timeout runs until the request's first bytes arrive (a pipelined one is already
    // here); from then on the request timeout bounds its header and body together.
    if (buffer.size() == 0) {
      expireIn(std::chrono::seconds(settings_.idleTimeout));
      const std::size_t n = co_await stream.async_read_some(buffer.prepare(kHeaderLimit),
                                                            asio::redirect_error(asio::use_awaitable, ec));
      buffer.commit(n);
      if (ec) break;  // gone, idle too long, or we are shutting down
    }
    conn->idle = false;
    const auto started = Clock::now();
    expireIn(std::chrono::seconds(settings_.requestTimeout));
    co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ClientWentAway(ec)) break;  // gone, too slow, or we are shutting down

    Reply reply;
    std::string_view method;
    std::string_view path = "-";
    bool readOk = false;
    bool unread = false;  // refused before its body was read
    if (ec == http::error::body_limit) {
      reply = ErrorReply(413, msg::kTooLarge);  // a declared length beyond every route's limit
      unread = true;
    } else if (ec) {
      reply = ErrorReply(ec == http::error::header_limit ? 431 : 400, msg::kBadRequest);
    } else {
      auto& header = parser.get();
      method = header.method_string();
      const std::string_view target = header.target();
      path = target.substr(0, target.find('?'));
      const std::size_t limit = router_.Knows(method, path) ? router_.BodyLimit(method, path)
                                                            : static_cast<std::size_t>(settings_.maxFormBytes);
      if (parser.content_length() && *parser.content_length() > limit) {
        reply = ErrorReply(413, msg::kTooLarge);
        unread = true;
      } else {
        parser.body_limit(limit);
        // A client that waits for leave to send its body gets it now (curl does so above 1 KiB).
        const auto expect = header.find(http::field::expect);
        if (!parser.is_done() && expect != header.end() && beast::iequals(expect->value(), "100-continue")) {
          static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
          co_await asio::async_write(stream, asio::buffer(kContinue.data(), kContinue.size()),
                                     asio::redirect_error(asio::use_awaitable, ec));
          if (ec) break;
        }
        // A request without a body is complete with its header; skip the extra trip.
        if (!parser.is_done()) {
          co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        }
        if (ec == http::error::body_limit) {
          reply = ErrorReply(413, msg::kTooLarge);
          unread = true;
        } else if (ClientWentAway(ec)) {
          break;
        } else if (ec) {
          reply = ErrorReply(400, msg::kBadRequest);
        } else {
          readOk = true;
        }
      }
    }

    if (readOk) {
      const auto& req = parser.get();
      Request request;
      request.method = method;
      request.path = path;
      const std::string_view target = req.target();
      const auto q = target.find('?');
      request.query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
      request.body = req.body();
      request.contentType = req[http::field::content_type];
      request.authorization = req[http::field::authorization];
      if (const auto v = req.find("v"); v != req.end()) request.version = v->value();
      request.remote = remote;
      try {
        reply = co_await router_.Dispatch(request);
      } catch (const std::exception& ex) {
        log_.Error(std::string("handler failed: ") + ex.what());
        reply = ErrorReply(500, msg::kInternal);
      }
      open = req.keep_alive();
    } else {
      open = false;  // after a broken request the rest of the stream cannot be trusted
    }
    if (stopping_) open = false;

    // Header and body leave as one buffer: one TLS record stream instead of a tiny record for the
    // header followed by the body.
    const std::string wire = Serialize(reply, open, method == "HEAD");
    const std::size_t bytes = reply.body.size();
    expireIn(std::chrono::seconds(settings_.requestTimeout));
    co_await asio::async_write(stream, asio::buffer(wire), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) open = false;

    AccessEntry entry;
    entry.remote = remote;
    entry.method = method.empty() ? std::string_view("-") : method;
    entry.path = path;
    entry.status = reply.status;
    entry.bytes = bytes;
    entry.micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    entry.account = reply.account;
    access_.Record(entry);
    Metrics::Get().ObserveRequest(entry.method, entry.path, entry.status, entry.micros);

    if (unread && !ec) {
      // The client may still be sending the body we refused; swallow it for a moment so that it
      // gets to read our answer instead of a reset connection.
      std::array<char, 16384> scratch;
      std::size_t drained = 0;
      expireIn(kDrainTimeout);
      while (drained < kDrainLimit) {
        const std::size_t n =
            co_await stream.async_read_some(asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
        drained += n;
      }
      co_return;  // the stream is not fit for a TLS close any more
    }
  }

  if (ConnectionLost(ec)) co_return;
  expireIn(kTlsCloseTimeout);
  co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
}

}  // namespace qf::server
