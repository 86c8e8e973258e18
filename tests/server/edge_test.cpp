// The server at its edge: request framing, connection caps, draining on SIGTERM, proxies, log
// rotation, the impression limit, the command line and the TLS files.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <regex>
#include <thread>

#include "server_test.h"

namespace qf::server::testing {
namespace {

// One sample of the metrics listener, e.g. `qingfeng_http_open_connections`; -1 when absent.
double Metric(unsigned short port, const std::string& series) {
  const auto text = HttpGet(port, "/metrics");
  if (!text) return -1;
  // The newline before and the blank after the name make it match a whole series at the start of a
  // line, not a longer name that begins the same way or a mention in a comment line.
  const auto at = text->find("\n" + series + " ");
  // Skips the newline, the name and the blank, which is where the 2 comes from; stod then stops at
  // the end of the number.
  return at == std::string::npos ? -1 : std::stod(text->substr(at + series.size() + 2));
}

std::string Header(const HttpResult& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    // Header names are case-insensitive in HTTP. The first match wins, and a missing header gives
    // an empty string.
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  }
  return {};
}

// A plain TCP connection that never starts TLS; closed when the object goes.
struct RawConnection {
  // -1 stands for no connection. Each object owns its descriptor, so it must not be copied: both
  // copies would close it.
  int fd = -1;
  explicit RawConnection(unsigned short port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      // Reset so that the destructor does not close the same descriptor again.
      fd = -1;
    }
  }
  ~RawConnection() {
    if (fd >= 0) ::close(fd);
  }
  // Whether the server closed it within `seconds`.
  bool ClosedWithin(int seconds) const {
    // Without a receive timeout, recv would block for as long as the server keeps the connection
    // open.
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char byte = 0;
    // recv gives 0 when the other side has closed the connection. A byte received gives 1, a
    // timeout or an error gives -1, and both count as not closed.
    return ::recv(fd, &byte, 1, 0) == 0;
  }
};

class EdgeTest : public ServerTest {
 protected:
  // Takes the flags by value because it appends its own. Port 0 lets the system choose a free
  // port, so tests running side by side do not collide.
  void StartWithMetrics(std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"--metrics-listen", "0", "--metrics-port-file", dir_ + "/metrics.port"});
    Start(extra);
    // The chosen port is known only from this file, so it can be read only once Start has
    // returned.
    metricsPort_ = static_cast<unsigned short>(std::stoi(ReadFile(dir_ + "/metrics.port")));
  }
  // The qualified name is needed: inside the class, plain Metric would find this member and not
  // the free function.
  double Metric(const std::string& series) const { return testing::Metric(metricsPort_, series); }
  unsigned short metricsPort_ = 0;
};

// The same fixture under a second name, so that its tests can be given a different list of
// backends.
class EdgeStoreTest : public EdgeTest {};

TEST_P(EdgeTest, AmbiguousFramingGetsOne400AndTheConnectionCloses) {
  EnsureStarted();
  // A complete request placed after each doubtful one. If the server misjudged where the body
  // ends, it would answer this as well.
  const std::string smuggled = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  // Has no closing blank line, so each case can add its own framing headers.
  const std::string head = "POST /api/login HTTP/1.1\r\nHost: x\r\nv: 70\r\n";
  struct Case {
    const char* what;
    std::string request;
  };
  const std::vector<Case> cases = {
      {"chunked, identity", head + "Transfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n" + smuggled},
      {"identity", head + "Transfer-Encoding: identity\r\n\r\n" + smuggled},
      {"chunked, gzip", head + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n" + smuggled},
      {"xchunked", head + "Transfer-Encoding: xchunked\r\n\r\n" + smuggled},
      {"two Transfer-Encoding fields",
       head + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled},
      {"Transfer-Encoding with Content-Length",
       head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled},
      {"folded header", head + "X-Note: one\r\n two\r\nContent-Length: 0\r\n\r\n" + smuggled},
      {"folded with a tab",
       head + "Content-Length: 0\r\nX-Note: one\r\n\tTransfer-Encoding: chunked\r\n\r\n" + smuggled},
      {"lines ended without CR", "POST /api/login HTTP/1.1\nHost: x\nContent-Length: 0\n\n" + smuggled},
  };
  for (const auto& c : cases) {
    // Reads until the server closes, so a second answer would be in the text too, and a connection
    // kept open would not go unnoticed.
    const std::string reply = Client().SendRawUntilClosed(c.request);
    EXPECT_EQ(reply.rfind("HTTP/1.1 400 ", 0), 0u) << c.what << ":\n" << reply;
    std::size_t answers = 0;
    // Counts status lines: one is the 400, and a second would be the answer to the trailing GET.
    for (auto at = reply.find("HTTP/1.1 "); at != std::string::npos; at = reply.find("HTTP/1.1 ", at + 1)) ++answers;
    EXPECT_EQ(answers, 1u) << c.what << ": the body ran as a request of its own:\n" << reply;
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << c.what;
  }
  // Exactly "chunked" is read as it should be.
  const std::string fine = Client().SendRawUntilClosed(
      "GET /healthz HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\nConnection: close\r\n\r\n0\r\n\r\n");
  // The capital C is deliberate: the name of a transfer coding is case-insensitive.
  EXPECT_EQ(fine.rfind("HTTP/1.1 200 ", 0), 0u) << fine;
}

TEST_P(EdgeTest, ConnectionsBeyondTheCapsAreClosedAtAccept) {
  // The caps differ, so the third connection meets the address cap of 2 while the total of 3 still
  // has room.
  StartWithMetrics({"--max-connections", "3", "--max-connections-per-address", "2"});
  {
    RawConnection a(server_.Port()), b(server_.Port());
    // connect() can return before the server has accepted the connection, so the test waits for
    // the gauge. The metrics requests do not disturb it, or it would not settle at exactly 2.
    ASSERT_TRUE(WaitUntil([&] { return Metric("qingfeng_http_open_connections") == 2; }));
    RawConnection third(server_.Port());
    EXPECT_TRUE(third.ClosedWithin(10)) << "a third connection from one address";
    EXPECT_EQ(Metric(R"(qingfeng_http_refused_connections_total{reason="address"})"), 1);
  }
  // The block has closed its sockets, but the server notices that a little later; a call made too
  // early could still be refused.
  ASSERT_TRUE(WaitUntil([&] { return Metric("qingfeng_http_open_connections") == 0; }));
  EXPECT_EQ(Call("GET", "/healthz", "").status, 200) << "closed connections no longer count";
  EXPECT_EQ(server_.ErrorLog().find("refus"), std::string::npos) << "refusals are counted, not logged";

  // A trusted load balancer is bounded by the total only.
  Stop();
  // The new process counts refusals from zero, which is why the address counter is expected to be
  // 0 below.
  StartWithMetrics({"--max-connections", "3", "--max-connections-per-address", "2", "--trusted-proxies", "127.0.0.1"});
  RawConnection a(server_.Port()), b(server_.Port()), c(server_.Port());
  ASSERT_TRUE(WaitUntil([&] { return Metric("qingfeng_http_open_connections") == 3; }));
  RawConnection fourth(server_.Port());
  EXPECT_TRUE(fourth.ClosedWithin(10));
  EXPECT_EQ(Metric(R"(qingfeng_http_refused_connections_total{reason="total"})"), 1);
  EXPECT_EQ(Metric(R"(qingfeng_http_refused_connections_total{reason="address"})"), 0);
}

TEST_P(EdgeStoreTest, SigtermAnswersEveryRequestAlreadyReceived) {
  // Real hashing costs and one hashing thread, so that the logins are still queued at SIGTERM.
  StartWithMetrics({"--pwhash-mem-kib", "65536", "--pwhash-ops", "2", "--hash-threads", "1", "--hash-queue", "64",
                    "--drain-timeout", "60"});
  const Account a = Register("draining@example.cn");
  // Declared before the futures that refer to it. If a check ends the test early, the futures are
  // destroyed first, and each waits for its thread.
  const Fields login{{"email", a.email}, {"password", a.password}};
  constexpr int kLogins = 8;
  std::vector<std::future<HttpResult>> logins;
  logins.reserve(kLogins);
  for (int i = 0; i < kLogins; ++i) {
    // launch::async gives each login a thread at once; a deferred one would not be sent until
    // get(), long after the signal.
    logins.push_back(std::async(std::launch::async, [&] {
      return Client().Send("POST", "/api/login", {{"Content-Type", "application/x-www-form-urlencoded"}, {"v", "70"}},
                           Encode(login));
    }));
  }
  // A login answered before the last one came in has closed its connection: it counts as received.
  auto answeredSoFar = [&] {
    return std::count_if(logins.begin(), logins.end(), [](const std::future<HttpResult>& f) {
      // A wait of zero only asks whether the result is there and leaves it for get() below.
      return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
  };
  // Open connections plus finished logins must make 8, for example 6 open and 2 done. The queue
  // check makes sure that some hashing is still to come when the signal is sent.
  ASSERT_TRUE(WaitUntil([&] {
    return Metric("qingfeng_http_open_connections") + double(answeredSoFar()) == kLogins &&
           Metric("qingfeng_password_hash_queue") >= 1;
  }));
  ASSERT_TRUE(server_.Signal(SIGTERM));
  int answered = 0;
  for (auto& f : logins) {
    const HttpResult r = f.get();
    EXPECT_EQ(r.status, 200) << r.error << r.body;
    answered += r.status == 200 ? 1 : 0;
  }
  EXPECT_EQ(answered, kLogins);
  // Answering the logins is not enough: the process must then end without a second signal and
  // report success.
  EXPECT_EQ(server_.WaitForExit(), 0) << "it exits by itself once the requests it had are answered";
  EXPECT_NE(ReadFile(dir_ + "/error.log").find("shutting down"), std::string::npos);
}

TEST_P(EdgeStoreTest, ImpressionsPerAddressAreLimited) {
  Start({"--adnet-load-limit", "3"});
  const Fields load{{"slot", kSlot}, {"user_id", "0"}};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Post("/adnet/v1/load", load).status, 200) << i;
  const HttpResult refused =
      Client().Send("POST", "/adnet/v1/load", {{"Content-Type", "application/x-www-form-urlencoded"}}, Encode(load));
  EXPECT_EQ(refused.status, 429) << refused.body;
  // atoi gives 0 for a missing or non-numeric header, so this asks for a real, positive number of
  // seconds.
  EXPECT_GT(std::atoi(Header(refused, "Retry-After").c_str()), 0);
  EXPECT_NE(refused.body.find("message"), std::string::npos);

  Restart({"--adnet", "off"});
  EXPECT_EQ(Post("/adnet/v1/load", load).status, 404) << "off, the stand-in's routes are gone";
}

TEST_P(EdgeTest, ForwardedForCountsOnlyFromTrustedProxies) {
  Start({"--trusted-proxies", "127.0.0.0/8", "--adnet-load-limit", "1"});
  const auto load = [&](const std::string& forwardedFor) {
    Headers h{{"Content-Type", "application/x-www-form-urlencoded"}};
    if (!forwardedFor.empty()) h.emplace_back("X-Forwarded-For", forwardedFor);
    return Client().Send("POST", "/adnet/v1/load", h, Encode({{"slot", kSlot}, {"user_id", "0"}}));
  };
  const HttpResult first = load("198.51.100.7");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(load("198.51.100.7").status, 429) << "the same player behind the balancer";
  // The entry nearest the proxy, the last in the list, decides. If the first were used, a client
  // could get a fresh allowance by inventing addresses.
  EXPECT_EQ(load("6.6.6.6, 198.51.100.7").status, 429) << "a hop the client wrote itself changes nothing";
  EXPECT_EQ(load("198.51.100.8").status, 200) << "another player behind the same balancer";

  // The access log names the client and carries the id the reply had.
  const std::string id = Header(first, "X-Request-Id");
  ASSERT_FALSE(id.empty());
  // The log line may be written after the reply has arrived, so the test waits for it.
  ASSERT_TRUE(WaitUntil([&] { return server_.AccessLog().find(id) != std::string::npos; }));
  const std::string log = server_.AccessLog();
  // Goes back from the id to the newline before it. If there is none, npos + 1 wraps to 0, the
  // start of the log.
  const std::string line = log.substr(log.rfind('\n', log.find(id)) + 1);
  EXPECT_NE(line.substr(0, line.find('\n')).find(R"("remote":"198.51.100.7")"), std::string::npos) << line;

  Restart({"--adnet-load-limit", "1"});
  EXPECT_EQ(load("198.51.100.7").status, 200);
  EXPECT_EQ(load("198.51.100.9").status, 429) << "untrusted, the header is ignored: all of it is 127.0.0.1";
}

TEST_P(EdgeTest, SighupReopensTheLogsAfterARotation) {
  EnsureStarted();
  const std::string access = dir_ + "/access.log";
  const std::string errors = dir_ + "/error.log";
  ASSERT_EQ(Call("GET", "/healthz", "").status, 200);
  // A line must be in the log before the renaming, since the end of the test looks for it in the
  // rotated file.
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(access).find("/healthz") != std::string::npos; }));
  // Renaming does not affect a file the server already has open: it would go on writing to the
  // ".1" file until told to open the path again.
  ASSERT_EQ(std::rename(access.c_str(), (access + ".1").c_str()), 0);
  ASSERT_EQ(std::rename(errors.c_str(), (errors + ".1").c_str()), 0);
  ASSERT_TRUE(server_.Signal(SIGHUP));
  // The old name no longer exists, so text found under it proves that a new file was opened.
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(errors).find("SIGHUP") != std::string::npos; }))
      << "the error log was not opened again";
  const HttpResult r = Call("GET", "/api/nothing", "");
  EXPECT_EQ(r.status, 404);
  // The request id ties this one reply to its log line, so the search cannot match an earlier
  // request.
  const std::string id = Header(r, "X-Request-Id");
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(access).find(id) != std::string::npos; }))
      << "the access log was not opened again";
  EXPECT_EQ(ReadFile(access + ".1").find(id), std::string::npos);
  EXPECT_NE(ReadFile(access + ".1").find("/healthz"), std::string::npos) << "the old file keeps its lines";
}

TEST_P(EdgeTest, TlsFileProblemsSayWhichFileAndWhy) {
  // The directory of the CA file, where the server certificate lies as well.
  const std::string certs = CaFile().substr(0, CaFile().rfind('/'));
  const std::string otherKey = dir_ + "/other.key";
  // A sound key that does not belong to the server's certificate, so that only the comparison of
  // the two can fail.
  ASSERT_EQ(
      RunCommand({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", otherKey},
                 dir_ + "/openssl.log"),
      0);
  struct Case {
    std::vector<std::string> flags;
    std::string expected;
  };
  // Each row replaces one file and leaves the rest of the setup usable. The last one passes a
  // certificate where a key is expected.
  for (const Case& c : std::vector<Case>{
           {{"--tls-cert", dir_ + "/missing.pem"},
            "cannot read the TLS certificate " + dir_ + "/missing.pem: no such file"},
           {{"--tls-key", dir_ + "/missing.key"}, "cannot read the TLS key " + dir_ + "/missing.key: no such file"},
           {{"--tls-key", otherKey},
            "the TLS key " + otherKey + " and the certificate " + certs + "/server.pem differ"},
           {{"--tls-key", certs + "/server.pem"}, "is not an unencrypted PEM private key"},
       }) {
    std::string error;
    EXPECT_FALSE(TryStart(c.flags, error));
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

// These tests concern connections, logs and files rather than stored data, so one backend is
// enough.
INSTANTIATE_TEST_SUITE_P(Sqlite, EdgeTest, ::testing::Values(Backend::Sqlite), BackendName);

// Logins in flight and stored impressions involve the store: these run on both.
INSTANTIATE_TEST_SUITE_P(Sqlite, EdgeStoreTest, ::testing::Values(Backend::Sqlite), BackendName);
INSTANTIATE_TEST_SUITE_P(Postgres, EdgeStoreTest, ::testing::Values(Backend::Postgres), BackendName);

// The command line, without a server running.
TEST(CommandLineTest, HelpVersionUsageAndEarlyChecks) {
  const std::string dir = MakeTempDir("qf-cli-test");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string expected;
  };
  int n = 0;
  // Help that was asked for exits with 0, while a missing subcommand or a bad setting exits with
  // 2. The last row names a data directory that must not come into being.
  for (const Case& c : std::vector<Case>{
           {{"--version"}, 0, "qingfeng-server "},
           {{"--help"}, 0, "Usage: qingfeng-server"},
           {{"admin", "--help"}, 0, "Usage: qingfeng-server admin"},
           {{"backup", "--help"}, 0, "Usage: qingfeng-server backup"},
           {{"admin"}, 2, "Usage: qingfeng-server admin"},
           {{"--listen", "localhost", "--data-dir", dir + "/never"}, 2, "setting listen"},
       }) {
    std::vector<std::string> argv{QF_SERVER_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Each run writes to its own file, so the output of one case cannot satisfy the check of the
    // next.
    const std::string out = dir + "/out" + std::to_string(++n) + ".log";
    EXPECT_EQ(RunCommand(argv, out), c.status) << c.args[0];
    EXPECT_NE(ReadFile(out).find(c.expected), std::string::npos) << ReadFile(out);
  }
  struct stat st {};
  // stat failing is the wanted result here: it means the path does not exist.
  EXPECT_NE(::stat((dir + "/never").c_str(), &st), 0) << "nothing is created before the settings are checked";
  RemoveTree(dir);
}

}  // namespace
}  // namespace qf::server::testing
