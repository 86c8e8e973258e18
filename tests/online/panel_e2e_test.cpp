// The settings panel against the real game server on loopback over TLS: accounts, the points
// refresh and its notice, cloud saves, the shop, and the server's refusals.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "audio/sound_manager.h"
#include "online/api_records.h"
#include "online/platform/qt_http_client.h"
#include "online/platform/tls_trust.h"
#include "online/routine.h"
#include "persistence/records_json.h"
#include "tests/online/game_fixture.h"

namespace qf::testing {
namespace {

class ConfigPanelTest : public OnlineGameTest {
 protected:
  void SetUp() override {
    OnlineGameTest::SetUp();
    ASSERT_TRUE(MainServer().running()) << MainServer().failure();
    Build(MainServer().baseUrl());
  }
};

TEST_F(ConfigPanelTest, SignUpShowsTheAccountWithNoPoints) {
  EXPECT_TRUE(panel->LoginPanel()->isVisible());
  EXPECT_FALSE(panel->UserPanel()->isVisible());
  EXPECT_EQ(panel->password()->echoMode(), QLineEdit::Password);
  SignUp();
  const ConfigData& c = dm->config;
  EXPECT_EQ(c.username, "佚名");
  EXPECT_EQ(c.point, 0);
  EXPECT_EQ(c.userToken.size(), 64u);
  EXPECT_EQ(panel->nameText()->text().toStdString(), "佚名 (ID " + std::to_string(c.userID) + ")");
  EXPECT_EQ(panel->pointText()->text().toStdString(), "Points: 0 · Ads today: 0/9");
  EXPECT_TRUE(panel->UserPanel()->isVisible());
  EXPECT_FALSE(panel->LoginPanel()->isVisible());
  EXPECT_EQ(dm->configSavingTime(), 2.0f);  // a deferred settings save
  EXPECT_EQ(Top(), nullptr);
  EXPECT_FALSE(panel->busyText()->isVisible());
}

TEST_F(ConfigPanelTest, LoginTakesTheServersAccount) {
  const std::string email = SignUp();
  const int id = dm->config.userID;
  const std::string firstToken = dm->config.userToken;
  dm->config = ConfigData{};
  dm->config.siteURL = MainServer().baseUrl();
  panel->email()->setText(QString::fromStdString(email));
  panel->password()->setText(kPassword);
  panel->OnClickLogin();
  EXPECT_TRUE(panel->inAsync);
  EXPECT_TRUE(panel->busyText()->isVisibleTo(panel));
  EXPECT_FALSE(panel->loginButton()->isEnabled());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dm->config.userID, id);
  EXPECT_EQ(dm->config.username, "佚名");
  EXPECT_EQ(dm->config.userToken.size(), 64u);
  EXPECT_NE(dm->config.userToken, firstToken);
  EXPECT_TRUE(panel->loginButton()->isEnabled());
  EXPECT_TRUE(panel->UserPanel()->isVisible());
}

TEST_F(ConfigPanelTest, WrongPasswordIsTheServersRefusal) {
  const std::string email = SignUp();
  dm->config.userID = 0;
  panel->email()->setText(QString::fromStdString(email));
  panel->password()->setText("not-the-password");
  panel->OnClickLogin();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "有点问题");
  EXPECT_EQ(TopInfo(), "邮箱或密码错误。");
  EXPECT_TRUE(log.HasDebug("403 中间件拦截："));
  EXPECT_EQ(dm->config.userID, 0);
}

TEST_F(ConfigPanelTest, NoticeShowsAtMostEveryThreeDays) {
  SignUp();
  struct Case {
    std::int64_t notice;
    bool shown;
  };
  const std::int64_t now = clock.now;
  for (const Case c : {Case{0, true}, Case{now - 259200, false}, Case{now - 259201, true}, Case{now, false}}) {
    SCOPED_TRACE(c.notice);
    dm->config.notice = c.notice;
    panel->OnClickRefresh();
    ASSERT_TRUE(WaitIdle());
    if (c.shown) {
      EXPECT_EQ(TopTitle(), T("noticeTitle"));
      EXPECT_EQ(TopInfo(), kNotice);
      EXPECT_EQ(dm->config.notice, now);
      CloseTop();
    } else {
      EXPECT_EQ(Top(), nullptr) << TopTitle();
      EXPECT_EQ(dm->config.notice, c.notice);
    }
  }
  EXPECT_EQ(dm->config.username, "佚名");
  EXPECT_EQ(panel->pointText()->text().toStdString(), "Points: 0 · Ads today: 0/9");
}

TEST_F(ConfigPanelTest, UploadedGameComesBackWhole) {
  NewGame();
  SignUp();
  dm->save->company->money = 123456;
  dm->save->recruitmentFair = 3;
  const std::string uploaded = SaveDataToJson(*dm->save, JsonLayout::Compact);
  panel->OnClickUploadSave();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "提醒");
  EXPECT_EQ(TopInfo(), "存档上传成功");
  CloseTop();

  // Play on, then fetch the cloud copy back.
  dm->save->company->money = 1;
  dm->save->company->name = "Changed";
  dm->save->employees.clear();
  const int pauseBefore = dm->pause;
  panel->OnClickDownloadSave();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(SaveDataToJson(*dm->save, JsonLayout::Compact), uploaded);
  ASSERT_EQ(TopTitle(), "提醒");
  EXPECT_EQ(TopInfo(), "云存档已下载，返回首页即可加载云存档");
  // Already stored when the box opens.
  SaveLoad stored = store->ReadSave();
  ASSERT_EQ(stored.status, LoadStatus::Ok) << stored.error;
  EXPECT_EQ(SaveDataToJson(*stored.save, JsonLayout::Compact), uploaded);
  EXPECT_EQ(dm->pause, pauseBefore + 1);
  CloseTop();
  ASSERT_FALSE(host.loads.empty());
  EXPECT_EQ(host.loads.back(), "Index");
  EXPECT_EQ(dm->pause, 1);
}

TEST_F(ConfigPanelTest, NothingStoredOrNoGameChangesNothing) {
  NewGame();
  SignUp();
  SaveData* before = dm->save.get();
  panel->OnClickDownloadSave();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "载入失败");
  EXPECT_EQ(TopInfo(), "服务端没有您上传的存档。");
  EXPECT_EQ(dm->save.get(), before);
  CloseTop();

  // A JSON object that is no game (the server keeps any object) is refused the same way.
  for (const char* notAGame : {"{}", R"({"company":{"name":"x","money":"lots"}})"}) {
    Form form;
    form.AddField("ver", 70);
    form.AddField("save", notAGame);
    QtHttpClient client(online::GameTlsConfiguration());
    HttpResult put;
    bool done = false;
    auto pending = client.Send(panel->online().HttpRequest("api/qel/saved", "PUT", &form), [&](HttpResult r) {
      put = std::move(r);
      done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    ASSERT_EQ(put.body, "1") << put.error;
    const int writes = files.writes;
    panel->OnClickDownloadSave();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(TopTitle(), "载入失败") << notAGame;
    EXPECT_EQ(dm->save.get(), before);
    EXPECT_EQ(files.writes, writes) << "nothing may be written";
    EXPECT_TRUE(log.HasError("云存档无法读取："));
    CloseTop();
  }
}

TEST_F(ConfigPanelTest, GuestIsAskedToLogInFirst) {
  NewGame();
  const std::function<void()> actions[] = {
      [&] { panel->OnClickUploadSave(); }, [&] { panel->OnClickDownloadSave(); },
      [&] { panel->OnClickBuy(2); },       [&] { panel->OnGetADPoint(); }};
  for (const auto& act : actions) {
    act();
    EXPECT_FALSE(panel->inAsync);
    EXPECT_EQ(TopTitle(), T("needLoginTitle"));
    EXPECT_EQ(TopInfo(), T("needLoginInfo"));
    CloseTop();
  }
  EXPECT_EQ(Requests("api/qel/saved") + Requests("api/qel/buy?id=2"), 0);
}

TEST_F(ConfigPanelTest, GuestRefreshIsSignedOutByTheServer) {
  panel->OnClickRefresh();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "登录失效");
  EXPECT_EQ(TopInfo(), "朋友，快去登录（在游戏的配置界面）！");
  EXPECT_EQ(dm->configSavingTime(), 2.0f);
}

TEST_F(ConfigPanelTest, StaleTokenSignsOutAndBringsBackTheLoginForm) {
  SignUp();
  dm->config.userToken = std::string(64, 'a');
  panel->OnClickRefresh();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "登录失效");
  EXPECT_EQ(dm->config.userID, 0);
  EXPECT_EQ(dm->config.userToken, "");
  EXPECT_EQ(dm->config.username, "");
  EXPECT_EQ(dm->config.point, 0);
  EXPECT_TRUE(panel->LoginPanel()->isVisible());
  EXPECT_FALSE(panel->UserPanel()->isVisible());
}

TEST_F(ConfigPanelTest, ShopItemsTheirRefusalsAndEffects) {
  NewGame();
  SignUp();
  SaveData& s = *dm->save;
  Company& co = *s.company;
  const std::string pointsShown = panel->pointText()->text().toStdString();

  // 2: a fair ticket, as often as wanted.
  const int tickets = s.recruitmentFair;
  panel->OnClickBuy(2);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Top(), nullptr) << TopTitle() << TopInfo();
  EXPECT_EQ(s.recruitmentFair, tickets + 1);
  EXPECT_EQ(dm->configSavingTime(), 2.0f);

  // 3: the heart loan, once per game.
  co.money = 20000;
  const float P3 = co.GetPrice();
  panel->OnClickBuy(3);
  ASSERT_TRUE(WaitIdle());
  const int A = static_cast<int>(P3 * 0.3f + 10000.0f);
  EXPECT_EQ(co.money, 20000 + A);
  EXPECT_EQ(s.heartLoanTurn, 360);
  EXPECT_EQ(s.heartLoan, static_cast<int>(float(A) * 1.06f));

  // 4: the common loan at a rate of 12 to 18, once per game.
  const float P4 = co.GetPrice();
  const int money = co.money;
  rng.PushReal(16.5f);
  panel->OnClickBuy(4);
  ASSERT_TRUE(WaitIdle());
  const int B = static_cast<int>(P4 * 16.5f + 10000.0f);
  EXPECT_EQ(co.money, money + B);
  EXPECT_EQ(s.commonLoanTurn, 360);
  EXPECT_EQ(s.commonLoan, static_cast<int>(float(B) * 1.14f));

  // 1: the medicine costs points this account lacks: the server refuses, nothing changes.
  const int life = s.life;
  panel->OnClickBuy(1);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "有点问题");
  EXPECT_EQ(TopInfo(), "积分不够，看几个广告再来吧。");
  EXPECT_EQ(s.life, life);
  EXPECT_FALSE(s.medicine1);
  CloseTop();

  // Local refusals send nothing, also after a loan has been repaid by the day step.
  s.commonLoanTurn = 0;
  const int sent = Requests("api/qel/buy?id=3") + Requests("api/qel/buy?id=4");
  for (int id : {3, 4}) {
    panel->OnClickBuy(id);
    EXPECT_FALSE(panel->inAsync);
    EXPECT_EQ(TopTitle(), T("loanHasTitle"));
    EXPECT_EQ(TopInfo(), T("loanHasTip"));
    CloseTop();
  }
  s.medicine1 = true;
  panel->OnClickBuy(1);
  EXPECT_EQ(TopTitle(), T("medicineUsedTitle"));
  CloseTop();
  EXPECT_EQ(Requests("api/qel/buy?id=3") + Requests("api/qel/buy?id=4"), sent);
  // A purchase leaves the labels alone until the next refresh.
  EXPECT_EQ(panel->pointText()->text().toStdString(), pointsShown);
}

TEST_F(ConfigPanelTest, TwoQuickPressesSendOneRequest) {
  panel->email()->setText(QString::fromStdString(FreshEmail()));
  panel->password()->setText(kPassword);
  panel->OnClickRegister();
  panel->OnClickRegister();
  panel->OnClickLogin();
  QTest::mouseClick(panel->loginButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Requests("api/register"), 1);
  EXPECT_EQ(Requests("api/login"), 0);
  EXPECT_NE(dm->config.userID, 0);
}

TEST_F(ConfigPanelTest, TutorialBackToTitleAndTheOverlay) {
  NewGame();
  panel->OnClickTutorial();
  EXPECT_EQ(TopTitle(), T("Config.wiki"));
  EXPECT_EQ(TopInfo(), T("Config.tutorialInfo"));
  CloseTop();

  EXPECT_EQ(dm->pause, 0);
  QTest::mouseClick(panel->pauseButton(), Qt::LeftButton);
  EXPECT_EQ(dm->pause, 1);
  ASSERT_TRUE(panel->blackPanel()->isVisible());
  EXPECT_EQ(panel->blackPanel()->geometry(), window->rect());
  QTest::mouseClick(panel->blackPanel(), Qt::LeftButton);
  EXPECT_FALSE(panel->blackPanel()->isVisible());
  EXPECT_EQ(dm->pause, 0);

  const int saves = files.writes;
  QTest::mouseClick(panel->backButton(), Qt::LeftButton);
  EXPECT_EQ(files.writes, saves + 1);
  EXPECT_EQ(host.loads.back(), "Index");
  EXPECT_EQ(dm->pause, 1);
}

TEST_F(ConfigPanelTest, VolumeSlidersSetAndKeepTheSettings) {
  struct Channel final : AudioChannel {
    void Stop() override {}
    void SetClip(const AudioClip*) override {}
    void SetLoop(bool) override {}
    void Play() override {}
    void SetVolume(float v) override { volume = v; }
    float volume = -1;
  } music, sound;
  SoundManager sounds(&music, &sound, {}, {});
  EXPECT_EQ(panel->musicSlider()->value(), 60);
  EXPECT_EQ(panel->soundSlider()->value(), 60);
  EXPECT_EQ(dm->configSavingTime(), 0.0f);  // showing the panel changes nothing
  panel->musicSlider()->setValue(25);
  panel->soundSlider()->setValue(0);
  EXPECT_EQ(dm->config.music, 0.25f);
  EXPECT_EQ(dm->config.sound, 0.0f);
  EXPECT_EQ(music.volume, 0.25f);  // applied at once
  EXPECT_EQ(sound.volume, 0.0f);
  EXPECT_EQ(dm->configSavingTime(), 2.0f);
}

TEST_F(ConfigPanelTest, DeletingTheAccountAsksForThePasswordThenSignsOut) {
  NewGame();
  const std::string email = SignUp();
  panel->OnClickUploadSave();
  ASSERT_TRUE(WaitIdle());
  CloseTop();
  EXPECT_FALSE(panel->accountForm()->isVisible());
  QTest::mouseClick(panel->deleteAccountButton(), Qt::LeftButton);
  ASSERT_TRUE(panel->accountForm()->isVisible());
  EXPECT_EQ(panel->currentPassword()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(panel->newPassword()->isVisible()) << "deleting asks for the current password only";

  // No password: asked for it, nothing sent.
  QTest::mouseClick(panel->accountFormConfirm(), Qt::LeftButton);
  EXPECT_EQ(TopTitle(), T("Config.passwordNeededTitle"));
  CloseTop();
  EXPECT_EQ(Requests("api/account/delete"), 0);

  // A wrong password is the server's refusal, after the confirmation; the account stays.
  panel->currentPassword()->setText("not-the-password");
  QTest::mouseClick(panel->accountFormConfirm(), Qt::LeftButton);
  ASSERT_EQ(TopTitle(), T("Config.deleteConfirmTitle"));
  sm->SureConfirm(Top()->id);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopInfo(), "密码错误。");
  CloseTop();
  EXPECT_NE(dm->config.userID, 0);

  // Switching forms forgets what was typed; cancelling the confirmation sends nothing.
  QTest::mouseClick(panel->changePasswordButton(), Qt::LeftButton);
  EXPECT_TRUE(panel->currentPassword()->text().isEmpty());
  QTest::mouseClick(panel->deleteAccountButton(), Qt::LeftButton);
  panel->currentPassword()->setText(kPassword);
  QTest::mouseClick(panel->accountFormConfirm(), Qt::LeftButton);
  sm->CancelConfirm(Top()->id);
  EXPECT_EQ(Requests("api/account/delete"), 1);

  QTest::mouseClick(panel->accountFormConfirm(), Qt::LeftButton);
  sm->SureConfirm(Top()->id);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), T("Config.accountDeletedTitle"));
  CloseTop();
  EXPECT_EQ(dm->config.userID, 0);
  EXPECT_TRUE(dm->config.userToken.empty());
  EXPECT_TRUE(panel->LoginPanel()->isVisible());
  EXPECT_TRUE(panel->currentPassword()->text().isEmpty()) << "a typed password is not kept";
  EXPECT_NE(dm->save, nullptr) << "the game on this device stays";

  // The account is gone from the server: its e-mail and password no longer log in.
  panel->email()->setText(QString::fromStdString(email));
  panel->password()->setText(kPassword);
  panel->OnClickLogin();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopInfo(), "邮箱或密码错误。");
}

TEST_F(ConfigPanelTest, ChangingThePasswordThenSigningOut) {
  const std::string email = SignUp();
  QTest::mouseClick(panel->changePasswordButton(), Qt::LeftButton);
  ASSERT_TRUE(panel->accountForm()->isVisible());
  ASSERT_TRUE(panel->newPassword()->isVisible());
  panel->currentPassword()->setText(kPassword);
  panel->newPassword()->setText("oolong-tea-77");
  panel->newPasswordAgain()->setText("oolong-tea-78");
  QTest::mouseClick(panel->accountFormConfirm(), Qt::LeftButton);
  EXPECT_EQ(TopTitle(), T("Config.passwordMismatchTitle"));
  CloseTop();
  EXPECT_EQ(Requests("api/account/password"), 0);

  panel->newPasswordAgain()->setText("oolong-tea-77");
  QTest::mouseClick(panel->accountFormConfirm(), Qt::LeftButton);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), T("Config.passwordChangedTitle"));
  CloseTop();
  EXPECT_FALSE(panel->accountForm()->isVisible());
  EXPECT_NE(dm->config.userID, 0) << "this device stays signed in";
  panel->OnClickRefresh();
  ASSERT_TRUE(WaitIdle());
  EXPECT_NE(dm->config.userID, 0);
  if (Top() != nullptr) CloseTop();  // the notice

  QTest::mouseClick(panel->signOutButton(), Qt::LeftButton);
  EXPECT_EQ(dm->config.userID, 0);
  EXPECT_TRUE(panel->password()->text().isEmpty());
  EXPECT_TRUE(dm->config.userToken.empty());
  EXPECT_TRUE(panel->LoginPanel()->isVisible());
  EXPECT_EQ(Requests("api/account/password"), 1);

  panel->email()->setText(QString::fromStdString(email));
  panel->password()->setText(kPassword);
  panel->OnClickLogin();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopInfo(), "邮箱或密码错误。") << "the old password is gone";
  CloseTop();
  panel->password()->setText("oolong-tea-77");
  panel->OnClickLogin();
  ASSERT_TRUE(WaitIdle());
  EXPECT_NE(dm->config.userID, 0) << TopInfo();
}

}  // namespace
}  // namespace qf::testing
