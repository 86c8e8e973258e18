// Operating the server: restarts, shutdown, the callback key file, logs and TLS versions.
#include <openssl/ssl.h>
#include <sys/stat.h>

#include <sstream>
#include <thread>

#include "postgres_cluster.h"
#include "server_test.h"

namespace qf::server::testing {
namespace {

using nlohmann::json;

// Exercises the server as an operator would: restarting and stopping it, handing it key files,
// reading its logs, and taking its database away. The tests start the process with chosen options,
// drive it through the HTTP helpers, and then look at exit status, files or log text. Timeouts and
// database restarts have fixtures of their own, so each can be bound to a single backend while the
// general tests run on both. The database tests stop or restart a cluster obtained from a shared
// accessor and need it running again when they end.
class OperationsTest : public ServerTest {};

TEST_P(OperationsTest, RestartKeepsAccountsBalancesAndSaves) {
  const Account a = Register("durable@example.cn");
  Credit(a.id);
  const Fields save{{"ver", "70"}, {"save", R"({"day":42})"}};
  ASSERT_EQ(Call("PUT", "/api/qel/saved", a.token, &save).body, "1");
  Restart();  // the second start finds the schema in place and applies no migration twice
  EXPECT_EQ(Points(a.token), 10) << "tokens survive a restart";
  EXPECT_EQ(Call("GET", "/api/qel/saved", a.token).body, R"({"day":42})");
  // A login goes through the stored password, which the saved token above doesn't touch.
  const Fields login{{"email", a.email}, {"password", a.password}};
  EXPECT_EQ(Call("POST", "/api/login", "", &login).status, 200);
}

TEST_P(OperationsTest, SigtermStopsCleanlyWithAnIdleConnectionOpen) {
  Start({"--idle-timeout", "60"});
  // An idle keep-alive connection must not hold the shutdown up until its idle timeout.
  IdleConnection idle(server_.Port(), CaFile());
  // An assertion, because ClosedByServer uses the stream without checking that it was opened.
  ASSERT_TRUE(idle.Ready());
  // Well short of the idle timeout, however slowly a busy machine lets the server wind down.
  const auto started = std::chrono::steady_clock::now();
  // Stop gives the exit status, so a server that crashed or had to be killed wouldn't yield 0.
  EXPECT_EQ(Stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_TRUE(idle.ClosedByServer(2));
}

TEST_P(OperationsTest, CallbackKeyIsCreatedOwnerOnlyAndLooseKeysAreRefused) {
  const std::string key = dir_ + "/fresh.key";
  Start({"--ssv-key-file", key});
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0) << "the key is made at first start";
  // The mask keeps only the permission bits; 0600 is read and write for the owner and nothing for
  // group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text = ReadFile(key);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // 64 hexadecimal digits stand for 32 bytes of key. Trailing newlines were stripped first, so
  // they don't count.
  EXPECT_EQ(text.size(), 64u);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
  ASSERT_EQ(Stop(), 0);

  ::chmod(key.c_str(), 0644);
  std::string error;
  // The same file worked a moment ago, so its loosened mode is the only thing that can make this
  // start fail. The message has to name the mode that is wanted.
  EXPECT_FALSE(TryStart({"--ssv-key-file", key}, error)) << "a key others can read is refused";
  EXPECT_NE(error.find("600"), std::string::npos) << error;
}

TEST_P(OperationsTest, LogsNeverHoldPasswordsTokensOrSignatures) {
  // An unusual password makes the search at the end meaningful, as a common word might turn up in
  // a log for other reasons.
  const Account a = Register("quiet@example.cn", "Secret-Pass-77");
  const Fields login{{"email", a.email}, {"password", a.password}};
  const HttpResult r = Call("POST", "/api/login", "", &login);
  ASSERT_EQ(r.status, 200);
  const std::string token2 = json::parse(r.body).at("api_token");
  // A rejected password is as sensitive as a good one, often being a near miss, so it is searched
  // for too.
  const Fields wrong{{"email", a.email}, {"password", "Wrong-Pass-88"}};
  Call("POST", "/api/login", "", &wrong);
  Refresh(token2);
  const std::string query = RewardQuery(a.id, "tx-log-check-01", NowSeconds());
  ASSERT_EQ(Reward(query).status, 200);
  Call("GET", "/api/qel/buy?id=2", a.token);
  // The logs are read only after the server has stopped, so no line can be added behind the
  // search.
  ASSERT_EQ(Stop(), 0);

  const std::string logs = server_.ErrorLog() + server_.AccessLog() + ReadFile(dir_ + "/stdout.log");
  // The marker "&signature=" is 11 characters long. Everything after it is taken, which relies on
  // the signature being the last parameter.
  const std::string signature = query.substr(query.find("&signature=") + 11);
  for (const std::string& secret :
       {a.password, std::string("Wrong-Pass-88"), a.token, token2, signature, std::string(kTestKeyHex)}) {
    EXPECT_EQ(logs.find(secret), std::string::npos) << "a secret reached the logs";
  }
  // The access log is one JSON object per request.
  std::istringstream lines(server_.AccessLog());
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    // With exceptions turned off, a bad line gives a discarded value, which isn't an object, so
    // the next check fails and prints the line.
    const auto j = json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object()) << line;
    for (const char* key : {"ts", "remote", "method", "path", "status", "bytes", "us"}) {
      EXPECT_TRUE(j.contains(key)) << key << " missing in " << line;
    }
    ++count;
  }
  // Six requests were made above: the registration, two logins, the refresh, the reward and the
  // purchase. Helpers may add more, hence a lower bound.
  EXPECT_GE(count, 6);
}

TEST_P(OperationsTest, OnlyTls12AndNewerAreAccepted) {
  EnsureStarted();
  std::string error;
  // The option is the highest version offered. The 1.2 handshake has to succeed with the same
  // client settings, or the failure at 1.1 would prove nothing about the server.
  EXPECT_TRUE(Client().Handshake({TLS1_2_VERSION}, error)) << error;
  EXPECT_FALSE(Client().Handshake({TLS1_1_VERSION}, error)) << "a TLS 1.1 handshake must fail";
}

// A separate fixture, so that this test can run on Sqlite alone.
class TimeoutTest : public ServerTest {};

TEST_P(TimeoutTest, RequestTimeoutBoundsTheHandshakeAndTheHeader) {
  // The two timeouts lie far apart so that the result tells which one fired: about 1 s for the
  // request timeout, against a helper limit of 20 s and an idle timeout of 30 s.
  Start({"--request-timeout", "1", "--idle-timeout", "30"});
  // The sweep runs four times a second, and the TLS goodbye may take a moment more; a starved
  // machine adds its own delay, still far short of the idle timeout the limit stands for.
  EXPECT_LT(SecondsUntilClosedWithoutTls(server_.Port(), 20), 6) << "a connection that never starts TLS";
  // There is no closing blank line, and at 100 ms a byte the 4,000 padding characters alone would
  // take 400 s, so the header can't complete within the limit. The steady bytes also catch a timer
  // that restarts with each one, as gaps of 0.1 s would never let it reach 1 s.
  const std::string header = "GET /healthz HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + std::string(4000, 'a');
  EXPECT_LT(SecondsUntilClosedTrickling(server_.Port(), CaFile(), header, 100, 20), 6) << "a header sent byte by byte";
  // Waiting between requests is still the idle timeout's business.
  IdleConnection idle(server_.Port(), CaFile());
  ASSERT_TRUE(idle.Ready());
  // 2,000 ms is twice the request timeout and a fraction of the idle timeout.
  EXPECT_TRUE(idle.StaysOpen(2000)) << "an idle keep-alive connection outlives the request timeout";
}

INSTANTIATE_TEST_SUITE_P(Sqlite, TimeoutTest, ::testing::Values(Backend::Sqlite), BackendName);

class DatabaseRestartTest : public ServerTest {};

TEST_P(DatabaseRestartTest, PooledConnectionsOutliveADatabaseRestart) {
  Start({"--threads", "3", "--db-pool", "6"});
  const Account a = Register("restart@example.cn");
  Credit(a.id);
  Credit(a.id);
  // Parallel calls open several pooled connections, all of which the restart then ends.
  auto burst = [&] {
    // Six threads make four calls each, 24 in all, and the result is how many didn't get a 200.
    // The counter is atomic because the callers share it, and they are joined before it goes out
    // of scope.
    std::atomic<int> failed{0};
    std::vector<std::thread> callers;
    callers.reserve(6);
    for (int i = 0; i < 6; ++i) {
      callers.emplace_back([&] {
        for (int k = 0; k < 4; ++k) {
          if (Call("GET", "/api/qel/refresh", a.token).status != 200) ++failed;
        }
      });
    }
    for (auto& t : callers) t.join();
    return failed.load();
  };
  // This round must succeed by itself, so that a failure in the second can be put down to the
  // restart.
  ASSERT_EQ(burst(), 0);
  std::string why;
  bool missing = false;
  PostgresCluster* pg = PostgresCluster::Shared(why, missing);
  ASSERT_NE(pg, nullptr) << why;
  ASSERT_TRUE(pg->Restart(why)) << why;

  // Not one call may fail: a dead pooled connection has to be replaced without the client
  // noticing.
  EXPECT_EQ(burst(), 0) << server_.ErrorLog();
  EXPECT_EQ(Call("GET", "/api/qel/buy?id=2", a.token).status, 200) << "a write after the restart";
  // The purchase spends what the two credits gave, so 0 shows that it was carried out once.
  EXPECT_EQ(Points(a.token), 0);
  ASSERT_EQ(Stop(), 0);

  // The server's goodbye is logged as one of our own lines, and nothing of libpq's reaches stderr.
  const std::string log = server_.ErrorLog();
  // The spaces around the word match the level column and not the word inside a message.
  EXPECT_EQ(log.find(" error "), std::string::npos) << log;
  const auto notice = log.find("postgresql: FATAL: terminating connection");
  ASSERT_NE(notice, std::string::npos) << log;
  const auto newline = log.rfind('\n', notice);
  const std::string line = log.substr(newline == std::string::npos ? 0 : newline + 1, notice);
  // The date takes 10 characters, the T one and the time with milliseconds 12, so index 23 is the
  // Z and the level follows it.
  EXPECT_EQ(line.substr(23, 7), "Z warn ") << line;  // "2024-05-01T12:00:00.123Z warn postgresql: ..."
  EXPECT_EQ(ReadFile(dir_ + "/stdout.log").find("terminating"), std::string::npos);
}

TEST_P(DatabaseRestartTest, AnOutageAnswers503AndIsLoggedOnce) {
  Start({"--threads", "2"});
  const Account a = Register("outage@example.cn");
  std::string why;
  bool missing = false;
  PostgresCluster* pg = PostgresCluster::Shared(why, missing);
  ASSERT_NE(pg, nullptr) << why;
  ASSERT_TRUE(pg->Stop(why)) << why;
  // This change is refused throughout the outage and sent again afterwards. It still gives the old
  // password, so the final 200 also shows that no refused attempt took effect.
  const Fields change{{"password", a.password}, {"new_password", "new-pass-2024"}};
  const Fields login{{"email", a.email}, {"password", a.password}};
  for (int i = 0; i < 10; ++i) {
    // The three calls cover a token lookup, a login and an account change. Ten rounds make 30
    // failed requests for the log count below.
    for (const HttpResult& r : {Call("GET", "/api/qel/refresh", a.token), Call("POST", "/api/login", "", &login),
                                Call("POST", "/api/account/password", a.token, &change)}) {
      // These checks don't abort the test; an assertion here would return before the cluster is
      // started again and leave it down for whatever runs next.
      EXPECT_EQ(r.status, 503) << r.body;
      EXPECT_EQ(r.retryAfter, "2");
    }
  }
  EXPECT_EQ(Client().Send("GET", "/healthz", {}).status, 503) << "not ready without the database";
  const bool started = pg->Start(why);
  ASSERT_TRUE(started) << why;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Recovery isn't instant, so the loop asks every 50 ms until the first 200 or for 20 s; status
  // keeps the last answer for the check below.
  while (std::chrono::steady_clock::now() < deadline &&
         (status = Call("GET", "/api/qel/refresh", a.token).status) != 200) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200) << "back with the database";
  // The account calls reconnect like the rest (the first one after an outage used to fail).
  EXPECT_EQ(Call("POST", "/api/account/password", a.token, &change).status, 200);
  const std::string log = server_.ErrorLog();
  std::size_t lines = 0;
  // Counts occurrences by searching on from one past each hit.
  for (auto at = log.find("unreachable"); at != std::string::npos; at = log.find("unreachable", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << "one line per outage, not one per call:\n" << log;
  EXPECT_NE(log.find("reachable again"), std::string::npos) << log;
}

// Only Postgres is a separate process that can be stopped under the running server.
INSTANTIATE_TEST_SUITE_P(Postgres, DatabaseRestartTest, ::testing::Values(Backend::Postgres), BackendName);

INSTANTIATE_TEST_SUITE_P(Sqlite, OperationsTest, ::testing::Values(Backend::Sqlite), BackendName);
INSTANTIATE_TEST_SUITE_P(Postgres, OperationsTest, ::testing::Values(Backend::Postgres), BackendName);

}  // namespace
}  // namespace qf::server::testing
