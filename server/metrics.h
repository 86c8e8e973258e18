// Process-wide counters for the Prometheus text exposition served on the metrics listener.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qf::server {

// The gauges and counters of the connection pools of one store (server/pool.h).
struct PoolGauges {
  std::string store;                     ///< the label value: "sqlite", "postgresql"
  std::atomic<std::int64_t> size{0};     ///< places the pools may fill
  std::atomic<std::int64_t> open{0};     ///< places taken: connections open or being opened
  std::atomic<std::int64_t> inUse{0};    ///< connections lent to a call now
  std::atomic<std::int64_t> waiting{0};  ///< calls waiting for a connection now
  std::atomic<std::uint64_t> waits{0};
  std::atomic<std::uint64_t> waitMicros{0};
};

class Metrics {
 public:
  static Metrics& Get();

  // Routes are known before serving starts; requests to any other path count as "other".
  void AddRoute(std::string_view method, std::string_view path);
  void ObserveRequest(std::string_view method, std::string_view path, unsigned status, std::int64_t micros);

  std::atomic<std::int64_t> openConnections{0};
  std::atomic<std::uint64_t> refusedConnections{0};            ///< closed at accept: max_connections
  std::atomic<std::uint64_t> refusedConnectionsPerAddress{0};  ///< closed at accept: per-address cap
  // The pool series of one store, made on first use; it lives as long as the process.
  PoolGauges& DbPool(std::string_view store);

  std::atomic<std::uint64_t> adsCredited{0};
  std::atomic<std::uint64_t> purchases{0};
  std::atomic<std::uint64_t> pointsSpent{0};
  std::atomic<std::int64_t> hashQueue{0};  ///< password hashes waiting for a hashing thread
  std::atomic<std::uint64_t> accountsDeleted{0};
  std::atomic<std::uint64_t> purgedRows{0};

  // The whole exposition in Prometheus text format 0.0.4.
  std::string Render() const;

  static constexpr std::array<double, 14> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                      0.1,    0.25,  0.5,    1,     2.5,  5,     10};

 private:
  // One row of counters per route and per status class seen; statuses outside the list count as 0.
  static constexpr std::array<unsigned, 13> kStatuses = {200, 400, 401, 403, 404, 405, 413, 426, 429, 431, 500, 503, 0};
  struct RouteCounters {
    std::string method;
    std::string path;
    std::array<std::atomic<std::uint64_t>, kStatuses.size()> byStatus{};
    std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> latency{};
    std::atomic<std::uint64_t> latencyMicros{0};
  };
  Metrics();
  void PoolSeries(std::string& out) const;

  mutable std::mutex poolsMutex_;
  std::vector<std::unique_ptr<PoolGauges>> pools_;      ///< in the order first used
  std::vector<std::unique_ptr<RouteCounters>> routes_;  ///< fixed once serving starts; the last is "other"
  std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> latency_{};
  std::atomic<std::uint64_t> latencyMicros_{0};
  std::atomic<std::uint64_t> latencyCount_{0};
};

}  // namespace qf::server
