// Malformed and hostile input: every one gets a 4xx and leaves the stored data as it was.
#include "server_test.h"

namespace qf::server::testing {
namespace {

using nlohmann::json;

// Sends broken forms, SQL-shaped text and invalid HTTP to a running server and checks both the
// answer and what is left in the store. The form and SQL tests first set up known accounts, then
// probe, then read the state back through the public API, since a refusal alone doesn't prove that
// nothing was written. The HTTP test goes below the helpers with raw bytes, because a proper
// client couldn't produce such requests. The whole suite runs once per database backend.
class MalformedTest : public ServerTest {};

TEST_P(MalformedTest, BrokenFormBodiesAre4xxAndChangeNothing) {
  // Both options feed later checks: the 4096-byte form limit is what the oversized cases exceed,
  // and 10 points per ad makes the single credit below a balance of 10.
  Start({"--max-form-bytes", "4096", "--points-per-ad", "10"});
  const Account a = Register("steady@example.cn");
  Credit(a.id);
  const Fields good{{"ver", "70"}, {"save", R"({"safe":1})"}};
  ASSERT_EQ(Call("PUT", "/api/qel/saved", a.token, &good).body, "1");

  // Completes a registration that is valid apart from the name put in front of it, so the name is
  // the only ground for refusal. All of these share one address, which the login at the end tries.
  const std::string ok = "&email=x%40example.cn&password=goodpass1&password_confirmation=goodpass1";
  struct Case {
    const char* what;
    std::string target;
    std::string body;
    std::string contentType = "application/x-www-form-urlencoded";
  };
  // The two leading fields would be a valid upload by themselves. The loop adds 1,688,890 bytes to
  // their 18, over 400 times the form limit.
  std::string bomb = "ver=70&save=%7B%7D";
  for (int i = 0; i < 200000; ++i) bomb += "&f" + std::to_string(i) + "=";
  const std::vector<Case> cases = {
      {"bad escape", "/api/register", "name=%G1" + ok},
      {"200,000 fields (1.6 MB) in a save upload", "/api/qel/saved", bomb},
      {"cut-off escape", "/api/register", "name=abc%2" + ok},
      {"not UTF-8", "/api/register", "name=%FF%FE" + ok},
      {"overlong UTF-8", "/api/register", "name=%C0%AF" + ok},
      {"UTF-16 surrogate", "/api/register", "name=%ED%A0%80" + ok},
      {"control characters in the name", "/api/register", "name=a%00b" + ok},
      {"field twice", "/api/register", "name=a&name=b" + ok},
      {"missing field", "/api/register", "name=a&email=x%40example.cn&password=goodpass1"},
      {"empty body", "/api/register", ""},
      {"JSON instead of a form", "/api/register", R"({"name":"a"})", "application/json"},
      {"no content type", "/api/register", "name=a" + ok, ""},
      {"huge field", "/api/register", "name=" + std::string(100000, 'n') + ok},
      {"login: bad escape", "/api/login", "email=%zz&password=goodpass1"},
      {"login: missing password", "/api/login", "email=steady%40example.cn"},
      {"save: not UTF-8", "/api/qel/saved", "ver=70&save=%7B%22a%22%3A%22%FF%22%7D"},
      {"save: bad escape", "/api/qel/saved", "ver=70&save=%7B%7"},
  };
  for (const auto& c : cases) {
    // The target decides the method, so a new case with another PUT path needs this line changed
    // as well.
    const std::string method = c.target == "/api/qel/saved" ? "PUT" : "POST";
    const HttpResult r = CallBody(method, c.target, a.token, c.body, c.contentType);
    // Any 4xx will do. A missing reply has status 0 and fails here, while a 5xx fails the next
    // check.
    EXPECT_GE(r.status, 400) << c.what << ": " << r.body;
    EXPECT_LT(r.status, 500) << c.what << ": " << r.body;
  }
  // Nothing was created or replaced, and the balance stands.
  const Fields login{{"email", "x@example.cn"}, {"password", "goodpass1"}};
  // Had one of the registrations with this address and password gone through, the login would
  // answer 200.
  EXPECT_EQ(Call("POST", "/api/login", "", &login).status, 403);
  // The oversized upload carried {} as its save, so an accepted one would show up here in place of
  // the first save.
  EXPECT_EQ(Call("GET", "/api/qel/saved", a.token).body, R"({"safe":1})");
  EXPECT_EQ(Points(a.token), 10);
}

TEST_P(MalformedTest, SqlShapedTextIsStoredAsText) {
  const std::string name = "Robert'); DROP TABLE accounts;--";
  const std::string email = "o'brien--@example.cn";
  const Fields form{{"name", name}, {"email", email}, {"password", "p'; --x1"}, {"password_confirmation", "p'; --x1"}};
  const HttpResult r = Call("POST", "/api/register", "", &form);
  ASSERT_EQ(r.status, 200) << r.body;
  const std::string token = json::parse(r.body).at("api_token");
  // The name has to come back unchanged, neither cut at the quote nor escaped twice.
  EXPECT_EQ(Refresh(token).at("n"), name);

  // Registering after the odd name also shows that accounts can still be created.
  const Account other = Register("bystander@example.cn");
  EXPECT_EQ(Points(other.token), 0) << "the other account still exists";
  // The probes put a quote in both fields, a comment mark after a real address, and an always-true
  // condition in the password of a real account.
  const std::vector<Fields> probes = {
      {{"email", "' OR '1'='1"}, {"password", "' OR '1'='1"}},
      {{"email", "bystander@example.cn' --"}, {"password", "x"}},
      {{"email", "bystander@example.cn"}, {"password", "' OR 1=1 --"}},
  };
  for (const auto& p : probes) EXPECT_EQ(Call("POST", "/api/login", "", &p).status, 403) << p[0].second;
  // The quoted address and password must also work as ordinary credentials, not merely be stored.
  const Fields login{{"email", email}, {"password", "p'; --x1"}};
  EXPECT_EQ(Call("POST", "/api/login", "", &login).status, 200);
}

TEST_P(MalformedTest, BrokenHttpIsRefused) {
  EnsureStarted();
  const HttpsClient c = Client();
  const HttpResult garbage = c.SendRaw("NONSENSE\r\n\r\n");
  EXPECT_EQ(garbage.status, 400) << garbage.error;
  const HttpResult bigHeader =
      c.SendRaw("GET /api/qel/refresh HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(20000, 'a') + "\r\n\r\n");
  EXPECT_GE(bigHeader.status, 400) << bigHeader.error;
  EXPECT_LT(bigHeader.status, 500);
  // No body follows the announced length, so the server has to refuse on the header alone; waiting
  // for the bytes would leave both sides stuck.
  const HttpResult lying =
      c.SendRaw("POST /api/login HTTP/1.1\r\nHost: x\r\nv: 70\r\nContent-Length: 99999999\r\n\r\n");
  EXPECT_EQ(lying.status, 413) << lying.error;
  // The chunk size is hexadecimal: 10000 is 65,536, which matches the 0x10000 bytes sent. The
  // framing is valid and no length is announced up front, so the limit has to be applied to the
  // chunked data itself.
  const HttpResult chunked = c.SendRaw(
      "POST /api/login HTTP/1.1\r\nHost: x\r\nv: 70\r\nTransfer-Encoding: chunked\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n\r\n"
      "10000\r\n" +
      std::string(0x10000, 'a') + "\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.status, 413) << chunked.error;
  // An unknown path gives 404, while a known path with the wrong method gives 405.
  EXPECT_EQ(c.Send("GET", "/api/nothing", {{"v", "70"}}).status, 404);
  EXPECT_EQ(c.Send("DELETE", "/api/qel/saved", {{"v", "70"}}).status, 405);
  EXPECT_EQ(c.Send("GET", "/api/login", {{"v", "70"}}).status, 405);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, MalformedTest, ::testing::Values(Backend::Sqlite), BackendName);
INSTANTIATE_TEST_SUITE_P(Postgres, MalformedTest, ::testing::Values(Backend::Postgres), BackendName);

}  // namespace
}  // namespace qf::server::testing
