// Reading the settings from a config file and from flags.
#include "settings.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>
#include <variant>

#include "client_address.h"

#ifndef QF_VERSION
// Turns command-line arguments and an optional config file into a Settings object, driven by one
// table. Options() ties each name to a Settings member, a range and a help text; Find looks a name
// up, Apply converts the text by the member's type and stores it, and SettingsHelp prints the same
// table. ParseSettings collects the flags, applies the config file, then lays the flags over it
// and checks the result. ResolveDefaults is a separate step for afterwards: it replaces values
// still 0 or empty, some of them derived from others.
#define QF_VERSION "unknown"
#endif

namespace qf::server {
namespace {

// Both bounds are inclusive. Apply looks at them for integer members only; text, switch and
// fractional settings leave them as {}.
struct IntRange {
  std::int64_t min;
  std::int64_t max;
};

using Target = std::variant<std::string Settings::*, int Settings::*, std::int64_t Settings::*,
                            std::uint64_t Settings::*, double Settings::*, bool Settings::*>;

// One row of the table. The type of member that target points to decides how Apply reads the
// value, so a row needs no parser of its own.
struct Option {
  const char* name;  ///< with underscores; flags may use dashes instead
  Target target;
  IntRange range;
  const char* help;
};

// Upper bound for int settings without a tighter one. A row's range has to fit its member's type,
// because Apply narrows the checked number with a cast.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// The list is built on first use and never changes, so the pointers Find returns stay valid and
// can be compared to tell whether two names mean the same setting. A new row is enough to make a
// setting work in the file, as a flag and in the help.
const std::vector<Option>& Options() {
  static const std::vector<Option> list = {
      {"listen", &Settings::listen, {}, "address to listen on (127.0.0.1)"},
      {"port", &Settings::port, {0, 65535}, "TCP port (8443; 0 picks a free one)"},
      {"port_file", &Settings::portFile, {}, "write the bound port to this file"},
      {"threads", &Settings::threads, {0, 256}, "I/O threads (0 = one per core, half of them on PostgreSQL)"},
      {"idle_timeout", &Settings::idleTimeout, {1, 3600}, "seconds an idle keep-alive connection stays open (30)"},
      {"request_timeout", &Settings::requestTimeout, {1, 3600}, "seconds to receive one request (30)"},
      {"max_connections",
       &Settings::maxConnections,
       {0, 10000000},
       "open client connections (0 = descriptor limit less a reserve)"},
      {"max_connections_per_address",
       &Settings::maxConnectionsPerAddress,
       {1, 10000000},
       "open connections per client address, IPv6 per /64 (256)"},
      {"drain_timeout", &Settings::drainTimeout, {1, 3600}, "seconds SIGTERM waits for requests already received (10)"},
      {"trusted_proxies",
       &Settings::trustedProxies,
       {},
       "load balancers (addresses or networks) whose X-Forwarded-For is believed (none)"},
      {"data_dir", &Settings::dataDir, {}, "directory for the SQLite database and the callback key (qingfeng-data)"},
      {"database",
       &Settings::database,
       {},
       "sqlite:PATH, postgresql:CONNINFO or postgresql://URI (sqlite:DATA_DIR/qingfeng.db)"},
      {"db_pool",
       &Settings::dbPool,
       {0, 1024},
       "database connections (0 = threads + 2; 2 x threads + 2 on PostgreSQL)"},
      {"tls_cert", &Settings::tlsCert, {}, "PEM certificate chain (DATA_DIR/tls/server.pem)"},
      {"tls_key", &Settings::tlsKey, {}, "PEM private key (DATA_DIR/tls/server.key)"},
      {"access_log", &Settings::accessLog, {}, "access log: -, off or a file path (-)"},
      {"error_log", &Settings::errorLog, {}, "error log: - or a file path (-)"},
      {"min_version", &Settings::minVersion, {0, kInt32Max}, "lowest client version served (70)"},
      {"price_medicine", &Settings::priceMedicine, {0, kInt32Max}, "points for shop item 1 (60)"},
      {"price_fair_ticket", &Settings::priceFairTicket, {0, kInt32Max}, "points for shop item 2 (20)"},
      {"price_heart_loan", &Settings::priceHeartLoan, {0, kInt32Max}, "points for shop item 3 (40)"},
      {"price_common_loan", &Settings::priceCommonLoan, {0, kInt32Max}, "points for shop item 4 (40)"},
      {"points_per_ad", &Settings::pointsPerAd, {0, 1000000}, "points for one rewarded ad (10)"},
      {"ad_daily_limit", &Settings::adDailyLimit, {0, 1000000}, "rewarded ads credited per account and UTC day (9)"},
      {"notice", &Settings::notice, {}, "notice text shown to players (empty)"},
      {"token_ttl", &Settings::tokenTtl, {1, 10LL * 365 * 86400}, "seconds a login token stays valid (2592000)"},
      {"pwhash_ops", &Settings::pwhashOps, {1, 1000}, "Argon2id passes (2)"},
      {"pwhash_mem_kib", &Settings::pwhashMemKib, {8, 4LL * 1024 * 1024}, "Argon2id memory in KiB (65536)"},
      {"hash_threads", &Settings::hashThreads, {0, 256}, "password hashing threads (0 = one per core)"},
      {"hash_queue",
       &Settings::hashQueue,
       {0, 1000000},
       "password checks waiting for a hashing thread; beyond: 503 (0 = one per thread)"},
      {"login_limit_account",
       &Settings::loginLimitAccount,
       {1, 1000000},
       "login attempts per e-mail and address per window (10)"},
      {"login_ceiling_account",
       &Settings::loginCeilingAccount,
       {1, 1000000},
       "login attempts per e-mail per window before one a second (100)"},
      {"login_limit_address",
       &Settings::loginLimitAddress,
       {1, 1000000},
       "login and sign-up attempts per address per window (60)"},
      {"login_window", &Settings::loginWindow, {1, std::int64_t{86400} * 7}, "seconds of the throttling window (900)"},
      {"max_save_bytes", &Settings::maxSaveBytes, {1024, 64LL << 20}, "largest cloud save in bytes (1048576)"},
      {"max_form_bytes", &Settings::maxFormBytes, {1024, 1 << 20}, "largest body of other requests (16384)"},
      {"ssv_key_file", &Settings::ssvKeyFile, {}, "hex key for reward callbacks (DATA_DIR/ssv.key, created 0600)"},
      {"ssv_key_id", &Settings::ssvKeyId, {}, "key id sent and accepted with reward callbacks (1)"},
      {"ssv_window", &Settings::ssvWindow, {1, 86400}, "seconds a reward callback stays fresh (300)"},
      {"adnet", &Settings::adnet, {}, "serve the ad-network stand-in routes: on/off (off)"},
      {"adnet_load_limit",
       &Settings::adnetLoadLimit,
       {1, 1000000},
       "ad impressions one client address may load per minute (300)"},
      {"ad_slot", &Settings::adSlot, {}, "rewarded-video slot code (564034622)"},
      {"ad_duration", &Settings::adDuration, {}, "seconds an ad runs before it may complete (15)"},
      {"ad_reward", &Settings::adReward, {1, 1000000}, "reward amount reported by the ad network (10)"},
      {"impression_ttl", &Settings::impressionTtl, {1, 86400}, "seconds an impression may wait for completion (3600)"},
      {"metrics_listen",
       &Settings::metricsListen,
       {},
       "GET /metrics listener: off, PORT (loopback) or ADDRESS:PORT (off)"},
      {"metrics_port_file", &Settings::metricsPortFile, {}, "write the metrics listener's port to this file"},
      {"housekeeping_interval",
       &Settings::housekeepingInterval,
       {1, 86400},
       "seconds between purges of expired rows (300)"},
      {"purge_batch", &Settings::purgeBatch, {1, 1000000}, "rows of each kind one purge removes at most (1000)"},
      {"notice_poll",
       &Settings::noticePoll,
       {1, 3600},
       "seconds between reads of the notice set with admin notice (30)"},
  };
  return list;
}

// Gives an empty string for text that is all blanks. '\r' counts as a blank, so config files with
// Windows line ends read the same.
std::string Trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// Makes "db-pool" and "db_pool" the same name; the table spells its names with underscores.
std::string Normalise(std::string_view name) {
  std::string n(name);
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}

// Null means an unknown name, which both callers report as an error in their own words.
const Option* Find(std::string_view name) {
  const std::string n = Normalise(name);
  for (const auto& o : Options()) {
    if (n == o.name) return &o;
  }
  return nullptr;
}

// The whole text must be the number. from_chars stops at the first character it cannot use, so
// "30s" leaves p short of the end and fails; a leading blank or '+' fails too, and a number beyond
// 64 bits sets ec.
bool ParseInt(std::string_view text, std::int64_t& out) {
  const auto* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && !text.empty();
}

// Quoted values keep their blanks and may hold \n, \" and \\ escapes (for the notice text). False
// with `why` set when the quotes do not close, or something follows the closing one.
bool Unquote(std::string_view v, std::string& out, std::string& why) {
  out.clear();
  // Without an opening quote the value is taken as it stands: backslashes and later quotes are
  // ordinary characters.
  if (v.empty() || v.front() != '"') {
    out = v;
    return true;
  }
  // Starts behind the opening quote and copies up to the closing one. For "a\"b" the backslash and
  // the quote after it are consumed together, so that quote does not end the value and the result
  // is a"b.
  for (std::size_t i = 1; i < v.size(); ++i) {
    char c = v[i];
    if (c == '"') {
      if (i + 1 != v.size()) {
        why = "text after the closing quote";
        return false;
      }
      return true;
    }
    if (c == '\\') {
      // A backslash as the last character has nothing to escape and no closing quote can follow,
      // so it is reported as an unterminated quote.
      if (i + 1 >= v.size()) break;
      const char e = v[++i];
      if (e == 'n') c = '\n';
      else if (e == '"' || e == '\\') c = e;
      else {
        why = std::string("unknown escape \\") + e;
        return false;
      }
    }
    out.push_back(c);
  }
  why = "unterminated quote";
  return false;
}

// Converts one value and stores it in the member the option points to. On failure the member keeps
// its earlier value and message names the setting; ReadConfigFile puts the file and line in front.
bool Apply(const Option& o, const std::string& value, Settings& s, std::string& message) {
  // Returns false itself, so that a branch can set the message and fail in one statement.
  auto bad = [&](const char* why) {
    message = std::string("setting ") + o.name + ": " + why;
    return false;
  };
  return std::visit(
      [&](auto member) -> bool {
        using T = std::remove_reference_t<decltype(s.*member)>;
        // The branch is chosen at compile time for each member type, so each assignment is
        // compiled only where it fits.
        if constexpr (std::is_same_v<T, std::string>) {
          s.*member = value;
          return true;
        } else if constexpr (std::is_same_v<T, bool>) {
          if (value == "on" || value == "true" || value == "1" || value == "yes") s.*member = true;
          else if (value == "off" || value == "false" || value == "0" || value == "no") s.*member = false;
          else return bad("expected on or off");
          return true;
        } else if constexpr (std::is_same_v<T, double>) {
          std::istringstream in(value);
          double d = 0;
          in >> d;
          // Needing the end of the input rejects trailing text such as "15s". The lower bound is
          // written as a negation so that a value that is not a number fails as well.
          if (!in || !in.eof() || !(d >= 0.0) || d > 86400.0) return bad("expected seconds from 0 to 86400");
          s.*member = d;
          return true;
        } else {
          std::int64_t v = 0;
          if (!ParseInt(value, v)) return bad("expected a whole number");
          // Checked on the 64-bit value before the cast below; afterwards a number too large for
          // an int could have wrapped into the range.
          if (v < o.range.min || v > o.range.max) {
            return bad(("out of range " + std::to_string(o.range.min) + " to " + std::to_string(o.range.max)).c_str());
          }
          s.*member = static_cast<T>(v);
          return true;
        }
      },
      o.target);
}

// A '#' outside double quotes starts a comment, after a value too; "#" inside quotes is text.
std::string_view WithoutComment(std::string_view line) {
  // Tracks whether the scan is inside quotes. In the line notice = "a # b" # c the first '#' is
  // kept and the line is cut at the second.
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Skips the escaped character, so that \" inside quotes does not look like the closing quote.
    // This must agree with the way Unquote reads escapes.
    if (quoted && c == '\\') ++i;
    else if (c == '"') quoted = !quoted;
    else if (c == '#' && !quoted) return line.substr(0, i);
  }
  return line;
}

// Settings are applied line by line, so after a failure the lines before it have already taken
// effect in s; the caller must give up then, as ParseSettings does.
bool ReadConfigFile(const std::string& path, Settings& s, std::string& message) {
  std::ifstream in(path);
  if (!in) {
    message = "cannot read config file " + path;
    return false;
  }
  std::string line;
  int number = 0;
  // Each setting met so far with its line number, for the message about a repeated one.
  std::vector<std::pair<const Option*, int>> seen;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    // The comment goes first, so the blanks in front of it are trimmed too, and a line holding
    // only a comment counts as empty.
    const std::string t = Trim(WithoutComment(line));
    if (t.empty()) continue;
    // Splits at the first '=', so the value may hold more of them: database = postgresql:dbname=x
    // gives the value postgresql:dbname=x.
    const auto eq = t.find('=');
    if (eq == std::string::npos) {
      message = where + "expected key = value";
      return false;
    }
    const std::string key = Trim(std::string_view(t).substr(0, eq));
    const Option* o = Find(key);
    if (o == nullptr) {
      message = where + "unknown setting '" + key + "'";
      return false;
    }
    // Compares table rows, not spellings, so db-pool after db_pool is also found to be a repeat.
    for (const auto& [option, first] : seen) {
      if (option == o) {
        message = where + o->name + " is set twice (first on line " + std::to_string(first) + ")";
        return false;
      }
    }
    seen.emplace_back(o, number);
    std::string value;
    std::string why;
    if (!Unquote(Trim(std::string_view(t).substr(eq + 1)), value, why)) {
      message = where + o->name + ": " + why;
      return false;
    }
    if (!Apply(*o, value, s, message)) {
      message = where + message;
      return false;
    }
  }
  return true;
}

// Settings whose form can be checked before anything is opened or created.
bool CheckSettings(const Settings& s, std::string& message) {
  boost::system::error_code ec;
  // Only the error code matters here; this overload reports a bad address through it instead of
  // throwing. Host names fail, as nothing is looked up.
  boost::asio::ip::make_address(s.listen, ec);
  if (ec) {
    message = "setting listen: '" + s.listen + "' is not an IP address (e.g. 127.0.0.1, 0.0.0.0 or ::)";
    return false;
  }
  // A throwaway list: the text is parsed just to have a mistake reported at startup.
  AddressList proxies;
  std::string why;
  if (!proxies.Parse(s.trustedProxies, why)) {
    message = "setting trusted_proxies: " + why;
    return false;
  }
  return true;
}

}  // namespace

std::string SettingsHelp() {
  std::string h =
      "Usage: qingfeng-server [--config FILE] [--setting=value ...]\n"
      "       qingfeng-server admin COMMAND [ARGS] [--config FILE] [--setting=value ...]\n"
      "       qingfeng-server backup FILE [--config FILE] [--setting=value ...]\n"
      "       qingfeng-server --version\n"
      "Every setting may be given in the config file as 'setting = value' or as a flag\n"
      "'--setting=value' / '--setting value' (dashes or underscores); flags win.\n\nSettings:\n";
  for (const auto& o : Options()) {
    std::string n = o.name;
    std::replace(n.begin(), n.end(), '_', '-');
    h += "  --" + n;
    // Pads names to 22 columns: "port" gets 18 blanks. A longer name such as
    // max-connections-per-address gets a single one, so its help text starts further right.
    h.append(n.size() < 22 ? 22 - n.size() : 1, ' ');
    h += o.help;
    h += '\n';
  }
  return h;
}

// For Help and Version the text to print comes back in message, for Error the reason. Run means
// out holds the settings, still without the values ResolveDefaults fills in.
ParseOutcome ParseSettings(const std::vector<std::string>& args, Settings& out, std::string& message) {
  // Split into (name, value) pairs first so the config file can be applied before the flags.
  std::vector<std::pair<std::string, std::string>> flags;
  std::string config;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Answered as soon as it is reached, before any config file is read, so help works even when
    // that file is broken.
    if (a == "--help" || a == "-h") {
      message = SettingsHelp();
      return ParseOutcome::Help;
    }
    if (a == "--version") {
      message = VersionText();
      return ParseOutcome::Version;
    }
    if (a.rfind("--", 0) != 0) {
      message = "unexpected argument: " + a;
      return ParseOutcome::Error;
    }
    std::string name = a.substr(2);
    std::string value;
    const auto eq = name.find('=');
    if (eq != std::string::npos) {
      // The value has to be copied out before the resize cuts it off the name. Only the first '='
      // splits, so later ones stay in the value.
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, so "--access-log -" works. It also
      // means that a switch needs its value: --adnet on.
      value = args[++i];
    } else {
      message = "missing value for --" + name;
      return ParseOutcome::Error;
    }
    // config is not in the table, so it is picked out here and is an unknown setting inside a
    // config file. If it is given more than once, the last one counts.
    if (Normalise(name) == "config") {
      config = value;
    } else {
      flags.emplace_back(name, value);
    }
  }
  if (!config.empty() && !ReadConfigFile(config, out, message)) return ParseOutcome::Error;
  // Flags are applied in the order given, so a repeated flag overrides the earlier one, whereas a
  // repeat in the config file is an error.
  for (const auto& [name, value] : flags) {
    const Option* o = Find(name);
    if (o == nullptr) {
      message = "unknown setting --" + name + " (see --help)";
      return ParseOutcome::Error;
    }
    // Flag values are taken as typed; quoting is only needed in the config file.
    if (!Apply(*o, value, out, message)) return ParseOutcome::Error;
  }
  // Checked once both sources are in, so a bad listen address in the file does no harm when a flag
  // replaces it.
  if (!CheckSettings(out, message)) return ParseOutcome::Error;
  return ParseOutcome::Run;
}

std::string VersionText() { return std::string("qingfeng-server ") + QF_VERSION + "\n"; }

// Fills only what is still 0 or empty, so explicit values stay. The order matters: hashQueue is
// taken from hashThreads and dbPool from threads, which must be settled first.
void ResolveDefaults(Settings& s) {
  // hardware_concurrency may give 0 when the count is unknown; at least one core is assumed.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // On PostgreSQL each I/O thread keeps a pipeline to a database process of its own, and those
  // processes need cores as much as the threads do: with the database on the same machine, half
  // the cores measured well ahead of one thread per core.
  const bool postgres = s.database.rfind("postgres", 0) == 0;
  // With 8 cores PostgreSQL gets 4 threads and a pool of 2 * 4 + 2 = 10, SQLite 8 threads and 8 +
  // 2 = 10. On a single core the halving gives 0, hence the floor of 1.
  if (s.threads == 0) s.threads = postgres ? static_cast<int>(std::max(1u, cores / 2)) : static_cast<int>(cores);
  if (s.hashThreads == 0) s.hashThreads = static_cast<int>(cores);
  // Under a flood every hashing thread is busy and a hash takes several times as long as alone
  // (the threads share the memory bandwidth): one waiting job per thread keeps a login within
  // about two such hashes.
  if (s.hashQueue == 0) s.hashQueue = s.hashThreads;
  // Besides each thread's pipeline, PostgreSQL gets as many connections again for the writes, so
  // that their commits go to the disk side by side.
  if (s.dbPool == 0) s.dbPool = postgres ? 2 * s.threads + 2 : s.threads + 2;
  // These paths are built here and not as fixed defaults because they follow data_dir, which the
  // file or a flag may have changed.
  if (s.database.empty()) s.database = "sqlite:" + s.dataDir + "/qingfeng.db";
  if (s.tlsCert.empty()) s.tlsCert = s.dataDir + "/tls/server.pem";
  if (s.tlsKey.empty()) s.tlsKey = s.dataDir + "/tls/server.key";
  if (s.ssvKeyFile.empty()) s.ssvKeyFile = s.dataDir + "/ssv.key";
}

}  // namespace qf::server
