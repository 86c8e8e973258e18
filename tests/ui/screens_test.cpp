// The title and main screens on the real frame host: language change, tabs, hints, clock, back key.
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "i18/format.h"
#include "tests/ui/screen_fixture.h"
#include "ui/header.h"
#include "ui/elided_label.h"
#include "ui/index_screen.h"
#include "ui/main_screen.h"
#include "ui/menu.h"
#include "ui/panels/panel_widgets.h"
#include "tests/support/fake_platform.h"

namespace qf::testing {
namespace {

using Screens = ScreenTest;

ui::IndexScreen* Index(QtFrameHost& host) { return qobject_cast<ui::IndexScreen*>(host.screenRoot()); }
ui::MainScreen* Main(QtFrameHost& host) { return qobject_cast<ui::MainScreen*>(host.screenRoot()); }

TEST_F(Screens, TitleScreenPointsTheDialogsAtItselfAndShowsTheFlagOfTheLanguage) {
  ui::IndexScreen* index = Index(*host);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(host->ActiveScene(), "Index");
  EXPECT_EQ(ui::DialogCanvas(), index);
  EXPECT_EQ(index->languageImage(), dm->config.language);
  EXPECT_TRUE(index->languagePanel() == nullptr || !index->languagePanel()->isVisible());
  EXPECT_EQ(index->newButton()->text().toStdString(), Text("Index.newGame"));
  EXPECT_EQ(music.calls, (std::vector<std::string>{"Volume", "Stop", "Clip:City", "Loop:on", "Play"}));

  QTest::mouseClick(index->privacyButton(), Qt::LeftButton);
  Frame();
  ASSERT_NE(Top(), nullptr);
  EXPECT_NE(Top()->scroll(), nullptr);
  EXPECT_EQ(Top()->title()->text().toStdString(), Text("privacyPolicyTitle"));
}

TEST_F(Screens, ChangingTheLanguageWritesTheSettingsBeforeTheScreenIsRebuilt) {
  struct Case {
    int to;
    const char* newGameText;
  };
  for (const Case& c : {Case{2, "新游戏"}, Case{1, "New Game"}}) {
    ui::IndexScreen* before = Index(*host);
    ASSERT_NE(before, nullptr);
    QTest::mouseClick(before->languageButton(), Qt::LeftButton);
    EXPECT_TRUE(before->languagePanel()->isVisible());
    QTest::mouseClick(before->languageChoice(c.to), Qt::LeftButton);

    EXPECT_FALSE(before->languagePanel()->isVisible());
    EXPECT_EQ(host->screenRoot(), before) << "the rebuild waits for the next frame";
    ConfigLoad onDisk = store->ReadConfig();
    ASSERT_EQ(onDisk.status, LoadStatus::Ok) << onDisk.error;
    EXPECT_EQ(onDisk.config.language, c.to);

    Frame();
    ui::IndexScreen* after = Index(*host);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->languageImage(), c.to);
    EXPECT_EQ(after->newButton()->text().toStdString(), c.newGameText);
  }
}

TEST_F(Screens, FirstFrameOfMainShowsOnlyTheOverviewAndTabsSwitchAsTheMenuSays) {
  StartNewGame("青枫互动");
  ui::MainScreen* main = Main(*host);
  ASSERT_NE(main, nullptr);
  ui::Menu* menu = main->menu();
  auto visible = [&] {
    std::vector<bool> v;
    for (int i = 1; i <= 4; ++i) v.push_back(menu->panel(i)->isVisibleTo(window.get()));
    return v;
  };
  EXPECT_EQ(menu->choice(), 1);
  EXPECT_EQ(visible(), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(ui::DialogCanvas(), main);
  EXPECT_EQ(main->header()->companyText()->fullText(), QStringLiteral("青枫互动"));
  EXPECT_EQ(main->header()->moneyText()->text().toStdString(),
            Format(Text("Main.MoneyText"), dm->save->company->money));

  struct Step {
    int press;
    int choice;
    std::vector<bool> shown;
  };
  const Step steps[] = {
      {4, 4, {false, false, false, true}},
      {4, 4, {false, false, false, true}},  // the tab already shown: nothing happens
      {1, 1, {true, false, false, false}},
      {3, 3, {false, false, true, false}},
      {2, 2, {false, true, false, false}},
  };
  for (const Step& s : steps) {
    QTest::mouseClick(menu->button(s.press), Qt::LeftButton);
    EXPECT_EQ(menu->choice(), s.choice) << "after pressing tab " << s.press;
    EXPECT_EQ(visible(), s.shown) << "after pressing tab " << s.press;
    EXPECT_TRUE(menu->button(s.choice)->isChecked());
  }
}

TEST_F(Screens, HintsAtTheStartOfMainOpenInTheirOrder) {
  struct Case {
    const char* name;
    bool tipsActive;
    bool employeeTipDue;
    std::vector<const char*> hints;  // drawn bottom first
  };
  const Case cases[] = {
      {"new game", true, true, {"companySkillTitle"}},
      {"employee hint seen", true, false, {"companySkillTitle", "systemTitle"}},
      {"hints off", false, true, {}},
  };
  for (const Case& c : cases) {
    dm->LoadScene("Index");
    Frame();
    dm->InitSave();
    sm->DropAll();  // the naming box is not part of this case
    dm->config.tipsActive = c.tipsActive;
    dm->save->tips.Set("employeeTip", c.employeeTipDue);
    dm->pause = 0;
    dm->LoadScene("Main");
    Frame();
    std::vector<std::string> want;
    for (const char* key : c.hints) want.push_back(Text(key));
    std::vector<std::string> drawn;
    for (const std::string& t : DrawnTitles())
      if (t == Text("companySkillTitle") || t == Text("systemTitle")) drawn.push_back(t);
    EXPECT_EQ(drawn, want) << c.name;
    EXPECT_EQ(*dm->save->tips.Find("companySkillTip"), !c.tipsActive) << c.name;
    EXPECT_EQ(*dm->save->tips.Find("systemTip"), !(c.tipsActive && !c.employeeTipDue)) << c.name;
  }
}

TEST_F(Screens, TheClockStandsWhileAnyDialogIsOpen) {
  StartNewGame();
  ASSERT_NE(Main(*host), nullptr);
  ASSERT_GT(dm->pause, 0) << "the first hint holds the clock";
  const int day = dm->save->day;
  for (int i = 0; i < 5; ++i) Frame(1.0f);
  EXPECT_EQ(dm->save->day, day);
  while (ui::DialogSheet* top = Top()) {
    QTest::mouseClick(top->sureButton(), Qt::LeftButton);
    Frame(0.0f);
  }
  EXPECT_EQ(dm->pause, 0);
  Frame(1.5f);
  EXPECT_EQ(dm->save->day, day + 1);
}

TEST_F(Screens, BackKeyTwiceWithinASecondQuits) {
  enum Op { Press, Release, Tap };
  struct Step {
    Op op;
    float frameAfter;  // seconds of the frame that follows; 0: no frame
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int quits;
  };
  const Case cases[] = {
      {"held for two frames", {{Press, 0.016f}, {Press, 0.016f}}, 1},
      {"second press after 0.5 s", {{Press, 0.016f}, {Release, 0.5f}, {Press, 0.016f}}, 1},
      {"second press after 1.2 s", {{Press, 0.016f}, {Release, 1.2f}, {Press, 0.016f}}, 0},
      {"two taps shorter than a frame", {{Tap, 0.016f}, {Tap, 0.3f}}, 1},
      {"one tap", {{Tap, 0.016f}, {Release, 0.5f}}, 0},
  };
  for (const Case& c : cases) {
    Frame(2.0f);  // lets any earlier press expire
    Frame(2.0f);
    quits = 0;
    for (const Step& s : c.steps) {
      if (s.op == Press || s.op == Tap) QTest::keyPress(window.get(), Qt::Key_Escape);
      if (s.op == Release || s.op == Tap) QTest::keyRelease(window.get(), Qt::Key_Escape);
      if (s.frameAfter > 0) Frame(s.frameAfter);
    }
    QTest::keyRelease(window.get(), Qt::Key_Escape);
    EXPECT_EQ(quits, c.quits) << c.name;
  }
}

TEST_F(Screens, SpeedButtonsAndKeysSetThePaceAndThePlayersPause) {
  StartNewGame();
  CloseAllDialogs(*SupportManager::instance);
  Frame();
  ui::Header* header = Main(*host)->header();
  QTest::mouseClick(header->speedButton(2), Qt::LeftButton);
  EXPECT_EQ(dm->speed(), 2);
  EXPECT_TRUE(header->speedButton(2)->isChecked());
  EXPECT_EQ(header->speedButton(3)->accessibleName().toStdString(), Text("Speed.fourfold"));
  window->activateWindow();
  QApplication::setActiveWindow(window.get());
  struct Key {
    Qt::Key key;
    int speed;
    bool paused;
  };
  for (Key k : {Key{Qt::Key_3, 4, false}, Key{Qt::Key_Space, 4, true}, Key{Qt::Key_Space, 4, false},
                Key{Qt::Key_1, 1, false}}) {
    QTest::keyClick(window.get(), k.key);
    Frame();
    EXPECT_EQ(dm->speed(), k.speed) << "after key " << k.key;
    EXPECT_EQ(dm->playerPaused(), k.paused) << "after key " << k.key;
  }
  QTest::mouseClick(header->speedButton(0), Qt::LeftButton);
  const int day = dm->save->day;
  for (int i = 0; i < 200; ++i) Frame();
  EXPECT_EQ(dm->save->day, day) << "paused by the player, the clock stands";
}

TEST_F(Screens, PastLivesOnTheTitleScreenBestFirst) {
  ASSERT_TRUE(store->WritePastLives({{"Small Co", 1, 2, 150000, 1700000000}, {"Big Co", 2, 55, 9000000, 1710000000}},
                                    nullptr));
  QTest::mouseClick(Index(*host)->pastLivesButton(), Qt::LeftButton);
  Frame();
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title()->text().toStdString(), Text("PastLives.title"));
  const std::string text = SupportManager::instance->Top()->info;
  EXPECT_LT(text.find("Big Co"), text.find("Small Co")) << text;
}

}  // namespace
}  // namespace qf::testing
