// The services in-process on both stores, on a clock the tests move: the time rules at their exact
// edges, the shop's charge at the balance boundary and its ledger, and the login throttle's reset.
#include <libpq-fe.h>
#include <utility>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <thread>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <memory>

#include "account_service.h"
#include "adnet_service.h"
#include "crypto.h"
#include "game_service.h"
#include "reply.h"
#include "server_log.h"
#include "server_test.h"
#include "ssv.h"
#include "unix_time.h"

namespace qf::server::testing {
namespace {

using nlohmann::json;

// Runs the game, account and ad services in the test process against a real store, on a clock that
// moves only when a test moves it. Request helpers build a form or query, spawn the service's
// coroutine on io_ and run that context until the reply is there. An ad's completion goes from
// AdnetService through a reward hook into GameService::RewardCallback, and two counters can make
// that hook fail. Tests change settings between calls to put a limit or price at its edge. The
// race fixture adds libpq connections that hold a row lock while a service call waits.
class ManualClock final : public Clock {
 public:
  std::int64_t NowMillis() const override { return ms_.load(); }
  void SetSeconds(std::int64_t s) { ms_ = s * 1000; }
  void AdvanceMillis(std::int64_t ms) { ms_ += ms; }
  void AdvanceSeconds(std::int64_t s) { ms_ += s * 1000; }

 private:
  std::atomic<std::int64_t> ms_{0};
};

// One second before a UTC midnight (in October 2024).
constexpr std::int64_t kDay = 20000;
// 20000 * 86400 + 86399 = 1728086399; one second more is 1728086400, the first second of day
// 20001.
constexpr std::int64_t kBeforeMidnight = kDay * 86400 + 86399;

// A request whose texts live as long as it does.
struct OwnedRequest {
  std::string method, path, query, body, authorization;
  std::string remote = "192.0.2.7";
  // The helpers keep the OwnedRequest as a local until Run returns, so whatever the Request refers
  // to outlives the coroutine that reads it.
  Request View() const {
    Request r;
    r.method = method;
    r.path = path;
    r.query = query;
    r.body = body;
    r.contentType = "application/x-www-form-urlencoded";
    r.authorization = authorization;
    r.version = "70";
    r.remote = remote;
    return r;
  }
};

// Takes the database, the data directory and the callback signing from ServerTest, but calls none
// of its start methods: the services are built here and called directly.
class TimeRulesTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function. Without this
    // check the set-up below would go on with a fixture that is not ready.
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    log_ = std::make_unique<ServerLog>(LogSink::Open("off", stderr, false, error));
    // A small hashing cost matters here because each test signs accounts up and some log in many
    // times.
    settings_.pwhashOps = 1;
    settings_.pwhashMemKib = 8;
    settings_.pointsPerAd = 10;
    settings_.adDuration = 15;
    store_ = OpenStore(database_, 2, *log_, error);
    ASSERT_NE(store_, nullptr) << error;
    std::string key;
    bool created = false;
    // This key has to match the one RewardQuery signs with, kTestKeyHex by default. With a newly
    // made key the queries built by Callback would fail their signature check.
    ASSERT_TRUE(LoadOrCreateKey(dir_ + "/ssv.key", key, created, error)) << error;
    clock_.SetSeconds(kBeforeMidnight);
    game_ = std::make_unique<GameService>(settings_, *store_, *log_, pool_, key, clock_);
    accounts_ = std::make_unique<AccountService>(settings_, *store_, *log_, pool_, clock_);
    adnet_ = std::make_unique<AdnetService>(
        settings_, *store_, *log_, key,
        [this](std::string query) -> asio::awaitable<Reply> {
          // Checked before RewardCallback runs, so nothing has been credited and a retry still has
          // to pay.
          if (failBeforeCredit_ > 0) {
            --failBeforeCredit_;
            co_return ErrorReply(500, msg::kInternal);
          }
          // The request is a local of the coroutine, so its texts stay in the coroutine's frame
          // while the callback is suspended.
          OwnedRequest r{"GET", "/api/ssv/reward", query, "", ""};
          const Request request = r.View();
          auto call = game_->RewardCallback(request);
          Reply answer = co_await std::move(call);
          if (failAfterCredit_ > 0) {  // credited, but the answer is lost on its way back
            --failAfterCredit_;
            co_return ErrorReply(502, msg::kInternal);
          }
          co_return answer;
        },
        clock_);
  }

  // Runs one service call to its end on the context the store's connections live on.
  template <class Awaitable>
  Reply Run(Awaitable a) {
    // use_future hands the coroutine's result over as a future; an exception thrown inside the
    // service comes out of get() in the test.
    auto done = asio::co_spawn(io_, std::move(a), asio::use_future);
    // A context that ran out of work stays stopped. Without restart the second call's run() would
    // return at once and get() would block for ever.
    io_.restart();
    io_.run();
    return done.get();
  }
  // A body that is not JSON, or has no message, gives an empty string, so the comparison in the
  // test fails instead of throwing.
  static std::string Message(const Reply& r) {
    const auto j = json::parse(r.body, nullptr, false);
    return j.is_object() && j.contains("message") ? j["message"].get<std::string>() : "";
  }

  // at() throws when the reply has no id or token, so a refused sign-up ends the test here and not
  // later with an account of id 0.
  Account SignUp(const std::string& email) {
    const std::string password = "goodpass1";
    OwnedRequest r{
        "POST", "/api/register", "",
        Encode({{"name", kName}, {"email", email}, {"password", password}, {"password_confirmation", password}}), ""};
    const Reply reply = Run(game_->Register(r.View()));
    EXPECT_EQ(reply.status, 200u) << reply.body;
    const auto j = json::parse(reply.body);
    return {j.at("id").get<std::int64_t>(), j.at("api_token").get<std::string>(), email, password};
  }
  // The login throttle counts by the sender's address, which `from` sets; the default is the same
  // address that other requests carry.
  Reply Login(const std::string& email, const std::string& password, const std::string& from = "192.0.2.7") {
    OwnedRequest r{"POST", "/api/login", "", Encode({{"email", email}, {"password", password}}), ""};
    r.remote = from;
    return Run(game_->Login(r.View()));
  }
  Reply ChangePassword(const std::string& token, const std::string& password, const std::string& fresh) {
    OwnedRequest r{"POST", "/api/account/password", "", Encode({{"password", password}, {"new_password", fresh}}),
                   "Bearer " + token};
    return Run(accounts_->ChangePassword(r.View()));
  }
  Reply Upload(const std::string& token) {
    OwnedRequest r{"PUT", "/api/qel/saved", "", Encode({{"ver", "70"}, {"save", R"({"day":1})"}}), "Bearer " + token};
    return Run(game_->UploadSave(r.View()));
  }
  // Runs a store call to its end, as the services do.
  StoreStatus Await(StoreCall call) {
    auto done = asio::co_spawn(io_, std::move(call), asio::use_future);
    io_.restart();
    io_.run();
    return done.get();
  }
  Reply RefreshAs(const std::string& token) {
    OwnedRequest r{"GET", "/api/qel/refresh", "", "", "Bearer " + token};
    return Run(game_->Refresh(r.View()));
  }
  // A body that does not parse becomes a discarded value, and the at() calls in the tests then
  // throw instead of reading a wrong number.
  json RefreshBody(const std::string& token) {
    const Reply r = RefreshAs(token);
    EXPECT_EQ(r.status, 200u) << r.body;
    return json::parse(r.body, nullptr, false);
  }
  // tx_ rises with each call, so no two callbacks share a transaction id and a refusal here is
  // never that of a replay. The timestamp is the caller's, which lets a test send one from the
  // past or the future.
  Reply Callback(std::int64_t userId, std::int64_t timestamp) {
    OwnedRequest r{"GET", "/api/ssv/reward", RewardQuery(userId, "clock-tx-" + std::to_string(++tx_), timestamp), "",
                   ""};
    return Run(game_->RewardCallback(r.View()));
  }
  Reply Buy(const std::string& token, int item) {
    OwnedRequest r{"GET", "/api/qel/buy", "id=" + std::to_string(item), "", "Bearer " + token};
    return Run(game_->Buy(r.View()));
  }
  Reply AdnetCall(const char* path, const Fields& form) {
    OwnedRequest r{"POST", path, "", Encode(form), ""};
    if (std::string_view(path) == "/adnet/v1/load") return Run(adnet_->Load(r.View()));
    if (std::string_view(path) == "/adnet/v1/skip") return Run(adnet_->Skip(r.View()));
    return Run(adnet_->Complete(r.View()));
  }
  // The ad's length and its expiry are both counted from this call, so tests load first and move
  // the clock afterwards.
  std::string LoadAd(std::int64_t userId) {
    const Reply r = AdnetCall("/adnet/v1/load", {{"slot", kSlot}, {"user_id", std::to_string(userId)}});
    EXPECT_EQ(r.status, 200u) << r.body;
    return json::parse(r.body).at("impression_id").get<std::string>();
  }
  // Rows of a query's single count, read from the database itself, not through the store.
  long long Count(const std::string& sql) {
    // Stays -1 when opening, preparing or reading fails, so that a failure cannot pass for a count
    // of 0.
    long long n = -1;
    if (database_.rfind("sqlite:", 0) == 0) {
      sqlite3* db = nullptr;
      if (sqlite3_open(database_.substr(7).c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
          n = sqlite3_column_int64(st, 0);
        }
        // Finalizing comes before the close, because sqlite3_close refuses a connection that still
        // has statements. A null statement, left by a failed prepare, is a harmless no-op.
        sqlite3_finalize(st);
      }
      // sqlite3_open usually gives a handle even when it fails, so the close stands outside the
      // check.
      sqlite3_close(db);
    } else {
      // Whatever follows the first colon is passed to libpq, so it has to be a conninfo string of
      // key=value pairs; a URL would lose its scheme here.
      PGconn* c = PQconnectdb(database_.substr(database_.find(':') + 1).c_str());
      if (PQstatus(c) == CONNECTION_OK) {
        PGresult* res = PQexec(c, sql.c_str());
        if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1) n = std::atoll(PQgetvalue(res, 0, 0));
        PQclear(res);
      }
      // libpq returns a connection object for a failed attempt too, and it must be freed the same
      // way.
      PQfinish(c);
    }
    return n;
  }

  // Tests change these after the services were built and expect the next call to follow, so the
  // services have to read them at call time and not keep copies.
  Settings settings_;
  ManualClock clock_;
  // One hashing thread, with room for 16 waiting jobs.
  HashPool pool_{1, 16};
  asio::io_context io_;  ///< before the store: its connections are registered with it
  // The order from here on matters: members are destroyed in reverse, so the services go before
  // the store they use and the store before the log it was opened with.
  std::unique_ptr<ServerLog> log_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<GameService> game_;
  std::unique_ptr<AccountService> accounts_;
  std::unique_ptr<AdnetService> adnet_;
  int tx_ = 0;
  int failBeforeCredit_ = 0;  ///< callbacks the game server answers with a 5xx without crediting
  int failAfterCredit_ = 0;   ///< callbacks that credit but whose answer comes back as a 5xx
};

TEST_P(TimeRulesTest, TokenExpiresAtItsLifetime) {
  // Set before SignUp, because that call issues the token whose lifetime is tested.
  settings_.tokenTtl = 1000;
  const Account a = SignUp("brief@example.cn");
  clock_.AdvanceSeconds(999);
  EXPECT_EQ(RefreshAs(a.token).status, 200u) << "one second before its lifetime ends";
  clock_.AdvanceSeconds(1);
  EXPECT_EQ(RefreshAs(a.token).status, 401u) << "at token_ttl the token is no longer valid";
}

TEST_P(TimeRulesTest, UtcDayChangeResetsTheAdCount) {
  settings_.adDailyLimit = 2;
  const Account a = SignUp("nightowl@example.cn");
  // The clock stands at 23:59:59, so these two callbacks fill the old day's limit of 2 and the
  // third is refused.
  EXPECT_EQ(Callback(a.id, clock_.NowSeconds()).status, 200u);
  EXPECT_EQ(Callback(a.id, clock_.NowSeconds()).status, 200u);
  const Reply over = Callback(a.id, clock_.NowSeconds());
  EXPECT_EQ(over.status, 403u);
  EXPECT_EQ(Message(over), msg::kAdLimit);
  EXPECT_EQ(RefreshBody(a.token).at("l"), 2);

  clock_.AdvanceSeconds(1);  // 00:00:00 UTC of the next day
  EXPECT_EQ(RefreshBody(a.token).at("l"), 0) << "a new day has no ads yet";
  const Reply first = Callback(a.id, clock_.NowSeconds());
  ASSERT_EQ(first.status, 200u) << first.body;
  EXPECT_EQ(json::parse(first.body).at("l"), 1);
  EXPECT_EQ(Callback(a.id, clock_.NowSeconds()).status, 200u);
  EXPECT_EQ(Callback(a.id, clock_.NowSeconds()).status, 403u) << "the new day has its own limit";
  const json refresh = RefreshBody(a.token);
  EXPECT_EQ(refresh.at("l"), 2);
  // Four credited ads of 10 points, two on each side of midnight; the two refused callbacks added
  // nothing.
  EXPECT_EQ(refresh.at("p"), 40);
}

TEST_P(TimeRulesTest, RewardCallbackWindowIsFiveMinutesEachWay) {
  // The cases below are written out for a window of 300 s. If the default changes, the test stops
  // here with a clear cause.
  ASSERT_EQ(settings_.ssvWindow, 300);
  const Account a = SignUp("window@example.cn");
  const std::int64_t now = clock_.NowSeconds();
  const std::pair<std::int64_t, unsigned> cases[] = {
      {now - 300, 200}, {now - 301, 403}, {now + 300, 200}, {now + 301, 403}};
  for (const auto& [timestamp, status] : cases) {
    const Reply r = Callback(a.id, timestamp);
    EXPECT_EQ(r.status, status) << "callback sent " << timestamp - now << " s from our clock: " << r.body;
    // 403 also answers a reached ad limit or a short balance, so the message has to show that the
    // timestamp was the reason.
    if (status == 403) { EXPECT_EQ(Message(r), msg::kStaleCallback); }
  }
  // Only the two callbacks exactly 300 s away were paid, 10 points each.
  EXPECT_EQ(RefreshBody(a.token).at("p"), 20);
}

TEST_P(TimeRulesTest, AnAdPaysOnlyOnceItHasRunItsLength) {
  settings_.adDuration = 1;
  const Account a = SignUp("viewer@example.cn");
  const std::string id = LoadAd(a.id);
  clock_.AdvanceMillis(999);
  // An early attempt must not use the impression up: the same id is paid one millisecond later.
  const Reply early = AdnetCall("/adnet/v1/complete", {{"impression_id", id}});
  EXPECT_EQ(early.status, 403u);
  EXPECT_EQ(Message(early), msg::kImpressionEarly);
  clock_.AdvanceMillis(1);
  const Reply done = AdnetCall("/adnet/v1/complete", {{"impression_id", id}});
  ASSERT_EQ(done.status, 200u) << done.body;
  EXPECT_EQ(json::parse(done.body), json::parse(R"({"rewarded":true,"points":10})"));
  EXPECT_EQ(RefreshBody(a.token).at("p"), 10);
}

TEST_P(TimeRulesTest, AnUncompletedAdExpiresAfterItsWait) {
  settings_.adDuration = 1;
  settings_.impressionTtl = 60;
  const Account a = SignUp("late@example.cn");
  const std::string kept = LoadAd(a.id);
  // Two impressions are loaded at the same moment because completing the first closes it; the
  // second is left to show the expiry.
  const std::string dropped = LoadAd(a.id);
  // The last accepted moment is the ad's length plus its wait, 1 s + 60 s = 61000 ms after
  // loading, and that millisecond still counts.
  clock_.AdvanceMillis(61000);
  EXPECT_EQ(AdnetCall("/adnet/v1/complete", {{"impression_id", kept}}).status, 200u) << "at the last moment";
  clock_.AdvanceMillis(1);
  const Reply late = AdnetCall("/adnet/v1/complete", {{"impression_id", dropped}});
  EXPECT_EQ(late.status, 403u);
  EXPECT_EQ(Message(late), msg::kImpressionExpired);
}

TEST_P(TimeRulesTest, ASkippedAdPaysNothingEvenAfterItsLength) {
  settings_.adDuration = 1;
  const Account a = SignUp("skipper@example.cn");
  const std::string id = LoadAd(a.id);
  EXPECT_EQ(AdnetCall("/adnet/v1/skip", {{"impression_id", id}}).status, 200u);
  // 1500 ms is past the ad's length of 1000 ms, so the refusal below comes from the skip and not
  // from completing too early.
  clock_.AdvanceMillis(1500);
  const Reply r = AdnetCall("/adnet/v1/complete", {{"impression_id", id}});
  EXPECT_EQ(r.status, 403u);
  EXPECT_EQ(Message(r), msg::kImpressionClosed);
  EXPECT_EQ(RefreshBody(a.token).at("p"), 0);
}

TEST_P(TimeRulesTest, ACompletionRefusedWithA5xxIsPaidOnceOnItsRetry) {
  settings_.adDuration = 1;
  const Account a = SignUp("retry@example.cn");
  const std::string id = LoadAd(a.id);
  clock_.AdvanceMillis(1000);
  failBeforeCredit_ = 1;
  // The hook's 500 reaches the player as a 503, which asks for a later retry; the impression must
  // not stay closed after it.
  const Reply busy = AdnetCall("/adnet/v1/complete", {{"impression_id", id}});
  EXPECT_EQ(busy.status, 503u);
  EXPECT_EQ(Message(busy), msg::kBusy);
  EXPECT_EQ(RefreshBody(a.token).at("p"), 0);
  const Reply retried = AdnetCall("/adnet/v1/complete", {{"impression_id", id}});
  ASSERT_EQ(retried.status, 200u) << "the impression was open again for the retry: " << retried.body;
  EXPECT_EQ(json::parse(retried.body), json::parse(R"({"rewarded":true,"points":10})"));
  // Once paid, the impression is closed, so a further attempt is refused and the balance stays at
  // 10.
  const Reply again = AdnetCall("/adnet/v1/complete", {{"impression_id", id}});
  EXPECT_EQ(again.status, 403u);
  EXPECT_EQ(Message(again), msg::kImpressionClosed);
  EXPECT_EQ(RefreshBody(a.token).at("p"), 10);

  // A credit whose answer was lost: the retry carries the same transaction id and pays nothing more.
  const std::string lost = LoadAd(a.id);
  clock_.AdvanceMillis(1000);
  // RewardCallback runs and credits the points, then the hook throws its answer away and reports a
  // 502.
  failAfterCredit_ = 1;
  EXPECT_EQ(AdnetCall("/adnet/v1/complete", {{"impression_id", lost}}).status, 503u);
  // The impression is open again here as well, but the credit already recorded under its
  // transaction id stops a second payment.
  const Reply replay = AdnetCall("/adnet/v1/complete", {{"impression_id", lost}});
  EXPECT_EQ(replay.status, 403u);
  EXPECT_EQ(Message(replay), msg::kDuplicateReward);
  const json refresh = RefreshBody(a.token);
  // 10 points from each of the two impressions, although each took two attempts to settle.
  EXPECT_EQ(refresh.at("p"), 20);
  EXPECT_EQ(refresh.at("l"), 2);
}

TEST_P(TimeRulesTest, PurchaseAtTheExactBalanceWritesOneLedgerRow) {
  const Account a = SignUp("exact@example.cn");
  ASSERT_EQ(Callback(a.id, clock_.NowSeconds()).status, 200u);  // a balance of 10
  settings_.priceMedicine = 11;
  // Item 1 costs priceMedicine, so the balance of 10 is one point short of 11.
  const Reply short_ = Buy(a.token, 1);
  EXPECT_EQ(short_.status, 403u) << "a balance of price - 1 is refused";
  EXPECT_EQ(Message(short_), msg::kNotEnoughPoints);
  EXPECT_EQ(RefreshBody(a.token).at("p"), 10);
  const std::string mine = " FROM purchases WHERE account_id = " + std::to_string(a.id);
  EXPECT_EQ(Count("SELECT count(*)" + mine), 0);

  settings_.priceMedicine = 10;
  const Reply bought = Buy(a.token, 1);
  ASSERT_EQ(bought.status, 200u) << "a balance equal to the price is accepted: " << bought.body;
  EXPECT_EQ(json::parse(bought.body).at("p"), 0);
  EXPECT_EQ(Count("SELECT count(*)" + mine), 1);
  // created_at has to equal the manual clock's time, which shows that the row is stamped from the
  // service's clock and not from the database's own.
  EXPECT_EQ(Count("SELECT count(*)" + mine +
                  " AND item = 1 AND price = 10 AND created_at = " + std::to_string(clock_.NowSeconds())),
            1);
  // The first purchase left a balance of 0, so the same item at 10 is now refused.
  EXPECT_EQ(Buy(a.token, 1).status, 403u);
  EXPECT_EQ(Count("SELECT count(*)" + mine), 1) << "a refusal writes no row";
}

TEST_P(TimeRulesTest, SuccessfulLoginClearsTheFailedAttempts) {
  const Account a = SignUp("forgetful@example.cn");
  const int limit = settings_.loginLimitAccount;
  // This uses all attempts but one. If the correct login after it did not clear the count, the
  // next loop would be throttled before its end.
  for (int i = 1; i < limit; ++i) EXPECT_EQ(Message(Login(a.email, "wrongpass1")), msg::kWrongLogin) << i;
  EXPECT_EQ(Login(a.email, a.password).status, 200u) << "the limit's last attempt";
  for (int i = 1; i <= limit; ++i) {
    EXPECT_EQ(Message(Login(a.email, "wrongpass1")), msg::kWrongLogin) << "attempt " << i << " after the login";
  }
  // The password is right, yet the login is refused: once the limit is reached the answer no
  // longer depends on the password.
  EXPECT_EQ(Message(Login(a.email, a.password)), msg::kTooManyAttempts) << "the count starts again from the login";
  // The clock has not moved since the first attempt, so the window ends exactly loginWindow
  // seconds from here. The refused attempts in between must not extend it.
  clock_.AdvanceSeconds(settings_.loginWindow - 1);
  EXPECT_EQ(Message(Login(a.email, a.password)), msg::kTooManyAttempts) << "one second before the window ends";
  clock_.AdvanceSeconds(1);
  EXPECT_EQ(Login(a.email, a.password).status, 200u) << "a new window, at the end of the old one";
}

TEST_P(TimeRulesTest, GuessesFromOneAddressDoNotLockTheOthersOut) {
  // Two limits work side by side: loginLimitAccount holds for one address's tries on the account,
  // loginCeilingAccount for the tries on it from all addresses together.
  settings_.loginLimitAccount = 3;
  settings_.loginCeilingAccount = 8;
  const Account a = SignUp("owner@example.cn");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Message(Login(a.email, "guess-" + std::to_string(i), "203.0.113.5")), msg::kWrongLogin);
  EXPECT_EQ(Message(Login(a.email, a.password, "203.0.113.5")), msg::kTooManyAttempts) << "the guessing address";
  EXPECT_EQ(Login(a.email, a.password, "198.51.100.9").status, 200u) << "the owner elsewhere";

  // Many addresses together pass the account's ceiling: from then on one attempt a second is
  // checked, whoever makes it, and none is locked out for the window.
  for (int i = 0; i < 4; ++i) {
    // Each guess comes from a new address, so none gets near the limit of 3 for one address and
    // only the account's ceiling can act.
    EXPECT_EQ(Message(Login(a.email, "guess-x", "203.0.113." + std::to_string(20 + i))), msg::kWrongLogin) << i;
  }
  EXPECT_EQ(Message(Login(a.email, "guess-y", "203.0.113.30")), msg::kAccountBusy) << "the second attempt of a second";
  const Reply paced = Login(a.email, a.password, "198.51.100.9");
  EXPECT_EQ(Message(paced), msg::kAccountBusy) << "the owner waits a moment too";
  // A wait of one second fits the pace of one checked attempt a second; a full lock-out would name
  // a longer one.
  EXPECT_EQ(paced.retryAfter, 1);
  clock_.AdvanceSeconds(1);
  EXPECT_EQ(Login(a.email, a.password, "198.51.100.9").status, 200u) << "the next second lets the owner in";

  // Signed in, the owner changes the password whatever others tried.
  EXPECT_EQ(ChangePassword(a.token, a.password, "new-pass-2024").status, 200u);
}

TEST_P(TimeRulesTest, ATokenIsIssuedOnlyAgainstTheCurrentPassword) {
  const Account a = SignUp("racing@example.cn");
  Credentials checked;
  // Takes what a login holds while it checks a password: the hash and the password generation of
  // that moment, both of which go stale with the change below.
  ASSERT_EQ(Await(store_->FindLogin(a.email, checked)), StoreStatus::Ok);
  // A password change is acknowledged while a login with the old password is still being checked.
  ASSERT_EQ(ChangePassword(a.token, a.password, "new-pass-2024").status, 200u);
  // An expiry an hour ahead rules out the token's lifetime as the reason for the refusal.
  const std::int64_t expires = clock_.NowSeconds() + 3600;
  // AddToken is given the generation the password was checked under. The change has raised it
  // since, so no account matches and no token is stored.
  EXPECT_EQ(Await(store_->AddToken(std::string(64, 'a'), a.id, checked.passwordGen, expires)), StoreStatus::NotFound)
      << "the login that checked the old password gets no token";
  // Nor may that login's rehash put the old password back.
  ASSERT_EQ(Await(store_->SetPasswordHash(a.id, checked.passwordHash, checked.passwordGen)), StoreStatus::Ok);
  // SetPasswordHash answered Ok for a stale generation too, so only these two logins show that the
  // new password was left in place.
  EXPECT_EQ(Login(a.email, "new-pass-2024").status, 200u);
  EXPECT_EQ(Message(Login(a.email, a.password)), msg::kWrongLogin);
  // A change checked against a password that was replaced meanwhile is refused, like a wrong one.
  EXPECT_EQ(Await(store_->ReplacePassword(a.id, checked.passwordHash, checked.passwordGen, "")), StoreStatus::Conflict);
  // The account still exists, so a stale generation gives Conflict here, where a deleted account
  // would give NotFound.
  EXPECT_EQ(Await(store_->DeleteAccount(a.id, Sha256Hex(a.email), checked.passwordGen)), StoreStatus::Conflict);
  EXPECT_EQ(RefreshAs(a.token).status, 200u) << "the changer's own session goes on";
}

TEST_P(TimeRulesTest, CallsAfterTheirAccountWasDeletedFindNoAccount) {
  // Each call's token was checked before the deletion; its write comes after.
  const Account a = SignUp("gone@example.cn");
  Credentials login;
  // Read while the account exists, so that the later calls carry a hash and generation that were
  // once valid.
  ASSERT_EQ(Await(store_->FindLogin(a.email, login)), StoreStatus::Ok);
  ASSERT_EQ(Await(store_->DeleteAccount(a.id, Sha256Hex(a.email), kAnyPasswordGen)), StoreStatus::Ok);
  std::int64_t balance = -1;
  EXPECT_EQ(Await(store_->PutSave(a.id, 70, "{}", clock_.NowSeconds())), StoreStatus::NotFound) << "upload";
  // A price of 0 is covered by any balance, so the refusal can only mean that the account is gone.
  EXPECT_EQ(Await(store_->Purchase(a.id, 2, 0, clock_.NowSeconds(), balance)), StoreStatus::NotFound) << "purchase";
  EXPECT_EQ(Await(store_->AddToken(std::string(64, 'b'), a.id, login.passwordGen, clock_.NowSeconds() + 60)),
            StoreStatus::NotFound)
      << "a login's token";
  EXPECT_EQ(Await(store_->ReplacePassword(a.id, login.passwordHash, kAnyPasswordGen, "")), StoreStatus::NotFound);
  EXPECT_EQ(Await(store_->DeleteAccount(a.id, Sha256Hex(a.email), kAnyPasswordGen)), StoreStatus::NotFound);
}

// Separate instantiations give each backend its own test name prefix, so one of them can be picked
// or left out with a filter.
INSTANTIATE_TEST_SUITE_P(Sqlite, TimeRulesTest, ::testing::Values(Backend::Sqlite), BackendName);
INSTANTIATE_TEST_SUITE_P(Postgres, TimeRulesTest, ::testing::Values(Backend::Postgres), BackendName);

// PostgreSQL lets a call run beside a deletion or a password change and wait for it: the call must
// then see its outcome, not the balance of its snapshot, a foreign key's failure or the old password.
class DeletionRaceTest : public TimeRulesTest {
 protected:
  // Deletes the account in a transaction held open until `call` waits for its lock.
  Reply DuringDeletion(const Account& a, const std::function<Reply()>& call) {
    return During("DELETE FROM accounts WHERE id = " + std::to_string(a.id), call);
  }
  // Runs `sql` in a transaction held open until `call` waits for its lock.
  Reply During(const std::string& sql, const std::function<Reply()>& call) {
    const std::string conninfo = database_.substr(database_.find(':') + 1);
    // The deleter holds the lock in its open transaction while the watcher polls from outside it;
    // the service call uses the store's own connections.
    PGconn* deleter = PQconnectdb(conninfo.c_str());
    PGconn* watcher = PQconnectdb(conninfo.c_str());
    // Folds a result into one string: the value of a single row, empty when there are no rows, or
    // "failed". Callers can then check the outcome with one comparison.
    auto exec = [](PGconn* c, const std::string& text) {
      PGresult* r = PQexec(c, text.c_str());
      const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
      std::string value = ok && PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : "";
      PQclear(r);
      return ok ? value : std::string("failed");
    };
    // PQexec stops at the first error and returns the last command's result, so an empty string
    // means that both BEGIN and the statement went through.
    EXPECT_EQ(exec(deleter, "BEGIN; " + sql), "");
    std::atomic<bool> waited{false};
    // The commit needs a thread of its own: call() keeps this one inside io_.run() until the lock
    // is released, so a commit placed after it would never be reached.
    std::thread commit([&] {
      // If the call never waits for a lock, the polling ends after 20 s and the commit still
      // happens; the test then fails on `waited` instead of hanging.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (std::chrono::steady_clock::now() < deadline && !waited) {
        // Counts lock waits in the whole database, not those of one connection, so nothing else
        // may be blocked there during the test.
        waited = exec(watcher,
                      "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                      "AND datname = current_database()") != "0";
      }
      exec(deleter, "COMMIT");
    });
    Reply r = call();
    // The thread uses both connections, so it has to end before they are closed.
    commit.join();
    PQfinish(watcher);
    PQfinish(deleter);
    EXPECT_TRUE(waited) << "the call never waited for the deletion";
    return r;
  }
};

TEST_P(DeletionRaceTest, CallsThatWaitedForTheDeletionFindNoAccount) {
  // Item 2 costs 10 and one callback credits 10, so the balance covers the price and a refusal has
  // to come from the deletion.
  settings_.priceFairTicket = 10;
  const Account buyer = SignUp("buyer@example.cn");
  ASSERT_EQ(Callback(buyer.id, clock_.NowSeconds()).status, 200u);  // enough points for the purchase
  const Reply bought = DuringDeletion(buyer, [&] { return Buy(buyer.token, 2); });
  EXPECT_EQ(bought.status, 401u) << "not 'not enough points': " << bought.body;

  const Account saver = SignUp("saver@example.cn");
  const Reply saved = DuringDeletion(saver, [&] { return Upload(saver.token); });
  EXPECT_EQ(saved.status, 401u) << "not a foreign-key failure: " << saved.body;

  const Account player = SignUp("player@example.cn");
  // The password is correct, so the wrong-login answer can only come from the account having gone
  // while the login was under way.
  const Reply login = DuringDeletion(player, [&] { return Login(player.email, player.password); });
  EXPECT_EQ(Message(login), msg::kWrongLogin) << "no token for a deleted account: " << login.body;

  // The password is replaced (as ReplacePassword does) while a login with the old one waits.
  const Account changer = SignUp("changer@example.cn");
  // Only the generation is raised and the stored hash stays as it was, so the password itself
  // would still match. The refusal rests on the generation alone.
  const Reply old =
      During("UPDATE accounts SET password_gen = password_gen + 1 WHERE id = " + std::to_string(changer.id),
             [&] { return Login(changer.email, changer.password); });
  EXPECT_EQ(Message(old), msg::kWrongLogin) << "no token for the replaced password: " << old.body;
}

// Runs on PostgreSQL only, because During opens libpq connections and finds the waiting call
// through pg_stat_activity.
INSTANTIATE_TEST_SUITE_P(Postgres, DeletionRaceTest, ::testing::Values(Backend::Postgres), BackendName);

}  // namespace
}  // namespace qf::server::testing
