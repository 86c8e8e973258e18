// Building requests: address, form encoding, headers in order, limits; the reply records.
#include <gtest/gtest.h>

#include "online/api_records.h"
#include "online/online.h"
#include "tests/online/core_fixture.h"

namespace qf {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(FormEncodeTest, FieldsInOrderWithUtf8PercentEscapes) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string encoded;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"email", "a@b.cn"}, {"password", "p w&d=1"}}, "email=a%40b.cn&password=p%20w%26d%3D1"},
      {{{"name", "佚名"}}, "name=%E4%BD%9A%E5%90%8D"},
      {{{"save", R"({"a":1.5,"b":"x+y"})"}}, "save=%7B%22a%22%3A1.5%2C%22b%22%3A%22x%2By%22%7D"},
      {{{"k~-._", "AZaz09~-._"}}, "k~-._=AZaz09~-._"},
      {{{"z", ""}, {"a", "1"}}, "z=&a=1"},
  };
  for (const auto& c : cases) {
    Form f;
    for (const auto& [n, v] : c.fields) f.AddField(n, v);
    EXPECT_EQ(FormEncode(f), c.encoded);
  }
  Form numbers;
  numbers.AddField("ver", 70);
  numbers.AddField("neg", -5);
  EXPECT_EQ(FormEncode(numbers), "ver=70&neg=-5");
}

using RequestTest = testing::OnlineCoreTest;

TEST_F(RequestTest, PostWithFormHasBodyAndHeadersInOrder) {
  dm->config.userToken = "tok123";
  Online online(*dm);
  Form f;
  f.AddField("email", "x@y.z");
  f.AddField("password", "secret pass");
  const PreparedRequest r = online.HttpRequest("api/login", "POST", &f);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "https://game.test/api/login");
  ASSERT_TRUE(r.body.has_value());
  EXPECT_EQ(*r.body, "email=x%40y.z&password=secret%20pass");
  EXPECT_EQ(r.headers, (Headers{{"Content-Type", "application/x-www-form-urlencoded"},
                                {"Accept", "application/json"},
                                {"Authorization", "Bearer tok123"},
                                {"v", "70"}}));
  EXPECT_EQ(r.timeLimitMs, 30000);
  EXPECT_EQ(r.redirectLimit, 0);
  EXPECT_FALSE(r.useHttpContinue);
  EXPECT_TRUE(log.HasDebug("https://game.test/api/login"));
  EXPECT_FALSE(log.Contains("secret"));
  EXPECT_TRUE(log.errors.empty());
}

TEST_F(RequestTest, GuestSendsBearerWithTrailingBlank) {
  Online online(*dm);
  const PreparedRequest r = online.HttpRequest("api/qel/refresh", "GET");
  EXPECT_FALSE(r.body.has_value());
  EXPECT_EQ(r.headers, (Headers{{"Accept", "application/json"}, {"Authorization", "Bearer "}, {"v", "70"}}));
}

TEST_F(RequestTest, FormOnOtherMethodsIsDroppedWithAnErrorLine) {
  Online online(*dm);
  Form f;
  f.AddField("a", "b");
  for (const std::string method : {"GET", "DELETE", "post"}) {
    log.Clear();
    const PreparedRequest r = online.HttpRequest("api/qel/buy?id=2", method, &f);
    EXPECT_EQ(r.url, "https://game.test/api/qel/buy?id=2");
    EXPECT_FALSE(r.body.has_value()) << method;
    EXPECT_EQ(r.Header("Content-Type"), nullptr) << method;
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], method + "方法不适合添加 Form 表单");
  }
  const PreparedRequest put = online.HttpRequest("api/qel/saved", "PUT", &f);
  ASSERT_TRUE(put.body.has_value());
  EXPECT_EQ(*put.body, "a=b");
}

TEST(ReplyRecordsTest, DecodeByExactKeysWithDefaults) {
  auto acc = DecodeAPIAccount(R"({"id":7,"point":30,"name":"佚名","api_token":"t","extra":[1]})");
  ASSERT_TRUE(acc);
  EXPECT_EQ(acc->id, 7);
  EXPECT_EQ(acc->point, 30);
  EXPECT_EQ(acc->name, "佚名");
  EXPECT_EQ(acc->api_token, "t");

  auto partial = DecodeAPIRefresh(R"({"p":5})");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->p, 5);
  EXPECT_EQ(partial->l, 0);
  EXPECT_EQ(partial->n, "");
  EXPECT_EQ(partial->t, "");

  auto reg = DecodeAPIRegister(R"({"id":3,"name":"n","api_token":null})");
  ASSERT_TRUE(reg);
  EXPECT_EQ(reg->api_token, "");

  auto ad = DecodeAPIAd(R"({"isValid":true})");
  ASSERT_TRUE(ad);
  EXPECT_TRUE(ad->isValid);
  auto msg = DecodeForbiddenMessage(R"({"message":"积分不足"})");
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->message, "积分不足");
}

// The shop's prices are an addition to the refresh: a list that is not whole ids and counts is
// dropped, alone, and the rest of the reply still counts.
TEST(ReplyRecordsTest, RefreshPricesAreKeptWholeOrNotAtAll) {
  struct Case {
    const char* prices;
    std::map<int, int> kept;
  };
  for (const Case& c :
       {Case{R"({"1":60,"2":20,"3":40,"4":40})", {{1, 60}, {2, 20}, {3, 40}, {4, 40}}}, Case{R"({"2":0})", {{2, 0}}},
        Case{R"({})", {}}, Case{R"([60,20])", {}}, Case{R"({"1":60,"2":"20"})", {}}, Case{R"({"1":-5})", {}},
        Case{R"({"1":2.5})", {}}, Case{R"({"x":1})", {}}, Case{R"({"01":1})", {}}, Case{R"({"1":4294967296})", {}},
        Case{"null", {}}}) {
    auto r = DecodeAPIRefresh(std::string(R"({"p":5,"prices":)") + c.prices + "}");
    ASSERT_TRUE(r) << c.prices;
    EXPECT_EQ(r->p, 5) << c.prices;
    EXPECT_EQ(r->prices, c.kept) << c.prices;
  }
}

TEST(ReplyRecordsTest, NoRecordForEmptyNullOrMalformedBodies) {
  for (const char* body : {"", "null", "  null ", "1", "\"x\"", "[1,2]", "{", "<html>302</html>", R"({"id":"7"})",
                           R"({"id":2147483648})", R"({"id":-2147483649})", R"({"id":1.5})", R"({"name":5})"}) {
    EXPECT_FALSE(DecodeAPIAccount(body)) << body;
  }
  EXPECT_TRUE(DecodeAPIAccount(R"({"id":-2147483648})"));
  EXPECT_TRUE(DecodeAPIAccount("{}"));
  EXPECT_FALSE(DecodeAPIAd(R"({"isValid":1})"));
  EXPECT_FALSE(DecodeForbiddenMessage("null"));
}

TEST(RedactTest, SecretValuesBecomeStars) {
  struct Case {
    const char* in;
    const char* out;
  };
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
