// The services in-process on both stores, on a clock the tests move: the time rules at their exact
// edges, the shop's charge at the balance boundary and its ledger, and the login throttle's reset.
#include <libpq-fe.h>
#include <utility>
#include <sqlite3.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <memory>

#include "adnet_service.h"
#include "game_service.h"
#include "reply.h"
#include "server_log.h"
#include "server_test.h"
#include "ssv.h"
#include "unix_time.h"

namespace qf::server::testing {
namespace {

using nlohmann::json;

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
constexpr std::int64_t kBeforeMidnight = kDay * 86400 + 86399;

// A request whose texts live as long as it does.
struct OwnedRequest {
  std::string method, path, query, body, authorization;
  Request View() const {
    Request r;
    r.method = method;
    r.path = path;
    r.query = query;
    r.body = body;
    r.contentType = "application/x-www-form-urlencoded";
    r.authorization = authorization;
    r.version = "70";
    r.remote = "192.0.2.7";
    return r;
  }
};

class TimeRulesTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    log_ = std::make_unique<ServerLog>(LogSink::Open("off", stderr, false, error));
    settings_.pwhashOps = 1;
    settings_.pwhashMemKib = 8;
    settings_.pointsPerAd = 10;
    settings_.adDuration = 15;
    store_ = OpenStore(database_, 2, *log_, error);
    ASSERT_NE(store_, nullptr) << error;
    std::string key;
    bool created = false;
    ASSERT_TRUE(LoadOrCreateKey(dir_ + "/ssv.key", key, created, error)) << error;
    clock_.SetSeconds(kBeforeMidnight);
    game_ = std::make_unique<GameService>(settings_, *store_, *log_, pool_, key, clock_);
    adnet_ = std::make_unique<AdnetService>(
        settings_, *store_, *log_, key,
        [this](std::string query) -> asio::awaitable<Reply> {
          if (failBeforeCredit_ > 0) {
            --failBeforeCredit_;
            co_return ErrorReply(500, msg::kInternal);
          }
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
    auto done = asio::co_spawn(io_, std::move(a), asio::use_future);
    io_.restart();
    io_.run();
    return done.get();
  }
  static std::string Message(const Reply& r) {
    const auto j = json::parse(r.body, nullptr, false);
    return j.is_object() && j.contains("message") ? j["message"].get<std::string>() : "";
  }

  Account SignUp(const std::string& email) {
    const std::string password = "goodpass1";
    OwnedRequest r{"POST", "/api/register", "",
                   Encode({{"name", kName}, {"email", email}, {"password", password},
                           {"password_confirmation", password}}),
                   ""};
    const Reply reply = Run(game_->Register(r.View()));
    EXPECT_EQ(reply.status, 200u) << reply.body;
    const auto j = json::parse(reply.body);
    return {j.at("id").get<std::int64_t>(), j.at("api_token").get<std::string>(), email, password};
  }
  Reply Login(const std::string& email, const std::string& password) {
    OwnedRequest r{"POST", "/api/login", "", Encode({{"email", email}, {"password", password}}), ""};
    return Run(game_->Login(r.View()));
  }
  Reply RefreshAs(const std::string& token) {
    OwnedRequest r{"GET", "/api/qel/refresh", "", "", "Bearer " + token};
    return Run(game_->Refresh(r.View()));
  }
  json RefreshBody(const std::string& token) {
    const Reply r = RefreshAs(token);
    EXPECT_EQ(r.status, 200u) << r.body;
    return json::parse(r.body, nullptr, false);
  }
  Reply Callback(std::int64_t userId, std::int64_t timestamp) {
    OwnedRequest r{"GET", "/api/ssv/reward",
                   RewardQuery(userId, "clock-tx-" + std::to_string(++tx_), timestamp), "", ""};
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
  std::string LoadAd(std::int64_t userId) {
    const Reply r = AdnetCall("/adnet/v1/load", {{"slot", kSlot}, {"user_id", std::to_string(userId)}});
    EXPECT_EQ(r.status, 200u) << r.body;
    return json::parse(r.body).at("impression_id").get<std::string>();
  }
  // Rows of a query's single count, read from the database itself, not through the store.
  long long Count(const std::string& sql) {
    long long n = -1;
    if (database_.rfind("sqlite:", 0) == 0) {
      sqlite3* db = nullptr;
      if (sqlite3_open(database_.substr(7).c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
          n = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
      }
      sqlite3_close(db);
    } else {
      PGconn* c = PQconnectdb(database_.substr(database_.find(':') + 1).c_str());
      if (PQstatus(c) == CONNECTION_OK) {
        PGresult* res = PQexec(c, sql.c_str());
        if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1) n = std::atoll(PQgetvalue(res, 0, 0));
        PQclear(res);
      }
      PQfinish(c);
    }
    return n;
  }

  Settings settings_;
  ManualClock clock_;
  HashPool pool_{1, 16};
  asio::io_context io_;  ///< before the store: its connections are registered with it
  std::unique_ptr<ServerLog> log_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<GameService> game_;
  std::unique_ptr<AdnetService> adnet_;
  int tx_ = 0;
  int failBeforeCredit_ = 0;  ///< callbacks the game server answers with a 5xx without crediting
  int failAfterCredit_ = 0;   ///< callbacks that credit but whose answer comes back as a 5xx
};

TEST_P(TimeRulesTest, TokenExpiresAtItsLifetime) {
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
  EXPECT_EQ(refresh.at("p"), 40);
}

TEST_P(TimeRulesTest, RewardCallbackWindowIsFiveMinutesEachWay) {
  ASSERT_EQ(settings_.ssvWindow, 300);
  const Account a = SignUp("window@example.cn");
  const std::int64_t now = clock_.NowSeconds();
  const std::pair<std::int64_t, unsigned> cases[] = {
      {now - 300, 200}, {now - 301, 403}, {now + 300, 200}, {now + 301, 403}};
  for (const auto& [timestamp, status] : cases) {
    const Reply r = Callback(a.id, timestamp);
    EXPECT_EQ(r.status, status) << "callback sent " << timestamp - now << " s from our clock: " << r.body;
    if (status == 403) {
      EXPECT_EQ(Message(r), msg::kStaleCallback);
    }
  }
  EXPECT_EQ(RefreshBody(a.token).at("p"), 20);
}

TEST_P(TimeRulesTest, AnAdPaysOnlyOnceItHasRunItsLength) {
  settings_.adDuration = 1;
  const Account a = SignUp("viewer@example.cn");
  const std::string id = LoadAd(a.id);
  clock_.AdvanceMillis(999);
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
  const std::string dropped = LoadAd(a.id);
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
  const Reply busy = AdnetCall("/adnet/v1/complete", {{"impression_id", id}});
  EXPECT_EQ(busy.status, 503u);
  EXPECT_EQ(Message(busy), msg::kBusy);
  EXPECT_EQ(RefreshBody(a.token).at("p"), 0);
  const Reply retried = AdnetCall("/adnet/v1/complete", {{"impression_id", id}});
  ASSERT_EQ(retried.status, 200u) << "the impression was open again for the retry: " << retried.body;
  EXPECT_EQ(json::parse(retried.body), json::parse(R"({"rewarded":true,"points":10})"));
  const Reply again = AdnetCall("/adnet/v1/complete", {{"impression_id", id}});
  EXPECT_EQ(again.status, 403u);
  EXPECT_EQ(Message(again), msg::kImpressionClosed);
  EXPECT_EQ(RefreshBody(a.token).at("p"), 10);

  // A credit whose answer was lost: the retry carries the same transaction id and pays nothing more.
  const std::string lost = LoadAd(a.id);
  clock_.AdvanceMillis(1000);
  failAfterCredit_ = 1;
  EXPECT_EQ(AdnetCall("/adnet/v1/complete", {{"impression_id", lost}}).status, 503u);
  const Reply replay = AdnetCall("/adnet/v1/complete", {{"impression_id", lost}});
  EXPECT_EQ(replay.status, 403u);
  EXPECT_EQ(Message(replay), msg::kDuplicateReward);
  const json refresh = RefreshBody(a.token);
  EXPECT_EQ(refresh.at("p"), 20);
  EXPECT_EQ(refresh.at("l"), 2);
}

TEST_P(TimeRulesTest, PurchaseAtTheExactBalanceWritesOneLedgerRow) {
  const Account a = SignUp("exact@example.cn");
  ASSERT_EQ(Callback(a.id, clock_.NowSeconds()).status, 200u);  // a balance of 10
  settings_.priceMedicine = 11;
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
  EXPECT_EQ(Count("SELECT count(*)" + mine + " AND item = 1 AND price = 10 AND created_at = " +
                  std::to_string(clock_.NowSeconds())),
            1);
  EXPECT_EQ(Buy(a.token, 1).status, 403u);
  EXPECT_EQ(Count("SELECT count(*)" + mine), 1) << "a refusal writes no row";
}

TEST_P(TimeRulesTest, SuccessfulLoginClearsTheFailedAttempts) {
  const Account a = SignUp("forgetful@example.cn");
  const int limit = settings_.loginLimitAccount;
  for (int i = 1; i < limit; ++i) EXPECT_EQ(Message(Login(a.email, "wrongpass1")), msg::kWrongLogin) << i;
  EXPECT_EQ(Login(a.email, a.password).status, 200u) << "the limit's last attempt";
  for (int i = 1; i <= limit; ++i) {
    EXPECT_EQ(Message(Login(a.email, "wrongpass1")), msg::kWrongLogin) << "attempt " << i << " after the login";
  }
  EXPECT_EQ(Message(Login(a.email, a.password)), msg::kTooManyAttempts) << "the count starts again from the login";
  clock_.AdvanceSeconds(settings_.loginWindow - 1);
  EXPECT_EQ(Message(Login(a.email, a.password)), msg::kTooManyAttempts) << "one second before the window ends";
  clock_.AdvanceSeconds(1);
  EXPECT_EQ(Login(a.email, a.password).status, 200u) << "a new window, at the end of the old one";
}

INSTANTIATE_TEST_SUITE_P(Sqlite, TimeRulesTest, ::testing::Values(Backend::Sqlite), BackendName);
INSTANTIATE_TEST_SUITE_P(Postgres, TimeRulesTest, ::testing::Values(Backend::Postgres), BackendName);

}  // namespace
}  // namespace qf::server::testing
