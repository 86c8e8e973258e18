// The settings panel against the real game server on loopback over TLS: accounts, the points
// refresh and its notice, cloud saves, the shop, and the server's refusals.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSlider>

#include "audio/sound_manager.h"
#include "i18/format.h"
#include "online/api_records.h"
#include "platform/qt/qt_http_client.h"
#include "platform/qt/tls_trust.h"
#include "online/routine.h"
#include "i18/format.h"
#include "persistence/envelope.h"
#include "online/shop.h"
#include "persistence/records_json.h"
#include "persistence/token_seal.h"
#include "tests/online/game_fixture.h"

namespace qf::testing {
namespace {

// Drives the settings panel as a player would and follows each action through to the server and
// back. A test calls a panel slot or clicks a button, waits with WaitIdle until the panel has no
// request out, then checks the top dialog, dm->config, dm->save and the request lines in the log.
// Dialogs stay open until closed, so a test closes one before it looks for the next. Each account
// has a fresh e-mail address, which keeps the tests apart on the server. Actions refused locally
// are recognised by inAsync() being false right after the call.
class ConfigPanelTest : public OnlineGameTest {
 protected:
  // The base step comes first because it prepares the certificates and the ad settings before a
  // panel exists. If the server is not running, the assertion leaves SetUp before Build and the
  // test body is skipped.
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
  const std::string email = SignUp();
  const ConfigData& c = dm->config;
  EXPECT_EQ(c.username, "佚名");
  EXPECT_EQ(c.point, 0);
  EXPECT_EQ(c.userToken.size(), 64u);
  // The server's default name is the same for every new account: the account shows its address.
  EXPECT_EQ(panel->nameText()->text().toStdString(), email + " (ID " + std::to_string(c.userID) + ")");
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
  dm->config.adLimit = 6;  // another account's count, from before
  panel->email()->setText(QString::fromStdString(email));
  panel->password()->setText(kPassword);
  panel->OnClickLogin();
  EXPECT_TRUE(panel->inAsync());
  EXPECT_TRUE(panel->busyText()->isVisibleTo(panel));
  EXPECT_FALSE(panel->loginButton()->isEnabled());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(dm->config.userID, id);
  EXPECT_EQ(dm->config.username, "佚名");
  EXPECT_EQ(dm->config.userToken.size(), 64u);
  EXPECT_NE(dm->config.userToken, firstToken);
  EXPECT_TRUE(panel->loginButton()->isEnabled());
  EXPECT_TRUE(panel->UserPanel()->isVisible());
  // The account line reads as a refresh leaves it, prices and all.
  const QString afterLogin = panel->pointText()->text();
  EXPECT_EQ(afterLogin.toStdString(), "Points: 0 · Ads today: 0/9");
  EXPECT_EQ(panel->shopPrice(1)->text().toStdString(), "10 points");
  EXPECT_EQ(Requests("api/qel/refresh"), 2) << "one after the sign-up, one after the login";
  panel->OnClickRefresh();
  ASSERT_TRUE(WaitIdle());
  while (Top()) CloseTop();  // the notice
  EXPECT_EQ(panel->pointText()->text(), afterLogin);
  EXPECT_EQ(panel->nameText()->text().toStdString(), email + " (ID " + std::to_string(id) + ")");
}

TEST_F(ConfigPanelTest, WrongPasswordIsTheServersRefusal) {
  const std::string email = SignUp();
  // With the ID at zero, the last check can show that the refused login filled in no account.
  dm->config.userID = 0;
  panel->email()->setText(QString::fromStdString(email));
  panel->password()->setText("not-the-password");
  panel->OnClickLogin();
  ASSERT_TRUE(WaitIdle());
  // The server's reason, in English.
  EXPECT_EQ(TopTitle(), "Not Quite");
  EXPECT_EQ(TopInfo(), "Wrong e-mail address or password.");
  // The log keeps its own wording for the 403 branch while the dialog is in the player's language.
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
  // Three days are 3 * 86400 = 259200 seconds, and the notice must be older than that: an age of
  // exactly 259200 shows nothing, 259201 shows it. A stored time of 0 means it was never shown,
  // which makes it old enough.
  for (const Case c : {Case{0, true}, Case{now - 259200, false}, Case{now - 259201, true}, Case{now, false}}) {
    SCOPED_TRACE(c.notice);
    dm->config.notice = c.notice;
    panel->OnClickRefresh();
    ASSERT_TRUE(WaitIdle());
    if (c.shown) {
      EXPECT_EQ(TopTitle(), T("noticeTitle"));
      EXPECT_EQ(TopInfo(), kNotice);
      // Showing the notice stamps the current time, which starts the next three days; a refresh
      // that shows nothing leaves the stored time alone.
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
  EXPECT_EQ(TopTitle(), "Cloud Save");
  EXPECT_EQ(TopInfo(), "Your game has been uploaded.");
  CloseTop();

  // Play on, then fetch the cloud copy back.
  dm->save->company->money = 1;
  dm->save->company->name = "Changed";
  dm->save->employees.clear();
  const int pauseBefore = dm->pause();
  dm->StoreSave();
  const std::string localBytes = files.files[store->SavePath()];
  const std::string local = SaveDataToJson(*dm->save, JsonLayout::Compact);

  // First the question, both games side by side; keeping the local one changes nothing.
  panel->OnClickDownloadSave();
  ASSERT_TRUE(WaitIdle());
  ASSERT_NE(Top(), nullptr);
  ASSERT_EQ(TopTitle(), T("Cloud.compareTitle"));
  EXPECT_EQ(Top()->kind, DialogKind::Confirm);
  EXPECT_EQ(Top()->cancel, T("Cloud.keep"));
  EXPECT_EQ(Top()->sure, T("Cloud.take"));
  ASSERT_EQ(Top()->rows.size(), 5u);
  EXPECT_EQ(Top()->rows[0][1], "Changed");
  EXPECT_EQ(Top()->rows[0][2], "Blue Sky Ads");
  EXPECT_EQ(Top()->rows[2][1], Format(T("moneyVal"), MoneyText(1, 1)));
  EXPECT_EQ(Top()->rows[2][2], Format(T("moneyVal"), MoneyText(1, 123456)));
  EXPECT_EQ(Top()->rows[4][1], std::to_string(dm->save->age));
  sm->CancelConfirm(Top()->id);
  EXPECT_EQ(Top(), nullptr);
  EXPECT_EQ(SaveDataToJson(*dm->save, JsonLayout::Compact), local);
  EXPECT_EQ(files.files[store->SavePath()], localBytes);
  EXPECT_FALSE(files.Exists(store->SavePath() + ".before-download"));

  // Taking it keeps the replaced local game once beside the save.
  panel->OnClickDownloadSave();
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(TopTitle(), T("Cloud.compareTitle"));
  sm->SureConfirm(Top()->id);
  EXPECT_EQ(SaveDataToJson(*dm->save, JsonLayout::Compact), uploaded);
  auto kept = DecodeEnvelope(files.files[store->SavePath() + ".before-download"], nullptr);
  ASSERT_TRUE(kept.has_value());
  auto keptGame = SaveDataFromJson(*kept, nullptr);
  ASSERT_TRUE(keptGame);
  EXPECT_EQ(SaveDataToJson(*keptGame, JsonLayout::Compact), local);
  ASSERT_EQ(TopTitle(), "Cloud Save");
  EXPECT_EQ(TopInfo(), T("Config.downloadDone"));
  // Already stored when the box opens.
  SaveLoad stored = store->ReadSave();
  ASSERT_EQ(stored.status, LoadStatus::Ok) << stored.error;
  EXPECT_EQ(SaveDataToJson(*stored.save, JsonLayout::Compact), uploaded);
  EXPECT_EQ(dm->pause(), pauseBefore + 1);
  CloseTop();
  ASSERT_FALSE(host.loads.empty());
  EXPECT_EQ(host.loads.back(), "Index");
  EXPECT_EQ(dm->pause(), 1);
}

TEST_F(ConfigPanelTest, NothingStoredOrNoGameChangesNothing) {
  NewGame();
  SignUp();
  // The address is compared as well as the dialogs: a refused download must not even swap in an
  // equal copy of the game.
  SaveData* before = dm->save.get();
  panel->OnClickDownloadSave();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "Can't Load");
  EXPECT_EQ(TopInfo(), "The server has no game uploaded by you.");
  EXPECT_EQ(dm->save.get(), before);
  CloseTop();

  // A JSON object that is no game (the server keeps any object) is refused the same way.
  for (const char* notAGame : {"{}", R"({"company":{"name":"x","money":"lots"}})"}) {
    Form form;
    form.AddField("ver", 70);
    form.AddField("save", notAGame);
    // The bad game is sent with a client of the test's own, because the panel's upload can only
    // send the game in dm->save. The panel's Online still builds the request, so it is made for
    // the signed-in account.
    QtHttpClient client(online::GameTlsConfiguration());
    HttpResult put;
    bool done = false;
    auto pending = client.Send(panel->online().HttpRequest("api/qel/saved", "PUT", &form), [&](HttpResult r) {
      put = std::move(r);
      done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    // The server answers "1" when it has stored the object, so the download that follows really
    // meets the bad game.
    ASSERT_EQ(put.body, "1") << put.error;
    // Counted just before the download, so that neither a new save nor a backup of the old one can
    // slip through.
    const int writes = files.writes;
    panel->OnClickDownloadSave();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(TopTitle(), "Can't Load") << notAGame;
    EXPECT_EQ(dm->save.get(), before);
    EXPECT_EQ(files.writes, writes) << "nothing may be written";
    EXPECT_TRUE(log.HasError("云存档无法读取："));
    CloseTop();
  }
}

TEST_F(ConfigPanelTest, GuestIsAskedToLogInFirst) {
  NewGame();
  const std::function<void()> actions[] = {[&] { panel->OnClickUploadSave(); }, [&] { panel->OnClickDownloadSave(); },
                                           [&] { panel->OnClickBuy(2); }, [&] { panel->OnGetADPoint(); }};
  for (const auto& act : actions) {
    act();
    EXPECT_FALSE(panel->inAsync());
    EXPECT_EQ(TopTitle(), T("needLoginTitle"));
    EXPECT_EQ(TopInfo(), T("needLoginInfo"));
    CloseTop();
  }
  EXPECT_EQ(Requests("api/qel/saved") + Requests("api/qel/buy?id=2"), 0);
}

// Unlike the upload, the download, the shop and the ad, a refresh is not held back for a guest.
// The server turns it down, and the sign-out that follows schedules a settings save even with no
// account to clear.
TEST_F(ConfigPanelTest, GuestRefreshIsSignedOutByTheServer) {
  panel->OnClickRefresh();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "Logged Out");
  EXPECT_EQ(TopInfo(), "Your login has expired, friend. Log in again on the Settings tab!");
  EXPECT_EQ(dm->configSavingTime(), 2.0f);
}

TEST_F(ConfigPanelTest, StaleTokenSignsOutAndBringsBackTheLoginForm) {
  SignUp();
  // As long as a real token, so its length gives nothing away and the server has to turn it down.
  dm->config.userToken = std::string(64, 'a');
  panel->OnClickRefresh();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "Logged Out");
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

  // 2: a fair ticket, as often as wanted. Each purchase is asked first, at the server's price.
  const int tickets = s.recruitmentFair;
  panel->OnClickBuy(2);
  EXPECT_EQ(TopTitle(), "Redeem Fair Ticket?");
  EXPECT_EQ(TopInfo(), "Fair Ticket costs 0 points. Your balance after: 0 points.");
  Sure();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "Redeemed");
  EXPECT_EQ(TopInfo(), "Fair Ticket is yours. Points left: 0.");
  CloseTop();
  EXPECT_EQ(s.recruitmentFair, tickets + 1);
  EXPECT_EQ(dm->configSavingTime(), 2.0f);

  // 3: the heart loan, once per game.
  co.money = 20000;
  const float P3 = co.GetPrice();
  panel->OnClickBuy(3);
  Sure();
  ASSERT_TRUE(WaitIdle());
  CloseTop();
  const int A = static_cast<int>(P3 * 0.3f + 10000.0f);
  EXPECT_EQ(co.money, 20000 + A);
  EXPECT_EQ(s.heartLoanTurn, 360);
  EXPECT_EQ(s.heartLoan, static_cast<int>(float(A) * 1.06f));

  // 4: the common loan at a rate of 12 to 18, once per game.
  const float P4 = co.GetPrice();
  const int money = co.money;
  rng.PushReal(16.5f);
  panel->OnClickBuy(4);
  Sure();
  ASSERT_TRUE(WaitIdle());
  CloseTop();
  const int B = static_cast<int>(P4 * 16.5f + 10000.0f);
  EXPECT_EQ(co.money, money + B);
  EXPECT_EQ(s.commonLoanTurn, 360);
  EXPECT_EQ(s.commonLoan, static_cast<int>(float(B) * 1.14f));

  // 1: the medicine costs points this account lacks: told before any request, nothing changes.
  const int life = s.life;
  panel->OnClickBuy(1);
  EXPECT_FALSE(panel->inAsync());
  EXPECT_EQ(TopTitle(), "Not Enough Points");
  EXPECT_NE(TopInfo().find("Medicine costs 10 points and you have 0"), std::string::npos) << TopInfo();
  EXPECT_EQ(Requests("api/qel/buy?id=1"), 0);
  CloseTop();
  // With a balance shown that the server no longer holds, the server refuses, nothing changes.
  dm->config.point = 50;
  panel->account().SetMonotonicMs([] { return std::int64_t(1) << 40; });  // not the half of a double press
  panel->OnClickBuy(1);
  Sure();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "Not Quite");
  EXPECT_EQ(TopInfo(), "Not enough points. Watch a few ads and come back!");
  EXPECT_EQ(s.life, life);
  EXPECT_FALSE(s.medicine1);
  CloseTop();

  // Local refusals send nothing, also after a loan has been repaid by the day step.
  s.commonLoanTurn = 0;
  const int sent = Requests("api/qel/buy?id=3") + Requests("api/qel/buy?id=4");
  for (int id : {3, 4}) {
    panel->OnClickBuy(id);
    EXPECT_FALSE(panel->inAsync());
    EXPECT_EQ(TopTitle(), T("loanHasTitle"));
    EXPECT_EQ(TopInfo(), T("loanHasTip"));
    CloseTop();
  }
  s.medicine1 = true;
  panel->OnClickBuy(1);
  EXPECT_EQ(TopTitle(), T("medicineUsedTitle"));
  CloseTop();
  EXPECT_EQ(Requests("api/qel/buy?id=3") + Requests("api/qel/buy?id=4"), sent);
  EXPECT_EQ(panel->pointText()->text().toStdString(), pointsShown);
}

TEST_F(ConfigPanelTest, ShopShowsTheServersPricesAndAPurchaseItsBalanceAtOnce) {
  // No price before the server has said one; then the ones it charges (its settings in the fixture).
  for (int id = 1; id <= 4; ++id) EXPECT_TRUE(panel->shopPrice(id)->isHidden()) << id;
  NewGame();
  SignUp();
  const char* prices[] = {"10 points", "0 points", "0 points", "0 points"};
  for (int id = 1; id <= 4; ++id) {
    EXPECT_FALSE(panel->shopPrice(id)->isHidden()) << id;
    EXPECT_EQ(panel->shopPrice(id)->text().toStdString(), prices[id - 1]) << id;
  }
  // The balance shown is stale: the server has counted things since.
  dm->config.point = 7;
  dm->config.adLimit = 3;
  panel->pointText()->setText("stale");
  const int tickets = dm->save->recruitmentFair;
  QTest::mouseClick(panel->buyButton(2), Qt::LeftButton);
  Sure();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopTitle(), "Redeemed");
  EXPECT_EQ(TopInfo(), "Fair Ticket is yours. Points left: 0.");
  // The label shows what the reply said at once.
  EXPECT_EQ(panel->pointText()->text().toStdString(), "Points: 0 · Ads today: 0/9");
  CloseTop();

  // The second half of a double press, after the first is already answered, buys nothing more.
  QTest::mouseClick(panel->buyButton(2), Qt::LeftButton);
  EXPECT_FALSE(panel->inAsync());
  EXPECT_EQ(Top(), nullptr);
  EXPECT_EQ(dm->save->recruitmentFair, tickets + 1);
  EXPECT_EQ(Requests("api/qel/buy?id=2"), 1);
}

// On the narrowest phone, in English, the longest name wraps rather than squeezing the button
// beside it: each button keeps the width its text and padding need, and no name runs into its price.
TEST_F(ConfigPanelTest, ShopRowsReadWholeInTheNarrowestWindow) {
  SignUp();  // the prices are the server's: shown once it has said them
  window->resize(360, 640);
  panel->setGeometry(window->rect());
  QCoreApplication::processEvents();
  for (int id = 1; id <= 4; ++id) {
    QPushButton* buy = panel->buyButton(id);
    EXPECT_GE(buy->width(), buy->sizeHint().width())
        << "item " << id << ": '" << buy->text().toStdString() << "' is cut";
    const int nameEnd = panel->shopName(id)->geometry().right();
    EXPECT_LT(nameEnd, panel->shopPrice(id)->geometry().left()) << "item " << id;
    EXPECT_LE(panel->shopPrice(id)->mapTo(panel, QPoint(panel->shopPrice(id)->width(), 0)).x(),
              buy->mapTo(panel, QPoint(0, 0)).x())
        << "item " << id;
  }
}

TEST_F(ConfigPanelTest, EmptyLoginFieldsAreRefusedWithoutARequest) {
  struct Case {
    const char* email;
    const char* password;
  };
  // An e-mail of blanks counts as empty. Each pair goes through both the login and the sign-up,
  // since either one could forget the check.
  for (Case c : {Case{"", ""}, Case{"a@example.com", ""}, Case{"   ", "secret-pass"}}) {
    panel->email()->setText(QString::fromUtf8(c.email));
    panel->password()->setText(QString::fromUtf8(c.password));
    for (bool signUp : {false, true}) {
      signUp ? panel->OnClickRegister() : panel->OnClickLogin();
      EXPECT_FALSE(panel->inAsync()) << c.email << "/" << c.password;
      EXPECT_EQ(TopTitle(), "Missing Details");
      EXPECT_EQ(TopInfo(), "Please enter both your e-mail address and your password.");
      CloseTop();
    }
  }
  EXPECT_EQ(Requests("api/login") + Requests("api/register"), 0);
}

// No event is processed between the four presses, so the first request is still out for the other
// three. The two direct calls must be dropped by the panel itself, while the real click meets a
// disabled button.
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

  // The overlay is the player's own pause, the header's: resuming from either resumes both.
  EXPECT_EQ(dm->pause(), 0);
  QTest::mouseClick(panel->pauseButton(), Qt::LeftButton);
  EXPECT_TRUE(dm->playerPaused());
  ASSERT_TRUE(panel->blackPanel()->isVisible());
  EXPECT_EQ(panel->blackPanel()->geometry(), window->rect());
  QTest::mouseClick(panel->blackPanel(), Qt::LeftButton);
  EXPECT_FALSE(panel->blackPanel()->isVisible());
  EXPECT_FALSE(dm->playerPaused()) << "the overlay's resume resumes the header's pause too";
  dm->Execute(cmd::SetPaused{true});  // the header's pause, then the settings' pause over it
  QTest::mouseClick(panel->pauseButton(), Qt::LeftButton);
  ASSERT_TRUE(panel->blackPanel()->isVisible());
  QTest::mouseClick(panel->blackPanel(), Qt::LeftButton);
  EXPECT_FALSE(dm->playerPaused()) << "today's fault: the overlay closed and the header stayed paused";
  QTest::mouseClick(panel->pauseButton(), Qt::LeftButton);
  dm->Execute(cmd::SetSpeed{2});  // resumed from the header (or its key) while the overlay is up
  EXPECT_FALSE(panel->blackPanel()->isVisible()) << "the overlay shows the one pause and goes with it";
  EXPECT_EQ(dm->pause(), 0);

  const int saves = files.writes;
  QTest::mouseClick(panel->backButton(), Qt::LeftButton);
  EXPECT_EQ(files.writes, saves + 1);
  EXPECT_EQ(host.loads.back(), "Index");
  EXPECT_EQ(dm->pause(), 1);
}

TEST_F(ConfigPanelTest, VolumeSlidersSetAndKeepTheSettings) {
  // Remembers the last volume set and does nothing else. It starts at -1, so a channel that was
  // never set cannot pass for one set to 0.
  struct Channel final : AudioChannel {
    void Stop() override {}
    void SetClip(const AudioClip*) override {}
    void SetLoop(bool) override {}
    void Play() override {}
    void SetVolume(float v) override { volume = v; }
    float volume = -1;
  } music, sound;
  // Nothing here hands the manager to the panel, yet the sliders reach its channels, so it must
  // exist before they move. It is declared after both channels and so goes away before them.
  SoundManager sounds(&music, &sound, {}, {});
  EXPECT_EQ(panel->musicSlider()->value(), 60);
  EXPECT_EQ(panel->soundSlider()->value(), 60);
  EXPECT_EQ(dm->configSavingTime(), 0.0f);  // showing the panel changes nothing
  // The sliders count in percent and the settings in fractions: 25 becomes 0.25.
  panel->musicSlider()->setValue(25);
  panel->soundSlider()->setValue(0);
  EXPECT_EQ(dm->config.music, 0.25f);
  EXPECT_EQ(dm->config.sound, 0.0f);
  EXPECT_EQ(music.volume, 0.25f);  // applied at once
  EXPECT_EQ(sound.volume, 0.0f);
  EXPECT_EQ(dm->configSavingTime(), 2.0f);
}

TEST_F(ConfigPanelTest, EventPopUpSettingTogglesAndIsKept) {
  EXPECT_EQ(panel->eventPopUpButton()->text().toStdString(), T("Config.eventPopUpAll")) << "every event, by default";
  QTest::mouseClick(panel->eventPopUpButton(), Qt::LeftButton);
  EXPECT_EQ(dm->config.eventPopUp, 1);
  EXPECT_EQ(panel->eventPopUpButton()->text().toStdString(), T("Config.eventPopUpMoney"));
  EXPECT_EQ(dm->configSavingTime(), 2.0f) << "written shortly, with the other settings";
  // Then money events only, none (news and notices only), and round to every event.
  for (auto [setting, key] : {std::pair{2, "Config.eventPopUpMoneyOnly"}, std::pair{3, "Config.eventPopUpNone"},
                              std::pair{0, "Config.eventPopUpAll"}}) {
    QTest::mouseClick(panel->eventPopUpButton(), Qt::LeftButton);
    EXPECT_EQ(dm->config.eventPopUp, setting);
    EXPECT_EQ(panel->eventPopUpButton()->text().toStdString(), T(key));
    EXPECT_EQ(panel->eventPopUpButton()->accessibleName().toStdString(), T("Config.eventPopUp") + ": " + T(key));
  }
}

TEST_F(ConfigPanelTest, KeyDamagedSinceTheLastRunSignsOutShowsTheLoginFormAndTellsOnce) {
  SignUp();
  ASSERT_TRUE(panel->UserPanel()->isVisible());
  // The restart drops the game without running another frame, so a deferred save would never be
  // written; the settings have to reach the store now.
  dm->SaveConfig(true);
  // Ends the run and starts a new one. The files and credentials belong to the fixture and
  // survive, as the disk and the key store would. The window goes first because the panel in it
  // uses the services; the panel is its child and is deleted with it, so its pointer is only
  // cleared.
  auto restart = [this] {
    delete window;
    window = nullptr;
    panel = nullptr;
    ui::SetDialogCanvas(nullptr);
    dm.reset();
    sm.reset();
    store.reset();
    Build(MainServer().baseUrl());
  };
  // The stored token was sealed with the key kept here. With the key damaged it cannot be opened
  // again, and the account is treated as signed out.
  credentials.secrets[TokenSeal::kDefaultKeyName] = "half a key";
  restart();
  EXPECT_TRUE(panel->LoginPanel()->isVisible());
  EXPECT_FALSE(panel->UserPanel()->isVisible());
  EXPECT_EQ(dm->config.userID, 0);
  EXPECT_EQ(dm->config.username, "");
  EXPECT_EQ(dm->config.point, 0);
  EXPECT_EQ(TopTitle(), T("Config.signedOutTitle"));
  EXPECT_EQ(TopInfo(), T("Config.signedOutInfo"));
  CloseTop();
  // The first start has to record the sign-out, or this one would find the same damage and tell
  // the player again.
  restart();
  EXPECT_EQ(Top(), nullptr) << "told once";
  EXPECT_TRUE(panel->LoginPanel()->isVisible());
  // Signing in again is kept across runs: the damaged key was replaced.
  SignUp();
  dm->SaveConfig(true);
  const int id = dm->config.userID;
  restart();
  EXPECT_EQ(dm->config.userID, id);
  EXPECT_TRUE(panel->UserPanel()->isVisible());
}

// Turns the mouse wheel one notch over `w`; gives whether `w` kept the event (an event it leaves
// goes on to the page around it).
bool Wheel(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  // A wheel notch is 120 units in Qt, and the minus sign turns it towards the user, which scrolls
  // down or lowers a slider.
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                false);
  // Delivered at once and not queued, so the accepted flag can be read on the next line.
  QCoreApplication::sendEvent(w, &e);
  return e.isAccepted();
}

TEST_F(ConfigPanelTest, ThePageStaysPutWhileARequestHoldsItsButtons) {
  NewGame();
  SignUp();
  window->resize(405, 480);  // short enough for the page to scroll
  panel->setGeometry(window->rect());
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QScrollBar* bar = panel->scrollArea()->verticalScrollBar();
  for (QPushButton* button : {panel->uploadButton(), panel->buyButton(2), panel->refreshButton()}) {
    panel->scrollArea()->ensureWidgetVisible(button);
    QCoreApplication::processEvents();
    const int at = bar->value();
    button->setFocus(Qt::MouseFocusReason);  // as the press of a mouse or a finger gives it
    QTest::mouseClick(button, Qt::LeftButton);
    if (button == panel->buyButton(2)) Sure();  // a purchase is asked first
    ASSERT_TRUE(panel->inAsync());
    EXPECT_FALSE(button->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), at) << button->text().toStdString() << " while the request is out";
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(bar->value(), at) << button->text().toStdString() << " after the answer";
    // The focus went to no other control of the page (a message box may hold it now).
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused == button || !panel->isAncestorOf(focused)) << button->text().toStdString();
    while (Top()) CloseTop();
  }
}

TEST_F(ConfigPanelTest, TheWheelScrollsPastTheVolumesWithoutMovingThem) {
  window->resize(405, 480);
  panel->setGeometry(window->rect());
  QCoreApplication::processEvents();
  QScrollBar* bar = panel->scrollArea()->verticalScrollBar();
  // The page must be taller than the window, or there would be nothing to scroll and the last
  // check could not pass.
  ASSERT_GT(bar->maximum(), 0);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  for (QSlider* slider : {panel->musicSlider(), panel->soundSlider()}) {
    // WheelFocus is made of several bits and shares some with the click and tab policies, so the
    // test compares the full mask; a slider that takes focus by click or tab still passes.
    EXPECT_NE(slider->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << "the wheel would take the focus";
    const int volume = slider->value();
    EXPECT_FALSE(Wheel(slider)) << "the wheel did not go on to the page";
    EXPECT_EQ(slider->value(), volume) << "an unfocused slider moved under the wheel";
    // Once the player picks the slider, the wheel is its own.
    slider->setFocus();
    EXPECT_TRUE(Wheel(slider));
    // The volume starts at 60, so one notch down has room to move it.
    EXPECT_NE(slider->value(), volume);
  }
  // Sent to the page itself, the wheel scrolls it.
  bar->setValue(bar->minimum());
  // A scroll area takes its wheel events on the viewport, not on its frame.
  Wheel(panel->scrollArea()->viewport());
  EXPECT_GT(bar->value(), bar->minimum());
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
  EXPECT_EQ(TopInfo(), "Wrong password.") << "the server's refusal in the player's language";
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
  EXPECT_EQ(TopInfo(), T("Server.wrongLogin"));
}

TEST_F(ConfigPanelTest, ChangingThePasswordThenSigningOut) {
  const std::string email = SignUp();
  QTest::mouseClick(panel->changePasswordButton(), Qt::LeftButton);
  ASSERT_TRUE(panel->accountForm()->isVisible());
  ASSERT_TRUE(panel->newPassword()->isVisible());
  panel->currentPassword()->setText(kPassword);
  panel->newPassword()->setText("oolong-tea-77");
  // The two entries differ in the last character only. The panel compares them itself, so nothing
  // is sent.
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
  // Being signed in locally says nothing about the token; a refresh has the server accept it after
  // the change.
  panel->OnClickRefresh();
  ASSERT_TRUE(WaitIdle());
  EXPECT_NE(dm->config.userID, 0);
  if (Top() != nullptr) CloseTop();  // the notice

  QTest::mouseClick(panel->signOutButton(), Qt::LeftButton);
  // Checked without waiting: signing out clears the account on the device within the click itself.
  EXPECT_EQ(dm->config.userID, 0);
  EXPECT_TRUE(panel->password()->text().isEmpty());
  EXPECT_TRUE(dm->config.userToken.empty());
  EXPECT_TRUE(panel->LoginPanel()->isVisible());
  // One request for two presses on confirm, since the first stopped at the mismatch.
  EXPECT_EQ(Requests("api/account/password"), 1);

  panel->email()->setText(QString::fromStdString(email));
  panel->password()->setText(kPassword);
  panel->OnClickLogin();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopInfo(), T("Server.wrongLogin")) << "the old password is gone";
  CloseTop();
  // The e-mail field still holds the address after the refused login, so only the password has to
  // be typed again.
  panel->password()->setText("oolong-tea-77");
  panel->OnClickLogin();
  ASSERT_TRUE(WaitIdle());
  EXPECT_NE(dm->config.userID, 0) << TopInfo();
}

}  // namespace
}  // namespace qf::testing
