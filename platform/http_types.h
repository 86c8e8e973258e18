// A request as the game prepares it and a finished request as the HTTP client hands it back.
#pragma once

#include <optional>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

namespace qf {

// Named text fields in the order they were added; sent as application/x-www-form-urlencoded.
class Form {
 public:
  void AddField(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
  void AddField(std::string name, int value) { AddField(std::move(name), std::to_string(value)); }
  void AddField(std::string name, const char* value) { AddField(std::move(name), std::string(value)); }
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Percent-escapes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~), byte by byte of
// the UTF-8 text, with upper-case hex digits.
std::string PercentEscape(std::string_view text);
// name=value pairs in order, joined by '&', names and values escaped.
std::string FormEncode(const Form& form);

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
};

}  // namespace qf
