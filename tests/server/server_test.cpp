// The fixture's plumbing: certificates, databases, server processes and the game's calls.
#include "server_test.h"

#include <openssl/hmac.h>

#include <chrono>
#include <cstdio>

#include "postgres_cluster.h"

namespace qf::server::testing {
namespace {

// Certificates made once per test process with the operators' own script.
class CertEnvironment : public ::testing::Environment {
 public:
  static std::string Dir() { return dir_; }
  // GoogleTest runs this once, before the first test. A fatal failure here keeps the tests from
  // running.
  void SetUp() override {
    dir_ = MakeTempDir("qf-certs");
    ASSERT_FALSE(dir_.empty());
    const int rc = RunCommand({"bash", QF_CERT_SCRIPT, dir_}, dir_ + "/make.log");
    ASSERT_EQ(rc, 0) << "make-dev-certs.sh failed: " << ReadFile(dir_ + "/make.log");
  }
  // The cluster is shared by all tests, so it can go only here, after the last one. Without a
  // started cluster the call does nothing.
  void TearDown() override {
    PostgresCluster::ShutdownShared();
    RemoveTree(dir_);
  }

 private:
  // Static, so that the fixture reaches the directory through Dir() without holding the
  // environment object.
  static inline std::string dir_;
};

// Registration happens during static initialization, before the tests are run. GoogleTest owns the
// object from then on; the variable exists only to make the call happen.
[[maybe_unused]] const auto* kCertEnv = ::testing::AddGlobalTestEnvironment(new CertEnvironment);

// The characters RFC 3986 leaves unescaped. Plain ranges keep the result independent of the
// locale, unlike isalnum.
bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

}  // namespace

// Works byte by byte, so a UTF-8 character gives several escapes: "青" becomes %E9%9D%92. A space
// becomes %20, not a plus sign.
std::string PercentEscape(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // Where char is signed, a byte such as 0xE9 is negative, and the shift below would give a
    // negative index into hex. Unsigned, it gives 14 and 9.
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string Encode(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    // Each field adds at least "=", so an empty string here means the first field. The fields a="1
    // 2" and b="" give "a=1%202&b=".
    if (!out.empty()) out.push_back('&');
    out += PercentEscape(name) + "=" + PercentEscape(value);
  }
  return out;
}

std::string HmacHex(const std::string& keyHex, const std::string& message) {
  std::string key;
  // Takes two digits per byte, so "0aff" becomes the bytes 0x0a and 0xff. A last odd digit is
  // dropped, and std::stoi throws if a pair does not start with a hex digit.
  for (std::size_t i = 0; i + 1 < keyHex.size(); i += 2) {
    key.push_back(static_cast<char>(std::stoi(keyHex.substr(i, 2), nullptr, 16)));
  }
  // Large enough for any OpenSSL digest. SHA-256 fills 32 bytes, so the result has 64 lower-case
  // digits.
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), mac, &len);
  std::string hex;
  char buf[3];
  for (unsigned i = 0; i < len; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", mac[i]);
    hex += buf;
  }
  return hex;
}

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// GoogleTest puts this into the test's name, where only letters, digits and underscores are
// allowed.
std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// Prepares the directory, key file and database but starts no server. That is left to Start or to
// the first call, so a test can still choose its options.
void ServerTest::SetUp() {
  dir_ = MakeTempDir("qf-server-test");
  ASSERT_FALSE(dir_.empty());
  WriteFile(dir_ + "/ssv.key", std::string(kTestKeyHex) + "\n", 0600);
  if (GetParam() == Backend::Sqlite) {
    // The file lies in dir_, so TearDown removes it with the rest.
    database_ = "sqlite:" + dir_ + "/qingfeng.db";
    return;
  }
  std::string why;
  bool missing = false;
  PostgresCluster* pg = PostgresCluster::Shared(why, missing);
  if (pg == nullptr) {
    // Only missing binaries skip the test. An installed PostgreSQL that does not start is a
    // failure, so a broken setup does not pass as a skip.
    if (missing) GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
    FAIL() << "PostgreSQL tests cannot run: " << why;
  }
  std::string error;
  // Every test gets its own empty database on the shared cluster and so sees no rows of other
  // tests. It is not dropped in TearDown but disappears with the cluster.
  const std::string conninfo = pg->CreateDatabase(error);
  ASSERT_FALSE(conninfo.empty()) << error;
  database_ = "postgresql:" + conninfo;
}

void ServerTest::TearDown() {
  if (server_.Running()) {
    const std::string log = server_.ErrorLog();
    // A forced kill gives -1 and fails the test as well. A test that has already stopped its
    // server does not come through here.
    EXPECT_EQ(server_.Stop(), 0) << "the server did not shut down cleanly on SIGTERM; its log:\n" << log;
  }
  RemoveTree(dir_);
}

// Reports a failed start to the caller without failing the test; Start is the variant that does.
bool ServerTest::TryStart(const std::vector<std::string>& extra, std::string& error) {
  const std::string certs = CertEnvironment::Dir();
  // The data directory and database_ stay the same for the whole test, so a restarted server finds
  // what the previous one stored.
  std::vector<std::string> args{"--data-dir",       dir_ + "/data",
                                "--tls-cert",       certs + "/server.pem",
                                "--tls-key",        certs + "/server.key",
                                "--database",       database_,
                                "--pwhash-ops",     "1",
                                "--pwhash-mem-kib", "8",
                                "--threads",        "2",
                                "--hash-threads",   "2",
                                "--ssv-key-file",   dir_ + "/ssv.key",
                                "--ad-duration",    "0",
                                "--min-version",    "70",
                                "--notice",         "测试公告：欢迎来到青枫",
                                "--adnet",          "on"};
  args.insert(args.end(), extra.begin(), extra.end());
  lastExtra_ = extra;
  return server_.Start(QF_SERVER_BINARY, dir_, args, error);
}

void ServerTest::Start(const std::vector<std::string>& extra) {
  std::string error;
  // Recorded before the assertion, which returns from the function when it fails. EnsureStarted
  // reads the flag, so later calls do not each wait for another failing start.
  startFailed_ = !TryStart(extra, error);
  ASSERT_FALSE(startFailed_) << error;
}

// Lets a test make calls without starting the server itself. It also brings up a new server when a
// call follows Stop, so a test that needs special options has to call Start before its next call.
void ServerTest::EnsureStarted() {
  // After a failed start the test has already failed; the calls then just find nobody listening.
  if (!server_.Running() && !startFailed_) Start();
}

int ServerTest::Stop() { return server_.Stop(); }

void ServerTest::Restart(const std::vector<std::string>& extra) {
  // A failed assertion returns here, so no new server is started after an unclean exit.
  ASSERT_EQ(Stop(), 0);
  Start(extra);
}

std::string ServerTest::CaFile() { return CertEnvironment::Dir() + "/ca.pem"; }

// Built afresh for each call because the server picks a new port at every start; a client kept
// across Restart would still use the old one.
HttpsClient ServerTest::Client() const { return HttpsClient(server_.Port(), CaFile()); }

HttpResult ServerTest::Call(const std::string& method, const std::string& target, const std::string& token,
                            const Fields* form, const std::string& version) {
  // Has to come before Client(), which reads the port the start has set.
  EnsureStarted();
  Headers h;
  if (form != nullptr) h.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  h.emplace_back("Accept", "application/json");
  // Sent even for an empty token, as Register does, so the header is then present with nothing
  // after "Bearer".
  h.emplace_back("Authorization", "Bearer " + token);
  if (!version.empty()) h.emplace_back("v", version);
  return Client().Send(method, target, h, form != nullptr ? Encode(*form) : std::string());
}

// Sends the body exactly as given, without form encoding, so a test can pass any content. The
// version is fixed at 70, the same value TryStart gives as --min-version.
HttpResult ServerTest::CallBody(const std::string& method, const std::string& target, const std::string& token,
                                const std::string& body, const std::string& contentType) {
  EnsureStarted();
  Headers h;
  if (!contentType.empty()) h.emplace_back("Content-Type", contentType);
  h.emplace_back("Authorization", "Bearer " + token);
  h.emplace_back("v", "70");
  return Client().Send(method, target, h, body);
}

// Unlike Call, sends neither a token nor a version header.
HttpResult ServerTest::Post(const std::string& target, const Fields& form) {
  EnsureStarted();
  return Client().Send("POST", target, {{"Content-Type", "application/x-www-form-urlencoded"}}, Encode(form));
}

Account ServerTest::Register(const std::string& email, const std::string& password) {
  const Fields form{{"name", kName}, {"email", email}, {"password", password}, {"password_confirmation", password}};
  const HttpResult r = Call("POST", "/api/register", "", &form);
  Account a;
  a.email = email;
  a.password = password;
  // ASSERT works only in functions returning void, so this records the failure and goes on. The
  // account then comes back with its email and password but without the server's id and token.
  EXPECT_EQ(r.status, 200) << "sign-up of " << email << " failed: " << r.error << r.body;
  if (r.status != 200) return a;
  const auto j = nlohmann::json::parse(r.body);
  a.id = j.at("id").get<std::int64_t>();
  a.token = j.at("api_token").get<std::string>();
  return a;
}

nlohmann::json ServerTest::Refresh(const std::string& token) {
  const HttpResult r = Call("GET", "/api/qel/refresh", token);
  EXPECT_EQ(r.status, 200) << r.error << r.body;
  // After a failure the result is a null value, so callers should check it before reading fields.
  return r.status == 200 ? nlohmann::json::parse(r.body) : nlohmann::json();
}

std::int64_t ServerTest::Points(const std::string& token) {
  const auto j = Refresh(token);
  // The -1 stands for a refresh that failed, which Refresh has already recorded as a test failure.
  return j.is_object() ? j.at("p").get<std::int64_t>() : -1;
}

std::string ServerTest::RewardQuery(std::int64_t userId, const std::string& transactionId, std::int64_t timestamp,
                                    const std::string& keyHex, const std::string& keyId, const std::string& adUnit,
                                    std::int64_t reward) {
  // The signature covers this exact text, from ad_unit through key_id, so the order of the fields
  // matters. Values go in unescaped; one containing "&" would split into two fields.
  const std::string q = "ad_unit=" + adUnit + "&reward_amount=" + std::to_string(reward) +
                        "&timestamp=" + std::to_string(timestamp) + "&transaction_id=" + transactionId +
                        "&user_id=" + std::to_string(userId) + "&key_id=" + keyId;
  return q + "&signature=" + HmacHex(keyHex, q);
}

// Takes the query as finished text, so a test can change or repeat a signed one before sending it.
HttpResult ServerTest::Reward(const std::string& query) {
  EnsureStarted();
  return Client().Send("GET", "/api/ssv/reward?" + query, {});
}

void ServerTest::Credit(std::int64_t userId) {
  // The counter gives every credit its own transaction id, even for the same user: with creditSeq_
  // at 4, user 7 gets "test-credit-7-5".
  const std::string tx = "test-credit-" + std::to_string(userId) + "-" + std::to_string(++creditSeq_);
  const HttpResult r = Reward(RewardQuery(userId, tx, NowSeconds()));
  ASSERT_EQ(r.status, 200) << "signed reward callback refused: " << r.body;
}

}  // namespace qf::server::testing
