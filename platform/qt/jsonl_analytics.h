// The analytics stand-in: each event becomes one JSON line in "analytics.jsonl" in the data directory.
#pragma once

#include <string>

#include "platform/analytics.h"

namespace qf {

class Clock;
class Log;

class JsonLinesAnalytics final : public Analytics {
 public:
  // `clock` and `log` may be null (no time stamp; failures unreported).
  JsonLinesAnalytics(std::string dataDirectory, const Clock* clock, Log* log);
  void Send(const std::string& event, const std::vector<std::pair<std::string, AnalyticsValue>>& values) override;
  std::string path() const { return path_; }

 private:
  std::string path_;
  const Clock* clock_;
  Log* log_;
};

}  // namespace qf
