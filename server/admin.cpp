// Operator commands against the configured database, safe while servers run on it: each is one
// short transaction, on a connection of its own or, for what changes an account, through the
// request store exactly as the players' own calls.
#include "admin.h"

#include <sys/stat.h>

#include <optional>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdio>
#include <ctime>

#include "crypto.h"
#include "game_service.h"
#include "maintenance_store.h"
#include "server_log.h"
#include "settings.h"
#include "store.h"
#include "unix_time.h"
#include "wire/form.h"
#include "wire/text.h"

namespace qf::server {
namespace {

// Runs one operator command per process and turns its outcome into an exit status: 0 done, 1
// failed, 2 wrong usage. RunAdmin and RunBackup first answer help requests, then Prepare splits
// the arguments and checks the database file, and an Admin object opens the database. Admin holds
// two stores on that database: lookups, point changes, the notice, counts and backups call the
// maintenance store directly, while password resets and deletions are coroutines of the request
// store that Await drives to their end. Open has to succeed before Run or Backup, which use the
// stores without checking them.
constexpr std::size_t kMaxReasonChars = 200;
constexpr std::size_t kMaxNoticeChars = 1000;
constexpr std::int64_t kMaxGrant = 1000000000;

// Zero and negative times print as "-" rather than as a date around 1970. 86400 gives
// 1970-01-02T00:00:00Z.
std::string Date(std::int64_t unix) {
  if (unix <= 0) return "-";
  const std::time_t t = static_cast<std::time_t>(unix);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Positional words first, then settings flags.
struct Invocation {
  std::vector<std::string> words;
  Settings settings;
};

// False does not always mean a mistake: help and version texts also come back through `error`, and
// Prepare tells them apart by how they begin.
bool Split(const std::vector<std::string>& args, Invocation& out, std::string& error) {
  std::size_t i = 0;
  while (i < args.size() && args[i].rfind("--", 0) != 0) out.words.push_back(args[i++]);
  // The first argument starting with "--" ends the words, and everything after it goes to
  // ParseSettings. "grant 7 50 gift --config f" gives four words and two flags, so a reason or
  // notice has to stand before the flags.
  const std::vector<std::string> flags(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  switch (ParseSettings(flags, out.settings, error)) {
    case ParseOutcome::Run: break;
    case ParseOutcome::Help: error = AdminHelp(); return false;
    case ParseOutcome::Version: error = VersionText(); return false;
    case ParseOutcome::Error: return false;
  }
  ResolveDefaults(out.settings);
  return true;
}

// A one-time password an operator can read out: no look-alike characters, about 71 bits.
std::string OneTimePassword() {
  static constexpr std::string_view kAlphabet = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  const std::string random = *FromHex(RandomHex(24));
  std::string out;
  for (unsigned char c : random) {
    // The alphabet has 55 characters and 256 % 55 is 36, so bytes from 220 up are dropped. The 220
    // values left map to each character exactly four times.
    if (c >= 256 - 256 % kAlphabet.size()) continue;  // no bias towards the first letters
    out += kAlphabet[c % kAlphabet.size()];
    if (out.size() == 12) break;
  }
  // If fewer than 12 of the 24 random bytes survive the filter, the short result is thrown away
  // and a fresh draw is made. About 86% of bytes pass, so this is rare.
  return out.size() == 12 ? out : OneTimePassword();
}

class Admin {
 public:
  Admin(Settings settings, ServerLog& log) : settings_(std::move(settings)), log_(log) {}

  bool Open(std::string& error) {
    // Brings the schema up to date (or refuses a newer one) exactly as a server start does.
    requests_ = OpenStore(settings_.database, 1, log_, error);
    if (!requests_) return false;
    // Opened second, so that it meets a schema the request store has already brought up to date.
    store_ = OpenMaintenanceStore(settings_.database, log_, error);
    return store_ != nullptr;
  }

  // `w` must not be empty, which RunAdmin checks beforehand. The sizes count the command word
  // itself, and a known command with the wrong number of words falls through to the usage and exit
  // status 2.
  int Run(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    if (cmd == "show" && w.size() == 2) return Show(w[1]);
    // Four words are the least: command, account, points and one word of reason. Further words are
    // joined to the reason.
    if ((cmd == "grant" || cmd == "take") && w.size() >= 4) return Grant(w, cmd == "take");
    if (cmd == "reset-password" && w.size() == 2) return ResetPassword(w[1]);
    if (cmd == "delete" && w.size() == 2) return Delete(w[1]);
    // The notice has to arrive as one argument; unquoted text of several words ends in the usage.
    // An empty argument sets an empty notice, which differs from the nullopt of notice-clear.
    if (cmd == "notice" && w.size() == 2) return Notice(w[1]);
    if (cmd == "notice-clear" && w.size() == 1) return Notice(std::nullopt);
    if (cmd == "counts" && w.size() == 1) return Counts();
    return Usage();
  }

  bool Backup(const std::string& path, std::string& error) { return store_->Backup(path, error); }

 private:
  // Runs a call of the request store to its end on the command's own context.
  StoreStatus Await(StoreCall call) {
    auto done = asio::co_spawn(io_, std::move(call), asio::use_future);
    // run() leaves the context stopped once it is out of work. Without the restart, a second
    // Await, as in ResetPassword, would return from run() at once and then block forever in get().
    io_.restart();
    io_.run();
    // The coroutine has finished by now, so this does not wait; an exception thrown inside it is
    // rethrown here.
    return done.get();
  }

  static int Usage() {
    std::fputs(AdminHelp().c_str(), stderr);
    return 2;
  }
  // Gives the exit status, so a command can print and leave in one statement. Find uses it only
  // for the printing, and its callers then return 1 without another message.
  static int Failed(const std::string& why) {
    std::fprintf(stderr, "qingfeng-server admin: %s\n", why.c_str());
    return 1;
  }

  // The account an argument names; prints why not and gives false.
  bool Find(const std::string& text, AccountRecord& out) {
    const auto ref = ParseAccountRef(text);
    if (!ref) {
      Failed("not an account id or e-mail address: " + text);
      return false;
    }
    const StoreStatus s = store_->FindAccount(*ref, out);
    if (s == StoreStatus::NotFound) Failed("no such account: " + text);
    else if (s != StoreStatus::Ok) Failed("the database failed (see above)");
    return s == StoreStatus::Ok;
  }

  int Show(const std::string& text) {
    AccountRecord a;
    if (!Find(text, a)) return 1;
    const std::int64_t today = UtcDay(UnixSeconds());
    std::printf("id:             %lld\n", static_cast<long long>(a.id));
    std::printf("email:          %s\n", a.email.c_str());
    std::printf("name:           %s\n", a.name.c_str());
    std::printf("points:         %lld\n", static_cast<long long>(a.points));
    std::printf("created:        %s\n", Date(a.createdAt).c_str());
    // The stored count belongs to the day in adDay. If that is not today's UTC day the count is
    // stale and 0 is shown: 5 ads counted yesterday print as 0.
    std::printf("ads today:      %lld\n", static_cast<long long>(a.adDay == today ? a.adCount : 0));
    if (a.hasSave) {
      std::printf("save:           %lld bytes, version %lld, stored %s\n", static_cast<long long>(a.saveBytes),
                  static_cast<long long>(a.saveVer), Date(a.saveUpdatedAt).c_str());
    } else {
      std::printf("save:           none\n");
    }
    std::printf("signed in on:   %lld device(s)\n", static_cast<long long>(a.liveTokens));
    std::printf("purchases:      %lld\n", static_cast<long long>(a.purchases));
    std::printf("ads credited:   %lld\n", static_cast<long long>(a.adCredits));
    std::printf("points granted: %lld\n", static_cast<long long>(a.pointsGranted));
    return 0;
  }

  int Grant(const std::vector<std::string>& w, bool take) {
    // Amount and reason are checked before the account is looked up, so bad input never reaches
    // the database. The amount is parsed without a sign; the direction comes from `take` alone.
    const auto amount = wire::ParseDecimal(w[2], kMaxGrant);
    if (!amount || *amount == 0) return Failed("POINTS must be a whole number from 1 to 1000000000");
    std::string reason;
    // Puts single blanks between the words: "late" and "refund" become "late refund".
    for (std::size_t i = 3; i < w.size(); ++i) reason += (i > 3 ? " " : "") + w[i];
    // A quoted empty argument passes the word count in Run, hence the test for an empty reason.
    // The limit is in characters, not bytes, so the text must be known to be valid UTF-8 before it
    // is measured.
    if (reason.empty() || !wire::IsValidUtf8(reason) || wire::Utf8Length(reason) > kMaxReasonChars ||
        wire::HasControl(reason)) {
      return Failed("REASON must be 1 to 200 characters without control characters");
    }
    AccountRecord a;
    if (!Find(w[1], a)) return 1;
    std::int64_t balance = 0;
    // Taking 50 points is a grant of -50. The store hands the balance back through the last
    // argument, and the Short message below prints it too.
    const StoreStatus s = store_->GrantPoints(a.id, take ? -*amount : *amount, reason, UnixSeconds(), balance);
    if (s == StoreStatus::Short)
      return Failed("account " + std::to_string(a.id) + " has only " + std::to_string(balance) + " points");
    if (s != StoreStatus::Ok) return Failed("the database failed (see above)");
    std::printf("account %lld: %s%lld points, balance %lld\n", static_cast<long long>(a.id), take ? "-" : "+",
                static_cast<long long>(*amount), static_cast<long long>(balance));
    return 0;
  }

  int ResetPassword(const std::string& text) {
    AccountRecord a;
    if (!Find(text, a)) return 1;
    const PasswordHasher hasher(settings_.pwhashOps, settings_.pwhashMemKib);
    const std::string password = OneTimePassword();
    const auto hash = hasher.Hash(password);
    // Hashing comes before the first write, so running out of memory here leaves the account with
    // its old password and sessions.
    if (!hash) return Failed("password hashing failed (out of memory?)");
    // Every session of the account ends, also of logins still being checked against the old
    // password: whoever held it is signed out.
    const StoreStatus replaced = Await(requests_->ReplacePassword(a.id, *hash, kAnyPasswordGen, ""));
    // Find has just seen the account, but servers keep running meanwhile and the player may have
    // deleted it in between.
    if (replaced == StoreStatus::NotFound) return Failed("no such account: " + text);
    if (replaced != StoreStatus::Ok) return Failed("the database failed (see above)");
    // A player locked out by failed guesses can use the new password at once.
    if (Await(requests_->ClearLoginAttempts(Sha256Hex(a.email))) != StoreStatus::Ok) {
      return Failed("the login lock-out could not be lifted (see above)");
    }
    std::printf("account %lld (%s): one-time password %s\n", static_cast<long long>(a.id), a.email.c_str(),
                password.c_str());
    std::printf("Give it to the player only; it is not stored anywhere. Ask them to change it after logging in.\n");
    return 0;
  }

  int Delete(const std::string& text) {
    AccountRecord a;
    if (!Find(text, a)) return 1;
    // No password was checked here, so there is no password generation to tie the deletion to and
    // kAnyPasswordGen is passed. The e-mail hash is the same key ResetPassword uses to clear login
    // attempts.
    const StoreStatus s = Await(requests_->DeleteAccount(a.id, Sha256Hex(a.email), kAnyPasswordGen));
    if (s == StoreStatus::NotFound) return Failed("no such account: " + text);
    if (s != StoreStatus::Ok) return Failed("the database failed (see above)");
    std::printf("account %lld deleted with its save and sessions\n", static_cast<long long>(a.id));
    return 0;
  }

  int Notice(const std::optional<std::string>& text) {
    // Clearing carries no text and skips the check; an empty text passes it.
    if (text && (!wire::IsValidUtf8(*text) || wire::Utf8Length(*text) > kMaxNoticeChars)) {
      return Failed("the notice must be UTF-8 text of at most 1000 characters");
    }
    if (store_->SetNotice(text, UnixSeconds()) != StoreStatus::Ok) return Failed("the database failed (see above)");
    // The delay printed comes from this command's own settings, so it fits a running server only
    // if both use the same noticePoll.
    std::printf("%s; running servers show it within %d s, or at once after SIGHUP\n",
                text ? "notice set" : "notice cleared (the configured one applies again)", settings_.noticePoll);
    return 0;
  }

  int Counts() {
    ServerCounts c;
    if (store_->Counts(UtcDay(UnixSeconds()), c) != StoreStatus::Ok) return Failed("the database failed (see above)");
    std::printf("accounts:         %lld\n", static_cast<long long>(c.accounts));
    std::printf("saves:            %lld\n", static_cast<long long>(c.saves));
    std::printf("ads today:        %lld\n", static_cast<long long>(c.adsToday));
    std::printf("purchases today:  %lld\n", static_cast<long long>(c.purchasesToday));
    std::printf("points spent today: %lld\n", static_cast<long long>(c.pointsSpentToday));
    return 0;
  }

  Settings settings_;
  ServerLog& log_;
  asio::io_context io_;              ///< before the request store: its connections are registered with it
  std::unique_ptr<Store> requests_;  ///< the request store: password resets, deletions, throttling rows
  // Its calls give their status directly and need no Await.
  std::unique_ptr<MaintenanceStore> store_;
};

// Gives 0 to go on, otherwise the exit status, with the message already printed: 2 for bad
// arguments, 1 when the database file or libsodium is not usable.
int Prepare(const std::vector<std::string>& args, Invocation& inv, const char* what) {
  std::string error;
  if (!Split(args, inv, error)) {
    // Help and version texts are recognised by their first word and printed as they are; real
    // errors get the program name in front.
    if (error.rfind("Usage", 0) == 0 || error.rfind("qingfeng-server ", 0) == 0) std::fputs(error.c_str(), stderr);
    else std::fprintf(stderr, "qingfeng-server %s: %s\n", what, error.c_str());
    return 2;
  }
  const std::string& db = inv.settings.database;
  struct stat st {};
  // Only SQLite names a file that can be tested here. The 7 skips "sqlite:", so
  // "sqlite:/srv/qf.db" is tested as "/srv/qf.db".
  if (db.rfind("sqlite:", 0) == 0 && ::stat(db.c_str() + 7, &st) != 0) {
    // An operator's typo must not leave an empty database behind.
    std::fprintf(stderr, "qingfeng-server %s: no database at %s\n", what, db.c_str() + 7);
    return 1;
  }
  // libsodium has to be initialised before random passwords are drawn or passwords hashed.
  if (!InitCrypto()) {
    std::fprintf(stderr, "qingfeng-server %s: libsodium failed to initialise\n", what);
    return 1;
  }
  return 0;
}

// `--help` anywhere asks for the usage, which is then no error.
bool AsksForHelp(const std::vector<std::string>& args) {
  // Looks at every argument, not just the first, so "delete 7 --help" prints the usage and deletes
  // nothing.
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

}  // namespace

// The text has to keep starting with "Usage", because Prepare relies on that to print it without
// an error prefix.
std::string AdminHelp() {
  return "Usage: qingfeng-server admin COMMAND [ARGS] [--config FILE] [--setting=value ...]\n"
         "ACCOUNT is an account id or e-mail address. Commands:\n"
         "  show ACCOUNT                    the account (never its password hash or tokens)\n"
         "  grant ACCOUNT POINTS REASON...  add points, recorded with the reason\n"
         "  take ACCOUNT POINTS REASON...   take points, recorded with the reason\n"
         "  reset-password ACCOUNT          print a one-time password and sign the account out everywhere\n"
         "  delete ACCOUNT                  delete the account with its save (purchases stay, unlinked)\n"
         "  notice TEXT                     set the notice players see (an empty TEXT shows none)\n"
         "  notice-clear                    drop it: the configured notice applies again\n"
         "  counts                          accounts, saves, ads and purchases of the UTC day\n"
         "Usage: qingfeng-server backup FILE [--config FILE] [--setting=value ...]\n"
         "  copies the SQLite database consistently while servers run on it\n";
}

namespace {

// `--help` (the usage on standard output, exit 0) or no arguments at all (the usage on standard
// error, exit 2): the code to exit with; nothing when there is work to do.
std::optional<int> HelpOrUsage(const std::vector<std::string>& args) {
  if (AsksForHelp(args)) {
    std::fputs(AdminHelp().c_str(), stdout);
    return 0;
  }
  if (args.empty()) {
    std::fputs(AdminHelp().c_str(), stderr);
    return 2;
  }
  return std::nullopt;
}

}  // namespace

int RunAdmin(const std::vector<std::string>& args) {
  if (const auto rc = HelpOrUsage(args)) return *rc;
  Invocation inv;
  if (const int rc = Prepare(args, inv, "admin"); rc != 0) return rc;
  // Arguments made up of flags alone pass HelpOrUsage but leave no command, and Run reads the
  // first word unchecked.
  if (inv.words.empty()) {
    std::fputs(AdminHelp().c_str(), stderr);
    return 2;
  }
  std::string error;
  auto sink = LogSink::Open("-", stderr, false, error);
  ServerLog log(std::move(sink));
  Admin admin(inv.settings, log);
  if (!admin.Open(error)) {
    std::fprintf(stderr, "qingfeng-server admin: %s\n", error.c_str());
    return 1;
  }
  const int rc = admin.Run(inv.words);
  // The status is kept in `rc` so that the log can be flushed before returning.
  log.Flush();
  return rc;
}

int RunBackup(const std::vector<std::string>& args) {
  if (const auto rc = HelpOrUsage(args)) return *rc;
  Invocation inv;
  if (const int rc = Prepare(args, inv, "backup"); rc != 0) return rc;
  if (inv.words.size() != 1) {
    std::fputs(AdminHelp().c_str(), stderr);
    return 2;
  }
  std::string error;
  auto sink = LogSink::Open("-", stderr, false, error);
  ServerLog log(std::move(sink));
  // Refused before Open, so no connection is made to a database this command cannot copy.
  if (inv.settings.database.rfind("sqlite:", 0) != 0) {
    std::fprintf(stderr,
                 "qingfeng-server backup: a PostgreSQL database is backed up with pg_dump (see the server's README)\n");
    return 1;
  }
  Admin admin(inv.settings, log);
  // Backup runs only if Open succeeded, and both report through `error`. Open is the same as for
  // admin commands, so an older schema is brought up to date before the copy is made.
  if (!admin.Open(error) || !admin.Backup(inv.words[0], error)) {
    std::fprintf(stderr, "qingfeng-server backup: %s\n", error.c_str());
    return 1;
  }
  std::printf("backed up %s to %s\n", inv.settings.database.substr(7).c_str(), inv.words[0].c_str());
  return 0;
}

}  // namespace qf::server
