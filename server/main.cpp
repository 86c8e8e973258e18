// qingfeng-server: reads the settings, opens the store and serves the game and the ad-network stand-in.
#include <boost/asio/signal_set.hpp>

#include <malloc.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "account_service.h"
#include "admin.h"
#include "adnet_service.h"
#include "crypto.h"
#include "game_service.h"
#include "health.h"
#include "housekeeping.h"
#include "http_server.h"
#include "maintenance_store.h"
#include "metrics_server.h"
#include "notice_board.h"
#include "offload.h"
#include "password_rules.h"
#include "port_file.h"
#include "server_log.h"
#include "settings.h"
#include "ssv.h"
#include "store.h"
#include "systemd_notify.h"
#include "wire/names.h"

namespace qs = qf::server;

namespace {

// Creates the directory and its parents, owner-only, when missing.
bool MakeDirs(const std::string& path, std::string& error) {
  // One mkdir call creates a single level, so the loop grows the prefix component by component:
  // "/var/lib/qf" is tried as "/var", "/var/lib" and "/var/lib/qf". The loop runs to i ==
  // path.size() to include the last component, and the empty prefix before a leading slash is
  // skipped.
  std::string partial;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      partial = path.substr(0, i);
      // EEXIST counts as success, so a second start with the same paths goes through.
      if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create directory " + partial + ": " + std::strerror(errno);
        return false;
      }
    }
  }
  return true;
}

// "keys/ssv.key" gives "keys", while "ssv.key" and "/ssv.key" both give an empty string, which the
// caller takes as no directory to create.
std::string ParentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Every save download or upload frees buffers of tens of kilobytes; with glibc's default trim
// threshold each I/O thread's heap was handed back to the kernel and faulted in again many times
// a second, and each return stops every core running the process to flush its mappings. A few
// megabytes of free heap per thread are kept instead.
//
// Bodies of up to a few megabytes (saves, and uploads refused after reading) come from the heap too:
// above glibc's default of 128 KiB each had pages of its own, mapped for it and unmapped after, and
// every unmapping stalled the other I/O threads in the same way (a stream of refused 1.6 MB forms
// tripled another client's p99 latency).
void KeepFreedHeap() {
#ifdef __GLIBC__
  static_cast<void>(::mallopt(M_TRIM_THRESHOLD, 4 << 20));
  static_cast<void>(::mallopt(M_MMAP_THRESHOLD, 8 << 20));
#endif
}

}  // namespace

// An exception that escapes (out of memory while starting) ends the process through std::terminate,
// which names it; every failure the server expects is an exit status.
// NOLINTNEXTLINE(bugprone-exception-escape): ending there is the intended outcome
int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // A file that reaches its size limit then fails the write (and is reported) instead of killing us.
  std::signal(SIGXFSZ, SIG_IGN);
  KeepFreedHeap();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "admin") return qs::RunAdmin({args.begin() + 1, args.end()});
  if (!args.empty() && args.front() == "backup") return qs::RunBackup({args.begin() + 1, args.end()});
  qs::Settings settings;
  std::string message;
  switch (qs::ParseSettings(args, settings, message)) {
    case qs::ParseOutcome::Help:
    case qs::ParseOutcome::Version: std::fputs(message.c_str(), stdout); return 0;
    case qs::ParseOutcome::Error: std::fprintf(stderr, "qingfeng-server: %s\n", message.c_str()); return 2;
    case qs::ParseOutcome::Run: break;
  }
  qs::ResolveDefaults(settings);

  auto errorSink = qs::LogSink::Open(settings.errorLog, stderr, false, message);
  if (!errorSink) {
    std::fprintf(stderr, "qingfeng-server: %s\n", message.c_str());
    return 1;
  }
  qs::ServerLog log(std::move(errorSink));
  auto accessSink = qs::LogSink::Open(settings.accessLog, stdout, true, message);
  if (!accessSink) {
    log.Error(message);
    return 1;
  }
  qs::AccessLog access(std::move(accessSink));
  auto fail = [&](const std::string& why) {
    log.Error(why);
    log.Flush();
    return 1;
  };

  if (!qs::InitCrypto()) return fail("libsodium failed to initialise");
  const qs::PasswordHasher probe(settings.pwhashOps, settings.pwhashMemKib);
  if (!probe.Valid()) return fail("pwhash_ops / pwhash_mem_kib are outside what libsodium accepts");
  if (!probe.MeetsOwasp()) log.Warn("password hashing costs are below OWASP's minimum for Argon2id (tests only)");
  if (!qs::PasswordCheckWorks(message)) return fail(message);

  if (!MakeDirs(settings.dataDir, message)) return fail(message);
  const std::string keyDir = ParentOf(settings.ssvKeyFile);
  if (!keyDir.empty() && !MakeDirs(keyDir, message)) return fail(message);
  std::string ssvKey;
  bool created = false;
  if (!qs::LoadOrCreateKey(settings.ssvKeyFile, ssvKey, created, message)) return fail(message);
  if (created) log.Info("created a new reward-callback key in " + settings.ssvKeyFile);

  auto store = qs::OpenStore(settings.database, settings.dbPool, log, message);
  if (!store) return fail(message);

  auto maintenance = qs::OpenMaintenanceStore(settings.database, log, message);
  if (!maintenance) return fail(message);
  qs::NoticeBoard notices(settings.notice);
  qs::Housekeeping housekeeping(settings, *maintenance, notices, log);

  qs::HashPool hashPool(settings.hashThreads, settings.hashQueue);
  qs::Router router(settings.minVersion);
  qs::GameService game(settings, *store, log, hashPool, ssvKey);
  game.SetNoticeBoard(&notices);
  game.AddRoutes(router);
  qs::AccountService accounts(settings, *store, log, hashPool);
  accounts.AddRoutes(router);
  qs::Readiness readiness(*store, log);
  readiness.AddRoutes(router);

  // The stand-in reaches the game through the same signed route a remote network would call.
  std::unique_ptr<qs::AdnetService> adnet;
  if (settings.adnet) {
    adnet = std::make_unique<qs::AdnetService>(
        settings, *store, log, ssvKey, [&router, &access](std::string query) -> boost::asio::awaitable<qs::Reply> {
          qs::Request callback;
          callback.method = "GET";
          static const std::string kRewardRoute = qs::RoutePath(qf::wire::path::kRewardCallback);
          callback.path = kRewardRoute;
          callback.query = query;
          callback.remote = "adnet";
          qs::Reply reply = co_await router.Dispatch(callback);
          qs::AccessEntry entry;
          entry.remote = "adnet";
          entry.method = "GET";
          entry.path = callback.path;
          entry.status = reply.status;
          entry.bytes = reply.body.size();
          entry.account = reply.account;
          access.Record(entry);
          co_return reply;
        });
    adnet->AddRoutes(router);
  }

  qs::HttpServer server(settings, router, access, log);
  // The metrics listener and the signal handlers are ready before the game's port is announced.
  qs::MetricsServer metrics(log);
  if (settings.metricsListen != "off") {
    if (!metrics.Start(settings.metricsListen, message)) return fail(message);
    if (!settings.metricsPortFile.empty()) qs::WritePortFile(settings.metricsPortFile, metrics.Port());
    log.Info("metrics on port " + std::to_string(metrics.Port()));
  }

  // SIGHUP: the log files opened again (after a rotation), a renewed certificate and key, and the
  // notice of the config file and of the database.
  boost::asio::signal_set hangups(server.Context(), SIGHUP);
  std::function<void()> awaitHangup = [&] {
    hangups.async_wait([&](const boost::system::error_code& ec, int) {
      if (ec) return;
      std::string reopenError;
      if (!log.Reopen(reopenError)) log.Error("SIGHUP: " + reopenError + "; still writing to the old file");
      if (!access.Reopen(reopenError)) log.Error("SIGHUP: " + reopenError + "; still writing to the old file");
      qs::Settings fresh;
      std::string why;
      if (qs::ParseSettings(args, fresh, why) != qs::ParseOutcome::Run) {
        log.Error("SIGHUP: the settings no longer read (" + why + "); nothing reloaded");
      } else {
        qs::ResolveDefaults(fresh);
        if (server.ReloadTls(fresh.tlsCert, fresh.tlsKey, why))
          log.Info("SIGHUP: reloaded the TLS certificate and key");
        else log.Error("SIGHUP: " + why + "; the previous certificate stays in use");
        notices.SetConfigured(fresh.notice);
        // The notice an operator set is read on the housekeeping thread, never on an I/O thread.
        housekeeping.ReloadNoticeSoon();
      }
      awaitHangup();
    });
  };
  awaitHangup();

  boost::asio::signal_set signals(server.Context(), SIGTERM, SIGINT);
  signals.async_wait([&](const boost::system::error_code& ec, int sig) {
    if (ec) return;
    log.Info(std::string("received ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT") + ", shutting down");
    std::string why;
    if (!qs::NotifySystemd("STOPPING=1", why)) log.Warn(why);
    hangups.cancel();
    server.Stop();
  });

  housekeeping.Start();
  if (!server.Start(message)) return fail(message);

  log.Info("listening on " + settings.listen + ":" + std::to_string(server.Port()) + " (" +
           (settings.database.rfind("sqlite:", 0) == 0 ? "sqlite" : "postgresql") + ", " +
           std::to_string(settings.threads) + " threads" + (settings.adnet ? ", ad-network stand-in on" : "") + ")");
  // Listening, with the database written to: a Type=notify unit counts as started from here.
  if (!qs::NotifySystemd("READY=1\nSTATUS=serving on port " + std::to_string(server.Port()), message))
    log.Warn(message);
  server.Run();

  housekeeping.Stop();
  metrics.Stop();
  hashPool.Join();
  store.reset();
  log.Info("stopped");
  access.Flush();
  log.Flush();
  return 0;
}
