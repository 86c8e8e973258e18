// A small blocking HTTPS client for the black-box tests; it trusts only the test CA.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qf::server::testing {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpResult {
  int status = 0;  ///< 0 when no reply came
  std::string body;
  std::string contentType;
  std::string retryAfter;     ///< the Retry-After header, when sent
  std::string contentLength;  ///< the Content-Length header, when sent
  std::string error;          ///< what went wrong when status is 0
  Headers headers;            ///< of the reply (Send only)
};

struct TlsOptions {
  int maxVersion = 0;  ///< e.g. TLS1_1_VERSION to offer only old protocols; 0 = library default
};

// A plain-HTTP GET on loopback (the metrics listener); the body, or nothing when no 200 came.
std::optional<std::string> HttpGet(unsigned short port, const std::string& target);

// A keep-alive connection that has served one request and now sits idle.
class IdleConnection {
 public:
  IdleConnection(unsigned short port, const std::string& caFile);
  ~IdleConnection();
  bool Ready() const { return ready_; }
  // Waits up to `seconds` for the server to close the connection; true when it did.
  bool ClosedByServer(int seconds);
  // True when the server neither closed the connection nor sent anything for `ms` milliseconds.
  bool StaysOpen(int ms);
  // Sends one more request on this very connection; true when it was answered with 200 and kept alive.
  bool ServesAgain();

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool ready_ = false;
};

// Clients that stall, to check the server's timeouts. Each gives the seconds until the server
// closed the connection, or `limit` when it kept it that long.
// Connects and never starts TLS.
double SecondsUntilClosedWithoutTls(unsigned short port, double limit);
// Completes TLS, then sends `header` one byte every `gapMs` milliseconds.
double SecondsUntilClosedTrickling(unsigned short port, const std::string& caFile, const std::string& header, int gapMs,
                                   double limit);

class HttpsClient {
 public:
  HttpsClient(unsigned short port, std::string caFile) : port_(port), ca_(std::move(caFile)) {}

  // One request on a fresh connection.
  HttpResult Send(const std::string& method, const std::string& target, const Headers& headers,
                  const std::string& body = {}) const;
  // Writes bytes as they are after the TLS handshake and returns whatever comes back until close.
  HttpResult SendRaw(const std::string& bytes) const;
  // Writes bytes after the TLS handshake and gives every byte that comes back until the server
  // closes the connection (or `seconds` pass).
  std::string SendRawUntilClosed(const std::string& bytes, int seconds = 10) const;
  // Only performs the handshake; true when it succeeded.
  bool Handshake(const TlsOptions& options, std::string& error) const;

 private:
  unsigned short port_;
  std::string ca_;
};

}  // namespace qf::server::testing
