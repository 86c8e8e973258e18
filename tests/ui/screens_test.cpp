// The title and main screens on the real frame host: language change, tabs, hints, clock, back key.
#include <QApplication>
#include <QLabel>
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
#include "ui/window_frame.h"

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

// Every visible text of `root` lies inside it from side to side and is drawn whole: a one-line
// label or a button is at least as wide as its text.
void ExpectEverythingReads(QWidget* root, const std::string& where) {
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root) || w->width() == 0) continue;
    const QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
    EXPECT_GE(r.left(), 0) << where << ": " << w->metaObject()->className() << " " << w->objectName().toStdString();
    EXPECT_LE(r.right(), root->width() - 1) << where << ": " << w->metaObject()->className() << " "
                                            << w->objectName().toStdString();
    const auto* label = qobject_cast<QLabel*>(w);
    if (label && !label->wordWrap() && !qobject_cast<ui::ElidedLabel*>(w) && !label->text().isEmpty()) {
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
          << where << ": label '" << label->text().toStdString() << "' is cut";
    }
    const auto* button = qobject_cast<QAbstractButton*>(w);
    if (button && !button->text().isEmpty() && !button->text().contains(QLatin1Char(' ')) &&
        !qobject_cast<panels::RowAction*>(w)) {
      EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
          << where << ": button '" << button->text().toStdString() << "' is cut";
    }
  }
}

TEST_F(Screens, EveryTabReadsAtTheSmallestWindowInBothLanguages) {
  window->resize(ui::kMinWindowWidth, ui::kMinWindowHeight);
  for (int language : {1, 2}) {
    ui::IndexScreen* index = Index(*host);
    ASSERT_NE(index, nullptr);
    index->languageButton()->click();
    index->languageChoice(language)->click();
    Frame();
    StartNewGame(language == 1 ? "Blue Sky Ads" : "青枫互动");
    ui::MainScreen* main = Main(*host);
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->width(), ui::kMinWindowWidth);
    for (int tab = 1; tab <= 4; ++tab) {
      main->menu()->OnClickMenu(tab);
      while (sm->Top()) sm->CloseAlert(sm->Top()->id);
      Frame();
      ExpectEverythingReads(main, "language " + std::to_string(language) + ", tab " + std::to_string(tab));
    }
    dm->LoadScene("Index");
    Frame();
  }
}

TEST(WindowFrame, TheScreenColumnFillsANarrowWindowAndStaysCentredInAWideOne) {
  QWidget window;
  QWidget* column = ui::MakeScreenColumn(&window);
  EXPECT_EQ(window.minimumSize(), QSize(ui::kMinWindowWidth, ui::kMinWindowHeight));
  for (const QSize size : {QSize(360, 640), QSize(405, 720), QSize(1280, 800), QSize(700, 1400)}) {
    window.resize(size);
    window.show();
    QApplication::processEvents();
    const int expected = std::min(size.width(), ui::kMaxColumnWidth);
    EXPECT_EQ(column->width(), expected) << size.width();
    EXPECT_EQ(column->height(), size.height());
    EXPECT_LE(std::abs(column->x() - (size.width() - expected) / 2), 1) << "centred at " << size.width();
  }
}

TEST(WindowFrame, InterfaceSizeStepsByTenthsBetweenOneAndTwo) {
  struct Case {
    float from;
    int step;
    float to;
  };
  const Case cases[] = {{1.0f, 1, 1.1f}, {1.1f, -1, 1.0f}, {2.0f, 1, 2.0f}, {1.0f, -1, 1.0f}, {1.7f, 0, 1.0f},
                        {5.0f, -1, 1.9f}, {0.5f, 1, 1.1f}, {0.8f, -1, 1.0f}, {std::nanf(""), 1, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ui::NextUiScale(c.from, c.step), c.to) << c.from << " " << c.step;
  for (auto [stored, used] : {std::pair{2.0f, 2.0f}, {1.0f, 1.0f}, {1.26f, 1.3f}, {0.5f, 1.0f}, {9.0f, 2.0f},
                              {std::nanf(""), 1.0f}})
    EXPECT_FLOAT_EQ(ui::UiScaleInRange(stored), used) << stored;
}

}  // namespace
}  // namespace qf::testing
