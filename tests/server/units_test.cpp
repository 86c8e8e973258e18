// In-process checks of the server's input readers, its settings and the point rules of its stores.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <atomic>
#include <latch>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client_address.h"
#include "crypto.h"
#include "game_service.h"
#include "json_check.h"
#include "maintenance_store.h"
#include "metrics_server.h"
#include "offload.h"
#include "password_rules.h"
#include "rate_limit.h"
#include "settings.h"
#include "ssv.h"
#include "store_rules.h"

namespace qf::server {
namespace {

// Calls the server's smaller parts directly, without a server process or a database: parsers,
// limits, password rules, the hash pool, settings, reward signatures and the point rules. Many
// tests are tables whose rows pair an input with its expected answer. The pool tests step an
// io_context by hand and hold the single worker with latches, so a full queue does not depend on
// timing. The point rules are templates over a transaction type; here they run on MemoryTx, which
// keeps one account in memory and answers at once.
void WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // A failed ASSERT leaves only this helper; the calling test goes on and then fails on its own
  // checks.
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

TEST(OperatorInputTest, MetricsListenAndAccountArguments) {
  struct Listen {
    const char* text;
    bool ok;
    const char* address;
    unsigned short port;
  };
  // A bare number is a port on the loopback address, and port 0 is accepted. A name in place of an
  // address, a trailing blank and a port above 65535 are refused.
  for (const Listen& c : {Listen{"9100", true, "127.0.0.1", 9100}, Listen{"0", true, "127.0.0.1", 0},
                          Listen{"10.0.0.5:9100", true, "10.0.0.5", 9100}, Listen{"[::1]:9100", true, "::1", 9100},
                          Listen{"70000", false, "", 0}, Listen{"metrics.local:9100", false, "", 0},
                          Listen{"", false, "", 0}, Listen{"9100 ", false, "", 0}}) {
    std::string address;
    // Starts at 1 so that the row for port 0 shows that ParseListen really wrote the port.
    unsigned short port = 1;
    EXPECT_EQ(ParseListen(c.text, address, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(address, c.address) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
  // A positive whole number is read as an id; other text has to be an email address, which comes
  // back in lower case.
  EXPECT_EQ(ParseAccountRef("42")->id, 42);
  EXPECT_EQ(ParseAccountRef("Ann@Example.CN")->email, "ann@example.cn");
  // The long number does not fit into 64 bits and must be refused, not wrapped round to some other
  // account's id.
  for (const char* bad : {"0", "", "-3", "99999999999999999999", "not an address"}) {
    EXPECT_FALSE(ParseAccountRef(bad).has_value()) << bad;
  }
}

TEST(ClientAddressTest, ForwardedForIsBelievedFromTrustedPeersOnly) {
  AddressList trusted;
  std::string error;
  // Commas and blanks both separate entries. One without a slash stands for that single address,
  // so its neighbour, tried as a peer in the last case, is not trusted.
  ASSERT_TRUE(trusted.Parse("10.0.0.0/8, 192.168.1.5 fd00::/8", error)) << error;
  const auto ip = [](const char* text) { return boost::asio::ip::make_address(text); };
  struct Case {
    const char* peer;
    const char* forwardedFor;
    const char* client;
  };
  // The header is read from the right, since each proxy appends the address it saw. Trusted hops
  // are passed over and the first untrusted one is the client; what stands to its left is only
  // that client's own claim.
  for (const Case& c : std::vector<Case>{
           {"203.0.113.9", "198.51.100.1", "203.0.113.9"},  // not a proxy: the header is ignored
           {"10.1.2.3", "", "10.1.2.3"},                    // a proxy's own request
           {"10.1.2.3", "198.51.100.1", "198.51.100.1"},
           {"10.1.2.3", "6.6.6.6, 198.51.100.1", "198.51.100.1"},   // the client cannot push in a hop of its choice
           {"10.1.2.3", "198.51.100.1, 10.9.9.9", "198.51.100.1"},  // past a chain of trusted hops
           {"192.168.1.5", "10.0.0.7", "10.0.0.7"},                 // all trusted: the oldest hop
           {"10.1.2.3", "garbage", "10.1.2.3"},                     // broken: the proxy itself
           {"10.1.2.3", "198.51.100.1, garbage", "10.1.2.3"},
           {"10.1.2.3", "[2001:db8::1]", "2001:db8::1"},
           {"10.1.2.3", "198.51.100.1:4711", "198.51.100.1"},
           {"::ffff:10.1.2.3", "::ffff:198.51.100.1", "198.51.100.1"},  // IPv4 seen through a dual-stack socket
           {"fd00::1", "2001:db8::2", "2001:db8::2"},
           {"192.168.1.6", "198.51.100.1", "192.168.1.6"},
       }) {
    EXPECT_EQ(ClientAddress(ip(c.peer), c.forwardedFor, trusted), c.client) << c.peer << " / " << c.forwardedFor;
  }
  for (const char* bad : {"10.0.0.0/33", "example.com", "10.0.0.1/", "::/129", "1.2.3.4/x"}) {
    EXPECT_FALSE(trusted.Parse(bad, error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

// One IPv6 host is one client however many of its /64's addresses it uses; IPv4 is counted whole.
TEST(ClientAddressTest, LimitsCountAnIpv6HostByItsSlash64) {
  // A /64 is the first four groups of an IPv6 address, so the two addresses under 1:2 share a key
  // and the one under 1:3 does not. A mapped IPv4 address counts as plain IPv4, and text that is
  // no address is its own key.
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {"::ffff:203.0.113.7", "203.0.113.7"},
      {"2001:db8:1:2:aaaa::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff:1:2:3", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"-", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(PeerKey(std::string_view(c.address)), c.key) << c.address;
}

TEST(RateLimitTest, APerMinuteLimitHoldsAcrossTheWindowEdge) {
  RateLimit limit(300);
  // 630000 ms, that is 10 minutes and 30 seconds.
  const std::int64_t start = 10 * 60000 + 30000;  // half-way through a minute
  int taken = 0;
  // Take returns 0 for a request that is let through and otherwise the time to wait, so the sum
  // counts the admitted ones.
  for (int i = 0; i < 400; ++i) taken += limit.Take("a", start) == 0 ? 1 : 0;
  EXPECT_EQ(taken, 300);
  EXPECT_GT(limit.Take("a", start), 0) << "beyond the limit: a wait for Retry-After";
  EXPECT_EQ(limit.Take("b", start), 0) << "every address has its own count";
  // Just past the edge, most of the last minute still counts; a full minute later all is forgotten.
  int early = 0;
  // 661000 ms is one second into the next minute. A counter that began at zero with every minute
  // would let 300 through here; fewer than 60 means that the earlier requests still weigh.
  for (int i = 0; i < 400; ++i) early += limit.Take("a", start + 31000) == 0 ? 1 : 0;
  EXPECT_LT(early, 60);
  int later = 0;
  // 780000 ms is the start of minute 13, and minute 12 saw no requests, so the full 300 are free
  // again.
  for (int i = 0; i < 400; ++i) later += limit.Take("a", start + 150000) == 0 ? 1 : 0;
  EXPECT_EQ(later, 300);
}

TEST(JsonCheckTest, AcceptsOnlyOneObjectWithinTheDepth) {
  EXPECT_TRUE(IsJsonObject(R"({"a":[1,{"b":null}],"c":"青"})", 64));
  // An empty object already takes up one level of depth.
  EXPECT_TRUE(IsJsonObject("{}", 1));
  // The last entry has the form of an object but holds the byte 0xFF, which never occurs in UTF-8.
  for (const char* bad : {"", "[]", "1", "\"s\"", "{} x", "{\"a\":}", "{\"a\":1,}", "{'a':1}", "{\"a\":\"\xff\"}"}) {
    EXPECT_FALSE(IsJsonObject(bad, 64)) << bad;
  }
  // Ten nested arrays inside the object make 1 + 10 = 11 levels, so a limit of 11 accepts the text
  // and 10 refuses it.
  const std::string deep = std::string(10, '[') + std::string(10, ']');
  EXPECT_TRUE(IsJsonObject("{\"a\":" + deep + "}", 11));
  EXPECT_FALSE(IsJsonObject("{\"a\":" + deep + "}", 10));
  // Far deeper than any stack would allow a recursive parser.
  EXPECT_FALSE(IsJsonObject("{\"a\":" + std::string(1000000, '[') + "}", 64));
}

TEST(AccountRulesTest, EmailsAreNormalisedOrRefused) {
  // The part before the @ is put into lower case too, while its dot and plus tag are kept.
  EXPECT_EQ(NormaliseEmail("Player.One+tag@Example.CN"), "player.one+tag@example.cn");
  for (const char* bad :
       {"", "a", "a@b", "@b.cn", "a@.cn", "a@b.", "a@@b.cn", "a b@c.cn", "a@b..cn", "a@b_c.cn", "\xe4\xbd\x9a@b.cn"}) {
    EXPECT_FALSE(NormaliseEmail(bad)) << bad;
  }
  // 250 letters and the 5 characters of the domain part make 255, which is too long.
  EXPECT_FALSE(NormaliseEmail(std::string(250, 'a') + "@b.cn"));
}

TEST(AccountRulesTest, WeakPasswords) {
  for (const char* weak : {"", "1234567", "12345678", "PASSWORD", "zzzzzzzzzz", "\xe4\xbd\x9a\xe5\x90\x8d"}) {
    EXPECT_TRUE(IsWeakPassword(weak)) << weak;
  }
  // The Chinese password has exactly eight characters, the shortest length allowed.
  for (const char* fine : {"goodpass1", "青枫广告青枫广告", "correct horse"})
    EXPECT_FALSE(IsWeakPassword(fine)) << fine;
}

TEST(AccountRulesTest, WeakPasswordsAreRefusedWithTheReason) {
  std::string error;
  // If the check cannot run at all, the test stops here with the reason, as the tables below would
  // prove nothing.
  ASSERT_TRUE(PasswordCheckWorks(error)) << error;
  struct Case {
    const char* password;
    const char* reason;  ///< a part of the refusal the player reads
  };
  for (const Case& c : {Case{"password123", "字典"}, Case{"P@ssw0rd", "常见密码"}, Case{"Qwertyuiop", "字典"},
                        Case{"woaini1314", "常见密码"}, Case{"12345678", "有规律"}, Case{"abcdefgh", "有规律"},
                        Case{"short", "8 个字符"}, Case{"zzzzzzzzzz", "重复"}}) {
    const auto weakness = PasswordWeakness(c.password);
    // Must be an ASSERT: the next line dereferences the optional, which is empty if the password
    // was accepted.
    ASSERT_TRUE(weakness.has_value()) << c.password << " was accepted";
    // Only a part of the text is compared, so the refusal's wording may change around the words
    // that name the reason.
    EXPECT_NE(weakness->find(c.reason), std::string_view::npos) << c.password << ": " << *weakness;
  }
  for (const char* fine : {"goodpass1", "new-pass-2024", "Secret-Pass-77", "青枫广告青枫广告"}) {
    EXPECT_FALSE(PasswordWeakness(fine).has_value()) << fine << ": " << PasswordWeakness(fine).value_or("");
  }
}

// Holds the pool's one thread until `release`, and reports when it has started.
asio::awaitable<void> Occupy(HashPool& pool, std::latch& started, std::latch& release, std::optional<int>& out) {
  // started is counted down on the pool's thread, so whoever waits on it knows that the job has
  // left the queue. The job then blocks that thread until the test counts release down.
  auto job = pool.Run([&] {
    started.count_down();
    release.wait();
    return 1;
  });
  auto r = co_await std::move(job);
  out = r;
}

// The outer optional says whether an answer has come at all, the inner one whether the job gave a
// value. An empty outer means still waiting; an empty inner means refused or thrown.
asio::awaitable<void> Queue(HashPool& pool, int value, std::optional<std::optional<int>>& out) {
  auto job = pool.Run([value] { return value; });
  out = co_await std::move(job);
}

// A job that throws (out of memory while hashing) comes back as nothing, and the thread lives on.
TEST(HashPoolTest, AJobThatThrowsComesBackAsNothing) {
  HashPool pool(1, 2);
  asio::io_context io;
  std::optional<std::optional<int>> thrown, after;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // Thrown on the pool's thread, where an exception that nobody catches would end the whole
        // process.
        auto job = pool.Run([]() -> int { throw std::bad_alloc(); });
        thrown = co_await std::move(job);
      },
      asio::detached);
  // This job shares the pool's single thread with the throwing one, so its 7 shows that the thread
  // is still serving jobs.
  asio::co_spawn(io, Queue(pool, 7, after), asio::detached);
  io.run();
  ASSERT_TRUE(thrown.has_value());
  EXPECT_EQ(*thrown, std::nullopt);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(*after, 7) << "the pool still works";
}

TEST(HashPoolTest, WorkBeyondTheQueueIsRefusedAtOnce) {
  // One thread and two places in the queue; the running job takes up neither of them.
  HashPool pool(1, 2);
  asio::io_context io;
  std::latch started(1), release(1);
  std::optional<int> first;
  asio::co_spawn(io, Occupy(pool, started, release, first), asio::detached);
  io.poll();  // the job goes to the pool's thread
  // Without this wait the first job might still be in the queue and take one of the two places, so
  // the second of the jobs below could be refused.
  started.wait();
  std::array<std::optional<std::optional<int>>, 3> queued;
  // Each job returns its own number, 10, 11 or 12, so a mixed-up answer would show.
  for (int i = 0; i < 3; ++i) asio::co_spawn(io, Queue(pool, 10 + i, queued[i]), asio::detached);
  io.poll();  // all three ask; the third is answered while the thread is still held
  EXPECT_FALSE(queued[0] || queued[1]) << "two may wait";
  ASSERT_TRUE(queued[2].has_value());
  EXPECT_EQ(*queued[2], std::nullopt) << "the third finds the queue full";
  // Neither the running job nor the refused one is counted.
  EXPECT_EQ(pool.Waiting(), 2);
  // Has to come before run(), which would otherwise wait for a job that nobody lets go.
  release.count_down();
  io.run();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(queued[0], std::optional<int>(10));
  EXPECT_EQ(queued[1], std::optional<int>(11));
  EXPECT_EQ(pool.Waiting(), 0);
}

TEST(SettingsTest, FlagsOverrideTheConfigFile) {
  const std::string path = ::testing::TempDir() + "/qf-settings-test.conf";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    // The file holds a backslash and an n, which the parser turns into a line break. It also
    // spells price_medicine with an underscore where the flag has a hyphen, and starts a comment
    // right after a value with no blank between.
    std::fputs(
        "# operator settings\nport = 9000  # behind the proxy\nnotice = \"两行\\n公告 #1\" # quoted\n"
        "price_medicine=99\nadnet = off#no ads\n",
        f);
    std::fclose(f);
  }
  Settings s;
  std::string message;
  // A flag's value may follow an equals sign or stand as the next argument. The price comes before
  // --config here, so a file read later must not overwrite it.
  ASSERT_EQ(ParseSettings({"--price-medicine=5", "--config", path, "--min-version", "71"}, s, message),
            ParseOutcome::Run)
      << message;
  EXPECT_EQ(s.port, 9000);
  EXPECT_EQ(s.notice, "两行\n公告 #1") << "a # inside quotes is text";
  EXPECT_EQ(s.priceMedicine, 5) << "the flag wins wherever it stands";
  EXPECT_EQ(s.minVersion, 71);
  EXPECT_FALSE(s.adnet);
  std::remove(path.c_str());
}

TEST(SettingsTest, BadValuesAreReported) {
  // Each row holds one mistake, from a port above 65535 to a flag without its value, and gets
  // fresh Settings so that no row sees another's leftovers.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--port", "70000"},
                                             {"--port", "x"},
                                             {"--nonsense", "1"},
                                             {"--adnet", "maybe"},
                                             {"--ad-duration", "-1"},
                                             {"--threads"},
                                             {"stray"},
                                             {"--config", "/nonexistent/qf.conf"}}) {
    Settings s;
    std::string message;
    EXPECT_EQ(ParseSettings(args, s, message), ParseOutcome::Error) << args[0];
    EXPECT_FALSE(message.empty());
  }
}

TEST(SettingsTest, ConfigFileMistakesNameTheirLine) {
  const std::string path = ::testing::TempDir() + "/qf-settings-lines.conf";
  struct Case {
    std::string text;
    const char* expected;  ///< in the message; null when the file is fine
  };
  // Lines are counted from 1, with comments and blank lines included. Hyphens and underscores
  // spell the same key, so max-connections followed by max_connections is a repeat. Bad values of
  // listen and trusted_proxies are reported by setting, not by line.
  for (const Case& c : std::vector<Case>{
           {"\xEF\xBB\xBFport = 9000\n", nullptr},
           {"port = 9000\nprot = 9001\n", ":2: unknown setting 'prot'"},
           {"# one\nnotice = \"unterminated # still quoted\n", ":2: notice: unterminated quote"},
           {"notice = \"ends in an escape\\\"\n", ":1: notice: unterminated quote"},
           {"notice = \"a\" b\n", ":1: notice: text after the closing quote"},
           {"port = 9000\n\nport = 9001\n", ":3: port is set twice (first on line 1)"},
           {"port = 9000\nmax-connections = 5\nmax_connections = 6\n",
            ":3: max_connections is set twice (first on line 2)"},
           {"listen = localhost\n", "setting listen: 'localhost' is not an IP address"},
           {"trusted_proxies = 10.0.0.0/8 bad\n", "setting trusted_proxies: bad address bad"},
       }) {
    WriteText(path, c.text);
    Settings s;
    std::string message;
    const ParseOutcome outcome = ParseSettings({"--config", path}, s, message);
    if (c.expected == nullptr) {
      EXPECT_EQ(outcome, ParseOutcome::Run) << message;
      EXPECT_EQ(s.port, 9000) << "the byte-order mark is not part of the first key";
    } else {
      EXPECT_EQ(outcome, ParseOutcome::Error) << c.text;
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
  }
  std::remove(path.c_str());
  Settings s;
  std::string message;
  // listen takes an address alone, so one with a port attached is an error.
  EXPECT_EQ(ParseSettings({"--listen", "0.0.0.0:443"}, s, message), ParseOutcome::Error);
  EXPECT_EQ(ParseSettings({"--version"}, s, message), ParseOutcome::Version);
  // rfind with position 0 asks whether the message starts with this text.
  EXPECT_EQ(message.rfind("qingfeng-server ", 0), 0u) << message;
  EXPECT_FALSE(Settings().adnet) << "the ad-network stand-in is for local play and tests";
}

TEST(SettingsTest, DefaultThreadsLeaveCoresToALocalPostgresql) {
  // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  struct Case {
    std::string database;
    int threads;
    int expected;
  };
  // On 8 cores an empty database setting gives 8 threads, a local PostgreSQL gives 4, and an
  // explicit 3 stays 3.
  for (const Case& c : std::vector<Case>{{"", 0, cores},
                                         {"postgresql:host=/run/postgresql dbname=qf", 0, std::max(1, cores / 2)},
                                         {"postgresql://qf@localhost/qf", 0, std::max(1, cores / 2)},
                                         {"postgresql:dbname=qf", 3, 3}}) {
    Settings s;
    s.database = c.database;
    s.threads = c.threads;
    ResolveDefaults(s);
    EXPECT_EQ(s.threads, c.expected) << c.database;
    // The pool follows the resolved thread count: 8 threads give 8 + 2 = 10 connections for the
    // empty setting, while 4 threads on PostgreSQL give 2 * 4 + 2 = 10.
    EXPECT_EQ(s.dbPool, c.database.empty() ? s.threads + 2 : 2 * s.threads + 2) << c.database;
  }
}

TEST(SsvTest, SignedQueriesVerifyAndTamperedOnesDoNot) {
  ASSERT_TRUE(InitCrypto());
  const std::string key = "0123456789abcdef0123456789abcdef";
  RewardNotice n{"564034622", 10, 1700000000, "abcdef0123456789", 42, "1"};
  const std::string q = SignRewardQuery(n, key);
  RewardNotice out;
  ASSERT_EQ(ReadRewardQuery(q, "1", key, out), SsvError::None);
  EXPECT_EQ(out.userId, 42);
  EXPECT_EQ(out.transactionId, n.transactionId);
  // The query names key id 1. Expecting id 2 is refused as an unknown key, although the key itself
  // would match.
  EXPECT_EQ(ReadRewardQuery(q, "2", key, out), SsvError::UnknownKey);
  // Both keys are 32 bytes long, so only the signature can give the wrong one away, not its
  // length.
  EXPECT_EQ(ReadRewardQuery(q, "1", "another key of the same size!!!!", out), SsvError::BadSignature);
  std::string tampered = q;
  // The new text has the same 10 characters in length, so the query stays well formed and only the
  // signed content differs.
  tampered.replace(tampered.find("user_id=42"), 10, "user_id=43");
  EXPECT_EQ(ReadRewardQuery(tampered, "1", key, out), SsvError::BadSignature);
  // Cutting the query before its signature makes it incomplete, which is reported as malformed and
  // not as a bad signature.
  EXPECT_EQ(ReadRewardQuery(q.substr(0, q.find("&signature")), "1", key, out), SsvError::Malformed);
}

// One account in memory, stepped through the point rules as a store steps its database.
struct MemoryTx {
  // A Now is finished as soon as it is made, so the rule templates run here without an io_context
  // and the test reads their outcome with Get.
  template <class T>
  using Call = Now<T>;

  bool exists = true;
  std::int64_t points = 0;
  AdState ads;
  std::set<std::string> credited;
  StoreStatus failRecord = StoreStatus::Ok;  ///< what recording the credit comes to, when not Ok

  // Answers Ok for a missing account too, but sets neither charged nor held; PurchaseIn has to
  // read that as NotFound.
  Call<StoreStatus> ChargeAndRecord(const PurchaseOrder& o, Charge& out) {
    if (!exists) return Call<StoreStatus>::Ready(StoreStatus::Ok);
    // charged is the balance after the purchase, held the untouched one when it is too small: 60
    // points at a price of 60 give charged 0, 59 give held 59.
    if (points >= o.price) out.charged = points -= o.price;
    else out.held = points;
    return Call<StoreStatus>::Ready(StoreStatus::Ok);
  }
  Call<StoreStatus> LockAdState(std::int64_t, AdState& out) {
    out = ads;
    return Call<StoreStatus>::Ready(exists ? StoreStatus::Ok : StoreStatus::NotFound);
  }
  Call<StoreStatus> RecordCredit(const AdCredit& c) {
    if (failRecord != StoreStatus::Ok) return Call<StoreStatus>::Ready(failRecord);
    // insert reports whether the id was new; a repeated one becomes a Conflict, as a unique key in
    // a database would make it.
    return Call<StoreStatus>::Ready(credited.insert(c.transactionId).second ? StoreStatus::Ok : StoreStatus::Conflict);
  }
  // Stores the count it is handed together with the credit's day. Whether the count goes on or
  // starts again at 1 is decided by the rule, not by the store.
  Call<StoreStatus> ApplyCredit(const AdCredit& c, std::int64_t newCount, std::int64_t& balance) {
    points += c.points;
    ads = {c.day, newCount};
    balance = points;
    return Call<StoreStatus>::Ready(StoreStatus::Ok);
  }
};

TEST(PointRulesTest, PurchaseChargesOnlyWhatTheBalanceCovers) {
  struct Case {
    const char* what;
    bool exists;
    std::int64_t points, price;
    StoreStatus status;
    std::int64_t balance;
  };
  for (const Case& c : {Case{"exactly covered", true, 60, 60, StoreStatus::Ok, 0},
                        Case{"one point short", true, 59, 60, StoreStatus::Short, 59},
                        Case{"no such account", false, 0, 60, StoreStatus::NotFound, -1}}) {
    MemoryTx tx;
    tx.exists = c.exists;
    tx.points = c.points;
    std::int64_t balance = -1;
    EXPECT_EQ(PurchaseIn(tx, PurchaseOrder{7, 1, c.price, 0}, balance).Get(), c.status) << c.what;
    // A missing account leaves the caller's -1 in place, while a short balance is still reported.
    EXPECT_EQ(balance, c.balance) << c.what;
  }
}

TEST(PointRulesTest, AdCreditChecksTheAccountThenTheTransactionThenTheDailyLimit) {
  constexpr std::int64_t kToday = 20000, kLimit = 9;
  struct Case {
    const char* what;
    bool exists;
    AdState ads;
    bool replay;
    StoreStatus failRecord;
    StoreStatus status;
    std::int64_t countToday;  ///< -1: not set
  };
  // The replay at the limit breaks two rules at once, and Conflict shows that the transaction is
  // checked first. The row from the day before has a full count of 9, yet its credit is the new
  // day's first.
  const Case cases[] = {
      {"first ad of the day", true, {kToday, 0}, false, StoreStatus::Ok, StoreStatus::Ok, 1},
      {"last ad within the limit", true, {kToday, kLimit - 1}, false, StoreStatus::Ok, StoreStatus::Ok, kLimit},
      {"limit reached", true, {kToday, kLimit}, false, StoreStatus::Ok, StoreStatus::Limit, kLimit},
      {"yesterday's full count restarts", true, {kToday - 1, kLimit}, false, StoreStatus::Ok, StoreStatus::Ok, 1},
      {"a replay at the limit is a replay", true, {kToday, kLimit}, true, StoreStatus::Ok, StoreStatus::Conflict, -1},
      {"no such account", false, {kToday, 0}, false, StoreStatus::Ok, StoreStatus::NotFound, -1},
      {"the store failed", true, {kToday, 0}, false, StoreStatus::Failed, StoreStatus::Failed, -1},
  };
  for (const Case& c : cases) {
    MemoryTx tx;
    tx.exists = c.exists;
    tx.points = 5;
    tx.ads = c.ads;
    tx.failRecord = c.failRecord;
    if (c.replay) tx.credited.insert("tx-1");
    const AdCredit credit{7, "tx-1", 10, kToday, kLimit, kToday * 86400};
    std::int64_t balance = -1, countToday = -1;
    EXPECT_EQ(CreditAdIn(tx, credit, balance, countToday).Get(), c.status) << c.what;
    EXPECT_EQ(countToday, c.countToday) << c.what;
    // A credit turns 5 points into 15. After a refusal the balance output stays at -1, even for
    // the reached limit, where the day's count is filled in.
    EXPECT_EQ(balance, c.status == StoreStatus::Ok ? 15 : -1) << c.what;
  }
}

}  // namespace
}  // namespace qf::server
