// The game's requests to its server: building them with the shared headers and limits, and
// screening finished ones so that callers only ever see the success path.
#pragma once

#include <string>
#include <string_view>

#include "platform/http_types.h"
#include "wire/form.h"

namespace qf {

class DataManager;

class Online {
 public:
  explicit Online(DataManager& dm) : dm_(dm) {}

  // A request for `URI` (relative to ConfigData.siteURL) that has not been sent. A form is attached
  // only to POST and PUT; any other method logs an error line and goes out without it.
  PreparedRequest HttpRequest(std::string_view URI, const std::string& method, const wire::Form* form = nullptr) const;

  // True when the caller may use the reply. Otherwise the failure has been shown (and a 401 has
  // signed the player out) and the caller must use nothing of it.
  bool UseHttpMiddleware(const HttpResult& request);

  // The time limit of every request built here; only tests shorten it.
  void SetTimeLimitMs(int ms) { timeLimitMs_ = ms; }
  int timeLimitMs() const { return timeLimitMs_; }

 private:
  DataManager& dm_;
  int timeLimitMs_ = 30000;
};

}  // namespace qf
