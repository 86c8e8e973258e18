// A request as the game prepares it and a finished request as the HTTP client hands it back.
#pragma once

#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

namespace qf {

// Everything the HTTP client needs to send one request; built by Online::HttpRequest.
struct PreparedRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  ///< in the order they go out
  std::optional<std::string> body;
  int timeLimitMs = 30000;  ///< for the whole request, connecting included
  int redirectLimit = 0;    ///< redirects are never followed
  bool useHttpContinue = false;

  const std::string* Header(std::string_view name) const {
    for (const auto& [n, v] : headers)
      if (n == name) return &v;
    return nullptr;
  }
};

enum class HttpOutcome {
  InProgress,
  Success,          ///< a reply below 400 that was not a redirect
  ConnectionError,  ///< no usable reply: unreachable, broken, out of time, TLS refused, redirect
  HttpError,        ///< a reply with status 400 or higher
};

struct HttpResult {
  bool done = false;
  HttpOutcome outcome = HttpOutcome::InProgress;
  int status = 0;     ///< the reply's status code, 0 without a reply
  std::string error;  ///< empty on success; holds the three-digit status for HttpError
  std::string body;
  int retryAfterSeconds = 0;  ///< a Retry-After of whole seconds on an error reply; 0 without one
};

}  // namespace qf
