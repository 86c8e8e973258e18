// Black-box tests of the game's calls: sign-up, login, refresh, version gate, tokens, saves and the shop.
#include <thread>

#include "server_test.h"

namespace qf::server::testing {
namespace {

using nlohmann::json;

// Calls the server as a game client would and checks both the reply and the state that a later
// call can see. Most tests start a server with the flags they need, make an account with Register
// and send requests through Call, which takes the token, the form and the version header. Refusals
// go through ExpectRefusal, which uses MessageOf to read the player-facing text; a body that is
// not a JSON object with a text message gives an empty string instead of throwing. The
// table-driven tests change one thing per row and then read the balance or save back, to show that
// refused calls left it alone. The parallel tests collect results in per-thread slots and compare
// them after the threads have joined.
std::string MessageOf(const HttpResult& r) {
  const auto j = json::parse(r.body, nullptr, false);
  return j.is_object() && j.contains("message") && j["message"].is_string() ? j["message"].get<std::string>() : "";
}

// Every refusal carries a player-facing message.
void ExpectRefusal(const HttpResult& r, int status, const std::string& what) {
  // EXPECT and not ASSERT, so a loop over cases goes on after a failing row, and the what text
  // tells which row it was.
  EXPECT_EQ(r.status, status) << what << ": " << r.error << r.body;
  EXPECT_FALSE(MessageOf(r).empty()) << what << ": no {\"message\"} in " << r.body;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own, which the backend
// instantiations at the end refer to.
class ApiTest : public ServerTest {};

TEST_P(ApiTest, HealthEndpointAnswersOk) {
  // No account is registered here, so the server has to be started explicitly before Client() is
  // used.
  EnsureStarted();
  const HttpResult r = Client().Send("GET", "/healthz", {});
  EXPECT_EQ(r.status, 200) << r.error;
  EXPECT_EQ(r.body, "ok");
}

TEST_P(ApiTest, SignUpLoginAndRefreshRoundTrip) {
  const Account a = Register("Player.One@Example.CN");
  ASSERT_GT(a.id, 0);
  EXPECT_EQ(a.token.size(), 64u) << "tokens are 256 random bits in hex";

  // The sign-up used mixed case and this login lower case, so reaching the same id shows that the
  // case of an e-mail does not matter.
  const Fields login{{"email", "player.one@example.cn"}, {"password", "goodpass1"}};
  const HttpResult r = Call("POST", "/api/login", "", &login);
  ASSERT_EQ(r.status, 200) << r.body;
  const auto j = json::parse(r.body);
  EXPECT_EQ(j.at("id"), a.id);
  EXPECT_EQ(j.at("point"), 0);
  EXPECT_EQ(j.at("name"), kName);
  const std::string second = j.at("api_token");
  EXPECT_NE(second, a.token) << "every login issues a fresh token";

  // The first token is tried again after the second login: a new login must not end an older
  // session.
  for (const std::string& token : {a.token, second}) {
    const auto refresh = Refresh(token);
    // The whole object is compared, so a field added to the refresh reply fails here until this
    // text is updated.
    EXPECT_EQ(refresh, json::parse(R"({"v":70,"l":0,"p":0,"n":"佚名","t":"测试公告：欢迎来到青枫",)"
                                   R"("prices":{"1":60,"2":20,"3":40,"4":40}})"))
        << refresh;
  }
}

TEST_P(ApiTest, SignUpRefusalsAre403WithAMessage) {
  Register("taken@example.cn");
  struct Case {
    const char* what;
    std::string name, email, password, confirmation;
  };
  // Apart from the rule a row breaks, its fields are meant to be acceptable. The over-long
  // password ends in "1" so that it is not also a single repeated character, and the two taken
  // rows depend on the Register call above.
  const std::vector<Case> cases = {
      {"e-mail taken", kName, "taken@example.cn", "goodpass1", "goodpass1"},
      {"e-mail taken, other case", kName, "TAKEN@example.cn", "goodpass1", "goodpass1"},
      {"not an e-mail", kName, "not-an-email", "goodpass1", "goodpass1"},
      {"no domain dot", kName, "a@b", "goodpass1", "goodpass1"},
      {"SQL-shaped e-mail", kName, "x' OR '1'='1@example.cn", "goodpass1", "goodpass1"},
      {"confirmation differs", kName, "new1@example.cn", "goodpass1", "goodpass2"},
      {"too short", kName, "new2@example.cn", "short", "short"},
      {"common password", kName, "new3@example.cn", "12345678", "12345678"},
      {"one repeated character", kName, "new4@example.cn", "aaaaaaaaaa", "aaaaaaaaaa"},
      {"password too long", kName, "new5@example.cn", std::string(129, 'x') + "1", std::string(129, 'x') + "1"},
      {"empty name", "", "new6@example.cn", "goodpass1", "goodpass1"},
      {"name too long", std::string(std::size_t{33} * 3, 'n'), "new7@example.cn", "goodpass1", "goodpass1"},
  };
  for (const auto& c : cases) {
    const Fields form{
        {"name", c.name}, {"email", c.email}, {"password", c.password}, {"password_confirmation", c.confirmation}};
    ExpectRefusal(Call("POST", "/api/register", "", &form), 403, c.what);
  }
  // None of the refused sign-ups made an account.
  const Fields login{{"email", "new1@example.cn"}, {"password", "goodpass1"}};
  // This row's password was acceptable and only its confirmation differed, so if the sign-up had
  // stored an account, this login would answer 200.
  ExpectRefusal(Call("POST", "/api/login", "", &login), 403, "login to a refused sign-up");
}

TEST_P(ApiTest, WrongPasswordAndUnknownEmailGetTheSameRefusal) {
  Register("known@example.cn");
  const Fields wrong{{"email", "known@example.cn"}, {"password", "badpass12"}};
  const Fields unknown{{"email", "nobody@example.cn"}, {"password", "goodpass1"}};
  const HttpResult a = Call("POST", "/api/login", "", &wrong);
  const HttpResult b = Call("POST", "/api/login", "", &unknown);
  ExpectRefusal(a, 403, "wrong password");
  ExpectRefusal(b, 403, "unknown e-mail");
  // Whole bodies are compared, so a different wording or an extra field in either reply fails.
  EXPECT_EQ(a.body, b.body) << "the reply must not tell which part was wrong";
}

TEST_P(ApiTest, LoginAttemptsAreLimitedPerAccount) {
  // With a limit of 3, the three wrong guesses below are still judged as passwords, and the fourth
  // attempt is refused even though its password is right.
  Start({"--login-limit-account", "3"});
  const Account a = Register("victim@example.cn");
  const Account other = Register("bystander@example.cn");
  const Fields wrong{{"email", a.email}, {"password", "guess1234"}};
  const Fields right{{"email", a.email}, {"password", a.password}};
  std::string wrongMessage;
  for (int i = 0; i < 3; ++i) {
    const HttpResult r = Call("POST", "/api/login", "", &wrong);
    ExpectRefusal(r, 403, "wrong guess " + std::to_string(i));
    // Kept to compare with the refusal after the limit, which must be worded differently.
    wrongMessage = MessageOf(r);
  }
  const HttpResult blocked = Call("POST", "/api/login", "", &right);
  ExpectRefusal(blocked, 403, "the right password after the limit");
  EXPECT_NE(MessageOf(blocked), wrongMessage) << "the player is told to wait, not that the password is wrong";
  const Fields otherLogin{{"email", other.email}, {"password", other.password}};
  EXPECT_EQ(Call("POST", "/api/login", "", &otherLogin).status, 200) << "other accounts are not blocked";
}

TEST_P(ApiTest, LoginAndSignUpAttemptsAreLimitedPerAddress) {
  // Counts as follows: three failed logins, one sign-up, then a fifth and a sixth attempt that
  // must both be refused. Sign-ups and logins therefore share one allowance of 4.
  Start({"--login-limit-address", "4"});
  for (int i = 0; i < 3; ++i) {
    // A new e-mail each time, so that no single account collects the attempts and only the address
    // can reach its limit.
    const Fields f{{"email", "spray" + std::to_string(i) + "@example.cn"}, {"password", "guess1234"}};
    ExpectRefusal(Call("POST", "/api/login", "", &f), 403, "spray " + std::to_string(i));
  }
  Register("fourth@example.cn");  // the fourth attempt from this address
  // These are the details of the account just made, so nothing but the address limit can refuse
  // them.
  const Fields f{{"email", "fourth@example.cn"}, {"password", "goodpass1"}};
  ExpectRefusal(Call("POST", "/api/login", "", &f), 403, "fifth attempt from the address");
  const Fields s{{"name", kName},
                 {"email", "sixth@example.cn"},
                 {"password", "goodpass1"},
                 {"password_confirmation", "goodpass1"}};
  ExpectRefusal(Call("POST", "/api/register", "", &s), 403, "sign-up over the address limit");
}

TEST_P(ApiTest, MissingUnknownOrMalformedTokensGet401) {
  const Account a = Register("holder@example.cn");
  std::string upper = a.token;
  // toupper is undefined for negative values, and a plain char may be signed, hence the cast. The
  // hex letters change case, which must be enough to make the token unknown.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The last row swaps the final character for a blank and keeps the length at 64, so a length
  // check alone would not catch it.
  const std::vector<std::pair<std::string, std::string>> tokens = {
      {"empty token (a guest)", ""},
      {"short token", "abc"},
      {"unknown token", std::string(64, 'a')},
      {"token in upper case", upper},
      {"token with a blank", a.token.substr(0, 63) + " "},
  };
  // A valid form, so the upload can fail only on its token and not with a 400 for its contents.
  const Fields save{{"ver", "70"}, {"save", "{}"}};
  for (const auto& [what, token] : tokens) {
    ExpectRefusal(Call("GET", "/api/qel/refresh", token), 401, what + " on refresh");
    ExpectRefusal(Call("GET", "/api/qel/saved", token), 401, what + " on download");
    ExpectRefusal(Call("PUT", "/api/qel/saved", token, &save), 401, what + " on upload");
    ExpectRefusal(Call("GET", "/api/qel/buy?id=2", token), 401, what + " on buy");
  }
  // No Authorization header at all.
  EXPECT_EQ(Client().Send("GET", "/api/qel/refresh", {{"v", "70"}}).status, 401);
  // The token is live and only the scheme is wrong: the server must not accept a token under any
  // other scheme than the expected one.
  EXPECT_EQ(Client().Send("GET", "/api/qel/refresh", {{"v", "70"}, {"Authorization", "Basic " + a.token}}).status, 401);
}

TEST_P(ApiTest, VersionHeaderGatesEveryGameCall) {
  const Account a = Register("versions@example.cn");
  // Refused three times in the loop for its version, then sent once more at the end. A 200 there
  // means the e-mail was still free.
  const Fields signup{
      {"name", kName}, {"email", "late@example.cn"}, {"password", "goodpass1"}, {"password_confirmation", "goodpass1"}};
  const Fields login{{"email", a.email}, {"password", a.password}};
  const Fields save{{"ver", "69"}, {"save", "{}"}};
  struct Call_ {
    const char* method;
    const char* target;
    const Fields* form;
  };
  const std::vector<Call_> calls = {{"POST", "/api/register", &signup},   {"POST", "/api/login", &login},
                                    {"GET", "/api/qel/refresh", nullptr}, {"GET", "/api/qel/saved", nullptr},
                                    {"PUT", "/api/qel/saved", &save},     {"GET", "/api/qel/buy?id=2", nullptr}};
  for (const auto& c : calls) {
    // The token is valid, so the version alone decides. 69 is a proper number below the minimum
    // and gets 426; a missing value or "7x" is not a version and gets 400, so "7x" must not be
    // read as 7.
    ExpectRefusal(Call(c.method, c.target, a.token, c.form, "69"), 426, std::string(c.target) + " with v 69");
    ExpectRefusal(Call(c.method, c.target, a.token, c.form, ""), 400, std::string(c.target) + " without v");
    ExpectRefusal(Call(c.method, c.target, a.token, c.form, "7x"), 400, std::string(c.target) + " with v 7x");
  }
  EXPECT_EQ(Call("GET", "/api/qel/refresh", a.token, nullptr, "71").status, 200) << "newer clients are served";
  // The outdated calls changed nothing: the late sign-up never happened.
  EXPECT_EQ(Call("POST", "/api/register", "", &signup).status, 200);
}

TEST_P(ApiTest, MinimumVersionIsASetting) {
  // No token is sent. Version 70 stops at the gate with 426 while 75 passes it and gets 401, which
  // shows that the version is checked before the token.
  Start({"--min-version", "75"});
  EXPECT_EQ(Call("GET", "/api/qel/refresh", "", nullptr, "70").status, 426);
  EXPECT_EQ(Call("GET", "/api/qel/refresh", "", nullptr, "75").status, 401);
}

TEST_P(ApiTest, CloudSaveRoundTripsVerbatim) {
  const Account a = Register("saver@example.cn");
  // Having no save is not an error: the status is 200, and the client tells it by the empty body.
  HttpResult none = Call("GET", "/api/qel/saved", a.token);
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.body, "") << "no save yet: an empty body";

  // The text has characters with a meaning in form encoding (&, +, %) as well as Chinese text. Its
  // keys are not in alphabetical order, so parsing and writing it out again with sorted keys would
  // show up too.
  const std::string game =
      R"({"ver":70,"company":{"name":"青枫广告 & co","money":12345},"note":"100% + more","list":[1,2.5,null,true]})";
  const Fields upload{{"ver", "70"}, {"save", game}};
  const HttpResult put = Call("PUT", "/api/qel/saved", a.token, &upload);
  EXPECT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(put.body, "1");
  const HttpResult got = Call("GET", "/api/qel/saved", a.token);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, game) << "the save comes back byte for byte";
  // rfind with position 0 tests for a prefix, so a charset after the type is allowed.
  EXPECT_EQ(got.contentType.rfind("application/json", 0), 0u) << got.contentType;

  const Fields newer{{"ver", "71"}, {"save", R"({"ver":71})"}};
  EXPECT_EQ(Call("PUT", "/api/qel/saved", a.token, &newer).body, "1");
  EXPECT_EQ(Call("GET", "/api/qel/saved", a.token).body, R"({"ver":71})") << "an upload replaces the stored game";

  const Account b = Register("other-saver@example.cn");
  EXPECT_EQ(Call("GET", "/api/qel/saved", b.token).body, "") << "saves are per account";
}

TEST_P(ApiTest, ClientsWaitingForContinueAreAnswered) {
  // The request below announces 5000 bytes and sends none. A server that waited for the body
  // before answering would leave both sides waiting.
  EnsureStarted();
  // Some HTTP clients hold a large body back until the server answers "100 Continue".
  const HttpResult r = Client().SendRaw(
      "PUT /api/qel/saved HTTP/1.1\r\nHost: x\r\nv: 70\r\nExpect: 100-continue\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 5000\r\n\r\n");
  EXPECT_EQ(r.status, 100) << r.error;
}

TEST_P(ApiTest, InvalidSavesAreRefusedAndKeepTheStoredGame) {
  const Account a = Register("careful@example.cn");
  const Fields good{{"ver", "70"}, {"save", R"({"keep":true})"}};
  // ASSERT, because the last check compares with this stored game and would mean nothing if the
  // upload had failed.
  ASSERT_EQ(Call("PUT", "/api/qel/saved", a.token, &good).body, "1");
  // The deep nesting is balanced, 200 brackets each way, so depth is its only problem. The "\t" is
  // a real tab byte, which JSON allows in a string only when escaped. 99999999999 is all digits
  // but does not fit in 32 bits.
  const std::vector<std::pair<std::string, Fields>> cases = {
      {"not JSON", {{"ver", "70"}, {"save", "hello"}}},
      {"array at the top", {{"ver", "70"}, {"save", "[1,2]"}}},
      {"string at the top", {{"ver", "70"}, {"save", "\"x\""}}},
      {"trailing text", {{"ver", "70"}, {"save", "{} {}"}}},
      {"unterminated", {{"ver", "70"}, {"save", "{\"a\":"}}},
      {"nested too deep", {{"ver", "70"}, {"save", "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}"}}},
      {"raw control character in a string", {{"ver", "70"}, {"save", "{\"a\":\"x\ty\"}"}}},
      {"no save field", {{"ver", "70"}}},
      {"no ver field", {{"save", "{}"}}},
      {"ver not a number", {{"ver", "seventy"}, {"save", "{}"}}},
      {"ver out of range", {{"ver", "99999999999"}, {"save", "{}"}}},
  };
  for (const auto& [what, form] : cases) {
    const HttpResult r = Call("PUT", "/api/qel/saved", a.token, &form);
    ExpectRefusal(r, 400, what);
  }
  // The game uploaded first must still be there after eleven refused uploads.
  EXPECT_EQ(Call("GET", "/api/qel/saved", a.token).body, R"({"keep":true})");
}

TEST_P(ApiTest, OversizedSavesGet413) {
  Start({"--max-save-bytes", "2048"});
  const Account a = Register("big@example.cn");
  const Fields good{{"ver", "70"}, {"save", R"({"keep":true})"}};
  ASSERT_EQ(Call("PUT", "/api/qel/saved", a.token, &good).body, "1");
  // 3000 characters and 10 of JSON around them make 3010 bytes: over the 2048 allowed for a save,
  // but meant to stay under the limit for the request body.
  const Fields big{{"ver", "70"}, {"save", "{\"pad\":\"" + std::string(3000, 'x') + "\"}"}};
  ExpectRefusal(Call("PUT", "/api/qel/saved", a.token, &big), 413, "save over the save limit");
  // At 40010 bytes this one is meant to hit the body limit. Both limits answer 413 with a message,
  // so the client needs to handle one case only.
  const Fields huge{{"ver", "70"}, {"save", "{\"pad\":\"" + std::string(40000, 'x') + "\"}"}};
  ExpectRefusal(Call("PUT", "/api/qel/saved", a.token, &huge), 413, "body over the body limit");
  EXPECT_EQ(Call("GET", "/api/qel/saved", a.token).body, R"({"keep":true})");
}

TEST_P(ApiTest, PurchasesChargeTheConfiguredPrices) {
  // Four different prices, so that charging one item at the price of another gives a wrong
  // balance.
  Start({"--price-medicine", "30", "--price-fair-ticket", "7", "--price-heart-loan", "11", "--price-common-loan", "13",
         "--points-per-ad", "50"});
  const Account a = Register("shopper@example.cn");
  Credit(a.id);
  Credit(a.id);
  ASSERT_EQ(Points(a.token), 100);
  // The balances run on from 100: less 30 is 70, less 7 is 63, less 11 is 52, less 13 is 39. The
  // order of the rows therefore matters.
  const std::vector<std::pair<int, int>> buys = {{1, 70}, {2, 63}, {3, 52}, {4, 39}};
  for (const auto& [item, balance] : buys) {
    const HttpResult r = Call("GET", "/api/qel/buy?id=" + std::to_string(item), a.token);
    // ASSERT stops at the first failed purchase, since the later balances would be wrong as well.
    ASSERT_EQ(r.status, 200) << "item " << item << ": " << r.body;
    const auto j = json::parse(r.body);
    EXPECT_EQ(j.at("p"), balance) << "item " << item;
    // Stays at the two credited ads: spending points must not touch the ad count.
    EXPECT_EQ(j.at("l"), 2);
    EXPECT_EQ(j.at("n"), kName);
    EXPECT_EQ(j.at("v"), 70);
    EXPECT_TRUE(j.at("t").is_string());
    EXPECT_EQ(j.at("prices"), json::parse(R"({"1":30,"2":7,"3":11,"4":13})")) << "the prices it charges";
  }
  EXPECT_EQ(Points(a.token), 39);
  EXPECT_EQ(Refresh(a.token).at("prices"), json::parse(R"({"1":30,"2":7,"3":11,"4":13})"));
}

TEST_P(ApiTest, ShopRefusalsChangeNothing) {
  Start({"--price-medicine", "30", "--points-per-ad", "20"});
  const Account a = Register("picky@example.cn");
  Credit(a.id);
  // "id=1" asks 30 points against a balance of 20.
  const std::vector<std::pair<std::string, int>> cases = {
      {"id=0", 403}, {"id=5", 403}, {"id=-1", 403},  {"id=99999999999", 403}, {"id=1", 403},   {"id=abc", 400},
      {"id=", 400},  {"", 400},     {"item=1", 400}, {"id=1&id=2", 400},      {"id=%ZZ", 400}, {"id=2.0", 400},
  };
  // A whole number that cannot be bought gets 403, even one as large as 99999999999; a missing,
  // repeated or unreadable id gets 400.
  for (const auto& [query, status] : cases) {
    // The question mark is added only when there is a query, so the empty row sends a bare path.
    ExpectRefusal(Call("GET", "/api/qel/buy" + (query.empty() ? "" : "?" + query), a.token), status, query);
  }
  EXPECT_EQ(Points(a.token), 20) << "no refused purchase may charge anything";
}

TEST_P(ApiTest, ParallelPurchasesNeverOverspend) {
  // 70 points at 7 each pay for exactly ten purchases. Four threads and eight database connections
  // let the requests overlap, so a balance checked in one step and charged in another could be
  // overspent.
  Start({"--price-fair-ticket", "7", "--points-per-ad", "70", "--threads", "4", "--db-pool", "8"});
  const Account a = Register("rush@example.cn");
  Credit(a.id);
  ASSERT_EQ(Points(a.token), 70);
  constexpr int kBuyers = 50;
  // One slot per buyer, written by its thread alone and read after the join.
  std::vector<int> statuses(kBuyers, 0);
  std::vector<std::thread> buyers;
  buyers.reserve(kBuyers);
  for (int i = 0; i < kBuyers; ++i) {
    buyers.emplace_back([&, i] { statuses[i] = Call("GET", "/api/qel/buy?id=2", a.token).status; });
  }
  for (auto& t : buyers) t.join();
  const auto ok = std::count(statuses.begin(), statuses.end(), 200);
  // Counted by status and not as the remainder, so a server error under contention fails the test
  // instead of passing as a refusal.
  const auto refused = std::count(statuses.begin(), statuses.end(), 403);
  EXPECT_EQ(ok, 10) << "exactly the ten purchases the balance covers succeed";
  EXPECT_EQ(refused, kBuyers - 10) << "all others are refused for want of points";
  EXPECT_EQ(Points(a.token), 0);
}

// The look-ups of the calls on one I/O thread are out on its connection together and answered in
// turn: each caller still gets its own account, and an unknown token among them is refused
// without failing the others.
TEST_P(ApiTest, ConcurrentCallsEachSeeTheirOwnAccount) {
  Start({"--points-per-ad", "10", "--threads", "2"});
  constexpr int kAccounts = 9;  // account i holds 10 * i points (at most nine ads a day)
  std::vector<Account> accounts;
  for (int i = 0; i < kAccounts; ++i) {
    accounts.push_back(Register("crowd" + std::to_string(i) + "@example.cn"));
    // Account 3, for example, gets three credits and holds 30 points. The balances all differ, so
    // a reply meant for another account can be told by its points.
    for (int c = 0; c < i; ++c) Credit(accounts.back().id);
  }
  // Two callers for each account and one with a token nobody holds, all at once.
  constexpr int kCallers = 2 * kAccounts + 1;
  constexpr int kRounds = 20;
  // Stays empty while a caller sees what it should; otherwise it holds the first bad reply.
  std::vector<std::string> wrong(kCallers);
  std::vector<std::thread> callers;
  callers.reserve(kCallers);
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      // Callers 0 and 1 use account 0, callers 16 and 17 use account 8, and caller 18 gets 9,
      // which equals kAccounts and marks the unknown token.
      const int i = c / 2;
      // A caller stops after its first mismatch, so that later rounds do not overwrite it.
      for (int round = 0; round < kRounds && wrong[c].empty(); ++round) {
        if (i == kAccounts) {
          const HttpResult r = Call("GET", "/api/qel/refresh", std::string(64, 'a'));
          if (r.status != 401) wrong[c] = "unknown token answered " + std::to_string(r.status);
          continue;
        }
        const HttpResult r = Call("GET", "/api/qel/refresh", accounts[i].token);
        const auto j = nlohmann::json::parse(r.body, nullptr, false);
        // The fallback of -1 is a balance no account has, so a reply without p counts as wrong,
        // even for account 0.
        if (r.status != 200 || !j.is_object() || j.value("p", -1) != 10 * i)
          wrong[c] = std::to_string(r.status) + " " + r.body;
      }
    });
  }
  for (auto& t : callers) t.join();
  // Reported after the join, so that each failure names its caller.
  for (int c = 0; c < kCallers; ++c) EXPECT_EQ(wrong[c], "") << "caller " << c;
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ApiTest, ::testing::Values(Backend::Sqlite), BackendName);
INSTANTIATE_TEST_SUITE_P(Postgres, ApiTest, ::testing::Values(Backend::Postgres), BackendName);

}  // namespace
}  // namespace qf::server::testing
