// The server's settings: defaults, the config file and command-line flags that override it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qf::server {

struct Settings {
  // Network
  std::string listen = "127.0.0.1";    ///< address to bind
  int port = 8443;                     ///< 0 picks a free port (tests, scripts)
  std::string portFile;                ///< when set, the bound port is written here once listening
  int threads = 0;                     ///< I/O threads; 0 = one per core
  int idleTimeout = 30;                ///< seconds a keep-alive connection may sit idle
  int requestTimeout = 30;             ///< seconds to receive one whole request
  int maxConnections = 0;              ///< open client connections; 0 = from the descriptor limit
  int maxConnectionsPerAddress = 256;  ///< open connections per client address (IPv6: per /64)
  int drainTimeout = 10;               ///< seconds SIGTERM waits for the requests already received
  std::string trustedProxies;          ///< load balancers whose X-Forwarded-For names the client

  // Files
  std::string dataDir = "qingfeng-data";  ///< default home of the database and the reward-callback key
  std::string database;                   ///< "sqlite:PATH", "postgresql:CONNINFO" or a postgresql:// URI
  int dbPool = 0;                         ///< database connections; 0 = threads + 2
  std::string tlsCert;                    ///< PEM certificate chain; default DATA_DIR/tls/server.pem
  std::string tlsKey;                     ///< PEM private key; default DATA_DIR/tls/server.key
  std::string accessLog = "-";            ///< "-" standard output, "off", or a file
  std::string errorLog = "-";             ///< "-" standard error, or a file

  // Game
  int minVersion = 70;                               ///< lowest client version ("v" header) still served
  int priceMedicine = 60;                            ///< shop item 1
  int priceFairTicket = 20;                          ///< shop item 2
  int priceHeartLoan = 40;                           ///< shop item 3
  int priceCommonLoan = 40;                          ///< shop item 4
  int pointsPerAd = 10;                              ///< points credited for one watched rewarded ad
  int adDailyLimit = 9;                              ///< rewarded ads credited per account and UTC day
  std::string notice;                                ///< notice text players see (the `t` of a refresh)
  std::int64_t tokenTtl = std::int64_t{30} * 86400;  ///< seconds a login token stays valid

  // Security
  std::uint64_t pwhashOps = 2;          ///< Argon2id passes
  std::uint64_t pwhashMemKib = 65536;   ///< Argon2id memory in KiB
  int hashThreads = 0;                  ///< threads hashing passwords; 0 = one per core
  int hashQueue = 0;                    ///< password checks that may wait for a hashing thread; 0 = one per thread
  int loginLimitAccount = 10;           ///< login attempts per e-mail and client address in one window
  int loginCeilingAccount = 100;        ///< login attempts per e-mail in one window before they are paced
  int loginLimitAddress = 60;           ///< login and sign-up attempts per client address in one window
  int loginWindow = 900;                ///< seconds of the throttling window
  std::int64_t maxSaveBytes = 1 << 20;  ///< largest cloud save accepted
  std::int64_t maxFormBytes = 16384;    ///< largest body of every other request

  // Reward callbacks (verified by the game, signed by the ad network)
  std::string ssvKeyFile;  ///< hex key shared with the ad network; default DATA_DIR/ssv.key
  std::string ssvKeyId = "1";
  int ssvWindow = 300;  ///< seconds a callback's timestamp may differ from our clock

  // Ad-network stand-in
  bool adnet = false;                ///< serve the /adnet/v1 routes
  int adnetLoadLimit = 300;          ///< impressions one client address may load per minute
  std::string adSlot = "564034622";  ///< the rewarded-video slot
  double adDuration = 15;            ///< seconds an ad must run before it may be completed
  int adReward = 10;                 ///< reward amount the network reports in its callbacks
  int impressionTtl = 3600;          ///< seconds an impression may wait for completion

  // Operations
  std::string metricsListen = "off";  ///< "off", "PORT" (on loopback) or "ADDRESS:PORT" for GET /metrics
  std::string metricsPortFile;        ///< when set, the metrics listener's port is written here
  int housekeepingInterval = 300;     ///< seconds between purges of expired rows
  int purgeBatch = 1000;              ///< rows of each kind one purge removes at most
  int noticePoll = 30;                ///< seconds between reads of the operator's notice
};

enum class ParseOutcome { Run, Help, Version, Error };

// Reads `--config FILE` first (when given), then every other flag over it. `message` receives the
// help text or the reason for an error.
ParseOutcome ParseSettings(const std::vector<std::string>& args, Settings& out, std::string& message);

// Fills the defaults that depend on other settings (paths under the data directory, thread counts).
void ResolveDefaults(Settings& s);

std::string SettingsHelp();
// "qingfeng-server VERSION".
std::string VersionText();

}  // namespace qf::server
