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

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <sodium.h>

#include "metrics.h"
#include "port_file.h"
#include "server_log.h"
#include "wire/form.h"
#include "wire/names.h"

namespace qf::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Stream = beast::ssl_stream<tcp::socket>;

namespace {

constexpr std::size_t kHeaderLimit = 8192;
// While the server drains, a connection that has not yet sent its first request gets this long for it.
constexpr auto kFirstRequestGrace = std::chrono::seconds(2);
// Descriptors kept for the database, the logs and the metrics listener when max_connections is 0.
constexpr std::size_t kReservedDescriptors = 64;
// After this many connections have closed since the last time, freed memory goes back to the system.
constexpr std::int64_t kTrimAfterClosed = 1000;
constexpr auto kTlsCloseTimeout = std::chrono::seconds(1);
constexpr auto kDrainTimeout = std::chrono::seconds(2);
constexpr auto kSweepInterval = std::chrono::milliseconds(250);
constexpr std::size_t kDrainLimit = 16u << 20;
// Separators a form body may hold before it is refused unread: room for empty fields ("a=1&&b=2")
// beside the most fields a form may have (Form::Parse counts those exactly).
constexpr std::size_t kMaxFormSeparators = 4 * wire::kMaxFormFields;

// Mozilla's "intermediate" TLS 1.2 suites; TLS 1.3 uses OpenSSL's own (all strong).
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

bool ClientWentAway(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::operation_aborted ||
         ec == ssl::error::stream_truncated || ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
}

// The connection itself is gone: there is nobody left to say a TLS goodbye to.
bool ConnectionLost(const beast::error_code& ec) {
  return ec == asio::error::eof || ec == ssl::error::stream_truncated || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe;
}

// Why a file cannot be opened, in the operator's terms; empty when it can be read.
std::string Unreadable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f != nullptr) {
    std::fclose(f);
    return {};
  }
  return errno == ENOENT ? std::string("no such file") : std::string(std::strerror(errno));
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
  if (const std::string why = Unreadable(certFile); !why.empty()) {
    error = "cannot read the TLS certificate " + certFile + ": " + why;
    return nullptr;
  }
  tls->use_certificate_chain_file(certFile, ec);
  if (ec) {
    error = "the TLS certificate " + certFile + " is not a PEM certificate chain: " + ec.message();
    return nullptr;
  }
  if (const std::string why = Unreadable(keyFile); !why.empty()) {
    error = "cannot read the TLS key " + keyFile + ": " + why;
    if (why == std::strerror(EACCES))
      error += " (the server's user must be able to read it: group qingfeng-server, mode 0640)";
    return nullptr;
  }
  // Read here rather than by the context, so that a key that is no key and a key of another
  // certificate are told apart.
  EVP_PKEY* key = nullptr;
  if (BIO* in = BIO_new_file(keyFile.c_str(), "r")) {
    key = PEM_read_bio_PrivateKey(
        in, nullptr, [](char*, int, int, void*) { return 0; }, nullptr);
    BIO_free(in);
  }
  if (key == nullptr) {
    error = "the TLS key " + keyFile + " is not an unencrypted PEM private key";
    return nullptr;
  }
  const bool paired = X509_check_private_key(SSL_CTX_get0_certificate(tls->native_handle()), key) == 1 &&
                      SSL_CTX_use_PrivateKey(tls->native_handle(), key) == 1;
  EVP_PKEY_free(key);
  ERR_clear_error();
  if (!paired || SSL_CTX_check_private_key(tls->native_handle()) != 1) {
    error = "the TLS key " + keyFile + " and the certificate " + certFile + " differ: they are not one pair";
    return nullptr;
  }
  return tls;
}

// The whole HTTP/1.1 response as it goes on the wire.
// A reply to HEAD carries the header only, with the length the body would have.
std::string Serialize(const Reply& reply, bool keepAlive, std::string_view requestId, bool head) {
  const auto reason = http::obsolete_reason(static_cast<http::status>(reply.status));
  std::string wire;
  wire.reserve(200 + reply.body.size());
  wire += "HTTP/1.1 ";
  wire += std::to_string(reply.status);
  wire += ' ';
  wire += reason;
  wire += "\r\nServer: qingfeng\r\nContent-Type: ";
  wire += reply.contentType;
  wire += "\r\nCache-Control: no-store\r\nX-Request-Id: ";
  wire += requestId;
  if (reply.retryAfter > 0) {
    wire += "\r\nRetry-After: ";
    wire += std::to_string(reply.retryAfter);
  }
  wire += "\r\nContent-Length: ";
  wire += std::to_string(reply.body.size());
  wire += keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
  if (!head) wire += reply.body;
  return wire;
}

// RFC 9112 leaves no room for guessing where a body ends: a Transfer-Encoding must be exactly
// "chunked" (once) and may not come with a Content-Length, and a folded header line is refused.
// Anything else is how one request's body is smuggled in as the next request.
bool AmbiguousFraming(std::string_view rawHeader, const http::request_parser<http::string_body>::value_type& h) {
  if (rawHeader.find("\r\n ") != std::string_view::npos || rawHeader.find("\r\n\t") != std::string_view::npos) {
    return true;
  }
  const auto te = h.equal_range(http::field::transfer_encoding);
  const auto count = std::distance(te.first, te.second);
  if (count == 0) return false;
  return count != 1 || !beast::iequals(te.first->value(), "chunked") || h.count(http::field::content_length) != 0;
}

std::size_t DefaultMaxConnections(int dbPool) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65536;
  const auto fds = static_cast<std::size_t>(limit.rlim_cur);
  const std::size_t reserved = kReservedDescriptors + static_cast<std::size_t>(std::max(0, dbPool));
  return fds > reserved + 16 ? fds - reserved : 16;
}

}  // namespace

// A live connection as the sweeper and the shutdown see it. Touched only on its lane's thread.
struct HttpServer::Connection {
  enum class Phase { Fresh, Busy, Idle };
  std::uint64_t id = 0;
  tcp::socket* socket = nullptr;  ///< null once the session has ended
  Clock::time_point deadline = Clock::time_point::max();
  Phase phase = Phase::Fresh;  ///< Fresh until its first request arrives; Idle between requests
};

// Where a connection comes from, counted against the per-peer cap until it closes.
struct HttpServer::Peer {
  Peer(std::shared_ptr<PeerTable> t, const asio::ip::address& a, std::string k)
      : table(std::move(t)), address(a), key(std::move(k)) {}
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer() {
    table->open.fetch_sub(1, std::memory_order_relaxed);
    if (key.empty()) return;
    std::lock_guard lock(table->mutex);
    const auto it = table->byPeer.find(key);
    if (it != table->byPeer.end() && --it->second <= 0) table->byPeer.erase(it);
  }
  std::shared_ptr<PeerTable> table;
  asio::ip::address address;
  std::string key;  ///< empty when the peer is not counted (a trusted proxy)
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
  std::string error;
  static_cast<void>(trustedProxies_.Parse(settings.trustedProxies, error));  // checked with the settings
  maxConnections_ = settings.maxConnections > 0 ? static_cast<std::size_t>(settings.maxConnections)
                                                : DefaultMaxConnections(settings.dbPool);
  char prefix[9];
  std::snprintf(prefix, sizeof prefix, "%08x", randombytes_random());
  idPrefix_ = prefix;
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
  // The acceptor takes what is already queued and then closes (see Accept).
  asio::post(acceptor_.get_executor(), [this] {
    beast::error_code ec;
    acceptor_.cancel(ec);
  });
  for (auto& lane : lanes_) {
    asio::post(lane->context, [l = lane.get()] {
      const auto now = Clock::now();
      std::lock_guard lock(l->mutex);
      for (auto& [id, c] : l->connections) {
        if (c->socket == nullptr) continue;
        if (c->phase == Connection::Phase::Fresh) {
          // Connected to send a request: it gets a moment to do so.
          c->deadline = std::min(c->deadline, now + kFirstRequestGrace);
        } else if (c->phase == Connection::Phase::Idle) {
          // Between requests; one already in the socket (unread by a busy thread) is still answered.
          beast::error_code ec;
          if (c->socket->available(ec) == 0 || ec) c->socket->cancel(ec);
        }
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
  const auto deadline = Clock::now() + std::chrono::seconds(settings_.drainTimeout);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (LiveConnections() > 0 || acceptor_.is_open()) {
    if (Clock::now() > deadline) {
      log_.Warn("drain_timeout over; closing the remaining " + std::to_string(LiveConnections()) + " connections");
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
  const bool trims = &lane == lanes_.front().get();
  std::int64_t peak = 0;
  for (;;) {
    timer.expires_after(kSweepInterval);
    beast::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    const auto now = Clock::now();
    {
      std::lock_guard lock(lane.mutex);
      for (auto& [id, c] : lane.connections) {
        if (c->socket != nullptr && now > c->deadline) {
          c->deadline = Clock::time_point::max();
          c->socket->cancel();  // the session sees operation_aborted and ends
        }
      }
    }
    if (trims) {
      // A crowd of connections that came and went leaves its TLS buffers in the heap; once it has
      // gone, the memory goes back to the system instead of staying with the process for good.
      const std::int64_t open = Metrics::Get().openConnections.load(std::memory_order_relaxed);
      peak = std::max(peak, open);
      if (peak - open >= kTrimAfterClosed) {
#ifdef __GLIBC__
        ::malloc_trim(4u << 20);
#endif
        peak = open;
      }
    }
  }
}

void HttpServer::Admit(tcp::socket socket, Lane& lane) {
  beast::error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  if (ec) return;  // already gone
  auto& metrics = Metrics::Get();
  // Refusals are counted, not logged: a flood of them would flood the log too. The socket closes
  // as it goes out of scope.
  if (peers_->open.load(std::memory_order_relaxed) >= maxConnections_) {
    metrics.refusedConnections.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const auto address = Unmapped(remote.address());
  std::string key;
  // A load balancer carries many players; its connections are bounded by max_connections only.
  if (!trustedProxies_.Contains(address)) {
    key = PeerKey(address);
    std::lock_guard lock(peers_->mutex);
    int& n = peers_->byPeer[key];
    if (n >= settings_.maxConnectionsPerAddress) {
      metrics.refusedConnectionsPerAddress.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    ++n;
  }
  peers_->open.fetch_add(1, std::memory_order_relaxed);
  auto peer = std::make_shared<Peer>(peers_, address, std::move(key));
  socket.set_option(tcp::no_delay(true), ec);
  asio::co_spawn(lane.context, Session(std::move(socket), lane, std::move(peer)), [this](const std::exception_ptr& e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      log_.Error(std::string("connection ended by an exception: ") + ex.what());
    } catch (...) { log_.Error("connection ended by an unknown exception"); }
  });
}

asio::awaitable<void> HttpServer::Accept() {
  for (;;) {
    Lane& lane = *lanes_[nextLane_];
    nextLane_ = (nextLane_ + 1) % lanes_.size();
    tcp::socket socket(lane.context);
    beast::error_code ec;
    if (!stopping_) co_await acceptor_.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
    if (stopping_) {
      if (!ec && socket.is_open()) Admit(std::move(socket), lane);
      // Clients in the listen queue have sent their requests as far as they know: take them all
      // before closing, so that each gets an answer rather than a reset.
      acceptor_.non_blocking(true, ec);
      for (std::size_t i = 0;; ++i) {
        Lane& next = *lanes_[i % lanes_.size()];
        tcp::socket queued(next.context);
        acceptor_.accept(queued, ec);
        if (ec) break;
        Admit(std::move(queued), next);
      }
      acceptor_.close(ec);
      co_return;
    }
    if (ec) {
      if (ec == asio::error::operation_aborted || !acceptor_.is_open()) co_return;
      log_.Warn("accept failed: " + ec.message());
      // Out of descriptors and the like: back off instead of spinning.
      asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(50));
      co_await t.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    Admit(std::move(socket), lane);
  }
}

namespace {

// The client may still be sending a body we refused; swallow it for a moment so that it gets to
// read our answer instead of a reset connection. Its own frame, so that idle sessions do not carry
// the scratch space.
asio::awaitable<void> DrainRefusedBody(Stream& stream) {
  std::vector<char> scratch(16384);
  std::size_t drained = 0;
  beast::error_code ec;
  while (drained < kDrainLimit) {
    const std::size_t n =
        co_await stream.async_read_some(asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) break;
    drained += n;
  }
}

}  // namespace

asio::awaitable<void> HttpServer::Session(tcp::socket socket, Lane& lane, std::shared_ptr<Peer> peer) {
  beast::error_code ec;
  auto conn = std::make_shared<Connection>();
  conn->id = nextId_++;
  conn->socket = &socket;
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
  auto setDeadline = [&](auto d) { conn->deadline = Clock::now() + d; };

  // A client that connects and never finishes TLS gets no longer than one request would. Nothing
  // of TLS is allocated until its first bytes arrive, so idle connections cost little.
  setDeadline(std::chrono::seconds(settings_.requestTimeout));
  if (stopping_) setDeadline(kFirstRequestGrace);
  co_await socket.async_wait(tcp::socket::wait_read, asio::redirect_error(asio::use_awaitable, ec));
  // Readable without a byte to read: the client closed without a word.
  if (ec || socket.available(ec) == 0) co_return;

  // The session holds its context, so a reload never pulls it from under an open connection.
  const auto tls = Tls();
  Stream stream(std::move(socket), *tls);
  {
    std::lock_guard lock(lane.mutex);
    conn->socket = &beast::get_lowest_layer(stream);
  }
  co_await stream.async_handshake(ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return;

  const std::string peerText = peer->address.to_string();
  beast::flat_buffer buffer;
  bool open = true;
  bool served = false;
  while (open) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(maxBody_);
    conn->phase = served ? Connection::Phase::Idle : Connection::Phase::Fresh;
    tcp::socket& raw = beast::get_lowest_layer(stream);
    // Draining: a connection between requests closes unless its next one is already here.
    if (stopping_ && served && buffer.size() == 0 && raw.available(ec) == 0) break;
    // The idle timeout runs until the request's first bytes arrive (a pipelined one is already
    // here); from then on the request timeout bounds its header and body together.
    if (buffer.size() == 0) {
      setDeadline(stopping_ ? std::chrono::duration_cast<std::chrono::seconds>(kFirstRequestGrace)
                            : std::chrono::seconds(settings_.idleTimeout));
      const std::size_t n =
          co_await stream.async_read_some(buffer.prepare(kHeaderLimit), asio::redirect_error(asio::use_awaitable, ec));
      buffer.commit(n);
      if (ec) break;  // gone, idle too long, or we are shutting down
    }
    conn->phase = Connection::Phase::Busy;
    const auto started = Clock::now();
    setDeadline(std::chrono::seconds(settings_.requestTimeout));
    char idText[32];
    std::snprintf(idText, sizeof idText, "%s-%llu", idPrefix_.c_str(),
                  static_cast<unsigned long long>(nextRequest_.fetch_add(1, std::memory_order_relaxed)));
    const std::string_view requestId = idText;

    // The header is collected whole before it is parsed, so that its raw form can be checked too.
    bool headerRead = false;
    bool tooLarge = false;
    std::size_t headerBytes = 0;
    for (std::size_t scanned = 0;;) {
      const std::string_view have(static_cast<const char*>(buffer.data().data()), buffer.size());
      const auto end = have.find("\r\n\r\n", scanned > 3 ? scanned - 3 : 0);
      if (end != std::string_view::npos) {
        headerRead = true;
        headerBytes = end + 4;
        break;
      }
      // A line ended without its CR is no HTTP/1.1 header: the parser refuses it at once rather
      // than the request waiting for an end it will never send.
      bool bareLf = false;
      for (auto lf = have.find('\n', scanned); lf != std::string_view::npos; lf = have.find('\n', lf + 1)) {
        if (lf == 0 || have[lf - 1] != '\r') bareLf = true;
      }
      if (bareLf) {
        headerRead = true;
        headerBytes = have.size();
        break;
      }
      scanned = have.size();
      if (have.size() >= kHeaderLimit) {
        tooLarge = true;
        break;
      }
      const std::size_t n = co_await stream.async_read_some(buffer.prepare(kHeaderLimit - have.size()),
                                                            asio::redirect_error(asio::use_awaitable, ec));
      buffer.commit(n);
      if (ec) break;
    }
    if (!headerRead && !tooLarge) break;  // gone, too slow, or we are shutting down

    Reply reply;
    std::string_view method;
    std::string_view path = "-";
    std::string remote = peerText;
    bool readOk = false;
    bool unread = false;   // refused before its body was read
    bool crowded = false;  // a form with far too many fields, refused while it was arriving
    if (tooLarge) {
      reply = ErrorReply(431, msg::kBadRequest);
    } else {
      const std::string_view have(static_cast<const char*>(buffer.data().data()), buffer.size());
      const std::size_t used = parser.put(asio::buffer(have.data(), headerBytes), ec);
      if (!ec && (!parser.is_header_done() || used != headerBytes)) ec = http::error::partial_message;
      const bool ambiguous = !ec && AmbiguousFraming(have.substr(0, headerBytes), parser.get());
      buffer.consume(used);
      if (ec == http::error::body_limit) {
        reply = ErrorReply(413, msg::kTooLarge);  // a declared length beyond every route's limit
        unread = true;
      } else if (ec == http::error::header_limit) {
        reply = ErrorReply(431, msg::kBadRequest);
      } else if (ec || ambiguous) {
        reply = ErrorReply(400, msg::kBadRequest);
      } else {
        auto& header = parser.get();
        method = header.method_string();
        const std::string_view target = header.target();
        path = target.substr(0, target.find('?'));
        if (!trustedProxies_.Empty()) {
          std::string forwarded;
          for (const auto& f : header) {
            if (!beast::iequals(f.name_string(), "X-Forwarded-For")) continue;
            if (!forwarded.empty()) forwarded += ',';
            forwarded += f.value();
          }
          remote = ClientAddress(peer->address, forwarded, trustedProxies_);
        }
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
          // A request without a body is complete with its header; skip the extra trip. A form's
          // fields are counted as it arrives: one with far more than any call takes is refused
          // before the rest of it costs anything.
          const bool form = beast::iequals(header[http::field::content_type].substr(0, wire::kFormContentType.size()),
                                           wire::kFormContentType);
          std::size_t scanned = 0;
          std::size_t separators = 0;
          while (!parser.is_done() && !ec && !crowded) {
            co_await http::async_read_some(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
            if (!form || ec) continue;
            const std::string& body = parser.get().body();
            separators += static_cast<std::size_t>(
                std::count(body.begin() + static_cast<std::ptrdiff_t>(scanned), body.end(), '&'));
            scanned = body.size();
            crowded = separators > kMaxFormSeparators;
          }
          if (crowded) {
            reply = ErrorReply(400, msg::kBadRequest);
            unread = true;
          } else if (ec == http::error::body_limit) {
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
      if (const auto v = req.find(wire::kVersionHeader); v != req.end()) request.version = v->value();
      request.remote = remote;
      request.id = requestId;
      try {
        reply = co_await router_.Dispatch(request);
      } catch (const std::exception& ex) {
        log_.Error("request " + std::string(requestId) + ": handler failed: " + ex.what());
        reply = ErrorReply(500, msg::kInternal);
      }
      if (reply.status == 500) {
        log_.Error("request " + std::string(requestId) + " (" + std::string(method) + " " + std::string(path) +
                   ") answered 500");
      }
      open = req.keep_alive();
    } else {
      open = false;  // after a broken request the rest of the stream cannot be trusted
    }
    if (stopping_) open = false;
    served = true;

    // Header and body leave as one buffer: one TLS record stream instead of a tiny record for the
    // header followed by the body.
    const std::string wire = Serialize(reply, open, requestId, method == "HEAD");
    const std::size_t bytes = reply.body.size();
    setDeadline(std::chrono::seconds(settings_.requestTimeout));
    co_await asio::async_write(stream, asio::buffer(wire), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) open = false;

    AccessEntry entry;
    entry.id = requestId;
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
      setDeadline(kDrainTimeout);
      co_await DrainRefusedBody(stream);
      co_return;  // the stream is not fit for a TLS close any more
    }
  }

  if (ConnectionLost(ec)) co_return;
  setDeadline(kTlsCloseTimeout);
  co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
}

}  // namespace qf::server
