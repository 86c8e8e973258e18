// Analytics sink: named events with named values.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qf {

using AnalyticsValue = std::variant<std::int64_t, double, std::string>;

class Analytics {
 public:
  virtual ~Analytics() = default;
  // The vector keeps the pairs in the caller's order and does not merge repeated names.
  virtual void Send(const std::string& event, const std::vector<std::pair<std::string, AnalyticsValue>>& values) = 0;
};

// Discards every event, so code that needs a sink can call Send without a null check.
class NullAnalytics final : public Analytics {
 public:
  void Send(const std::string&, const std::vector<std::pair<std::string, AnalyticsValue>>&) override {}
};

}  // namespace qf
