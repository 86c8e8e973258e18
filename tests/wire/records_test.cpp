// The records of the wire: the exact bytes the server writes, the game's reading of them (and of
// what a misbehaving server might send), and the forms in both directions.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "wire/names.h"
#include "wire/records.h"

namespace qf::wire {
namespace {

// The replies as they go out: members in order, plain decimal numbers, UTF-8 as it stands.
TEST(ReplyRecordsTest, EncodeWritesTheServersBytesAndDecodesBack) {
  // The record is compared with a literal and then decoded again, so a member renamed on both
  // sides still fails here.
  const APIAccount account{7, 30, "佚名", "0123abcd"};
  EXPECT_EQ(Encode(account), R"({"id":7,"point":30,"name":"佚名","api_token":"0123abcd"})");
  EXPECT_EQ(DecodeAPIAccount(Encode(account)), account);

  const APIRegister signUp{3, "佚名", "t"};
  EXPECT_EQ(Encode(signUp), R"({"id":3,"name":"佚名","api_token":"t"})");
  EXPECT_EQ(DecodeAPIRegister(Encode(signUp)), signUp);

  // The notice holds quotes and a line break to exercise the escaping, and p is the largest 32-bit
  // int. In the raw literal below, \n is the two characters that go over the wire.
  APIRefresh refresh{70, 2, 2147483647, "n", "通知 \"引号\"\n", {{1, 60}, {2, 20}, {3, 40}, {4, 40}}};
  EXPECT_EQ(Encode(refresh),
            R"({"v":70,"l":2,"p":2147483647,"n":"n","t":"通知 \"引号\"\n","prices":{"1":60,"2":20,"3":40,"4":40}})");
  EXPECT_EQ(DecodeAPIRefresh(Encode(refresh)), refresh);
  // The same record without its prices: the member is left out altogether, not written as an empty
  // object.
  refresh.prices.clear();
  EXPECT_EQ(Encode(refresh), R"({"v":70,"l":2,"p":2147483647,"n":"n","t":"通知 \"引号\"\n"})")
      << "no prices member without prices, as older servers answer";

  EXPECT_EQ(Encode(ForbiddenMessage{"积分不够，看几个广告再来吧。"}), R"({"message":"积分不够，看几个广告再来吧。"})");
  // EF BF BD is U+FFFD, the replacement character. Both strings are ordinary literals because a
  // raw one would keep \xFF as four characters.
  EXPECT_EQ(Encode(ForbiddenMessage{std::string("bad \xFF byte")}), "{\"message\":\"bad \xEF\xBF\xBD byte\"}")
      << "a byte that is no UTF-8 is replaced, never thrown on";
  EXPECT_EQ(Encode(APIAd{true}), R"({"isValid":true})");
}

TEST(ReplyRecordsTest, DecodeByExactKeysWithDefaults) {
  // The unknown member "extra" does not spoil the record.
  auto acc = DecodeAPIAccount(R"({"id":7,"point":30,"name":"佚名","api_token":"t","extra":[1]})");
  ASSERT_TRUE(acc);
  EXPECT_EQ(acc->id, 7);
  EXPECT_EQ(acc->point, 30);
  EXPECT_EQ(acc->name, "佚名");
  EXPECT_EQ(acc->api_token, "t");

  // One member is enough for a record; the others read as 0 or empty text.
  auto partial = DecodeAPIRefresh(R"({"p":5})");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->p, 5);
  EXPECT_EQ(partial->l, 0);
  EXPECT_EQ(partial->n, "");
  EXPECT_EQ(partial->t, "");

  // A null counts like a missing member and gives the default, unlike a value of a wrong type,
  // which refuses an account further below.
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
  // One bad entry drops the good ones beside it: {"1":60,"2":"20"} leaves nothing. A price of 0 is
  // kept. The key "01" is refused though it reads as 1, and 4294967296 is 2^32, which would turn
  // into 0 if cut to 32 bits.
  for (const Case& c :
       {Case{R"({"1":60,"2":20,"3":40,"4":40})", {{1, 60}, {2, 20}, {3, 40}, {4, 40}}}, Case{R"({"2":0})", {{2, 0}}},
        Case{R"({})", {}}, Case{R"([60,20])", {}}, Case{R"({"1":60,"2":"20"})", {}}, Case{R"({"1":-5})", {}},
        Case{R"({"1":2.5})", {}}, Case{R"({"x":1})", {}}, Case{R"({"01":1})", {}}, Case{R"({"1":4294967296})", {}},
        Case{"null", {}}}) {
    // The list is pasted in as text so that forms no record could hold can be sent. The p of 5
    // shows that the reply around it survived.
    auto r = DecodeAPIRefresh(std::string(R"({"p":5,"prices":)") + c.prices + "}");
    ASSERT_TRUE(r) << c.prices;
    EXPECT_EQ(r->p, 5) << c.prices;
    EXPECT_EQ(r->prices, c.kept) << c.prices;
  }
}

TEST(ReplyRecordsTest, NoRecordForEmptyNullOrMalformedBodies) {
  // Covers bodies that are not JSON, JSON that is not an object, and members of a wrong type. The
  // two large ids lie one past either end of a 32-bit int.
  for (const char* body : {"", "null", "  null ", "1", "\"x\"", "[1,2]", "{", "<html>302</html>", R"({"id":"7"})",
                           R"({"id":2147483648})", R"({"id":-2147483649})", R"({"id":1.5})", R"({"name":5})"}) {
    EXPECT_FALSE(DecodeAPIAccount(body)) << body;
  }
  // The lowest int itself is still taken.
  EXPECT_TRUE(DecodeAPIAccount(R"({"id":-2147483648})"));
  // Missing members are allowed where mistyped ones are not: {} gives a record of defaults, while
  // {"name":5} above gives none.
  EXPECT_TRUE(DecodeAPIAccount("{}"));
  // A number does not stand in for a boolean.
  EXPECT_FALSE(DecodeAPIAd(R"({"isValid":1})"));
  EXPECT_FALSE(DecodeForbiddenMessage("null"));
}

// The ad network's replies: a whole duration is written as an integer, and what the SDK only draws
// is read leniently.
TEST(AdRecordsTest, ImpressionsAndOutcomesAsTheNetworkWritesThem) {
  // A duration of 15 goes out as 15 and not 15.0, while the 2.5 below keeps its fraction.
  const AdImpression whole{"0123456789abcdef0123456789abcdef", 15, "山间清茶", "云岭茶舍", 3};
  EXPECT_EQ(Encode(whole), R"({"impression_id":"0123456789abcdef0123456789abcdef","duration":15,"title":"山间清茶",)"
                           R"("advertiser":"云岭茶舍","palette":3})");
  EXPECT_EQ(DecodeAdImpression(Encode(whole)), whole);
  const AdImpression part{"i", 2.5, "", "", 0};
  EXPECT_EQ(Encode(part), R"({"impression_id":"i","duration":2.5,"title":"","advertiser":"","palette":0})");
  EXPECT_EQ(DecodeAdImpression(Encode(part)), part);

  EXPECT_EQ(DecodeAdImpression(R"({"impression_id":"i","duration":1,"title":7,"palette":"x"})"),
            (AdImpression{"i", 1, "", "", 0}))
      << "members the SDK only draws keep their defaults when of another type";
  // The id and the duration are what an impression cannot do without: when one is missing or of
  // another type there is no record.
  for (const char* bad : {"", "null", "[]", R"({"duration":1})", R"({"impression_id":5,"duration":1})",
                          R"({"impression_id":"i","duration":"1"})"}) {
    EXPECT_FALSE(DecodeAdImpression(bad)) << bad;
  }

  EXPECT_EQ(Encode(AdOutcome{true, 10}), R"({"rewarded":true,"points":10})");
  // An outcome without reward or points leaves the points member out.
  EXPECT_EQ(Encode(AdOutcome{false, 0}), R"({"rewarded":false})");
  // Each member falls back on its own: a rewarded of 1 is no boolean and reads as false while the
  // 10 points stay, and points given as text read as 0 while the reward stays. Text that is no
  // JSON still gives no record.
  EXPECT_EQ(DecodeAdOutcome(R"({"rewarded":1,"points":10})"), (AdOutcome{false, 10}));
  EXPECT_EQ(DecodeAdOutcome(R"({"rewarded":true,"points":"10"})"), (AdOutcome{true, 0}));
  EXPECT_FALSE(DecodeAdOutcome("<html>"));
}

TEST(FormRecordsTest, FormsGoOutInOrderAndReadBack) {
  // The '&' in the password would split the field in two if it went out unescaped.
  const SignUpForm signUp{"佚名", "a@b.cn", "p&w", "p&w"};
  EXPECT_EQ(ToForm(signUp).Encode(),
            "name=%E4%BD%9A%E5%90%8D&email=a%40b.cn&password=p%26w&password_confirmation=p%26w");
  EXPECT_EQ(ToForm(LoginForm{"a@b.cn", "pw"}).Encode(), "email=a%40b.cn&password=pw");
  EXPECT_EQ(ToForm(SaveUpload{70, R"({"a":1})"}).Encode(), "ver=70&save=%7B%22a%22%3A1%7D");
  EXPECT_EQ(ToForm(PasswordChange{"old", "new"}).Encode(), "password=old&new_password=new");
  EXPECT_EQ(ToForm(AccountDeletion{"pw"}).Encode(), "password=pw");
  EXPECT_EQ(BuyTarget(2), "api/qel/buy?id=2");

  // What the server reads is what the game wrote, through the bytes of the wire.
  auto through = [](const Form& f) {
    Form read;
    // EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a Form.
    EXPECT_EQ(read.Parse(f.Encode()), FormError::None);
    return read;
  };
  EXPECT_EQ(ReadSignUpForm(through(ToForm(signUp))), signUp);
  EXPECT_EQ(ReadSaveUpload(through(ToForm(SaveUpload{2147483647, "{}"}))), (SaveUpload{2147483647, "{}"}));
  // Blank and plus are the two characters that form coding can mix up; both have to come back as
  // they were.
  EXPECT_EQ(ReadPasswordChange(through(ToForm(PasswordChange{"a b", "c+d"}))), (PasswordChange{"a b", "c+d"}));
  EXPECT_EQ(ReadAccountDeletion(through(ToForm(AccountDeletion{"x"}))), AccountDeletion{"x"});
}

TEST(FormRecordsTest, AMissingFieldOrAVersionThatIsNoNumberReadsAsNothing) {
  // Parsing must succeed here, so that a refusal below comes from the record's reader and not from
  // the form's.
  auto parsed = [](const char* text) {
    Form f;
    EXPECT_EQ(f.Parse(text), FormError::None) << text;
    return f;
  };
  EXPECT_EQ(ReadLoginForm(parsed("email=a&password=b&extra=1")), (LoginForm{"a", "b"})) << "unknown fields are ignored";
  EXPECT_FALSE(ReadLoginForm(parsed("email=a")));
  EXPECT_FALSE(ReadSignUpForm(parsed("name=n&email=a&password=b")));
  EXPECT_FALSE(ReadPasswordChange(parsed("password=a")));
  EXPECT_FALSE(ReadAccountDeletion(parsed("new_password=a")));
  // In turn: no version, an empty one, a negative one, a fraction, one past the largest int, and a
  // version without a save.
  for (const char* bad :
       {"save={}", "ver=&save={}", "ver=-1&save={}", "ver=7.0&save={}", "ver=2147483648&save={}", "ver=70"}) {
    EXPECT_FALSE(ReadSaveUpload(parsed(bad))) << bad;
  }
  // An empty text and a JSON null both mean that there is no save; an empty object does count as
  // one.
  EXPECT_TRUE(HoldsNoSave("") && HoldsNoSave("null") && !HoldsNoSave("{}"));
}

}  // namespace
}  // namespace qf::wire
