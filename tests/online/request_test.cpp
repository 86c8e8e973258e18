// Building requests: address, form body, headers in order, limits; the redaction of logged text.
#include <gtest/gtest.h>

#include "online/online.h"
#include "online/redact.h"
#include "wire/form.h"
#include "tests/online/core_fixture.h"

namespace qf {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

using RequestTest = testing::OnlineCoreTest;

// Comparing the whole header vector pins order, count and values together, so an extra header
// fails as surely as a misplaced one.
TEST_F(RequestTest, PostWithFormHasBodyAndHeadersInOrder) {
  dm->config.userToken = "tok123";
  Online online(*dm);
  wire::Form f;
  f.AddField("email", "x@y.z");
  f.AddField("password", "secret pass");
  const PreparedRequest r = online.HttpRequest("api/login", "POST", &f);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "https://game.test/api/login");
  ASSERT_TRUE(r.body.has_value());
  // Fields keep the order they were added in; "@" is written as %40 and a blank as %20, not as
  // "+".
  EXPECT_EQ(*r.body, "email=x%40y.z&password=secret%20pass");
  EXPECT_EQ(r.headers, (Headers{{"Content-Type", "application/x-www-form-urlencoded"},
                                {"Accept", "application/json"},
                                {"Authorization", "Bearer tok123"},
                                {"v", "70"}}));
  EXPECT_EQ(r.timeLimitMs, 30000);
  EXPECT_EQ(r.redirectLimit, 0);
  EXPECT_FALSE(r.useHttpContinue);
  EXPECT_TRUE(log.HasDebug("https://game.test/api/login"));
  // The password is "secret pass", so finding "secret" in the log would mean that form text had
  // been written there.
  EXPECT_FALSE(log.Contains("secret"));
  EXPECT_TRUE(log.errors.empty());
}

// With no token set, the header is still sent and its value keeps the blank after "Bearer";
// without a form there is no Content-Type either.
TEST_F(RequestTest, GuestSendsBearerWithTrailingBlank) {
  Online online(*dm);
  const PreparedRequest r = online.HttpRequest("api/qel/refresh", "GET");
  EXPECT_FALSE(r.body.has_value());
  EXPECT_EQ(r.headers, (Headers{{"Accept", "application/json"}, {"Authorization", "Bearer "}, {"v", "70"}}));
}

// The request is still built with its query intact; only the body and its Content-Type go.
// Lowercase "post" is among the cases because method names are matched case-sensitively.
TEST_F(RequestTest, FormOnOtherMethodsIsDroppedWithAnErrorLine) {
  Online online(*dm);
  wire::Form f;
  f.AddField("a", "b");
  for (const std::string method : {"GET", "DELETE", "post"}) {
    // Each round must start with an empty log, or the count of one error line would include
    // earlier rounds.
    log.Clear();
    const PreparedRequest r = online.HttpRequest("api/qel/buy?id=2", method, &f);
    EXPECT_EQ(r.url, "https://game.test/api/qel/buy?id=2");
    EXPECT_FALSE(r.body.has_value()) << method;
    EXPECT_EQ(r.Header("Content-Type"), nullptr) << method;
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], method + "方法不适合添加 Form 表单");
  }
  // The form that was dropped three times is still usable here: refusing it does not consume its
  // fields.
  const PreparedRequest put = online.HttpRequest("api/qel/saved", "PUT", &f);
  ASSERT_TRUE(put.body.has_value());
  EXPECT_EQ(*put.body, "a=b");
}

TEST(RedactTest, SecretValuesBecomeStars) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The cases cover an escaped quote inside a secret, which must not end it early; "api_token" as
  // a value, which is left alone; and a bare number, which comes back as the quoted string "***".
  const Case cases[] = {
      {R"({"id":1,"name":"a","api_token":"abcdef0123"})", R"({"id":1,"name":"a","api_token":"***"})"},
      {R"({"api_token" : "a\"b", "x":"api_token"})", R"({"api_token" : "***", "x":"api_token"})"},
      {R"({"token":12345,"password":"hunter2"})", R"({"token":"***","password":"***"})"},
      {"email=a%40b&password=p%20w&password_confirmation=p%20w", "email=a%40b&password=***&password_confirmation=***"},
      {"ts=1&signature=ABCD&user_id=3", "ts=1&signature=***&user_id=3"},
      {"Authorization: Bearer 0123abcd", "Authorization: Bearer ***"},
      {R"({"message":"没有令牌"})", R"({"message":"没有令牌"})"},
      {"plain text, tokens mentioned", "plain text, tokens mentioned"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactSecrets(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qf
