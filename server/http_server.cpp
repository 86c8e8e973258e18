// Listener and sessions on Boost.Beast. Handlers run on the I/O threads; only password hashing
// is sent elsewhere (see offload.h).
#include "http_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "server_log.h"

namespace qf::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Stream = beast::ssl_stream<beast::tcp_stream>;

namespace {

constexpr std::size_t kHeaderLimit = 8192;
constexpr auto kHandshakeTimeout = std::chrono::seconds(10);
constexpr auto kShutdownGrace = std::chrono::seconds(10);
constexpr auto kTlsCloseTimeout = std::chrono::seconds(1);
constexpr auto kDrainTimeout = std::chrono::seconds(2);
constexpr std::size_t kDrainLimit = 16u << 20;

// Mozilla's "intermediate" TLS 1.2 suites; TLS 1.3 uses OpenSSL's own (all strong).
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

void WritePortFile(const std::string& path, unsigned short port) {
  const std::string tmp = path + ".tmp";
  if (std::FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fprintf(f, "%u\n", static_cast<unsigned>(port));
    std::fclose(f);
    std::rename(tmp.c_str(), path.c_str());
  }
}

}  // namespace

// A live connection as the shutdown sees it. Touched only on the connection's own strand.
struct HttpServer::Connection {
  std::uint64_t id = 0;
  asio::any_io_executor executor;
  beast::tcp_stream* tcp = nullptr;  ///< null once the session has ended
  bool idle = false;                 ///< waiting for the next request
};

HttpServer::HttpServer(const Settings& settings, const Router& router, AccessLog& access, ServerLog& log)
    : settings_(settings),
      router_(router),
      access_(access),
      log_(log),
      ioc_(settings.threads),
      tls_(ssl::context::tls_server),
      acceptor_(asio::make_strand(ioc_)) {}

HttpServer::~HttpServer() = default;

bool HttpServer::Start(std::string& error) {
  beast::error_code ec;
  tls_.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                   ec);
  SSL_CTX_set_min_proto_version(tls_.native_handle(), TLS1_2_VERSION);
  SSL_CTX_set_cipher_list(tls_.native_handle(), kTls12Ciphers);
  tls_.use_certificate_chain_file(settings_.tlsCert, ec);
  if (ec) {
    error = "cannot load the TLS certificate " + settings_.tlsCert + ": " + ec.message();
    return false;
  }
  tls_.use_private_key_file(settings_.tlsKey, ssl::context::pem, ec);
  if (ec || SSL_CTX_check_private_key(tls_.native_handle()) != 1) {
    error = "cannot load the TLS key " + settings_.tlsKey + " (or it does not match the certificate)";
    return false;
  }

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

void HttpServer::Run(int threads) {
  asio::co_spawn(acceptor_.get_executor(), Accept(), asio::detached);
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back([this] { ioc_.run(); });
  ioc_.run();
  for (auto& t : pool) t.join();
}

void HttpServer::Stop() {
  if (stopping_.exchange(true)) return;
  asio::post(acceptor_.get_executor(), [this] {
    beast::error_code ec;
    acceptor_.close(ec);
  });
  std::vector<std::shared_ptr<Connection>> live;
  {
    std::lock_guard lock(connectionsMutex_);
    for (auto& [id, c] : connections_) live.push_back(c);
  }
  for (auto& c : live) {
    // Only connections waiting for a request are cut; the others close after their reply.
    asio::post(c->executor, [c] {
      if (c->tcp != nullptr && c->idle) c->tcp->cancel();
    });
  }
  asio::co_spawn(ioc_, WatchShutdown(), asio::detached);
}

asio::awaitable<void> HttpServer::WatchShutdown() {
  const auto deadline = std::chrono::steady_clock::now() + kShutdownGrace;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    {
      std::lock_guard lock(connectionsMutex_);
      if (connections_.empty()) break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      log_.Warn("shutdown grace period over; closing the remaining connections");
      break;
    }
    timer.expires_after(std::chrono::milliseconds(20));
    beast::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  ioc_.stop();
}

std::shared_ptr<HttpServer::Connection> HttpServer::Enlist(asio::any_io_executor executor) {
  auto c = std::make_shared<Connection>();
  c->executor = std::move(executor);
  std::lock_guard lock(connectionsMutex_);
  c->id = nextId_++;
  connections_.emplace(c->id, c);
  return c;
}

void HttpServer::Dismiss(std::uint64_t id) {
  std::lock_guard lock(connectionsMutex_);
  connections_.erase(id);
}

asio::awaitable<void> HttpServer::Accept() {
  for (;;) {
    tcp::socket socket(asio::make_strand(ioc_));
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
    auto executor = socket.get_executor();
    asio::co_spawn(executor, Session(std::move(socket)), [this](std::exception_ptr e) {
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

asio::awaitable<void> HttpServer::Session(tcp::socket socket) {
  beast::error_code ec;
  const auto peer = socket.remote_endpoint(ec);
  const std::string remote = ec ? std::string("-") : peer.address().to_string();
  auto conn = Enlist(socket.get_executor());
  Stream stream(std::move(socket), tls_);
  beast::tcp_stream& tcp = beast::get_lowest_layer(stream);
  conn->tcp = &tcp;
  struct Leave {
    HttpServer* server;
    std::shared_ptr<Connection> conn;
    ~Leave() {
      conn->tcp = nullptr;
      server->Dismiss(conn->id);
    }
  } leave{this, conn};

  tcp.expires_after(kHandshakeTimeout);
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
    tcp.expires_after(std::chrono::seconds(settings_.idleTimeout));
    co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    conn->idle = false;
    const auto started = std::chrono::steady_clock::now();

    Reply reply;
    std::string_view method;
    std::string_view path = "-";
    bool readOk = false;
    bool unread = false;  // refused before its body was read
    if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::operation_aborted ||
        ec == beast::error::timeout || ec == ssl::error::stream_truncated || ec == asio::error::connection_reset) {
      break;  // the client went away, stayed idle too long, or we are shutting down
    }
    if (ec == http::error::body_limit) {
      reply = ErrorReply(413, msg::kTooLarge);  // a declared length beyond every route's limit
      unread = true;
    } else if (ec) {
      reply = ErrorReply(ec == http::error::header_limit ? 431 : 400, msg::kBadRequest);
    } else {
      auto& header = parser.get();
      method = header.method_string();
      const std::string_view target = header.target();
      const auto q = target.find('?');
      path = target.substr(0, q);
      const std::size_t limit = router_.Knows(method, path) ? router_.BodyLimit(method, path)
                                                            : static_cast<std::size_t>(settings_.maxFormBytes);
      if (parser.content_length() && *parser.content_length() > limit) {
        reply = ErrorReply(413, msg::kTooLarge);
        unread = true;
      } else {
        parser.body_limit(limit);
        tcp.expires_after(std::chrono::seconds(settings_.requestTimeout));
        co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        if (ec == http::error::body_limit) {
          reply = ErrorReply(413, msg::kTooLarge);
          unread = true;
        } else if (ec == beast::error::timeout || ec == asio::error::eof || ec == ssl::error::stream_truncated ||
                   ec == asio::error::connection_reset || ec == asio::error::operation_aborted) {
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

    http::response<http::string_body> res{static_cast<http::status>(reply.status), 11};
    res.set(http::field::server, "qingfeng");
    res.set(http::field::content_type, reply.contentType);
    res.set(http::field::cache_control, "no-store");
    res.keep_alive(open);
    res.body() = std::move(reply.body);
    res.prepare_payload();
    const std::size_t bytes = res.body().size();
    tcp.expires_after(std::chrono::seconds(settings_.requestTimeout));
    co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) open = false;

    AccessEntry entry;
    entry.remote = remote;
    entry.method = method.empty() ? std::string_view("-") : method;
    entry.path = path;
    entry.status = reply.status;
    entry.bytes = bytes;
    entry.micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    entry.account = reply.account;
    access_.Record(entry);

    if (unread && !ec) {
      // The client may still be sending the body we refused; swallow it for a moment so that it
      // gets to read our answer instead of a reset connection.
      std::array<char, 16384> scratch;
      std::size_t drained = 0;
      tcp.expires_after(kDrainTimeout);
      while (drained < kDrainLimit) {
        const std::size_t n =
            co_await stream.async_read_some(asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
        drained += n;
      }
      co_return;  // the stream is not fit for a TLS close any more
    }
  }

  tcp.expires_after(kTlsCloseTimeout);
  co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
}

}  // namespace qf::server
