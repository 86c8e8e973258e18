// Counting requests and rendering the Prometheus text exposition.
#include "metrics.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>

#ifndef QF_VERSION
// Counts answered requests in atomics and renders these and the other counters as one Prometheus
// text page. Routes are registered first; ObserveRequest then finds the row for a request and
// bumps its status, latency bucket and time sum, without a lock. Only the list of pool gauges
// needs a mutex, because stores are added to it on first use. Render reads the counters one by one
// with relaxed loads, so a page is not a snapshot of a single moment.
#define QF_VERSION "unknown"
#endif

namespace qf::server {
namespace {

// Writes up to six significant digits without trailing zeros, so the bucket bounds 0.0005 and 10
// become the labels "0.0005" and "10".
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Label values as the text format wants them: backslash, quote and newline escaped.
std::string Label(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// Must come once per metric name, before its samples. `help` is written unescaped, so it must hold
// no newline or backslash.
void Head(std::string& out, const char* name, const char* type, const char* help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// `value` is an atomic, hence the load; integers go through to_string and keep all their digits,
// unlike the doubles that Gauge prints.
template <class T>
void Single(std::string& out, const char* name, const char* type, const char* help, const T& value) {
  Head(out, name, type, help);
  out += name;
  out += ' ';
  out += std::to_string(value.load(std::memory_order_relaxed));
  out += '\n';
}

// The caller passes the type, so this also writes counters whose value is a double, such as the
// CPU seconds.
void Gauge(std::string& out, const char* name, const char* type, const char* help, double value) {
  Head(out, name, type, help);
  out += name;
  out += ' ';
  out += Number(value);
  out += '\n';
}

// The process_* series every Prometheus client library exports, read from /proc.
void ProcessSeries(std::string& out) {
  const long ticks = ::sysconf(_SC_CLK_TCK);
  const long page = ::sysconf(_SC_PAGESIZE);
  std::ifstream statFile("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold blanks.
  const auto close = stat.rfind(')');
  // sysconf returns -1 on failure, and `ticks` is a divisor below. The search for ')' ran from the
  // end because the command name may itself contain one.
  if (close != std::string::npos && ticks > 0 && page > 0) {
    // Skips the parenthesis and the blank after it, so the first word read is the state field.
    std::istringstream in(stat.substr(close + 2));
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    // f[0] is field 3 (state): utime 14, stime 15, starttime 22, vsize 23, rss 24.
    if (f.size() > 21) {
      // Field N sits at f[N - 3], so utime 14 is f[11]. Both times are in clock ticks: 250 ticks
      // at 100 per second give 2.5 seconds.
      const double cpu =
          (std::strtod(f[11].c_str(), nullptr) + std::strtod(f[12].c_str(), nullptr)) / static_cast<double>(ticks);
      Gauge(out, "process_cpu_seconds_total", "counter", "User and system CPU time spent in seconds.", cpu);
      Gauge(out, "process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.",
            std::strtod(f[20].c_str(), nullptr));
      // The kernel reports rss in pages, so it is multiplied by the page size; vsize above is
      // already in bytes.
      Gauge(out, "process_resident_memory_bytes", "gauge", "Resident memory size in bytes.",
            std::strtod(f[21].c_str(), nullptr) * static_cast<double>(page));
      std::ifstream system("/proc/stat");
      for (std::string line; std::getline(system, line);) {
        if (line.rfind("btime ", 0) != 0) continue;
        // `btime` is the boot time in epoch seconds, while starttime counts ticks since boot. With
        // boot at 1000 and 500 ticks at 100 per second, the process started at 1005.
        const double boot = std::strtod(line.c_str() + 6, nullptr);
        Gauge(out, "process_start_time_seconds", "gauge", "Start time of the process since the Unix epoch in seconds.",
              boot + std::strtod(f[19].c_str(), nullptr) / static_cast<double>(ticks));
        break;
      }
    }
  }
  if (DIR* d = ::opendir("/proc/self/fd")) {
    long n = 0;
    while (const dirent* e = ::readdir(d)) {
      // Leaves out the "." and ".." entries; the other names are descriptor numbers, including the
      // one opendir itself holds.
      if (e->d_name[0] != '.') ++n;
    }
    ::closedir(d);
    Gauge(out, "process_open_fds", "gauge", "Number of open file descriptors.",
          static_cast<double>(n - 1));  // less the one reading
  }
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    Gauge(out, "process_max_fds", "gauge", "Maximum number of open file descriptors.",
          limit.rlim_cur == RLIM_INFINITY ? -1.0 : static_cast<double>(limit.rlim_cur));
  }
}

}  // namespace

// The static local is built on the first call, and C++ makes that initialisation happen once even
// when threads race for it.
Metrics& Metrics::Get() {
  static Metrics instance;
  return instance;
}

// Creates the catch-all row first, so `routes_` is never empty and routes_.back() is valid even
// before a route is added.
Metrics::Metrics() {
  auto other = std::make_unique<RouteCounters>();
  other->method = "other";
  other->path = "other";
  routes_.push_back(std::move(other));
}

// The lock spans search and insertion, so two threads asking for the same store get the same
// gauges. Each entry has its own heap allocation, so a returned reference stays valid when the
// vector grows. Callers then update the atomics without the lock.
PoolGauges& Metrics::DbPool(std::string_view store) {
  std::lock_guard lock(poolsMutex_);
  for (const auto& p : pools_) {
    if (p->store == store) return *p;
  }
  pools_.push_back(std::make_unique<PoolGauges>());
  pools_.back()->store = store;
  return *pools_.back();
}

// Each pool series twice: the sum over every store's pools without a label (the series as it was
// before pools were told apart), then one sample per store.
void Metrics::PoolSeries(std::string& out) const {
  struct Series {
    const char* name;
    const char* type;
    const char* help;
    // The lambdas below capture nothing, so they convert to this plain function pointer and the
    // table can be constexpr.
    std::int64_t (*value)(const PoolGauges&);
    bool micros;  ///< shown in seconds
  };
  static constexpr Series kSeries[] = {
      {"qingfeng_db_pool_size", "gauge", "Database connections the pool may open.",
       [](const PoolGauges& g) { return g.size.load(std::memory_order_relaxed); }, false},
      {"qingfeng_db_pool_open", "gauge", "Database connections open now.",
       [](const PoolGauges& g) { return g.open.load(std::memory_order_relaxed); }, false},
      {"qingfeng_db_pool_in_use", "gauge", "Database connections lent to a request now.",
       [](const PoolGauges& g) { return g.inUse.load(std::memory_order_relaxed); }, false},
      {"qingfeng_db_pool_waiting", "gauge", "Requests waiting for a free database connection now.",
       [](const PoolGauges& g) { return g.waiting.load(std::memory_order_relaxed); }, false},
      {"qingfeng_db_pool_waits_total", "counter", "Times a request waited for a free database connection.",
       [](const PoolGauges& g) { return static_cast<std::int64_t>(g.waits.load(std::memory_order_relaxed)); }, false},
      {"qingfeng_db_pool_wait_seconds_total", "counter", "Time spent waiting for a free database connection.",
       [](const PoolGauges& g) { return static_cast<std::int64_t>(g.waitMicros.load(std::memory_order_relaxed)); },
       true},
  };
  // Microsecond totals are shown in seconds, so 1500000 prints as 1.5; the other series stay whole
  // numbers.
  auto text = [](const Series& s, std::int64_t v) {
    return s.micros ? Number(static_cast<double>(v) / 1e6) : std::to_string(v);
  };
  // Keeps DbPool from growing `pools_` during the walk. The gauges themselves may still change, so
  // a total can differ slightly from the sum of the samples printed after it.
  std::lock_guard lock(poolsMutex_);
  for (const Series& s : kSeries) {
    Head(out, s.name, s.type, s.help);
    std::int64_t total = 0;
    for (const auto& p : pools_) total += s.value(*p);
    out += std::string(s.name) + ' ' + text(s, total) + '\n';
    for (const auto& p : pools_) {
      out += std::string(s.name) + "{store=\"" + Label(p->store) + "\"} " + text(s, s.value(*p)) + '\n';
    }
  }
}

// Adding the same method and path again changes nothing. It takes no lock, so it must not run
// alongside ObserveRequest or Render, which walk the same vector.
void Metrics::AddRoute(std::string_view method, std::string_view path) {
  for (const auto& r : routes_) {
    if (r->method == method && r->path == path) return;
  }
  auto row = std::make_unique<RouteCounters>();
  row->method = method;
  row->path = path;
  // Inserts before the last element, because ObserveRequest relies on the "other" row staying at
  // the back.
  routes_.insert(routes_.end() - 1, std::move(row));
}

void Metrics::ObserveRequest(std::string_view method, std::string_view path, unsigned status, std::int64_t micros) {
  // Starts from the catch-all row and keeps it unless both path and method match, so a known path
  // with an unregistered method also counts there.
  RouteCounters* row = routes_.back().get();
  for (const auto& r : routes_) {
    if (r->path == path && r->method == method) {
      row = r.get();
      break;
    }
  }
  // The default is the last slot, whose 0 stands for statuses not in the list; the loop leaves
  // that slot out of the comparison.
  std::size_t s = kStatuses.size() - 1;
  for (std::size_t i = 0; i + 1 < kStatuses.size(); ++i) {
    if (kStatuses[i] == status) {
      s = i;
      break;
    }
  }
  row->byStatus[s].fetch_add(1, std::memory_order_relaxed);

  const double seconds = static_cast<double>(micros) / 1e6;
  // Finds the first bound not below the time: 3000 microseconds are 0.003 s, pass 0.0025 and stop
  // at 0.005, index 3. A time equal to a bound belongs to that bucket, as `le` requires. Above 10
  // s the index equals kBuckets.size(), the extra +Inf slot.
  std::size_t b = 0;
  while (b < kBuckets.size() && seconds > kBuckets[b]) ++b;
  latency_[b].fetch_add(1, std::memory_order_relaxed);
  row->latency[b].fetch_add(1, std::memory_order_relaxed);
  // A negative duration adds nothing; cast to unsigned as it is, it would become a huge number. It
  // still counts as a request, in the lowest bucket.
  row->latencyMicros.fetch_add(static_cast<std::uint64_t>(micros < 0 ? 0 : micros), std::memory_order_relaxed);
  latencyMicros_.fetch_add(static_cast<std::uint64_t>(micros < 0 ? 0 : micros), std::memory_order_relaxed);
  latencyCount_.fetch_add(1, std::memory_order_relaxed);
}

std::string Metrics::Render() const {
  std::string out;
  out.reserve(8192);
  Head(out, "qingfeng_http_requests_total", "counter", "Requests answered, by route and status.");
  for (const auto& r : routes_) {
    for (std::size_t i = 0; i < kStatuses.size(); ++i) {
      const auto n = r->byStatus[i].load(std::memory_order_relaxed);
      // Combinations not seen yet are left out, so a route's status series appears only after its
      // first such answer.
      if (n == 0) continue;
      out += "qingfeng_http_requests_total{method=\"" + Label(r->method) + "\",route=\"" + Label(r->path) +
             "\",status=\"" + (kStatuses[i] == 0 ? std::string("other") : std::to_string(kStatuses[i])) + "\"} " +
             std::to_string(n) + '\n';
    }
  }
  Head(out, "qingfeng_http_request_duration_seconds", "histogram",
       "Time from a request's header to its answer written.");
  // Buckets are stored separately, but the format wants running totals: stored counts 2, 0, 3 are
  // printed as 2, 2, 5.
  std::uint64_t cumulative = 0;
  for (std::size_t b = 0; b <= kBuckets.size(); ++b) {
    cumulative += latency_[b].load(std::memory_order_relaxed);
    out += "qingfeng_http_request_duration_seconds_bucket{le=\"" +
           (b < kBuckets.size() ? Number(kBuckets[b]) : std::string("+Inf")) + "\"} " + std::to_string(cumulative) +
           '\n';
  }
  out += "qingfeng_http_request_duration_seconds_sum " +
         Number(static_cast<double>(latencyMicros_.load(std::memory_order_relaxed)) / 1e6) + '\n';
  // Taken from the running total, so it matches the +Inf bucket of this page even if requests are
  // counted meanwhile.
  out += "qingfeng_http_request_duration_seconds_count " + std::to_string(cumulative) + '\n';

  Head(out, "qingfeng_http_route_request_duration_seconds", "histogram",
       "Time from a request's header to its answer written, by route.");
  for (const auto& r : routes_) {
    std::uint64_t seen = 0;
    for (const auto& n : r->latency) seen += n.load(std::memory_order_relaxed);
    // A route without requests gets no histogram, which saves its full set of bucket lines.
    if (seen == 0) continue;
    const std::string labels = "method=\"" + Label(r->method) + "\",route=\"" + Label(r->path) + "\"";
    // Added up afresh instead of reusing `seen`, so the count printed below equals this route's
    // +Inf bucket even when requests arrive in between.
    std::uint64_t sum = 0;
    for (std::size_t b = 0; b <= kBuckets.size(); ++b) {
      sum += r->latency[b].load(std::memory_order_relaxed);
      out += "qingfeng_http_route_request_duration_seconds_bucket{" + labels + ",le=\"" +
             (b < kBuckets.size() ? Number(kBuckets[b]) : std::string("+Inf")) + "\"} " + std::to_string(sum) + '\n';
    }
    out += "qingfeng_http_route_request_duration_seconds_sum{" + labels + "} " +
           Number(static_cast<double>(r->latencyMicros.load(std::memory_order_relaxed)) / 1e6) + '\n';
    out += "qingfeng_http_route_request_duration_seconds_count{" + labels + "} " + std::to_string(sum) + '\n';
  }

  Single(out, "qingfeng_http_open_connections", "gauge", "Client connections open now.", openConnections);
  Head(out, "qingfeng_http_refused_connections_total", "counter",
       "Connections closed at accept: over max_connections (reason total) or the per-address cap.");
  out += "qingfeng_http_refused_connections_total{reason=\"total\"} " +
         std::to_string(refusedConnections.load(std::memory_order_relaxed)) + '\n';
  out += "qingfeng_http_refused_connections_total{reason=\"address\"} " +
         std::to_string(refusedConnectionsPerAddress.load(std::memory_order_relaxed)) + '\n';
  PoolSeries(out);
  Single(out, "qingfeng_ads_credited_total", "counter", "Rewarded ads credited.", adsCredited);
  Single(out, "qingfeng_purchases_total", "counter", "Shop purchases charged.", purchases);
  Single(out, "qingfeng_purchase_points_total", "counter", "Points spent in the shop.", pointsSpent);
  Single(out, "qingfeng_password_hash_queue", "gauge", "Password hashes waiting for a hashing thread.", hashQueue);
  Single(out, "qingfeng_accounts_deleted_total", "counter", "Accounts deleted by their players.", accountsDeleted);
  Single(out, "qingfeng_housekeeping_purged_rows_total", "counter",
         "Expired tokens, stale throttling rows and old impressions purged.", purgedRows);
  Head(out, "qingfeng_build_info", "gauge", "The server's version; always 1.");
  // The information is in the label; the constant value lets queries join the version onto other
  // series by multiplying.
  out += "qingfeng_build_info{version=\"" + Label(QF_VERSION) + "\"} 1\n";
  ProcessSeries(out);
  return out;
}

}  // namespace qf::server
