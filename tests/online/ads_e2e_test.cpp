// Rewarded ads end to end: the SDK stand-in against the ad network's stand-in routes, the ad
// component's rules, the points the server credits, and a whole session's log without secrets.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <mutex>

#include "platform/qt/ad_player.h"
#include "platform/qt/tls_trust.h"
#include "tests/online/game_fixture.h"
#include "wire/records.h"

namespace qf::testing {
namespace {

class RewardedAdTest : public OnlineGameTest {
 protected:
  void SetUp() override {
    OnlineGameTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so a server that did not start is
    // reported once, with its reason.
    ASSERT_TRUE(MainServer().running()) << MainServer().failure();
    Build(MainServer().baseUrl());
  }
  // Signed in, with the panel visited again so that its ad carries the account number.
  void SignedInWithAd() {
    SignUp();
    dm->config.notice = clock.now;  // the server's notice was just shown
    Revisit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->adObject().rewardAd() != nullptr; }, 10000))
        << "no ad loaded: " << (log.errors.empty() ? "" : log.errors.back());
  }
  // Looked up afresh on each call, because the player exists only while a video is shown. The
  // result is null before and after, and a stored pointer would dangle once the video closes.
  ads::AdPlayer* Player() const { return window->findChild<ads::AdPlayer*>(); }
  // Position of the first debug line equal to the whole text, or -1 if there is none. Tests
  // compare two positions to check the order of events, and test for >= 0 to check mere presence.
  std::ptrdiff_t Line(const std::string& text) const {
    auto it = std::find(log.debug.begin(), log.debug.end(), text);
    return it == log.debug.end() ? -1 : it - log.debug.begin();
  }
  // A line logged earlier satisfies the wait at once, so this cannot tell a second occurrence from
  // the first unless the log was cleared in between.
  bool WaitLine(const std::string& text, int ms = 10000) {
    return QTest::qWaitFor([&] { return Line(text) >= 0; }, ms);
  }
  int Errors(const std::string& head) const {
    return static_cast<int>(std::count_if(log.errors.begin(), log.errors.end(),
                                          [&](const std::string& e) { return e.rfind(head, 0) == 0; }));
  }
  // The game again, from scratch, against another server; the panel not started yet.
  void Rebuild(const std::string& baseUrl) {
    // The old game is dropped before the new one is built. The panel stays unstarted so that a
    // test can change the retry delays before the first load begins.
    DropGame();
    Build(baseUrl, /*startPanel=*/false);
  }
};

TEST_F(RewardedAdTest, SdkInitialisesAndLoadsForTheGuest) {
  ASSERT_TRUE(WaitLine(std::string(17, '`') + "初始化" + std::string(6, '`') +
                       "True-----desktop rewarded-video stand-in ready"));
  EXPECT_GE(Line("加载广告！"), 0);
  ASSERT_TRUE(WaitLine("OnRewardVideoAdLoad"));
  EXPECT_GE(Line("OnRewardVideoCached"), 0);
  EXPECT_NE(panel->adObject().rewardAd(), nullptr);
}

TEST_F(RewardedAdTest, CompletedAdCreditsPointsThatTheRefreshShows) {
  NewGame();
  SignedInWithAd();
  ASSERT_TRUE(dm->config.adTip);
  const int pause = dm->pause();
  const int refreshes = Requests("api/qel/refresh");  // the sign-up's own

  // The first press explains; cancel keeps the explanation for next time.
  panel->OnGetADPoint();
  ASSERT_EQ(TopTitle(), T("adShowTitle"));
  EXPECT_EQ(TopInfo(), T("adShowTip"));
  sm->CancelConfirm(Top()->id);
  EXPECT_TRUE(dm->config.adTip);
  EXPECT_EQ(Player(), nullptr);
  QTest::mouseClick(panel->adButton(), Qt::LeftButton);
  ASSERT_EQ(TopTitle(), T("adShowTitle"));
  sm->SureConfirm(Top()->id);
  EXPECT_FALSE(dm->config.adTip);

  ASSERT_NE(Player(), nullptr);
  EXPECT_EQ(Player()->geometry(), window->rect());
  EXPECT_EQ(dm->pause(), pause + 1);  // the video covers the game
  ASSERT_TRUE(WaitLine("rewardVideoAd complete"));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dm->config.point, 10);
  EXPECT_EQ(dm->config.adLimit, 1);
  EXPECT_EQ(panel->pointText()->text().toStdString(), "Points: 10 · Ads today: 1/9");
  EXPECT_EQ(Requests("api/qel/refresh"), refreshes + 1);

  ASSERT_TRUE(QTest::qWaitFor([&] { return Player() && Player()->closeButton()->isVisible(); }, 10000));
  EXPECT_EQ(Player()->BannerText(0).toStdString(), "Reward earned: +10 points") << "the count's words agree with it";
  QTest::mouseClick(Player()->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitLine("rewardVideoAd close"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Player() == nullptr; }, 10000));
  EXPECT_EQ(dm->pause(), pause);
  EXPECT_LT(Line("rewardVideoAd show"), Line("rewardVideoAd verify:True amount:10 name:points"));
  EXPECT_LT(Line("rewardVideoAd verify:True amount:10 name:points"), Line("rewardVideoAd complete"));
  EXPECT_LT(Line("rewardVideoAd complete"), Line("rewardVideoAd close"));
  // The completion loaded the next ad, and closing the shown one kept it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return panel->adObject().rewardAd() != nullptr; }, 10000));

  // The points buy the medicine now.
  const int life = dm->save->life;
  panel->OnClickBuy(1);
  ASSERT_TRUE(WaitIdle());  // the prices, when this panel has not seen them yet
  Sure();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "Redeemed") << TopInfo();
  EXPECT_EQ(dm->save->life, life + 10);
  EXPECT_TRUE(dm->save->medicine1);
  EXPECT_EQ(dm->config.point, 0);
}

TEST_F(RewardedAdTest, SkippedAdCreditsNothingAndTheNextOneLoads) {
  // An ad far longer than the wait for its skip button, so the press never races its end.
  ServerProcess longAds({"--notice", kNotice, "--ad_duration", "60", "--points_per_ad", "10", "--ad_reward", "10"});
  ASSERT_TRUE(longAds.running()) << longAds.failure();
  DropGame();
  Build(longAds.baseUrl());
  SignedInWithAd();
  EXPECT_EQ(panel->adButton()->text().toStdString(), "Watch Ad");
  EXPECT_TRUE(panel->adButton()->isEnabled());
  const int refreshes = Requests("api/qel/refresh");  // the sign-up's own
  dm->config.adTip = false;
  panel->OnGetADPoint();
  ASSERT_NE(Player(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Player()->skipButton()->isVisible(); }, 10000));
  QTest::mouseClick(Player()->skipButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitLine("rewardVideoAd close"));
  EXPECT_GE(Line("rewardVideoAd skip"), 0);
  EXPECT_LT(Line("rewardVideoAd skip"), Line("rewardVideoAd close"));
  EXPECT_EQ(Line("rewardVideoAd complete"), -1);
  EXPECT_EQ(Requests("api/qel/refresh"), refreshes);
  EXPECT_FALSE(panel->adObject().hasCallback() && Requests("api/qel/refresh") > refreshes);

  // The skipped video is gone and the next one is on its way: the button says so until it is in.
  EXPECT_EQ(panel->adObject().rewardAd(), nullptr);
  EXPECT_TRUE(panel->adObject().loading());
  EXPECT_EQ(panel->adButton()->text().toStdString(), "Loading ad…");
  EXPECT_FALSE(panel->adButton()->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->adObject().rewardAd() != nullptr; }, 10000));
  EXPECT_EQ(panel->adButton()->text().toStdString(), "Watch Ad");
  EXPECT_TRUE(panel->adButton()->isEnabled());

  // Nothing was credited, and the next press shows the new video.
  panel->OnClickRefresh();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dm->config.point, 0);
  EXPECT_EQ(dm->config.adLimit, 0);
  log.Clear();
  panel->OnGetADPoint();
  EXPECT_FALSE(log.HasError("请先加载广告"));
  EXPECT_NE(Player(), nullptr);
}

TEST_F(RewardedAdTest, FailedLoadsAreRetriedWithAGrowingWait) {
  Rebuild(DeadBaseUrl());
  panel->adObject().SetRetryDelays(40, 160);
  panel->Start();
  EXPECT_EQ(panel->adButton()->text().toStdString(), "Loading ad…");
  EXPECT_FALSE(panel->adButton()->isEnabled());
  // Each failure doubles the wait before the next try, up to its ceiling.
  std::vector<int> waits;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const int w = panel->adObject().nextRetryMs();
        if (waits.empty() || waits.back() != w) waits.push_back(w);
        return Errors("OnRewardError: ") >= 4;
      },
      10000))
      << Errors("OnRewardError: ");
  EXPECT_TRUE(std::is_sorted(waits.begin(), waits.end()));
  EXPECT_NE(std::find(waits.begin(), waits.end(), 80), waits.end());
  EXPECT_EQ(waits.back(), 160);
  EXPECT_EQ(panel->adButton()->text().toStdString(), "Loading ad…");
}

TEST_F(RewardedAdTest, SigningUpLoadsTheNextAdForTheAccount) {
  // The guest's ad would credit nobody; the account gets one of its own without leaving the page.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->adObject().rewardAd() != nullptr; }, 10000));
  // User 0 means the ad was requested for a guest.
  EXPECT_EQ(panel->adObject().loadedForUser(), 0);
  SignUp();
  // Signing up has already started a new load under the account's number, though that ad may still
  // be on its way, hence the wait that follows.
  EXPECT_EQ(panel->adObject().loadedForUser(), dm->config.userID);
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->adObject().rewardAd() != nullptr; }, 10000));
  dm->config.adTip = false;
  panel->OnGetADPoint();
  ASSERT_TRUE(WaitLine("rewardVideoAd complete"));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dm->config.point, 10);
}

TEST_F(RewardedAdTest, PressBeforeTheFirstLoadStoresNothing) {
  SignUp();
  dm->config.adTip = false;
  Revisit();
  // Nothing between the revisit and this press runs the event loop, so the result of the load
  // cannot have been delivered.
  panel->OnGetADPoint();  // in the same frame as the start: the load has not answered yet
  EXPECT_TRUE(log.HasError("请先加载广告"));
  // The refused press must leave no callback behind that a later ad could run.
  EXPECT_FALSE(panel->adObject().hasCallback());
  EXPECT_EQ(Player(), nullptr);
}

TEST_F(RewardedAdTest, DailyLimitRefusesTheNinthAndMore) {
  SignUp();
  dm->config.adTip = true;
  // The setting counts ads already watched. At 9 the limit alert appears, and it takes precedence
  // over the explanation, which is still turned on. At 8 the press gets the explanation, so a
  // ninth ad is still offered.
  dm->config.adLimit = 9;
  panel->OnGetADPoint();
  EXPECT_EQ(TopTitle(), T("adLimitTitle"));
  EXPECT_EQ(TopInfo(), T("adLimitTip"));
  CloseTop();
  dm->config.adLimit = 8;
  panel->OnGetADPoint();
  EXPECT_EQ(TopTitle(), T("adShowTitle"));
}

// The playback events of one impression, in order, with the thread each came on.
struct Record : ads::RewardAdInteractionListener {
  void Note(const char* what) {
    std::lock_guard<std::mutex> lock(m);
    events.emplace_back(what, QThread::currentThread());
  }
  void OnAdShow() override { Note("show"); }
  void OnAdVideoBarClick() override { Note("bar"); }
  void OnAdClose() override { Note("close"); }
  void OnVideoComplete() override { Note("complete"); }
  void OnVideoError() override { Note("error"); }
  void OnRewardVerify(bool ok, int points, const std::string&) override {
    {
      std::lock_guard<std::mutex> lock(m);
      amount = points;
    }
    Note(ok && points == 0 ? "verify-0" : ok ? "verify" : "verify-false");
  }
  void OnVideoSkip() override { Note("skip"); }
  bool Closed() {
    std::lock_guard<std::mutex> lock(m);
    return !events.empty() && events.back().first == "close";
  }
  std::vector<std::string> Names() {
    std::lock_guard<std::mutex> lock(m);
    std::vector<std::string> names;
    for (const auto& e : events) names.push_back(e.first);
    return names;
  }
  std::mutex m;
  std::vector<std::pair<std::string, QThread*>> events;
  int amount = -1;
};
struct Load : ads::RewardVideoAdListener {
  void OnError(int, const std::string& m) override { error = m; }
  void OnRewardVideoAdLoad(std::shared_ptr<ads::RewardVideoAd> a) override {
    ad = std::move(a);
    thread = QThread::currentThread();
  }
  void OnRewardVideoCached() override {}
  std::shared_ptr<ads::RewardVideoAd> ad;
  std::string error;
  QThread* thread = nullptr;
};

// Playback events come on the SDK's own thread; load results on the frame thread.
TEST(DesktopAdSdkTest, EventsArriveOnTheirThreads) {
  Certs();
  ASSERT_TRUE(MainServer().running()) << MainServer().failure();
  QWidget host;
  host.resize(405, 720);
  ads::DesktopAdSdkOptions o;
  o.baseUrl = MainServer().baseUrl();
  o.tls = online::GameTlsConfiguration();
  o.skipAfterSeconds = 0.1;
  o.hostWindow = [&] { return &host; };
  ads::DesktopAdSdk sdk(o);
  auto load = std::make_shared<Load>();
  ads::AdSlot slot;
  slot.codeId = "564034622";
  slot.userID = "0";
  sdk.CreateAdNative()->LoadRewardVideoAd(slot, load);
  ASSERT_TRUE(QTest::qWaitFor([&] { return load->ad || !load->error.empty(); }, 10000));
  ASSERT_TRUE(load->ad) << load->error;
  EXPECT_EQ(load->thread, QThread::currentThread());
  auto record = std::make_shared<Record>();
  load->ad->SetRewardAdInteractionListener(record);
  load->ad->ShowRewardVideoAd();
  load->ad->ShowRewardVideoAd();  // shown once only
  ASSERT_NE(sdk.ActivePlayer(), nullptr);
  // A guest's impression runs its length but the network has no account to credit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sdk.ActivePlayer()->completed(); }, 10000));
  QTest::mouseClick(sdk.ActivePlayer()->closeButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return record->Closed(); }, 10000));
  std::lock_guard<std::mutex> lock(record->m);
  std::vector<std::string> names;
  for (const auto& [name, thread] : record->events) {
    names.push_back(name);
    EXPECT_NE(thread, QThread::currentThread()) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"show", "verify-false", "complete", "close"}));
}

// A completion the network sheds with 503 never reached it: the SDK asks again after a growing wait,
// at most three times, and reports the answer that counts. A close meanwhile follows that answer.
TEST(DesktopAdSdkTest, ShedCompletionIsAskedAgain) {
  Certs();
  const auto answer = [](const std::string& status, const std::string& body) {
    return QByteArray::fromStdString("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body);
  };
  const QByteArray impression = answer("200 OK", wire::Encode(wire::AdImpression{"imp-7", 0.2, "Tea", "Shop", 3}));
  const QByteArray busy = answer("503 Service Unavailable", wire::Encode(wire::ForbiddenMessage{"busy"}));
  const QByteArray rewarded = answer("200 OK", wire::Encode(wire::AdOutcome{true, 10}));
  const struct {
    std::vector<QByteArray> completions;  ///< the network's answers to the completion, in turn
    std::string verify;
    int amount;
  } cases[] = {
      {{busy, rewarded}, "verify", 10}, {{busy, busy, busy, busy}, "verify-false", 0},  // the fourth 503 stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.completions.size());
    CaptureServer server;
    server.adnetReplies.push_back(impression);
    server.adnetReplies.insert(server.adnetReplies.end(), c.completions.begin(), c.completions.end());
    QWidget host;
    host.resize(405, 720);
    ads::DesktopAdSdkOptions o;
    o.baseUrl = server.baseUrl();
    o.tls = online::GameTlsConfiguration();
    o.skipAfterSeconds = 0.1;
    o.hostWindow = [&] { return &host; };
    o.completeRetryDelayMs = 50;
    ads::DesktopAdSdk sdk(o);
    auto load = std::make_shared<Load>();
    sdk.CreateAdNative()->LoadRewardVideoAd(ads::AdSlot{}, load);
    ASSERT_TRUE(QTest::qWaitFor([&] { return load->ad || !load->error.empty(); }, 10000));
    ASSERT_TRUE(load->ad) << load->error;
    auto record = std::make_shared<Record>();
    load->ad->SetRewardAdInteractionListener(record);
    load->ad->ShowRewardVideoAd();
    ASSERT_NE(sdk.ActivePlayer(), nullptr);
    // Once the first completion is out, the player's close waits for the outcome.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.adnetTargets.size() >= 2; }, 10000));
    sdk.ActivePlayer()->onClose();
    ASSERT_TRUE(QTest::qWaitFor([&] { return record->Closed(); }, 10000));
    EXPECT_EQ(record->Names(), (std::vector<std::string>{"show", c.verify, "complete", "close"}));
    EXPECT_EQ(record->amount, c.amount);
    std::vector<std::string> targets{"/adnet/v1/load"};
    targets.insert(targets.end(), c.completions.size(), "/adnet/v1/complete");
    EXPECT_EQ(server.adnetTargets, targets);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sdk.ActivePlayer() == nullptr; }, 10000));
  }
}

TEST_F(RewardedAdTest, WholeSessionLogsNoSecret) {
  NewGame();
  const std::string email = SignUp();
  Revisit();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel->adObject().rewardAd() != nullptr; }, 10000));
  const std::string signUpToken = dm->config.userToken;
  dm->config.userID = 0;
  panel->email()->setText(QString::fromStdString(email));
  panel->password()->setText(kPassword);
  panel->OnClickLogin();
  ASSERT_TRUE(WaitIdle());
  const std::string token = dm->config.userToken;
  ASSERT_EQ(token.size(), 64u);
  for (const auto& step : std::vector<std::function<void()>>{
           [&] { panel->OnClickRefresh(); }, [&] { panel->OnClickUploadSave(); }, [&] { panel->OnClickDownloadSave(); },
           [&] { panel->OnClickBuy(2); }, [&] { panel->OnClickBuy(1); }}) {
    step();
    ASSERT_TRUE(WaitIdle());
    while (Top()) CloseTop();
  }
  dm->config.adTip = false;
  panel->OnGetADPoint();
  ASSERT_TRUE(WaitLine("rewardVideoAd complete"));
  ASSERT_TRUE(WaitIdle());
  dm->config.userToken = std::string(64, 'f');
  panel->OnClickRefresh();  // a 401 as well
  ASSERT_TRUE(WaitIdle());
  dm->FrameStep(3);  // the deferred settings write
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();

  ASSERT_GT(log.debug.size(), 20u);
  EXPECT_TRUE(log.HasDebug("\"api_token\":\"***\""));
  for (const auto* lines : {&log.debug, &log.errors}) {
    for (const auto& line : *lines) {
      EXPECT_EQ(line.find(token), std::string::npos) << line;
      EXPECT_EQ(line.find(signUpToken), std::string::npos) << line;
      EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
      EXPECT_EQ(line.find("signature="), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace qf::testing
