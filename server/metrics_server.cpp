// Serving the exposition: one short request per connection, answered and closed.
#include "metrics_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <charconv>
#include <chrono>

#include "metrics.h"
#include "server_log.h"

namespace qf::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Runs a small HTTP listener on one thread of its own: Start validates the address, binds and
// spawns the accept loop, which hands each connection to a Serve coroutine. Serve reads one
// request, answers it from Metrics and ends. The acceptor and the connections share one io_context
// run by that single thread, so their handlers never overlap.
asio::awaitable<void> Serve(tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  // Set once, so the ten seconds cover reading the request and writing the answer together; a
  // stalled client cannot hold the connection longer.
  stream.expires_after(std::chrono::seconds(10));
  beast::flat_buffer buffer;
  http::request_parser<http::empty_body> parser;
  parser.header_limit(8192);
  beast::error_code ec;
  co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  // A malformed, oversized or late request gets no answer; leaving the coroutine closes the
  // socket.
  if (ec) co_return;
  const auto& req = parser.get();
  const std::string_view target = req.target();
  // With no '?' find returns npos and substr keeps the whole target, so "/metrics?x=1" and
  // "/metrics" match alike.
  const std::string_view path = target.substr(0, target.find('?'));
  http::response<http::string_body> res;
  res.version(11);
  res.keep_alive(false);
  res.set(http::field::server, "qingfeng");
  if (path != "/metrics") {
    res.result(http::status::not_found);
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.body() = "not found\n";
  } else if (req.method() != http::verb::get && req.method() != http::verb::head) {
    res.result(http::status::method_not_allowed);
    res.set(http::field::allow, "GET, HEAD");
  } else {
    res.result(http::status::ok);
    res.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
    res.body() = Metrics::Get().Render();
  }
  res.prepare_payload();
  // Cleared after prepare_payload, so a HEAD answer still carries the Content-Length that a GET
  // would have.
  if (req.method() == http::verb::head) res.body().clear();
  co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
}

}  // namespace

bool ParseListen(const std::string& text, std::string& address, unsigned short& port) {
  std::string_view portText = text;
  address = "127.0.0.1";
  const auto colon = text.rfind(':');
  if (colon != std::string::npos) {
    address = text.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
      address = address.substr(1, address.size() - 2);
    }
    portText = std::string_view(text).substr(colon + 1);
  }
  unsigned value = 0;
  const auto [p, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
  // The whole text must be digits: "91x" stops early and is refused, as are an empty port and
  // 65536.
  if (ec != std::errc() || p != portText.data() + portText.size() || portText.empty() || value > 65535) return false;
  port = static_cast<unsigned short>(value);
  beast::error_code bad;
  asio::ip::make_address(address, bad);
  return !bad;
}

MetricsServer::MetricsServer(ServerLog& log) : log_(log) {}

MetricsServer::~MetricsServer() { Stop(); }

bool MetricsServer::Start(const std::string& listen, std::string& error) {
  std::string address;
  unsigned short port = 0;
  if (!ParseListen(listen, address, port)) {
    error = "metrics_listen must be off, PORT or ADDRESS:PORT, not " + listen;
    return false;
  }
  beast::error_code ec;
  // This make_address overload throws on bad text, but ParseListen has already accepted the
  // address.
  const tcp::endpoint endpoint(asio::ip::make_address(address), port);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(64, ec);
  if (ec) {
    error = "cannot listen for metrics on " + listen + ": " + ec.message();
    return false;
  }
  // Asked of the socket, because port 0 lets the system choose.
  port_ = acceptor_.local_endpoint().port();
  if (!endpoint.address().is_loopback()) log_.Warn("the metrics listener is reachable beyond this machine");
  asio::co_spawn(
      context_,
      [this]() -> asio::awaitable<void> {
        for (;;) {
          beast::error_code aec;
          tcp::socket socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, aec));
          if (aec) {
            if (!acceptor_.is_open() || aec == asio::error::operation_aborted) co_return;
            // The short pause stops a lasting accept error, such as running out of descriptors,
            // from spinning the thread.
            asio::steady_timer t(context_, std::chrono::milliseconds(50));
            co_await t.async_wait(asio::redirect_error(asio::use_awaitable, aec));
            continue;
          }
          // Spawned separately, so a slow client does not hold up the next accept.
          asio::co_spawn(context_, Serve(std::move(socket)), asio::detached);
        }
      },
      asio::detached);
  // Started after the accept loop is spawned, since run() returns at once when the context has no
  // work.
  thread_ = std::thread([this] { context_.run(); });
  return true;
}

void MetricsServer::Stop() {
  // Covers a Start that failed or never ran, and the destructor's second call after an explicit
  // Stop.
  if (!thread_.joinable()) return;
  asio::post(context_, [this] {
    beast::error_code ec;
    acceptor_.close(ec);
  });
  context_.stop();
  thread_.join();
}

}  // namespace qf::server
