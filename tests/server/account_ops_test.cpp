// Running the server for players and operators: account deletion and password changes, the admin
// and backup commands, housekeeping, reloads on SIGHUP and the metrics listener.
#include <fcntl.h>
#include <libpq-fe.h>
#include <linux/fs.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "crypto.h"
#include "maintenance_store.h"
#include "migrations.h"
#include "server_log.h"
#include "server_test.h"

namespace qf::server::testing {
namespace {

using nlohmann::json;

// One integer from a query run straight on the test's database, beside the server.
std::int64_t QueryInt(const std::string& database, const std::string& sql) {
  // The scheme prefix picks the client library. "sqlite:" is 7 characters and what follows is a
  // file path; a string without that prefix is taken as "postgresql:", 11 characters, followed by
  // a libpq connection string.
  if (database.rfind("sqlite:", 0) == 0) {
    sqlite3* db = nullptr;
    // Stays -1 when the file does not open, the statement does not compile or no row comes back,
    // so a test that expects a count of 0 cannot pass on a broken query.
    std::int64_t v = -1;
    if (sqlite3_open_v2(database.c_str() + 7, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      // The server may hold a lock at this moment; waiting up to five seconds keeps a busy
      // database from being reported as -1.
      sqlite3_busy_timeout(db, 5000);
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        v = sqlite3_column_int64(s, 0);
      }
      sqlite3_finalize(s);
    }
    // SQLite usually hands back a handle even when opening fails, so the close runs on both paths;
    // closing a null handle does nothing.
    sqlite3_close(db);
    return v;
  }
  PGconn* c = PQconnectdb(database.c_str() + 11);
  std::int64_t v = -1;
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, sql.c_str());
    // Only a result of exactly one row counts. A NULL value arrives as an empty string and reads
    // as 0, the same as sqlite3_column_int64 gives for NULL above.
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) v = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
    PQclear(r);
  }
  // libpq needs PQfinish even for a connection that was never made, or its memory leaks.
  PQfinish(c);
  return v;
}

// Runs statements straight on the test's database; false when one failed.
bool ExecSql(const std::string& database, const std::string& sql) {
  if (database.rfind("sqlite:", 0) == 0) {
    sqlite3* db = nullptr;
    // SQLITE_OPEN_CREATE lets a test lay down a database before any server has run. sqlite3_exec
    // takes the whole list of statements and stops at the first failure, with the earlier ones
    // left in place unless the list opens its own transaction.
    bool ok =
        sqlite3_open_v2(database.c_str() + 7, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  }
  PGconn* c = PQconnectdb(database.c_str() + 11);
  // PQexec runs a list of statements as one transaction unless the list says otherwise, and
  // returns the result of the last one run, so an error anywhere shows in r. Without a connection
  // the status is neither of the two accepted below.
  PGresult* r = PQexec(c, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  PQclear(r);
  PQfinish(c);
  return ok;
}

// What a finished subcommand left behind: its exit status, -1 until one has run, and the text it
// wrote to its log file.
struct Command {
  int status = -1;
  std::string output;
};

// Fixture for tests that compare three views of one database: the running server's HTTP answers,
// the subcommands started by Run, and direct SQL through Count. All three follow database_, so a
// test that reassigns it redirects Run and Count as well.
class AccountOpsTest : public ServerTest {
 protected:
  std::int64_t Count(const std::string& sql) { return QueryInt(database_, sql); }

  // Every row of every table that names the account by id, e-mail or e-mail hash.
  std::int64_t RowsNaming(const Account& a) {
    // Comes before the Sha256Hex calls below, which run in the test's own process and not in the
    // server's.
    InitCrypto();
    const std::string id = std::to_string(a.id);
    // Adds one count per table, so a single 0 proves that all of them are empty for this account.
    // The OR counts an account row once even if both id and e-mail match. Throttling keys hold the
    // e-mail's hash, either alone or followed by a colon and more text, hence the equality and the
    // LIKE.
    return Count("SELECT (SELECT count(*) FROM accounts WHERE id = " + id + " OR email = '" + a.email + "') + " +
                 "(SELECT count(*) FROM tokens WHERE account_id = " + id + ") + " +
                 "(SELECT count(*) FROM saves WHERE account_id = " + id + ") + " +
                 "(SELECT count(*) FROM purchases WHERE account_id = " + id + ") + " +
                 "(SELECT count(*) FROM ad_credits WHERE account_id = " + id + ") + " +
                 "(SELECT count(*) FROM point_grants WHERE account_id = " + id + ") + " +
                 "(SELECT count(*) FROM adnet_impressions WHERE user_id = " + id + ") + " +
                 "(SELECT count(*) FROM login_attempts WHERE key = '" + Sha256Hex(a.email) + "' OR key LIKE '" +
                 Sha256Hex(a.email) + ":%')");
  }

  // qingfeng-server with a subcommand against the test's database.
  Command Run(std::vector<std::string> words) {
    std::vector<std::string> argv{QF_SERVER_BINARY};
    argv.insert(argv.end(), words.begin(), words.end());
    const std::string dataDir = dir_ + "/data";  // outlives the loop: a temporary in its list would not
    // The options go after the subcommand's own words. They point the command at the test's
    // database and keep password hashing cheap, which matters for commands such as reset-password
    // that are run many times over the suite.
    for (const char* s : {"--database", database_.c_str(), "--data-dir", dataDir.c_str(), "--pwhash-ops", "1",
                          "--pwhash-mem-kib", "8", "--notice-poll", "60"}) {
      argv.emplace_back(s);
    }
    Command c;
    const std::string out = dir_ + "/command.log";
    // Removed first, so nothing from an earlier command can be read back as this one's output.
    std::remove(out.c_str());
    c.status = RunCommand(argv, out);
    c.output = ReadFile(out);
    return c;
  }

  // The token says which account is meant and the password confirms it; the tests below expect 401
  // for a bad token and 403 for a bad password.
  HttpResult DeleteAccount(const std::string& token, const std::string& password) {
    const Fields form{{"password", password}};
    return Call("POST", "/api/account/delete", token, &form);
  }

  // Sends no token. On success the JSON body carries the new session's api_token, which callers
  // parse themselves.
  HttpResult Login(const std::string& email, const std::string& password) {
    const Fields form{{"email", email}, {"password", password}};
    return Call("POST", "/api/login", "", &form);
  }
};

// Both accounts go through the same steps, so the second is the control: whatever the deletion
// does beyond its own account shows up there.
TEST_P(AccountOpsTest, DeletedAccountLeavesNoRowThatNamesIt) {
  const Account a = Register("leaving@example.cn");
  const Account b = Register("staying@example.cn");
  const Fields save{{"ver", "70"}, {"save", R"({"day":3})"}};
  for (const Account* x : {&a, &b}) {
    ASSERT_EQ(Call("PUT", "/api/qel/saved", x->token, &save).status, 200);
    // Two credits of 10 points pay exactly for item 2 at 20 points, which leaves a balance of 0
    // and fills both ad_credits and purchases.
    Credit(x->id);
    Credit(x->id);
    ASSERT_EQ(Call("GET", "/api/qel/buy?id=2", x->token).status, 200);
    ASSERT_EQ(Post("/adnet/v1/load", {{"slot", kSlot}, {"user_id", std::to_string(x->id)}}).status, 200);
    ASSERT_EQ(Login(x->email, "wrong-pass-1").status, 403);  // leaves a throttling row
  }
  // The only source of points left after the purchase: it adds a point_grants row and brings the
  // balance to the 5 that is checked after the refused deletions.
  ASSERT_EQ(Run({"admin", "grant", std::to_string(a.id), "5", "refund"}).status, 0);
  // Totals over all accounts, taken before the deletion, to show later that the ledger rows were
  // kept and not removed.
  const std::int64_t purchases = Count("SELECT count(*) FROM purchases");
  const std::int64_t credits = Count("SELECT count(*) FROM ad_credits");
  // An account row, a token, a save, a purchase, two credits, a grant, an impression and at least
  // one throttling row make nine. Without this check the later count of 0 could pass because the
  // rows were never there.
  ASSERT_GT(RowsNaming(a), 8);

  struct Case {
    const char* what;
    std::string token, password;
    int status;
  };
  // The refusals run before the real deletion, since a.token works only as long as the account
  // exists.
  for (const Case& c : {Case{"no token", "", a.password, 401}, Case{"wrong password", a.token, "wrong-pass-2", 403},
                        Case{"the other account's password", a.token, "", 403}}) {
    const HttpResult r = DeleteAccount(c.token, c.password);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
  }
  EXPECT_EQ(Points(a.token), 5) << "a refused deletion changes nothing";
  const Fields noPassword{};
  // A form without the password field is malformed and gets 400, unlike a password that is present
  // but does not match.
  EXPECT_EQ(Call("POST", "/api/account/delete", a.token, &noPassword).status, 400);
  EXPECT_EQ(DeleteAccount(a.token, a.password).status, 200);

  EXPECT_EQ(RowsNaming(a), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM purchases"), purchases) << "the shop's ledger is kept, unlinked";
  EXPECT_EQ(Count("SELECT count(*) FROM ad_credits"), credits);
  // Only the deleted account's single purchase has lost its owner; the other account's purchase
  // still carries its id.
  EXPECT_EQ(Count("SELECT count(*) FROM purchases WHERE account_id IS NULL"), 1);
  EXPECT_EQ(Call("GET", "/api/qel/refresh", a.token).status, 401);
  // The answer is the same 403 as for a wrong password, so it does not tell whether the e-mail has
  // an account.
  EXPECT_EQ(Login(a.email, a.password).status, 403);
  // The token went with the account, so repeating the deletion fails at the token, before the
  // password matters.
  EXPECT_EQ(DeleteAccount(a.token, a.password).status, 401);
  // The other account is untouched, and the e-mail can sign up afresh.
  EXPECT_EQ(Points(b.token), 0);
  EXPECT_EQ(Call("GET", "/api/qel/saved", b.token).body, R"({"day":3})");
  // The address is free again, but the new account gets a higher id than the deleted one, so
  // nothing recorded under the old id can attach to it.
  EXPECT_GT(Register(a.email).id, a.id);
}

TEST_P(AccountOpsTest, PasswordChangeKeepsThisSessionAndEndsTheOthers) {
  const Account a = Register("changer@example.cn");
  const HttpResult second = Login(a.email, a.password);
  ASSERT_EQ(second.status, 200);
  // A second session of the same account, which the change made through a.token must end.
  const std::string other = json::parse(second.body).at("api_token");
  struct Case {
    const char* what;
    std::string password, fresh;
    int status;
  };
  // All three are refused with 403 and must leave the password as it was, because the successful
  // change further down still presents a.password as the current one.
  for (const Case& c : {Case{"wrong password", "wrong-pass-1", "new-pass-2024", 403},
                        Case{"weak new password", a.password, "12345678", 403},
                        Case{"the same password", a.password, a.password, 403}}) {
    const Fields form{{"password", c.password}, {"new_password", c.fresh}};
    EXPECT_EQ(Call("POST", "/api/account/password", a.token, &form).status, c.status) << c.what;
  }
  // A made-up token is turned away before its new password takes a hashing thread to judge.
  const Fields weak{{"password", a.password}, {"new_password", "12345678"}};
  // 64 characters is the length of a real token, so this one fails on lookup and not on its shape.
  // Judging the weak password first would have given 403; 401 shows that the token is checked
  // first.
  EXPECT_EQ(Call("POST", "/api/account/password", std::string(64, 'f'), &weak).status, 401);
  const Fields form{{"password", a.password}, {"new_password", "new-pass-2024"}};
  const HttpResult r = Call("POST", "/api/account/password", a.token, &form);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "1");
  // The four calls below cover both halves of the change: the session that made it lives on while
  // the other ends, and the old password stops working while the new one logs in.
  EXPECT_EQ(Call("GET", "/api/qel/refresh", a.token).status, 200);
  EXPECT_EQ(Call("GET", "/api/qel/refresh", other).status, 401);
  EXPECT_EQ(Login(a.email, a.password).status, 403);
  EXPECT_EQ(Login(a.email, "new-pass-2024").status, 200);
}

TEST_P(AccountOpsTest, PasswordChecksAreThrottledPerToken) {
  Start({"--login-limit-account", "3"});
  const Account a = Register("guessed@example.cn");
  // Three wrong guesses use up the limit of 3. Each is still answered as an ordinary wrong
  // password, so the refusal by throttling begins with the fourth attempt.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(DeleteAccount(a.token, "guess-" + std::to_string(i)).status, 403);
  const HttpResult r = DeleteAccount(a.token, a.password);
  EXPECT_EQ(r.status, 403) << "the right password is refused once the token's attempts are used up";
  // Wrong password and throttling share the status 403; only the message, "too many attempts",
  // tells them apart.
  EXPECT_NE(r.body.find("尝试次数太多"), std::string::npos) << r.body;
  // The guesses made with that token lock neither the player's logins nor their other sessions.
  const HttpResult login = Login(a.email, a.password);
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string other = json::parse(login.body).at("api_token");
  const Fields form{{"password", a.password}, {"new_password", "new-pass-2024"}};
  // The attempts are counted per token, so a new session of the same account starts with a count
  // of its own and the right password passes.
  EXPECT_EQ(Call("POST", "/api/account/password", other, &form).status, 200);
}

TEST_P(AccountOpsTest, AdminCommandsWorkWhileTheServerRuns) {
  // Registered in mixed case and looked up below in lower case, so the commands must find an
  // account whatever the case of its e-mail.
  const Account a = Register("Helped@Example.CN");
  const Fields save{{"ver", "70"}, {"save", R"({"day":9})"}};
  ASSERT_EQ(Call("PUT", "/api/qel/saved", a.token, &save).status, 200);
  Credit(a.id);

  Command c = Run({"admin", "show", "helped@example.cn"});
  ASSERT_EQ(c.status, 0) << c.output;
  EXPECT_NE(c.output.find("id:             " + std::to_string(a.id)), std::string::npos) << c.output;
  // One credit is worth 10 points, and the stored save {"day":9} is 9 bytes long. The labels are
  // matched with their padding, so a change in the column layout shows here too.
  EXPECT_NE(c.output.find("points:         10"), std::string::npos) << c.output;
  EXPECT_NE(c.output.find("save:           9 bytes"), std::string::npos) << c.output;
  EXPECT_EQ(c.output.find("argon2"), std::string::npos) << "never the password hash";
  EXPECT_EQ(c.output.find(a.token), std::string::npos);
  EXPECT_EQ(Run({"admin", "show", std::to_string(a.id)}).output, c.output) << "by id or by e-mail";
  // Exit status 1 means that the command was understood but could not be carried out; status 2,
  // further down, means that its words were incomplete.
  EXPECT_EQ(Run({"admin", "show", "nobody@example.cn"}).status, 1);

  // The words after the amount are joined with spaces into one reason, which the query on
  // point_grants below looks up as 'lost points in outage'.
  c = Run({"admin", "grant", std::to_string(a.id), "40", "lost", "points", "in", "outage"});
  ASSERT_EQ(c.status, 0) << c.output;
  // The balance runs 10 + 40 = 50, then taking 60 is refused and changes nothing, then taking 15
  // leaves 35. Reading it through the server shows that the running process sees what another
  // process wrote.
  EXPECT_EQ(Points(a.token), 50);
  EXPECT_EQ(Run({"admin", "take", a.email, "60", "too", "much"}).status, 1) << "a balance never goes negative";
  ASSERT_EQ(Run({"admin", "take", a.email, "15", "double", "grant"}).status, 0);
  EXPECT_EQ(Points(a.token), 35);
  EXPECT_EQ(Run({"admin", "grant", a.email, "5"}).status, 2) << "a reason is required";
  EXPECT_EQ(Count("SELECT count(*) FROM point_grants WHERE reason = 'lost points in outage' AND points = 40"), 1);

  c = Run({"admin", "counts"});
  ASSERT_EQ(c.status, 0) << c.output;
  EXPECT_NE(c.output.find("accounts:         1\n"), std::string::npos) << c.output;
  EXPECT_NE(c.output.find("saves:            1\n"), std::string::npos) << c.output;
  EXPECT_NE(c.output.find("ads today:        1\n"), std::string::npos) << c.output;

  // The answers are ignored here; what counts is that afterwards even the right password is
  // refused, which sets up the lock-out the reset has to lift.
  for (int i = 0; i < 10; ++i) Login(a.email, "wrong-guess-" + std::to_string(i));
  ASSERT_EQ(Login(a.email, a.password).status, 403) << "locked out by the guesses";
  c = Run({"admin", "reset-password", a.email});
  ASSERT_EQ(c.status, 0) << c.output;
  // The match holds iterators into c.output and no copies, so c must not be assigned again while m
  // is in use; the later commands therefore use temporaries. A match gives two entries, the whole
  // text and the 12-character password; no match gives none.
  const std::smatch m = [&] {
    std::smatch found;
    std::regex_search(c.output, found, std::regex("one-time password ([A-Za-z0-9]{12})"));
    return found;
  }();
  ASSERT_EQ(m.size(), 2u) << c.output;
  EXPECT_EQ(Call("GET", "/api/qel/refresh", a.token).status, 401) << "every session ends";
  EXPECT_EQ(Login(a.email, a.password).status, 403);
  EXPECT_EQ(Login(a.email, m[1].str()).status, 200) << "the reset also lifts the lock-out";

  ASSERT_EQ(Run({"admin", "notice", "今晚维护"}).status, 0);
  // Sent after the command has finished, so the reload finds the notice already stored.
  ASSERT_TRUE(server_.Signal(SIGHUP));
  // The reset ended a.token, so the notice is read through a session opened with the one-time
  // password.
  const HttpResult login = Login(a.email, m[1].str());
  const std::string token = json::parse(login.body).at("api_token");
  std::string notice;
  // The signal is handled at some later moment, so the notice is polled. The assignment inside the
  // condition keeps the last value seen, which the check below prints if the wait runs out.
  WaitUntil([&] { return (notice = Refresh(token).value("t", "")) == "今晚维护"; });
  EXPECT_EQ(notice, "今晚维护");
  ASSERT_EQ(Run({"admin", "notice-clear"}).status, 0);
  ASSERT_TRUE(server_.Signal(SIGHUP));
  WaitUntil([&] { return (notice = Refresh(token).value("t", "")) != "今晚维护"; });
  EXPECT_EQ(notice, "测试公告：欢迎来到青枫") << "the configured notice applies again";

  ASSERT_EQ(Run({"admin", "delete", a.email}).status, 0);
  EXPECT_EQ(RowsNaming(a), 0);
  EXPECT_EQ(Call("GET", "/api/qel/refresh", token).status, 401);
}

TEST_P(AccountOpsTest, PurgeRemovesOnlyWhatIsOverAndAtMostABatch) {
  // Tokens that live one second, with an hour between housekeeping runs, so that the server's own
  // timer does not take the rows the test wants to purge by hand.
  Start({"--token-ttl", "1", "--housekeeping-interval", "3600"});
  for (int i = 0; i < 5; ++i) Register("short" + std::to_string(i) + "@example.cn");
  ASSERT_EQ(Stop(), 0);
  // The restart drops the one-second lifetime but keeps the database: the five short tokens remain
  // in it, while the keeper's token gets the usual, longer life.
  Start({"--housekeeping-interval", "3600"});
  const Account keeper = Register("keeper@example.cn");
  ServerLog log(nullptr);
  std::string error;
  // Opens the store in the test's own process, so that Purge can be called with chosen times and a
  // chosen batch size while the server runs beside it.
  auto store = OpenMaintenanceStore(database_, log, error);
  ASSERT_NE(store, nullptr) << error;
  const std::int64_t now = NowSeconds() + 2;  // past the short tokens' expiry
  PurgeResult r;
  // The first two times are in seconds and the next two in milliseconds, followed by the batch
  // size. With five expired tokens and a batch of 3, the first call removes 3 and the second the
  // remaining 2.
  ASSERT_EQ(store->Purge(now, now - 900, now * 1000, now * 1000 - 3600000, 3, r), StoreStatus::Ok);
  EXPECT_EQ(r.tokens, 3) << "bounded by the batch";
  ASSERT_EQ(store->Purge(now, now - 900, now * 1000, now * 1000 - 3600000, 3, r), StoreStatus::Ok);
  EXPECT_EQ(r.tokens, 2);
  // The token still there is the keeper's, whose expiry lies beyond the time given to Purge.
  EXPECT_EQ(Count("SELECT count(*) FROM tokens"), 1);
  EXPECT_EQ(Call("GET", "/api/qel/refresh", keeper.token).status, 200) << "a live token stays";
}

TEST_P(AccountOpsTest, PurgeTakesEachRowExactlyWhenItsTimeIsOver) {
  // A token, the throttling rows of a failed login and an open impression, each purged at the
  // very moment it stops counting and not a moment before.
  Start({"--housekeeping-interval", "3600"});
  const Account a = Register("edge@example.cn");
  ASSERT_EQ(Login(a.email, "wrong-pass-1").status, 403);
  ASSERT_EQ(Post("/adnet/v1/load", {{"slot", kSlot}, {"user_id", std::to_string(a.id)}}).status, 200);
  // The failed login creates no token, so the sign-up's is the only row and the query needs no
  // condition.
  const std::int64_t expires = Count("SELECT expires_at FROM tokens");
  // Several throttling rows (the sign-up's and the login's, by address and by account), perhaps
  // started in different seconds: the oldest is the first to go, the newest the last.
  const std::int64_t firstWindow = Count("SELECT min(window_start) FROM login_attempts");
  const std::int64_t lastWindow = Count("SELECT max(window_start) FROM login_attempts");
  const std::int64_t attempts = Count("SELECT count(*) FROM login_attempts");
  const std::int64_t servedMs = Count("SELECT served_at_ms FROM adnet_impressions");
  ASSERT_GT(attempts, 0);
  ServerLog log(nullptr);
  std::string error;
  auto store = OpenMaintenanceStore(database_, log, error);
  ASSERT_NE(store, nullptr) << error;
  PurgeResult r;
  // Each bound is set one step short. A token with expires_at 1000 survives a purge at 999 and
  // goes at 1000; an impression served at 5000 ms survives the bound 5000 and goes at 5001. Token
  // and window bounds are therefore inclusive, the impression bound exclusive. The batch of 100 is
  // large enough not to limit the counts.
  ASSERT_EQ(store->Purge(expires - 1, firstWindow - 1, 0, servedMs, 100, r), StoreStatus::Ok);
  EXPECT_EQ(r.tokens, 0) << "a token is valid until its expiry";
  EXPECT_EQ(r.attempts, 0) << "attempts count until their window has run";
  EXPECT_EQ(r.impressions, 0) << "an impression served at the bound is kept";
  // The newest window start is used here, because the oldest would leave behind rows that began a
  // second later.
  ASSERT_EQ(store->Purge(expires, lastWindow, 0, servedMs + 1, 100, r), StoreStatus::Ok);
  EXPECT_EQ(r.tokens, 1);
  EXPECT_EQ(r.attempts, attempts);
  EXPECT_EQ(r.impressions, 1);
  EXPECT_EQ(Count("SELECT (SELECT count(*) FROM tokens) + (SELECT count(*) FROM login_attempts) + "
                  "(SELECT count(*) FROM adnet_impressions)"),
            0);
}

TEST_P(AccountOpsTest, HousekeepingPurgesOnItsTimer) {
  // Lifetime, throttling window and timer are all one second, so the rows run out and are purged
  // within the test's wait. Three tokens do not fit one batch of two, so the purge has to go on
  // past its first batch.
  Start({"--token-ttl", "1", "--housekeeping-interval", "1", "--purge-batch", "2", "--login-window", "1"});
  for (int i = 0; i < 3; ++i) Register("brief" + std::to_string(i) + "@example.cn");
  // Adds throttling rows for a failed login, so the wait below covers both tables.
  ASSERT_EQ(Login("brief0@example.cn", "wrong-pass-1").status, 403);
  std::int64_t left = -1;
  WaitUntil([&] {
    // A failed query gives -1 and not 0, so the wait cannot end early on a busy database.
    return (left = Count("SELECT (SELECT count(*) FROM tokens) + (SELECT count(*) FROM login_attempts)")) == 0;
  });
  EXPECT_EQ(left, 0) << "expired tokens and spent throttling rows are purged, in batches of two";
  // The purge's log line follows its last batch.
  EXPECT_TRUE(WaitUntil([&] { return server_.ErrorLog().find("housekeeping purged") != std::string::npos; }))
      << server_.ErrorLog();
}

TEST_P(AccountOpsTest, UpgradeFromTheFirstSchemaKeepsTheLedger) {
  // A database as the first release left it, with an account that bought something.
  const bool sqlite = GetParam() == Backend::Sqlite;
  // The first entry of the list is applied by hand below, so it has to be version 1; the check
  // after it guards against a reordered list.
  const auto& m = (sqlite ? sqliteMigrations() : postgresMigrations()).front();
  ASSERT_EQ(m.version, 1);
  // Records version 1 as applied, so that the server starts from the next migration and does not
  // try to create the tables again. The two dialects differ in the type of applied_at, which
  // PostgreSQL fills by default and SQLite is given as 0.
  const std::string schema =
      sqlite
          ? "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at INTEGER "
            "NOT NULL); INSERT INTO schema_migrations VALUES (1, 'initial', 0);"
          : "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at "
            "TIMESTAMPTZ NOT NULL DEFAULT now()); INSERT INTO schema_migrations (version, name) VALUES (1, 'initial');";
  // The account is the first row of an empty table and so gets id 1, which the purchase and the
  // credit name outright.
  ASSERT_TRUE(
      ExecSql(database_, std::string(m.sql) + ";" + schema +
                             "INSERT INTO accounts (email, name, password_hash, points, created_at) VALUES "
                             "('old@example.cn', 'old', 'x', 7, 1); "
                             "INSERT INTO purchases (account_id, item, price, created_at) VALUES (1, 2, 20, 1); "
                             "INSERT INTO ad_credits (transaction_id, account_id, points, day, created_at) "
                             "VALUES ('t1', 1, 10, 1, 1);"));
  // Starting the server on this database is what runs the remaining migrations.
  Start();
  // The newest schema version; adding a migration moves this number.
  EXPECT_EQ(Count("SELECT max(version) FROM schema_migrations"), 3);
  EXPECT_EQ(Count("SELECT count(*) FROM purchases WHERE account_id = 1"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM ad_credits WHERE account_id = 1"), 1);
  // Deleting an account that predates the upgrade shows that its old ledger rows can be unlinked
  // too: they stay, with a NULL account_id.
  ASSERT_EQ(Run({"admin", "delete", "old@example.cn"}).status, 0);
  EXPECT_EQ(Count("SELECT count(*) FROM purchases WHERE account_id IS NULL"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM ad_credits WHERE account_id IS NULL"), 1);
  const Account fresh = Register("new@example.cn");
  EXPECT_GT(fresh.id, 1) << "ids keep counting after the upgrade";
  // Works the upgraded tables with new rows: the credit gives 10 points, and the purchase is then
  // refused for lack of points.
  Credit(fresh.id);
  EXPECT_EQ(Call("GET", "/api/qel/buy?id=2", fresh.token).status, 403) << "10 points do not buy a 20-point item";
}

TEST_P(AccountOpsTest, APasswordChangeEndsTheLoginsInFlightToo) {
  // A hashing queue long enough for all of them: on a busy machine the logins are still queued
  // when the change arrives, and a full queue would shed it.
  Start({"--hash-threads", "2", "--hash-queue", "16", "--login-limit-account", "100"});
  const Account a = Register("besieged@example.cn");
  // Logins with the old password run beside the change; whichever way each one's check and the
  // change interleave, no token it got may work once the change has been acknowledged.
  std::vector<std::string> tokens(8);
  std::vector<std::thread> logins;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // The index is captured by value, as the loop moves on while the thread runs. Each thread
    // writes only its own string and the vector is not resized, so no lock is needed. An empty
    // string means that the login got no token.
    logins.emplace_back([&, i] {
      const HttpResult r = Login(a.email, a.password);
      if (r.status == 200) tokens[i] = json::parse(r.body).at("api_token");
    });
  }
  const Fields form{{"password", a.password}, {"new_password", "new-pass-2024"}};
  const HttpResult changed = Call("POST", "/api/account/password", a.token, &form);
  // Joined before the first ASSERT, because a failed one returns from the test, and destroying a
  // thread that is still joinable ends the whole process.
  for (auto& t : logins) t.join();
  ASSERT_EQ(changed.status, 200) << changed.body;
  // A login that finished before the change had its token revoked by it, and one checked
  // afterwards was refused. A token that still works would mean that a login verified the old
  // password before the change and stored its token after it.
  for (const std::string& token : tokens) {
    if (!token.empty()) {
      EXPECT_EQ(Call("GET", "/api/qel/refresh", token).status, 401) << "a token of the old password";
    }
  }
  // The session that made the change is the one exception.
  EXPECT_EQ(Call("GET", "/api/qel/refresh", a.token).status, 200);
}

TEST_P(AccountOpsTest, PoolGaugesShowTheConfiguredPool) {
  // Port 0 lets the system choose a free port, so parallel runs do not collide; the server writes
  // its choice to the port file, which is read once Start has returned.
  Start({"--db-pool", "5", "--threads", "2", "--metrics-listen", "0", "--metrics-port-file", dir_ + "/metrics.port"});
  const Account a = Register("gauged@example.cn");
  // The default of -1 tells a missing field from a real balance of 0. The call also makes sure
  // that the pool has been used before it is measured.
  ASSERT_EQ(Refresh(a.token).value("p", -1), 0);
  const auto port = static_cast<unsigned short>(std::stoi(ReadFile(dir_ + "/metrics.port")));
  const auto text = HttpGet(port, "/metrics");
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("qingfeng_db_pool_size 5\n"), std::string::npos) << *text;
  // As a match points into the text it searched, text must stay unchanged while open is read.
  const std::smatch open = [&] {
    std::smatch m;
    std::regex_search(*text, m, std::regex("qingfeng_db_pool_open ([0-9]+)\n"));
    return m;
  }();
  ASSERT_EQ(open.size(), 2u) << *text;
  // How many connections are open depends on timing, so only the range from 1 to the configured 5
  // is fixed.
  EXPECT_GE(std::stoi(open[1]), 1) << "the connections the calls used are open";
  EXPECT_LE(std::stoi(open[1]), 5);
  EXPECT_NE(text->find("qingfeng_db_pool_in_use 0\n"), std::string::npos) << "none lent out between calls";
}

// Each test above runs once per store, under a name that BackendName makes from the parameter.
INSTANTIATE_TEST_SUITE_P(Sqlite, AccountOpsTest, ::testing::Values(Backend::Sqlite), BackendName);
INSTANTIATE_TEST_SUITE_P(Postgres, AccountOpsTest, ::testing::Values(Backend::Postgres), BackendName);

}  // namespace
}  // namespace qf::server::testing

namespace qf::server::testing {
namespace {

// What does not depend on the store: metrics, reloads and the SQLite backup.
class ServingOpsTest : public AccountOpsTest {};

TEST_P(ServingOpsTest, MetricsParseAsPrometheusTextAndCountRequests) {
  Start({"--metrics-listen", "0", "--metrics-port-file", dir_ + "/metrics.port"});
  const auto port = static_cast<unsigned short>(std::stoi(ReadFile(dir_ + "/metrics.port")));
  const Account a = Register("counted@example.cn");
  Credit(a.id);
  // One credit does not pay for item 9, so the request is counted as a 403 while the purchase
  // counter stays at 0.
  ASSERT_EQ(Call("GET", "/api/qel/buy?id=9", a.token).status, 403);
  // An unknown path is counted under the label "other" for both method and route, so made-up paths
  // cannot add an endless number of series.
  Call("GET", "/nowhere", "");
  // Entries that end in a space fix only the name, as their values vary from run to run; the
  // others include the value expected after exactly these requests.
  const std::vector<std::string> expected{
      R"(qingfeng_http_requests_total{method="POST",route="/api/register",status="200"} 1)",
      R"(qingfeng_http_requests_total{method="GET",route="/api/qel/buy",status="403"} 1)",
      R"(qingfeng_http_requests_total{method="other",route="other",status="404"} 1)",
      "qingfeng_ads_credited_total 1",
      "qingfeng_purchases_total 0",
      "qingfeng_http_request_duration_seconds_count ",
      "qingfeng_http_open_connections ",
      "qingfeng_db_pool_in_use 0",
      "qingfeng_db_pool_waits_total ",
      "qingfeng_password_hash_queue 0",
      R"(qingfeng_http_route_request_duration_seconds_count{method="POST",route="/api/register"} 1)",
      R"(qingfeng_http_refused_connections_total{reason="total"} 0)",
      "process_resident_memory_bytes ",
      "process_open_fds ",
      "process_max_fds ",
      "process_cpu_seconds_total ",
      "process_start_time_seconds ",
      R"(qingfeng_build_info{version=")"};
  // A request is counted once its answer is written, which may be a moment after the client read it.
  std::optional<std::string> text;
  // The result of the wait is not checked here: if it runs out, the loop near the end names each
  // entry that is missing.
  WaitUntil([&] {
    text = HttpGet(port, "/metrics");
    return text && std::all_of(expected.begin(), expected.end(),
                               [&](const std::string& e) { return text->find(e) != std::string::npos; });
  });
  ASSERT_TRUE(text.has_value());
  // Every line is a comment or `name{labels} value`, and every sample's family was declared.
  const std::regex sample(
      R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{([a-zA-Z_][a-zA-Z0-9_]*="([^"\\]|\\.)*",?)*\})? (-?[0-9.e+-]+|\+Inf|NaN)$)");
  const std::regex type(R"(^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram)$)");
  // Filled as the lines are read, so a sample whose declaration comes after it fails as well as
  // one that has none.
  std::set<std::string> families;
  std::istringstream lines(*text);
  std::string line;
  int samples = 0;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_match(line, m, type)) {
      families.insert(m[1]);
    } else if (line.rfind("# HELP ", 0) != 0) {
      ASSERT_TRUE(std::regex_match(line, m, sample)) << line;
      std::string family = m[1];
      // A histogram is declared under its base name, while its samples end in _bucket, _sum or
      // _count. The suffix is cut only when the full name is not itself declared:
      // qingfeng_http_request_duration_seconds_count becomes
      // qingfeng_http_request_duration_seconds, but a counter or gauge with such an ending keeps
      // it.
      for (const char* suffix : {"_bucket", "_sum", "_count"}) {
        if (!families.count(family) && family.size() > std::strlen(suffix) &&
            family.compare(family.size() - std::strlen(suffix), std::string::npos, suffix) == 0) {
          family.resize(family.size() - std::strlen(suffix));
        }
      }
      EXPECT_TRUE(families.count(family)) << "no # TYPE before " << line;
      ++samples;
    }
  }
  // Keeps an almost empty answer from passing just because it has no malformed line.
  EXPECT_GT(samples, 20);
  for (const std::string& e : expected) EXPECT_NE(text->find(e), std::string::npos) << e << " missing in\n" << *text;
  EXPECT_FALSE(HttpGet(port, "/api/qel/refresh").has_value()) << "the listener serves the metrics only";
}

TEST_P(ServingOpsTest, SighupSwapsTheCertificateWithoutDroppingConnections) {
  // The server reads its pair from files of its own, which an operator renews in place.
  const std::string tls = dir_ + "/tls";
  // The server's certificate and key lie in the same directory as the CA file, so the path is cut
  // at its last slash.
  const std::string certs = CaFile().substr(0, CaFile().rfind('/'));
  ::mkdir(tls.c_str(), 0700);
  WriteFile(tls + "/server.pem", ReadFile(certs + "/server.pem"));
  WriteFile(tls + "/server.key", ReadFile(certs + "/server.key"), 0600);
  // The long idle timeout keeps the waiting connection from being closed for its own reasons while
  // the new certificates are made.
  Start({"--tls-cert", tls + "/server.pem", "--tls-key", tls + "/server.key", "--idle-timeout", "60"});
  // Opened before the swap and kept without traffic, to be used again after it.
  IdleConnection idle(server_.Port(), CaFile());
  ASSERT_TRUE(idle.Ready());

  const std::string renewed = dir_ + "/renewed";
  // The script makes a new CA along with the new pair, so a client that trusts only one of the two
  // CAs can tell which certificate the server presents.
  ASSERT_EQ(RunCommand({QF_CERT_SCRIPT, renewed}, dir_ + "/certs.log"), 0) << ReadFile(dir_ + "/certs.log");
  WriteFile(tls + "/server.pem", ReadFile(renewed + "/server.pem"));
  WriteFile(tls + "/server.key", ReadFile(renewed + "/server.key"), 0600);
  // Sent only after both files are written; a reload between the two writes would see a
  // certificate and a key that do not belong together.
  ASSERT_TRUE(server_.Signal(SIGHUP));
  std::string error;
  EXPECT_TRUE(WaitUntil([&] { return HttpsClient(server_.Port(), renewed + "/ca.pem").Handshake({}, error); }))
      << "new connections get the renewed certificate: " << error;
  // Client() still trusts the CA from before the renewal.
  EXPECT_FALSE(Client().Handshake({}, error)) << "the old CA no longer vouches for the server";
  EXPECT_TRUE(idle.ServesAgain()) << "the connection opened before the swap was kept";

  // A broken pair is refused and the renewed one stays in use.
  WriteFile(tls + "/server.key", "not a key", 0600);
  ASSERT_TRUE(server_.Signal(SIGHUP));
  // Waiting for the log line proves that the broken pair was tried. Without it the handshake below
  // could succeed simply because the signal had not been handled yet.
  EXPECT_TRUE(WaitUntil([&] { return server_.ErrorLog().find("previous certificate stays") != std::string::npos; }))
      << server_.ErrorLog();
  EXPECT_TRUE(HttpsClient(server_.Port(), renewed + "/ca.pem").Handshake({}, error)) << error;
}

TEST_P(ServingOpsTest, BackupUnderWriteLoadHoldsEveryAcknowledgedSave) {
  constexpr int kAccounts = 8;
  std::vector<Account> accounts;
  accounts.reserve(kAccounts);
  for (int i = 0; i < kAccounts; ++i) accounts.push_back(Register("saver" + std::to_string(i) + "@example.cn"));
  // Holds, for each account, the number in its latest acknowledged save, 0 meaning none yet. The
  // writer thread stores it and the main thread reads it, hence the atomics.
  std::array<std::atomic<int>, kAccounts> acked{};
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int n = 1; !stop; ++n) {
      // Save number 1 goes to account 1 and number 8 to account 0. The numbers for one account
      // grow in steps of 8, so a larger one is a later save.
      const int k = n % kAccounts;
      const Fields save{{"ver", "70"}, {"save", "{\"n\":" + std::to_string(n) + "}"}};
      // The number is recorded only after the server's answer, so acked never claims a save that
      // was not confirmed.
      if (Call("PUT", "/api/qel/saved", accounts[static_cast<std::size_t>(k)].token, &save).body == "1") acked[k] = n;
    }
  });
  // The backup starts once every account has an acknowledged save, however slowly the writer runs.
  auto allAcked = [&] {
    return std::all_of(acked.begin(), acked.end(), [](const std::atomic<int>& n) { return n > 0; });
  };
  // A timeout is not checked here but through before[k] further down, once the writer has been
  // joined; failing now would leave a running thread behind.
  WaitUntil(allAcked, std::chrono::seconds(60));
  std::array<int, kAccounts> before{};
  // Taken before the backup starts. If it notes 19 for account 3, the copy may hold 19 or a later
  // 27, but an 11 would mean that a confirmed save was lost.
  for (int k = 0; k < kAccounts; ++k) before[k] = acked[k];
  const std::string copy = dir_ + "/backup.db";
  const Command c = Run({"backup", copy});
  // The load lasts for the whole backup and ends here, before the first ASSERT can leave the test.
  stop = true;
  writer.join();
  ASSERT_EQ(c.status, 0) << c.output;

  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the copy holds password hashes";
  const std::string db = "sqlite:" + copy;
  EXPECT_EQ(QueryInt(db, "SELECT count(*) FROM accounts"), kAccounts);
  // SQLite reports a sound file as a single row 'ok' and a damaged one as rows that describe the
  // damage, so the count is 1 only for a sound copy.
  EXPECT_EQ(QueryInt(db, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"), 1);
  for (int k = 0; k < kAccounts; ++k) {
    // An account with no save in the copy gives -1, which fails the comparison below.
    const std::int64_t stored = QueryInt(
        db, "SELECT json_extract(body, '$.n') FROM saves WHERE account_id = " + std::to_string(accounts[k].id));
    ASSERT_GT(before[k], 0) << "account " << k << " had no acknowledged save within a minute";
    EXPECT_GE(stored, before[k]) << "account " << k << ": a save acknowledged before the backup began is in it";
  }
}

TEST_P(ServingOpsTest, BackupRefusesPostgresAndAMissingDatabase) {
  // Run passes database_ on to the command, so changing it is enough; this test needs no server.
  database_ = "sqlite:" + dir_ + "/absent.db";
  const Command missing = Run({"backup", dir_ + "/copy.db"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("no database"), std::string::npos) << missing.output;
  struct stat st {};
  // Opening a missing SQLite file in its usual mode would create an empty one, and a backup of
  // that would look like a success.
  EXPECT_NE(::stat((dir_ + "/absent.db").c_str(), &st), 0) << "nothing is created by a typo";
  // The host names a socket directory that does not exist, so the refusal that points to pg_dump
  // cannot depend on a reachable PostgreSQL.
  database_ = "postgresql:host=/nonexistent dbname=x";
  const Command pg = Run({"backup", dir_ + "/copy.db"});
  EXPECT_EQ(pg.status, 1);
  EXPECT_NE(pg.output.find("pg_dump"), std::string::npos) << pg.output;
}

TEST_P(ServingOpsTest, ALoginFloodIsShedAtOnceWith503) {
  // One hashing thread, two waiting: the rest of a burst is refused instead of queued.
  Start({"--hash-threads", "1", "--hash-queue", "2", "--pwhash-ops", "3", "--pwhash-mem-kib", "65536",
         "--login-limit-account", "100"});
  const Account a = Register("flooded@example.cn");
  std::vector<HttpResult> results(16);
  std::vector<std::thread> logins;
  logins.reserve(results.size());
  // The vector has its full size before the threads start, so each one can hold a reference to its
  // own element.
  for (auto& r : results) logins.emplace_back([&] { r = Login(a.email, a.password); });
  for (auto& t : logins) t.join();
  int ok = 0;
  int shed = 0;
  for (const HttpResult& r : results) {
    if (r.status == 200) ++ok;
    if (r.status != 503) continue;
    ++shed;
    EXPECT_EQ(r.retryAfter, "1") << "a refusal says when to try again";
  }
  // An answer other than 200 or 503, such as a throttling 403, is in neither count and makes the
  // sum fall short.
  EXPECT_EQ(ok + shed, 16) << "every login is answered, checked or shed";
  EXPECT_GE(ok, 1);
  // At most three logins have a place at once, one being hashed and two waiting. The exact split
  // depends on timing, so only the lower bounds are checked.
  EXPECT_GE(shed, 1) << "sixteen at once do not fit one thread and two places";
  EXPECT_EQ(Login(a.email, a.password).status, 200) << "the queue has room again";
}

TEST_P(ServingOpsTest, WeakPasswordsAreRefusedWithTheReason) {
  const Fields signUp{{"name", kName},
                      {"email", "weak@example.cn"},
                      {"password", "password123"},
                      {"password_confirmation", "password123"}};
  const HttpResult r = Call("POST", "/api/register", "", &signUp);
  EXPECT_EQ(r.status, 403);
  // The status alone could mean several things, so the text is checked for the reason: here
  // "dictionary", and for the changed password below "common password".
  EXPECT_NE(r.body.find("字典"), std::string::npos) << r.body;
  const Account a = Register("strong@example.cn");
  const Fields change{{"password", a.password}, {"new_password", "P@ssw0rd"}};
  const HttpResult c = Call("POST", "/api/account/password", a.token, &change);
  EXPECT_EQ(c.status, 403);
  EXPECT_NE(c.body.find("常见密码"), std::string::npos) << c.body;
}

TEST_P(ServingOpsTest, HealthzIsNotReadyWhileTheDatabaseTakesNoWrites) {
  EnsureStarted();
  EXPECT_EQ(Client().Send("GET", "/healthz", {}).status, 200);
  // As on a full disk: from now on every write of the server's files fails.
  rlimit unlimited{};
  // Reads the present limits first, so that they can be put back later.
  ASSERT_EQ(::prlimit(server_.Pid(), RLIMIT_FSIZE, nullptr, &unlimited), 0);
  // Only the soft limit drops to 0. The hard limit stays, because a process without privileges
  // could not raise it again. A write over the limit also raises SIGXFSZ, which by default ends a
  // process, so the server has to outlive that signal to answer at all.
  const rlimit none{0, unlimited.rlim_max};
  ASSERT_EQ(::prlimit(server_.Pid(), RLIMIT_FSIZE, &none, nullptr), 0);
  // Asks every 50 ms for up to 20 seconds and returns the last status seen, so a failed check
  // prints what the server really answered.
  auto waitFor = [&](int status) {
    HttpResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && (r = Client().Send("GET", "/healthz", {})).status != status) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return r.status;
  };
  EXPECT_EQ(waitFor(503), 503) << "writes fail, so the server is not ready";
  const HttpResult head = Client().Send("HEAD", "/healthz", {});
  // HEAD must carry the same status as GET and announce the length of the body it leaves out, so
  // the length is not 0 although nothing follows.
  EXPECT_EQ(head.status, 503);
  EXPECT_TRUE(head.body.empty());
  EXPECT_NE(head.contentLength, "0");
  ASSERT_EQ(::prlimit(server_.Pid(), RLIMIT_FSIZE, &unlimited, nullptr), 0);
  EXPECT_EQ(waitFor(200), 200) << "ready again once writes succeed";
  EXPECT_EQ(Client().Send("HEAD", "/healthz", {}).status, 200);
  // A sign-up has to write to the database, so this shows that real writes work again and not just
  // the health check.
  EXPECT_EQ(Register("after@example.cn").token.size(), 64u);
}

TEST_P(ServingOpsTest, ADatabaseThatCannotBeWrittenIsRefusedAtStart) {
  // The first run creates the database file, and stopping it leaves the file for the second start
  // to be refused on.
  Start();
  ASSERT_EQ(Stop(), 0);
  // Even root cannot write an immutable file (we run the tests as root, for whom modes do not count).
  const std::string file = database_.substr(7);
  // A read-only descriptor is enough for the flag calls, and it stays open so that the flags can
  // be restored through it.
  const int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  // The original flags are kept, since restoring them means writing back the whole set and not
  // just clearing one bit.
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "this file system keeps no immutable flag";
  }
  const int immutable = flags | FS_IMMUTABLE_FL;
  if (::ioctl(fd, FS_IOC_SETFLAGS, &immutable) != 0) {
    ::close(fd);
    GTEST_SKIP() << "cannot make the database immutable here";
  }
  std::string error;
  // The outcome is only stored here and judged after the flags are restored: an immutable file
  // cannot be deleted, and would outlast the test's directory clean-up.
  const bool started = TryStart({}, error);
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
  EXPECT_FALSE(started) << "a server whose every write would fail must not start";
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
}

TEST_P(ServingOpsTest, SystemdLearnsWhenTheServerIsReady) {
  const std::string path = dir_ + "/notify.sock";
  // Bound before the server starts, so a notification sent early waits in the socket until it is
  // read.
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The address was zeroed above and one byte is held back, so the path stays terminated.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
  // The server inherits the variable from this process. It is set only around this call, so that
  // servers started by later tests do not report to a socket that is gone.
  Start();
  ::unsetenv("NOTIFY_SOCKET");
  pollfd p{fd, POLLIN, 0};
  char buf[256] = {};
  // Returns 1 when a datagram is waiting and 0 after 20 seconds without one, so a silent server
  // fails the test and does not hang it.
  ASSERT_EQ(::poll(&p, 1, 20000), 1) << "no readiness notification";
  const ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
  ASSERT_GT(n, 0);
  // Only the beginning is fixed; further lines may follow the readiness line in the same datagram.
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)).rfind("READY=1\n", 0), 0u) << buf;
  EXPECT_EQ(Client().Send("GET", "/healthz", {}).status, 200) << "ready means serving";
  ASSERT_EQ(Stop(), 0);
  ASSERT_EQ(::poll(&p, 1, 20000), 1);
  const ssize_t m = ::recv(fd, buf, sizeof buf - 1, 0);
  // A failed receive gives -1, which as an unsigned length would be enormous, so it is raised to 0
  // and compares as an empty text. The match is exact, so nothing else may be sent between
  // readiness and stopping.
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(m, 0))), "STOPPING=1");
  ::close(fd);
}

TEST_P(ServingOpsTest, TheWriteAheadLogIsEmptiedOnceWritesPause) {
  const Account a = Register("writer@example.cn");
  // The save is 30,011 bytes long, 30,000 of them filler, so ten uploads write far more to the log
  // than the size it is compared with below.
  const std::string save = "{\"blob\":\"" + std::string(30000, 'x') + "\"}";
  const Fields form{{"ver", "70"}, {"save", save}};
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Call("PUT", "/api/qel/saved", a.token, &form).body, "1");
  // SQLite starts the log over in place but never shrinks the file by itself.
  const std::string wal = database_.substr(7) + "-wal";
  struct stat st {};
  ASSERT_EQ(::stat(wal.c_str(), &st), 0);
  EXPECT_GT(st.st_size, static_cast<off_t>(save.size())) << "the uploads went through the log";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Ends when the file is empty, when it is gone, or after 20 seconds. No request is sent
  // meanwhile, as the pause in the writes is what the server waits for.
  while (std::chrono::steady_clock::now() < deadline && ::stat(wal.c_str(), &st) == 0 && st.st_size > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(st.st_size, 0) << "a truncating checkpoint empties the log after a pause in the writes";
  // The save is read back at its full length, so emptying the log moved its content into the
  // database and lost nothing.
  EXPECT_EQ(QueryInt(database_, "SELECT length(body) FROM saves"), static_cast<std::int64_t>(save.size()));
}

// Only SQLite, as several of these tests work on the database file itself. The tests written for
// AccountOpsTest are not repeated here, because a TEST_P belongs to the suite it names and not to
// classes derived from it.
INSTANTIATE_TEST_SUITE_P(Sqlite, ServingOpsTest, ::testing::Values(Backend::Sqlite), BackendName);

}  // namespace
}  // namespace qf::server::testing
