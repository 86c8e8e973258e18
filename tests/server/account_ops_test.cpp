// Running the server for players and operators: account deletion and password changes, the admin
// and backup commands, housekeeping, reloads on SIGHUP and the metrics listener.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <regex>
#include <sstream>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "crypto.h"
#include "maintenance_store.h"
#include "server_log.h"
#include "server_test.h"

namespace qf::server::testing {
namespace {

using nlohmann::json;

// One integer from a query run straight on the test's database, beside the server.
std::int64_t QueryInt(const std::string& database, const std::string& sql) {
  if (database.rfind("sqlite:", 0) == 0) {
    sqlite3* db = nullptr;
    std::int64_t v = -1;
    if (sqlite3_open_v2(database.c_str() + 7, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 5000);
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        v = sqlite3_column_int64(s, 0);
      }
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return v;
  }
  PGconn* c = PQconnectdb(database.c_str() + 11);
  std::int64_t v = -1;
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) v = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
    PQclear(r);
  }
  PQfinish(c);
  return v;
}

struct Command {
  int status = -1;
  std::string output;
};

class AccountOpsTest : public ServerTest {
 protected:
  std::int64_t Count(const std::string& sql) { return QueryInt(database_, sql); }

  // Every row of every table that names the account by id, e-mail or e-mail hash.
  std::int64_t RowsNaming(const Account& a) {
    InitCrypto();
    const std::string id = std::to_string(a.id);
    return Count("SELECT (SELECT count(*) FROM accounts WHERE id = " + id + " OR email = '" + a.email + "') + " +
                 "(SELECT count(*) FROM tokens WHERE account_id = " + id + ") + " +
                 "(SELECT count(*) FROM saves WHERE account_id = " + id + ") + " +
                 "(SELECT count(*) FROM purchases WHERE account_id = " + id + ") + " +
                 "(SELECT count(*) FROM ad_credits WHERE account_id = " + id + ") + " +
                 "(SELECT count(*) FROM point_grants WHERE account_id = " + id + ") + " +
                 "(SELECT count(*) FROM adnet_impressions WHERE user_id = " + id + ") + " +
                 "(SELECT count(*) FROM login_attempts WHERE key = '" + Sha256Hex(a.email) + "')");
  }

  // qingfeng-server with a subcommand against the test's database.
  Command Run(std::vector<std::string> words) {
    std::vector<std::string> argv{QF_SERVER_BINARY};
    argv.insert(argv.end(), words.begin(), words.end());
    for (const char* s : {"--database", database_.c_str(), "--data-dir", (dir_ + "/data").c_str(), "--pwhash-ops", "1",
                          "--pwhash-mem-kib", "8", "--notice-poll", "60"}) {
      argv.emplace_back(s);
    }
    Command c;
    const std::string out = dir_ + "/command.log";
    std::remove(out.c_str());
    c.status = RunCommand(argv, out);
    c.output = ReadFile(out);
    return c;
  }

  HttpResult DeleteAccount(const std::string& token, const std::string& password) {
    const Fields form{{"password", password}};
    return Call("POST", "/api/account/delete", token, &form);
  }

  HttpResult Login(const std::string& email, const std::string& password) {
    const Fields form{{"email", email}, {"password", password}};
    return Call("POST", "/api/login", "", &form);
  }
};

TEST_P(AccountOpsTest, DeletedAccountLeavesNoRowThatNamesIt) {
  const Account a = Register("leaving@example.cn");
  const Account b = Register("staying@example.cn");
  const Fields save{{"ver", "70"}, {"save", R"({"day":3})"}};
  for (const Account* x : {&a, &b}) {
    ASSERT_EQ(Call("PUT", "/api/qel/saved", x->token, &save).status, 200);
    Credit(x->id);
    Credit(x->id);
    ASSERT_EQ(Call("GET", "/api/qel/buy?id=2", x->token).status, 200);
    ASSERT_EQ(Post("/adnet/v1/load", {{"slot", kSlot}, {"user_id", std::to_string(x->id)}}).status, 200);
    ASSERT_EQ(Login(x->email, "wrong-pass-1").status, 403);  // leaves a throttling row
  }
  ASSERT_EQ(Run({"admin", "grant", std::to_string(a.id), "5", "refund"}).status, 0);
  const std::int64_t purchases = Count("SELECT count(*) FROM purchases");
  const std::int64_t credits = Count("SELECT count(*) FROM ad_credits");
  ASSERT_GT(RowsNaming(a), 8);

  struct Case {
    const char* what;
    std::string token, password;
    int status;
  };
  for (const Case& c : {Case{"no token", "", a.password, 401}, Case{"wrong password", a.token, "wrong-pass-2", 403},
                        Case{"the other account's password", a.token, "", 403}}) {
    const HttpResult r = DeleteAccount(c.token, c.password);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
  }
  EXPECT_EQ(Points(a.token), 5) << "a refused deletion changes nothing";
  const Fields noPassword{};
  EXPECT_EQ(Call("POST", "/api/account/delete", a.token, &noPassword).status, 400);
  EXPECT_EQ(DeleteAccount(a.token, a.password).status, 200);

  EXPECT_EQ(RowsNaming(a), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM purchases"), purchases) << "the shop's ledger is kept, unlinked";
  EXPECT_EQ(Count("SELECT count(*) FROM ad_credits"), credits);
  EXPECT_EQ(Count("SELECT count(*) FROM purchases WHERE account_id IS NULL"), 1);
  EXPECT_EQ(Call("GET", "/api/qel/refresh", a.token).status, 401);
  EXPECT_EQ(Login(a.email, a.password).status, 403);
  EXPECT_EQ(DeleteAccount(a.token, a.password).status, 401);
  // The other account is untouched, and the e-mail can sign up afresh.
  EXPECT_EQ(Points(b.token), 0);
  EXPECT_EQ(Call("GET", "/api/qel/saved", b.token).body, R"({"day":3})");
  EXPECT_GT(Register(a.email).id, a.id);
}

TEST_P(AccountOpsTest, PasswordChangeKeepsThisSessionAndEndsTheOthers) {
  const Account a = Register("changer@example.cn");
  const HttpResult second = Login(a.email, a.password);
  ASSERT_EQ(second.status, 200);
  const std::string other = json::parse(second.body).at("api_token");
  struct Case {
    const char* what;
    std::string password, fresh;
    int status;
  };
  for (const Case& c : {Case{"wrong password", "wrong-pass-1", "new-pass-2024", 403},
                        Case{"weak new password", a.password, "12345678", 403},
                        Case{"the same password", a.password, a.password, 403}}) {
    const Fields form{{"password", c.password}, {"new_password", c.fresh}};
    EXPECT_EQ(Call("POST", "/api/account/password", a.token, &form).status, c.status) << c.what;
  }
  const Fields form{{"password", a.password}, {"new_password", "new-pass-2024"}};
  const HttpResult r = Call("POST", "/api/account/password", a.token, &form);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "1");
  EXPECT_EQ(Call("GET", "/api/qel/refresh", a.token).status, 200);
  EXPECT_EQ(Call("GET", "/api/qel/refresh", other).status, 401);
  EXPECT_EQ(Login(a.email, a.password).status, 403);
  EXPECT_EQ(Login(a.email, "new-pass-2024").status, 200);
}

TEST_P(AccountOpsTest, PasswordChecksAreThrottledLikeLogins) {
  Start({"--login-limit-account", "3"});
  const Account a = Register("guessed@example.cn");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(DeleteAccount(a.token, "guess-" + std::to_string(i)).status, 403);
  const HttpResult r = DeleteAccount(a.token, a.password);
  EXPECT_EQ(r.status, 403) << "the right password is refused once the e-mail's attempts are used up";
  EXPECT_NE(r.body.find("尝试次数太多"), std::string::npos) << r.body;
  EXPECT_EQ(Login(a.email, a.password).status, 403) << "the same count as logins";
}

TEST_P(AccountOpsTest, AdminCommandsWorkWhileTheServerRuns) {
  const Account a = Register("Helped@Example.CN");
  const Fields save{{"ver", "70"}, {"save", R"({"day":9})"}};
  ASSERT_EQ(Call("PUT", "/api/qel/saved", a.token, &save).status, 200);
  Credit(a.id);

  Command c = Run({"admin", "show", "helped@example.cn"});
  ASSERT_EQ(c.status, 0) << c.output;
  EXPECT_NE(c.output.find("id:             " + std::to_string(a.id)), std::string::npos) << c.output;
  EXPECT_NE(c.output.find("points:         10"), std::string::npos) << c.output;
  EXPECT_NE(c.output.find("save:           9 bytes"), std::string::npos) << c.output;
  EXPECT_EQ(c.output.find("argon2"), std::string::npos) << "never the password hash";
  EXPECT_EQ(c.output.find(a.token), std::string::npos);
  EXPECT_EQ(Run({"admin", "show", std::to_string(a.id)}).output, c.output) << "by id or by e-mail";
  EXPECT_EQ(Run({"admin", "show", "nobody@example.cn"}).status, 1);

  c = Run({"admin", "grant", std::to_string(a.id), "40", "lost", "points", "in", "outage"});
  ASSERT_EQ(c.status, 0) << c.output;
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

  c = Run({"admin", "reset-password", a.email});
  ASSERT_EQ(c.status, 0) << c.output;
  const std::smatch m = [&] {
    std::smatch found;
    std::regex_search(c.output, found, std::regex("one-time password ([A-Za-z0-9]{12})"));
    return found;
  }();
  ASSERT_EQ(m.size(), 2u) << c.output;
  EXPECT_EQ(Call("GET", "/api/qel/refresh", a.token).status, 401) << "every session ends";
  EXPECT_EQ(Login(a.email, a.password).status, 403);
  EXPECT_EQ(Login(a.email, m[1].str()).status, 200);

  ASSERT_EQ(Run({"admin", "notice", "今晚维护"}).status, 0);
  ASSERT_TRUE(server_.Signal(SIGHUP));
  const HttpResult login = Login(a.email, m[1].str());
  const std::string token = json::parse(login.body).at("api_token");
  std::string notice;
  for (int i = 0; i < 100 && notice != "今晚维护"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    notice = Refresh(token).value("t", "");
  }
  EXPECT_EQ(notice, "今晚维护");
  ASSERT_EQ(Run({"admin", "notice-clear"}).status, 0);
  ASSERT_TRUE(server_.Signal(SIGHUP));
  for (int i = 0; i < 100 && notice == "今晚维护"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    notice = Refresh(token).value("t", "");
  }
  EXPECT_EQ(notice, "测试公告：欢迎来到青枫") << "the configured notice applies again";

  ASSERT_EQ(Run({"admin", "delete", a.email}).status, 0);
  EXPECT_EQ(RowsNaming(a), 0);
  EXPECT_EQ(Call("GET", "/api/qel/refresh", token).status, 401);
}

TEST_P(AccountOpsTest, PurgeRemovesOnlyWhatIsOverAndAtMostABatch) {
  Start({"--token-ttl", "1", "--housekeeping-interval", "3600"});
  for (int i = 0; i < 5; ++i) Register("short" + std::to_string(i) + "@example.cn");
  ASSERT_EQ(Stop(), 0);
  Start({"--housekeeping-interval", "3600"});
  const Account keeper = Register("keeper@example.cn");
  ServerLog log(nullptr);
  std::string error;
  auto store = OpenMaintenanceStore(database_, log, error);
  ASSERT_NE(store, nullptr) << error;
  const std::int64_t now = NowSeconds() + 2;  // past the short tokens' expiry
  PurgeResult r;
  ASSERT_EQ(store->Purge(now, now - 900, now * 1000, now * 1000 - 3600000, 3, r), StoreStatus::Ok);
  EXPECT_EQ(r.tokens, 3) << "bounded by the batch";
  ASSERT_EQ(store->Purge(now, now - 900, now * 1000, now * 1000 - 3600000, 3, r), StoreStatus::Ok);
  EXPECT_EQ(r.tokens, 2);
  EXPECT_EQ(Count("SELECT count(*) FROM tokens"), 1);
  EXPECT_EQ(Call("GET", "/api/qel/refresh", keeper.token).status, 200) << "a live token stays";
}

TEST_P(AccountOpsTest, HousekeepingPurgesOnItsTimer) {
  Start({"--token-ttl", "1", "--housekeeping-interval", "1", "--purge-batch", "2", "--login-window", "1"});
  for (int i = 0; i < 3; ++i) Register("brief" + std::to_string(i) + "@example.cn");
  ASSERT_EQ(Login("brief0@example.cn", "wrong-pass-1").status, 403);
  std::int64_t left = -1;
  for (int i = 0; i < 100 && left != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    left = Count("SELECT (SELECT count(*) FROM tokens) + (SELECT count(*) FROM login_attempts)");
  }
  EXPECT_EQ(left, 0) << "expired tokens and spent throttling rows are purged, in batches of two";
  EXPECT_NE(server_.ErrorLog().find("housekeeping purged"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, AccountOpsTest, ::testing::Values(Backend::Sqlite), BackendName);
INSTANTIATE_TEST_SUITE_P(Postgres, AccountOpsTest, ::testing::Values(Backend::Postgres), BackendName);

}  // namespace
}  // namespace qf::server::testing
