// Blocking Beast client over TLS with certificate and host-name checks.
#include "https_client.h"

#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>
#include <poll.h>

namespace qf::server::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

struct Connection {
  asio::io_context ioc;
  ssl::context ctx{ssl::context::tls_client};
  std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> stream;

  bool Open(unsigned short port, const std::string& ca, const TlsOptions& options, std::string& error) {
    beast::error_code ec;
    ctx.load_verify_file(ca, ec);
    if (ec) {
      error = "cannot load CA: " + ec.message();
      return false;
    }
    ctx.set_verify_mode(ssl::verify_peer);
    // Offering only old protocols takes all three calls: recent OpenSSL security levels rule out
    // TLS 1.1 by themselves, and a minimum of 0 means the lowest version the library supports.
    // Without them a failed handshake could be the client's own refusal instead of the server's.
    if (options.maxVersion != 0) {
      SSL_CTX_set_security_level(ctx.native_handle(), 0);
      SSL_CTX_set_min_proto_version(ctx.native_handle(), 0);
      SSL_CTX_set_max_proto_version(ctx.native_handle(), options.maxVersion);
    }
    stream = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(ioc, ctx);
    // The certificate must name localhost although the socket connects to the numeric address. The
    // check runs during the handshake, so a mismatch surfaces there as an error.
    stream->set_verify_callback(ssl::host_name_verification("localhost"));
    SSL_set_tlsext_host_name(stream->native_handle(), "localhost");
    auto& tcpStream = beast::get_lowest_layer(*stream);
    tcpStream.expires_after(std::chrono::seconds(15));
    tcpStream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) {
      error = "connect: " + ec.message();
      return false;
    }
    stream->handshake(ssl::stream_base::client, ec);
    if (ec) {
      error = "handshake: " + ec.message();
      return false;
    }
    return true;
  }
};

}  // namespace

HttpResult HttpsClient::Send(const std::string& method, const std::string& target, const Headers& headers,
                             const std::string& body) const {
  HttpResult result;
  Connection c;
  if (!c.Open(port_, ca_, {}, result.error)) return result;
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  // string_to_verb gives unknown for a name Beast doesn't list; the text is then sent as the
  // caller wrote it.
  if (req.method() == http::verb::unknown) req.method_string(method);
  req.set(http::field::host, "localhost");
  // set replaces a field of the same name, so a caller can override Host, and of two entries with
  // equal names the last wins.
  for (const auto& [name, value] : headers) req.set(name, value);
  // An empty POST or PUT still goes through prepare_payload, which gives it Content-Length: 0.
  // Since this runs after the caller's headers, a Content-Length among them is replaced too.
  if (!body.empty() || method == "POST" || method == "PUT") {
    req.body() = body;
    req.prepare_payload();
  }
  beast::error_code ec;
  http::write(*c.stream, req, ec);
  if (ec) {
    result.error = "write: " + ec.message();
    return result;
  }
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // 64 << 20 is 67,108,864 bytes, well above Beast's default for responses. A longer body ends in
  // a read error and leaves status at 0.
  parser.body_limit(64 << 20);
  parser.skip(method == "HEAD");  // the answer to HEAD has a length but no body
  http::read(*c.stream, buffer, parser, ec);
  if (ec) {
    result.error = "read: " + ec.message();
    return result;
  }
  auto& res = parser.get();
  result.status = static_cast<int>(res.result_int());
  result.body = res.body();
  result.contentType = std::string(res[http::field::content_type]);
  // Repeated fields each get their own entry here, while the single-value lookups around this line
  // give an empty string for a field the reply lacks.
  for (const auto& f : res) result.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  result.retryAfter = std::string(res[http::field::retry_after]);
  result.contentLength = std::string(res[http::field::content_length]);
  return result;
}

// Collects the decrypted bytes without parsing them, so several replies in a row, or half of one,
// come back as they are. An empty result can also mean that opening or writing failed.
std::string HttpsClient::SendRawUntilClosed(const std::string& bytes, int seconds) const {
  Connection c;
  std::string error;
  if (!c.Open(port_, ca_, {}, error)) return {};
  beast::error_code ec;
  asio::write(*c.stream, asio::buffer(bytes), ec);
  if (ec) return {};
  beast::get_lowest_layer(*c.stream).expires_after(std::chrono::seconds(seconds));
  std::string all;
  char chunk[4096];
  for (;;) {
    const std::size_t n = c.stream->read_some(asio::buffer(chunk), ec);
    // A failed read reports 0 bytes, so appending before the check adds nothing in that case.
    all.append(chunk, n);
    if (ec) break;
  }
  return all;
}

// Parses exactly one response and fills only status and body; the other reply fields stay empty.
// If the connection ends before a full response is read, status stays 0 and error says why.
HttpResult HttpsClient::SendRaw(const std::string& bytes) const {
  HttpResult result;
  Connection c;
  if (!c.Open(port_, ca_, {}, result.error)) return result;
  beast::error_code ec;
  asio::write(*c.stream, asio::buffer(bytes), ec);
  if (ec) {
    result.error = "write: " + ec.message();
    return result;
  }
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  http::read(*c.stream, buffer, parser, ec);
  if (ec) {
    result.error = "read: " + ec.message();
    return result;
  }
  result.status = static_cast<int>(parser.get().result_int());
  result.body = parser.get().body();
  return result;
}

// Keeps the Boost types out of the header, which only sees a pointer to this struct.
struct IdleConnection::State {
  Connection c;
};

// The first request is sent right here, so a ready connection is already waiting between requests
// and no longer for its first header. Callers check Ready() before ClosedByServer or StaysOpen, as
// both use the stream without testing it.
IdleConnection::IdleConnection(unsigned short port, const std::string& caFile) : state_(std::make_unique<State>()) {
  std::string error;
  if (!state_->c.Open(port, caFile, {}, error)) return;
  ready_ = ServesAgain();
}

bool IdleConnection::ServesAgain() {
  if (!state_->c.stream) return false;
  beast::get_lowest_layer(*state_->c.stream).expires_after(std::chrono::seconds(30));
  http::request<http::string_body> req{http::verb::get, "/healthz", 11};
  req.set(http::field::host, "localhost");
  beast::error_code ec;
  http::write(*state_->c.stream, req, ec);
  if (ec) return false;
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(*state_->c.stream, buffer, res, ec);
  // For HTTP/1.1, keep_alive is true unless the reply says Connection: close.
  return !ec && res.result_int() == 200 && res.keep_alive();
}

// Defined here because unique_ptr needs the complete State to delete it.
IdleConnection::~IdleConnection() = default;

bool IdleConnection::ClosedByServer(int seconds) {
  auto& tcpStream = beast::get_lowest_layer(*state_->c.stream);
  tcpStream.expires_after(std::chrono::seconds(seconds));
  char byte = 0;
  beast::error_code ec;
  state_->c.stream->read_some(asio::buffer(&byte, 1), ec);
  // A TLS goodbye and a bare TCP close both surface as errors, so either counts. A byte that
  // arrives leaves ec clear and gives false.
  return ec && ec != beast::error::timeout;
}

namespace {

using StallClock = std::chrono::steady_clock;

double SecondsSince(StallClock::time_point start) {
  return std::chrono::duration<double>(StallClock::now() - start).count();
}

// Whether the server closed (or said goodbye on) the socket within `ms`.
bool ClosedWithin(int fd, int ms) {
  // End of stream raises POLLIN just as data does, and hang-ups are reported unasked. Nothing is
  // read from the socket.
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

}  // namespace

// The clock starts after the TCP connect, and a connect that fails gives 0. A limit of 20 becomes
// a 20,000 ms poll.
double SecondsUntilClosedWithoutTls(unsigned short port, double limit) {
  asio::io_context ioc;
  tcp::socket socket(ioc);
  beast::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return 0;
  const auto start = StallClock::now();
  if (!ClosedWithin(socket.native_handle(), static_cast<int>(limit * 1000))) return limit;
  return SecondsSince(start);
}

// The index wraps round, so the header is sent again if it runs out; it must not be empty, or the
// modulo divides by zero. With a gap of 100 ms and a limit of 20 s at most about 200 bytes go out.
// A failed write counts as closed, like a readable socket.
double SecondsUntilClosedTrickling(unsigned short port, const std::string& caFile, const std::string& header, int gapMs,
                                   double limit) {
  Connection c;
  std::string error;
  if (!c.Open(port, caFile, {}, error)) return 0;
  const int fd = beast::get_lowest_layer(*c.stream).socket().native_handle();
  const auto start = StallClock::now();
  for (std::size_t i = 0; SecondsSince(start) < limit; ++i) {
    beast::error_code ec;
    asio::write(*c.stream, asio::buffer(header.data() + i % header.size(), 1), ec);
    if (ec || ClosedWithin(fd, gapMs)) return SecondsSince(start);
  }
  return limit;
}

bool IdleConnection::StaysOpen(int ms) {
  return !ClosedWithin(beast::get_lowest_layer(*state_->c.stream).socket().native_handle(), ms);
}

bool HttpsClient::Handshake(const TlsOptions& options, std::string& error) const {
  Connection c;
  return c.Open(port_, ca_, options, error);
}

std::optional<std::string> HttpGet(unsigned short port, const std::string& target) {
  namespace beast = boost::beast;
  namespace http = beast::http;
  boost::asio::io_context io;
  beast::tcp_stream stream(io);
  beast::error_code ec;
  stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return std::nullopt;
  http::request<http::empty_body> req(http::verb::get, target, 11);
  req.set(http::field::host, "127.0.0.1");
  http::write(stream, req, ec);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res, ec);
  // A 200 with an empty body gives an empty string, which differs from nullopt.
  if (ec || res.result_int() != 200) return std::nullopt;
  return res.body();
}

}  // namespace qf::server::testing
