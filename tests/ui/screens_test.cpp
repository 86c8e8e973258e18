// The title and main screens on the real frame host: language change, tabs, hints, clock, back key.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLineEdit>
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
#include "ui/panels/employ_panel.h"
#include "ui/panels/overall_panel.h"
#include "ui/panels/panel_widgets.h"
#include "tests/support/fake_platform.h"
#include "ui/window_frame.h"

namespace qf::testing {
namespace {

using Screens = ScreenTest;

// Null when another screen is the root, so these also tell which screen is up. A change of scene
// or language builds a new root on a later frame, so the pointer has to be fetched again after
// Frame().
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
  // The whole list is compared, so a second start of the music would fail here as much as a wrong
  // order: stop, set the clip and its looping, then play.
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
    // Read back from the disk and not from dm->config, which shows that the choice was written
    // before the old screen goes. The old screen may still be used here, since no frame has run
    // since the click.
    ConfigLoad onDisk = store->ReadConfig();
    ASSERT_EQ(onDisk.status, LoadStatus::Ok) << onDisk.error;
    EXPECT_EQ(onDisk.config.language, c.to);

    Frame();
    ui::IndexScreen* after = Index(*host);
    ASSERT_NE(after, nullptr);
    // Just the address of the old screen is compared: it has been replaced during Frame() and must
    // not be read any more.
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
    // isVisibleTo asks whether the panel would show along with its window, so the check follows
    // the panels' own hiding and not the state of the window.
    for (int i = 1; i <= 4; ++i) v.push_back(menu->panel(i)->isVisibleTo(window.get()));
    return v;
  };
  EXPECT_EQ(menu->choice(), 1);
  EXPECT_EQ(visible(), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(ui::DialogCanvas(), main);
  EXPECT_EQ(main->header()->companyText()->fullText(), QStringLiteral("青枫互动"));
  EXPECT_EQ(main->header()->moneyText()->text().toStdString(),
            Format(Text("Main.MoneyText"), MoneyText(1, dm->save->company->money)));

  struct Step {
    int press;
    int choice;
    std::vector<bool> shown;
  };
  // The second step presses the tab already shown: nothing happens.
  const Step steps[] = {
      {4, 4, {false, false, false, true}}, {4, 4, {false, false, false, true}}, {1, 1, {true, false, false, false}},
      {3, 3, {false, false, true, false}}, {2, 2, {false, true, false, false}},
  };
  for (const Step& s : steps) {
    QTest::mouseClick(menu->button(s.press), Qt::LeftButton);
    EXPECT_EQ(menu->choice(), s.choice) << "after pressing tab " << s.press;
    EXPECT_EQ(visible(), s.shown) << "after pressing tab " << s.press;
    // A checkable button pressed again could come unchecked; step two makes sure that it stays
    // checked.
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
    // Main opens its hints as it starts, so each case goes back to the title, sets its flags and
    // enters Main afresh.
    dm->LoadScene("Index");
    Frame();
    dm->InitSave();
    sm->DropAll();  // the naming box is not part of this case
    dm->config.tipsActive = c.tipsActive;
    dm->save->tips.Set("employeeTip", c.employeeTipDue);
    dm->SetTitleHold(false);
    dm->LoadScene("Main");
    Frame();
    std::vector<std::string> want;
    for (const char* key : c.hints) want.push_back(Text(key));
    std::vector<std::string> drawn;
    for (const std::string& t : DrawnTitles())
      if (t == Text("companySkillTitle") || t == Text("systemTitle")) drawn.push_back(t);
    EXPECT_EQ(drawn, want) << c.name;
    // A hint that was shown is no longer due. New game: the skill hint opens, so its flag is
    // false, while the system hint waits and stays true. Employee hint seen: both open and both
    // are false. Hints off: neither opens and both stay true.
    EXPECT_EQ(*dm->save->tips.Find("companySkillTip"), !c.tipsActive) << c.name;
    EXPECT_EQ(*dm->save->tips.Find("systemTip"), !(c.tipsActive && !c.employeeTipDue)) << c.name;
  }
}

TEST_F(Screens, TheClockStandsWhileAnyDialogIsOpen) {
  StartNewGame();
  ASSERT_NE(Main(*host), nullptr);
  ASSERT_GT(dm->pause(), 0) << "the first hint holds the clock";
  const int day = dm->save->day;
  for (int i = 0; i < 5; ++i) Frame(1.0f);
  EXPECT_EQ(dm->save->day, day);
  while (ui::DialogSheet* top = Top()) {
    QTest::mouseClick(top->sureButton(), Qt::LeftButton);
    // A frame of zero length lets the closed sheet go without giving the clock time, so the day
    // counted below comes from the one 1.5 s frame.
    Frame(0.0f);
  }
  EXPECT_EQ(dm->pause(), 0);
  Frame(1.5f);
  EXPECT_EQ(dm->save->day, day + 1);
}

// The back key through the window's own key events, on the title screen.
TEST_F(Screens, TheBackKeyCountsPressesAndQuitsOnASecondWithinASecond) {
  enum Op { Press, Release, Frames, Dialog };
  struct Step {
    Op op;
    float seconds = 0;  // Frames: this long in frames of 1/60 s
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int quits;
    int notices;
    int cancelled;
  };
  // One tap: the key is down for a single frame, so the frame host sees the press before the
  // release.
  const Step tap[] = {{Press}, {Frames, 1.0f / 60}, {Release}};
  // Builds a tap, the given steps, and a further tap after each wait. {{Frames, 0.5f}} becomes
  // press, one frame, release, 0.5 s, press, one frame, release.
  auto taps = [&](const std::vector<Step>& between) {
    std::vector<Step> out(std::begin(tap), std::end(tap));
    for (const Step& st : between) {
      out.push_back(st);
      if (st.op == Frames) out.insert(out.end(), std::begin(tap), std::end(tap));
    }
    return out;
  };
  // Cancelling a dialog uses the press up: with a dialog open the first tap cancels it, so the
  // second, 0.5 s later, counts as a first press and gives a notice, not a quit. A tap one frame
  // after a dialog opened does nothing at all, neither cancelling it nor giving a notice.
  const Case cases[] = {
      {"a press held for 5 frames", {{Press}, {Frames, 5.0f / 60}, {Release}, {Frames, 0.1f}}, 0, 1, 0},
      {"two taps 0.5 s apart", taps({{Frames, 0.5f}}), 1, 1, 0},
      {"two taps 1.5 s apart", taps({{Frames, 1.5f}}), 0, 2, 0},
      {"a tap with a dialog open, another 0.5 s later",
       [&] {
         std::vector<Step> v{{Dialog}, {Frames, 0.4f}};
         auto t = taps({{Frames, 0.5f}});
         v.insert(v.end(), t.begin(), t.end());
         return v;
       }(),
       0, 1, 1},
      {"a tap on a dialog that has just opened",
       {{Dialog}, {Frames, 1.0f / 60}, {Press}, {Frames, 1.0f / 60}, {Release}, {Frames, 0.1f}},
       0,
       0,
       0},
  };
  for (const Case& c : cases) {
    Frame(2.0f);  // lets any earlier press expire
    sm->DropAll();
    quits = 0;
    int cancelled = 0;
    const std::size_t notices = sm->notices().size();
    for (const Step& st : c.steps) {
      switch (st.op) {
        case Press: QTest::keyPress(window.get(), Qt::Key_Escape); break;
        case Release: QTest::keyRelease(window.get(), Qt::Key_Escape); break;
        case Dialog:
          sm->SetConfirm(
              "event", "", [] {}, [&cancelled] { ++cancelled; });
          break;
        case Frames:
          // The margin of 1e-4 keeps rounding in the summed t from adding a frame: 5/60 s gives
          // five frames, 0.5 s gives 30.
          for (float t = 0; t < st.seconds - 1e-4f; t += 1.0f / 60) Frame(1.0f / 60);
          break;
      }
    }
    EXPECT_EQ(quits, c.quits) << c.name;
    EXPECT_EQ(int(sm->notices().size() - notices), c.notices) << c.name;
    EXPECT_EQ(cancelled, c.cancelled) << c.name;
  }
  // The notice is drawn on the screen, and leaves again.
  sm->DropAll();
  Frame(2.0f);
  QTest::keyClick(window.get(), Qt::Key_Escape);
  Frame();
  auto* remind = ui::DialogCanvas()->findChild<QWidget*>(QStringLiteral("remind"));
  ASSERT_NE(remind, nullptr);
  EXPECT_TRUE(remind->isVisible());
  EXPECT_NE(remind->findChild<QLabel*>(), nullptr);
  EXPECT_EQ(remind->findChild<QLabel*>()->text().toStdString(), Text("Main.quitAgainEsc"))
      << "the notice names the key pressed";
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_EQ(ui::DialogCanvas()->findChild<QWidget*>(QStringLiteral("remind")), nullptr);
}

// Title → New Game → Cancel through the screen's own buttons, over a game on disk.
TEST_F(Screens, NewGameOverASavedGameAsksAndCancelLeavesTheFileByteForByte) {
  StartNewGame("Old Firm");
  dm->save->company->money = 777;
  dm->StoreSave();
  dm->LoadScene("Index");
  dm->SetTitleHold(true);
  Frame();
  const std::string path = store->SavePath();
  // A missing file reads as "(none)", so deleting the save would fail the comparison too.
  auto bytes = [&] { return files->Read(path, nullptr).value_or("(none)"); };
  const std::string before = bytes();
  // Two ways to back out: the first round cancels the question, the second agrees to it and then
  // cancels the naming. Both must end on the title with no dialog open and the same file.
  for (bool cancelTheQuestion : {true, false}) {
    QTest::mouseClick(Index(*host)->newButton(), Qt::LeftButton);
    Frame();
    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(Top()->title()->text().toStdString(), Text("Save.replaceTitle"));
    const std::string info = Top()->infoText().toStdString();
    EXPECT_NE(info.find("Old Firm"), std::string::npos) << info;
    EXPECT_NE(info.find(Format(Text("Main.MoneyText"), MoneyText(1, 777))), std::string::npos) << info;
    EXPECT_NE(info.find(Format(Text("date"), 1, 4, 1)), std::string::npos) << info;
    // A dialog that has just opened takes no answer yet; this moves the manager's time past that
    // delay without running frames.
    sm->Advance(SupportManager::kAnswerDelay);
    if (cancelTheQuestion) {
      QTest::mouseClick(Top()->cancelButton(), Qt::LeftButton);
    } else {
      QTest::mouseClick(Top()->sureButton(), Qt::LeftButton);
      Frame();
      ASSERT_NE(Top(), nullptr);
      ASSERT_NE(Top()->input(), nullptr) << "the naming comes next";
      EXPECT_EQ(bytes(), before) << "nothing written while naming";
      sm->Advance(SupportManager::kAnswerDelay);
      QTest::mouseClick(Top()->cancelButton(), Qt::LeftButton);
      Frame();
      sm->Advance(SupportManager::kAnswerDelay);
      QTest::mouseClick(Top()->sureButton(), Qt::LeftButton);  // the "needs a name" note
    }
    Frame();
    EXPECT_TRUE(Sheets().empty());
    EXPECT_EQ(host->ActiveScene(), "Index");
    EXPECT_EQ(bytes(), before) << (cancelTheQuestion ? "cancelled question" : "cancelled naming");
  }
  // Quitting now writes nothing either: the game being named was never in play.
  host->Quit();
  // The fixture wires the way out to SaveBeforeExit, so an abandoned new game would overwrite Old
  // Firm at this point if it still counted as in play.
  EXPECT_EQ(bytes(), before);
  // Continue still finds the old game.
  QTest::mouseClick(Index(*host)->loadButton(), Qt::LeftButton);
  Frame();
  EXPECT_EQ(host->ActiveScene(), "Main");
  EXPECT_EQ(dm->save->company->name, "Old Firm");
}

// Continue after a damaged save, then New Game: the damaged file is kept whole under another name.
TEST_F(Screens, ContinueAfterADamagedSaveThenNewGameKeepsTheDamagedFile) {
  StartNewGame("Lost Firm");
  dm->LoadScene("Index");
  dm->SetTitleHold(true);
  Frame();
  const std::string path = store->SavePath();
  std::string damaged = files->Read(path, nullptr).value();
  damaged.resize(damaged.size() / 2);
  std::string error;
  ASSERT_TRUE(files->WriteAtomic(path, damaged, &error)) << error;

  // Waits out the answer delay, clicks, and runs one frame. The button is looked up before the
  // call, so each tap needs the dialog or screen that is up at that moment.
  auto tap = [&](QPushButton* button) {
    sm->Advance(SupportManager::kAnswerDelay);
    QTest::mouseClick(button, Qt::LeftButton);
    Frame();
  };
  tap(Index(*host)->loadButton());
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title()->text().toStdString(), Text("Save.loadFailTitle"));
  tap(Top()->sureButton());
  EXPECT_EQ(host->ActiveScene(), "Index");
  // A failed load leaves the file as it was; it is kept under the .broken-1 name when a new game
  // takes its place.
  EXPECT_EQ(files->Read(path, nullptr), damaged);

  tap(Index(*host)->newButton());
  ASSERT_NE(Top(), nullptr);
  ASSERT_NE(Top()->input(), nullptr) << "nothing readable to replace: straight to the naming";
  Top()->input()->setText(QStringLiteral("Second Try"));
  tap(Top()->sureButton());
  EXPECT_EQ(files->Read(path + ".broken-1", nullptr), damaged);
  // Listed bottom first, so the note about the kept file lies on top and is the one Top() reads
  // next.
  EXPECT_EQ(DrawnTitles(), (std::vector<std::string>{Text("Save.start2Title"), Text("Save.keptBrokenTitle")}));
  EXPECT_NE(Top()->infoText().toStdString().find("save.data.broken-1"), std::string::npos);
  SaveLoad fresh = store->ReadSave();
  ASSERT_EQ(fresh.status, LoadStatus::Ok) << fresh.error;
  EXPECT_EQ(fresh.save->company->name, "Second Try");
}

// The way out of the window (close box, back key) writes the game in play first.
TEST_F(Screens, ClosingTheWindowOrQuittingWritesTheGameInPlay) {
  StartNewGame("Quitter");
  for (int quitBy = 0; quitBy < 2; ++quitBy) {
    const int day = dm->save->day;
    // Each frame is as long as a day. Boxes that came up are dropped and the title hold released
    // after it, because a stopped clock would keep this loop from ending.
    while (dm->save->day < day + 2) {
      Frame(DataManager::ONE_DAY);
      sm->DropAll();
      dm->SetTitleHold(false);
    }
    // The file must be behind the game here, or equal days further down would prove nothing about
    // the write on exit.
    ASSERT_NE(store->ReadSave().save->day, dm->save->day) << "not yet saved by the automatic save";
    if (quitBy == 0) {
      window->close();
    } else {
      // Two presses a frame apart: the first gives the notice, the second quits. The quit handler
      // just counts, so the test goes on; a total of 1 also means that closing the window did not
      // call it.
      QTest::keyClick(window.get(), Qt::Key_Escape);
      Frame();
      QTest::keyClick(window.get(), Qt::Key_Escape);
      Frame();
      EXPECT_EQ(quits, 1);
    }
    SaveLoad onDisk = store->ReadSave();
    ASSERT_EQ(onDisk.status, LoadStatus::Ok);
    EXPECT_EQ(onDisk.save->day, dm->save->day) << (quitBy == 0 ? "window closed" : "back key");
    // close() hides the window, and the second round needs it shown for its key events.
    window->show();
  }
}

TEST_F(Screens, SpeedButtonsAndKeysSetThePaceAndThePlayersPause) {
  StartNewGame();
  CloseAllDialogs(*SupportManager::instance);
  Frame();
  ui::Header* header = Main(*host)->header();
  // Buttons 2, 4 and 5 set speeds 2, 8 and 16 and button 0 is the pause, so the index is not the
  // speed.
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
  // The steps build on each other: Space pauses and keeps speed 4, and the next Space resumes at
  // it.
  for (Key k : {Key{Qt::Key_3, 4, false}, Key{Qt::Key_Space, 4, true}, Key{Qt::Key_Space, 4, false},
                Key{Qt::Key_4, 8, false}, Key{Qt::Key_5, 16, false}, Key{Qt::Key_1, 1, false}}) {
    QTest::keyClick(window.get(), k.key);
    Frame();
    EXPECT_EQ(dm->speed(), k.speed) << "after key " << k.key;
    EXPECT_EQ(dm->playerPaused(), k.paused) << "after key " << k.key;
  }
  for (int i : {4, 5}) {
    EXPECT_GE(header->speedButton(i)->width(), 48);
    EXPECT_GE(header->speedButton(i)->height(), 48);
  }
  // A screen reader's action on a speed button (its one action toggles a checkable button).
  QAccessibleInterface* eight = QAccessible::queryAccessibleInterface(header->speedButton(4));
  ASSERT_NE(eight, nullptr);
  ASSERT_NE(eight->actionInterface(), nullptr);
  eight->actionInterface()->doAction(eight->actionInterface()->actionNames().front());
  EXPECT_EQ(dm->speed(), 8) << "the accessible action sets the speed";
  EXPECT_TRUE(header->speedButton(4)->isChecked());
  QTest::mouseClick(header->speedButton(5), Qt::LeftButton);
  EXPECT_EQ(dm->speed(), 16);
  EXPECT_TRUE(header->speedButton(5)->isChecked());
  EXPECT_EQ(header->speedButton(5)->accessibleName().toStdString(), Text("Speed.sixteenfold"));
  QTest::mouseClick(header->speedButton(0), Qt::LeftButton);
  const int day = dm->save->day;
  // 200 frames are more than 3 s at speed 16; the clock test above passes a day in 1.5 s at the
  // starting speed, so a running clock would have moved on.
  for (int i = 0; i < 200; ++i) Frame();
  EXPECT_EQ(dm->save->day, day) << "paused by the player, the clock stands";
}

// Beside the cash: the day's change, signed, and the runway only while it is under 90 days.
TEST_F(Screens, TheHeaderShowsTheDaysChangeAndAShortRunway) {
  StartNewGame();
  CloseAllDialogs(*SupportManager::instance);
  Frame();
  ui::Header* header = Main(*host)->header();
  Company& c = *dm->save->company;
  struct Case {
    int cashMonthAgo;  ///< the cash as the oldest of 30 days began
    int cashToday;     ///< the cash as today began
    int cash;
    const char* change;
    int runway;  ///< 0: not shown
  };
  // The change is the cash less today's opening: 10000 - 10500 = -500, written with a true minus
  // sign. The runway is the cash over the month's average daily loss: 15000 - 10000 = 5000 lost in
  // 30 days, so 10000 * 30 / 5000 = 60 days. 40000 gives 10. A month without loss hides it.
  const Case cases[] = {
      {12000, 10500, 10000, "\u2212¥500", 0},  // 2000 in 30 days: 150 days left
      {15000, 10500, 10000, "\u2212¥500", 60},
      {9000, 9900, 10000, "+¥100", 0},  // the cash grows
      {40000, 10000, 10000, "+¥0", 10},
  };
  for (const Case& k : cases) {
    c.money = k.cash;
    // All openings take today's value and the front, the oldest, is then replaced, so the month's
    // loss comes from the front and the day's change from the others.
    c.ledger.dayOpenings.assign(Ledger::kDays, k.cashToday);
    c.ledger.dayOpenings.front() = k.cashMonthAgo;
    // The header redraws on the day event; raising it by hand leaves the figures just set
    // untouched by a day's play.
    dm->RaiseDayEvent();
    EXPECT_EQ(header->dayChangeText()->text().toStdString(), k.change) << k.cashToday << " → " << k.cash;
    EXPECT_EQ(header->runwayText()->isVisible(), k.runway > 0) << k.cashMonthAgo << " → " << k.cash;
    if (k.runway > 0) {
      EXPECT_EQ(header->runwayText()->text().toStdString(), Format(Text("Finance.runwayShort"), k.runway));
    }
  }
}

TEST_F(Screens, PastLivesOnTheTitleScreenBestFirst) {
  // Stored with the smaller firm first, so the expected order cannot come from the file alone.
  ASSERT_TRUE(
      store->WritePastLives({{"Small Co", 1, 2, 150000, 1700000000}, {"Big Co", 2, 55, 9000000, 1710000000}}, nullptr));
  QTest::mouseClick(Index(*host)->pastLivesButton(), Qt::LeftButton);
  Frame();
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(Top()->title()->text().toStdString(), Text("PastLives.title"));
  const std::string text = SupportManager::instance->Top()->info;
  EXPECT_LT(text.find("Big Co"), text.find("Small Co")) << text;
}

TEST_F(Screens, TheStaffTabAndTheNewsButtonCarryADotForWhatIsNewSinceTheLastLook) {
  StartNewGame();
  ui::MainScreen* main = Main(*host);
  ASSERT_NE(main, nullptr);
  while (sm->Top()) sm->CloseAlert(sm->Top()->id);
  Frame();
  auto* employ = static_cast<EmployPanel*>(main->employPanel());
  auto* overall = static_cast<OverallPanel*>(main->overallPanel());
  QAbstractButton* staffTab = main->menu()->button(4);
  // Adds an applicant straight to the save, without an event; the frame after it is what lets the
  // screen notice.
  auto arrive = [&] {
    auto e = std::make_shared<Employee>();
    e->name = "Newcomer";
    e->section = Section::SELL;
    dm->save->applicant.push_back(e);
    Frame();
  };
  EXPECT_FALSE(main->newApplicants()) << "the game's first applicants count as seen";

  arrive();
  EXPECT_TRUE(main->newApplicants());
  EXPECT_TRUE(panels::HasBadge(staffTab));
  EXPECT_EQ(staffTab->accessibleDescription().toStdString(), Text("Menu.newApplicants"));
  // The staff list is not the applicants' list: the dot stays, and the switch to them carries it too.
  main->menu()->OnClickMenu(4);
  while (sm->Top()) sm->CloseAlert(sm->Top()->id);
  Frame();
  EXPECT_TRUE(panels::HasBadge(staffTab));
  EXPECT_TRUE(panels::HasBadge(employ->wantButton()));
  employ->ChangeType();
  while (sm->Top()) sm->CloseAlert(sm->Top()->id);
  Frame();
  EXPECT_FALSE(main->newApplicants());
  EXPECT_FALSE(panels::HasBadge(staffTab));
  EXPECT_TRUE(staffTab->accessibleDescription().isEmpty());
  arrive();  // seen at once while the list is shown
  EXPECT_FALSE(main->newApplicants());
  // Back to the staff list and off the tab, so the next applicant arrives unseen and must bring
  // the dot back.
  employ->ChangeType();
  main->menu()->OnClickMenu(1);
  Frame();
  EXPECT_FALSE(main->newApplicants()) << "those already seen stay seen";
  arrive();
  EXPECT_TRUE(main->newApplicants());

  EXPECT_FALSE(main->unreadNews()) << "the news before this screen counts as read";
  dm->save->AddNews("News.dismiss", {"Newcomer"});
  Frame();
  EXPECT_TRUE(main->unreadNews());
  EXPECT_TRUE(panels::HasBadge(overall->newsButton()));
  QTest::mouseClick(overall->newsButton(), Qt::LeftButton);
  Frame();
  EXPECT_FALSE(main->unreadNews());
  EXPECT_FALSE(panels::HasBadge(overall->newsButton()));
}

// Every visible text of `root` lies inside it from side to side and is drawn whole: a one-line
// label or a button is at least as wide as its text.
void ExpectEverythingReads(QWidget* root, const std::string& where) {
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root) || w->width() == 0) continue;
    const QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
    EXPECT_GE(r.left(), 0) << where << ": " << w->metaObject()->className() << " " << w->objectName().toStdString();
    // QRect::right() is left + width - 1, so in a root 400 wide the last allowed column is 399.
    EXPECT_LE(r.right(), root->width() - 1)
        << where << ": " << w->metaObject()->className() << " " << w->objectName().toStdString();
    const auto* label = qobject_cast<QLabel*>(w);
    // A wrapping label breaks its text into lines and an ElidedLabel shortens it on purpose, so
    // their width says nothing about cut text.
    if (label && !label->wordWrap() && !qobject_cast<ui::ElidedLabel*>(w) && !label->text().isEmpty()) {
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
          << where << ": label '" << label->text().toStdString() << "' is cut";
    }
    const auto* button = qobject_cast<QAbstractButton*>(w);
    // Texts with a space in them and RowAction buttons are left out; the rest must fit their text
    // on one line.
    if (button && !button->text().isEmpty() && !button->text().contains(QLatin1Char(' ')) &&
        !qobject_cast<panels::RowAction*>(w)) {
      // A push button draws its text inside its padding: it needs the width its size hint asks for.
      const int needs = qobject_cast<const QPushButton*>(w) ? button->sizeHint().width()
                                                            : button->fontMetrics().horizontalAdvance(button->text());
      EXPECT_GE(button->width(), needs) << where << ": button '" << button->text().toStdString() << "' is cut";
    }
  }
}

TEST_F(Screens, EveryTabReadsAtTheSmallestWindowInBothLanguages) {
  window->resize(ui::kMinWindowWidth, ui::kMinWindowHeight);
  for (int language : {1, 2}) {
    ui::IndexScreen* index = Index(*host);
    ASSERT_NE(index, nullptr);
    // Languages are chosen on the title screen, so each round starts there and the loop loads
    // Index again at its end.
    index->languageButton()->click();
    index->languageChoice(language)->click();
    Frame();
    StartNewGame(language == 1 ? "Blue Sky Ads" : "青枫互动");
    ui::MainScreen* main = Main(*host);
    ASSERT_NE(main, nullptr);
    // Makes sure the layout did not force the screen wider than the window, which would let wide
    // text pass.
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
    // An odd rest cannot be split evenly: 5 spare pixels give 2 or 3 on the left, hence the
    // tolerance of one.
    EXPECT_LE(std::abs(column->x() - (size.width() - expected) / 2), 1) << "centred at " << size.width();
  }
}

TEST(WindowFrame, InterfaceSizeStepsByTenthsBetweenOneAndTwo) {
  struct Case {
    float from;
    int step;
    float to;
  };
  // A start outside 1 to 2 is brought into range before the step: 5.0 becomes 2.0 and then 1.9,
  // 0.5 becomes 1.0 and then 1.1. Step 0 goes back to 1.0, as 1.7 shows, and NaN gives 1.0 even
  // with a step up.
  const Case cases[] = {{1.0f, 1, 1.1f},  {1.1f, -1, 1.0f}, {2.0f, 1, 2.0f},  {1.0f, -1, 1.0f},        {1.7f, 0, 1.0f},
                        {5.0f, -1, 1.9f}, {0.5f, 1, 1.1f},  {0.8f, -1, 1.0f}, {std::nanf(""), 1, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ui::NextUiScale(c.from, c.step), c.to) << c.from << " " << c.step;
  // A stored size is rounded to a tenth, 1.26 to 1.3, and held between 1 and 2; NaN, which
  // compares false with both limits, falls back to 1.0.
  for (auto [stored, used] :
       {std::pair{2.0f, 2.0f}, {1.0f, 1.0f}, {1.26f, 1.3f}, {0.5f, 1.0f}, {9.0f, 2.0f}, {std::nanf(""), 1.0f}})
    EXPECT_FLOAT_EQ(ui::UiScaleInRange(stored), used) << stored;
}

}  // namespace
}  // namespace qf::testing
