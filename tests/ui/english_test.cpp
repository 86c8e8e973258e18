// English play shows no Chinese writing: every screen, tab, list and dialog an English player meets,
// with generated staff, applicants, rivals and news present and the company named in English.
#include <QPushButton>
#include <QTest>

#include "core/employee.h"
#include "core/past_lives.h"
#include "tests/support/english_check.h"
#include "tests/ui/screen_fixture.h"
#include "ui/index_screen.h"
#include "ui/main_screen.h"
#include "ui/menu.h"
#include "ui/panels/employ_panel.h"
#include "ui/panels/employee_confirm.h"
#include "ui/panels/overall_panel.h"
#include "ui/panels/recruitment_fair_panel.h"
#include "ui/panels/statistic_panel.h"
#include "ui/panels/upgrade_panel.h"

namespace qf::testing {
namespace {

class EnglishScreens : public ScreenTest {
 protected:
  void ExpectNoChinese(const std::string& where) {
    ++looks;
    qf::testing::ExpectNoChinese(window.get(), sm.get(), where, QString::fromStdString(Text("Index.chinese")));
  }
  // Looks at every open box, then answers it the way that changes least.
  void LookAndCloseAll(const std::string& where) {
    for (int guard = 0; sm->Top() && guard < 50; ++guard) {
      Frame();
      ExpectNoChinese(where);
      Dialog* d = sm->Top();
      switch (d->kind) {
        case DialogKind::Alert:
        case DialogKind::ScrollAlert: sm->CloseAlert(d->id); break;
        case DialogKind::Confirm: sm->CancelConfirm(d->id); break;
        case DialogKind::InputConfirm: sm->CancelInput(d->id); break;
      }
    }
    Frame();
  }
  ui::IndexScreen* Index() { return qobject_cast<ui::IndexScreen*>(host->screenRoot()); }
  ui::MainScreen* Main() { return qobject_cast<ui::MainScreen*>(host->screenRoot()); }
  // Plays `n` days, looking at every box the days open.
  void PlayDays(int n) {
    for (int i = 0; i < n; ++i) {
      Frame(1.5f);
      LookAndCloseAll("day " + std::to_string(save().year) + "/" + std::to_string(save().month) + "/" +
                      std::to_string(save().day));
    }
  }
  SaveData& save() { return *dm->save; }
  int looks = 0;
};

TEST_F(EnglishScreens, NoScreenTabListOrDialogShowsChinese) {
  ASSERT_EQ(dm->config.language, 1) << "English is the factory setting";
  PastLife earlier{"Maple Ads", 1, 3, 420000, 1700000000};
  earlier.year = 4;
  earlier.month = 2;
  earlier.day = 9;
  ASSERT_TRUE(store->WritePastLives({earlier}, nullptr));
  Frame();
  EXPECT_EQ(window->windowTitle().toStdString(), Text("Index.title"));

  // The title screen and its boxes.
  ExpectNoChinese("title screen");
  QTest::mouseClick(Index()->pastLivesButton(), Qt::LeftButton);
  LookAndCloseAll("past lives");
  QTest::mouseClick(Index()->privacyButton(), Qt::LeftButton);
  LookAndCloseAll("privacy policy");
  Index()->languageButton()->click();
  Frame();
  ExpectNoChinese("language chooser");
  Index()->languageChoice(1)->click();
  Frame();

  // A new game, named in English, with its welcome and the first hints.
  dm->InitSave();
  Frame();
  ExpectNoChinese("naming the company");
  sm->SureInput(sm->Top()->id, "Blue Sky Ads");
  LookAndCloseAll("welcome and hints");
  ASSERT_NE(Main(), nullptr);

  // Generated people: applicants in every section, half of them hired (their news too).
  save().company->money = 50'000'000;
  const DayContext ctx = dm->Context();
  for (Section section : {Section::SELL, Section::IT, Section::SERVICE}) {
    for (int i = 0; i < 4; ++i) {
      auto e = std::make_shared<Employee>();
      e->ResetData(ctx, 0, 0, section);
      save().applicant.push_back(e);
    }
  }
  for (int i = 0; i < 6; ++i) {
    dm->Execute(cmd::Hire{save().applicant.front()});
    LookAndCloseAll("hiring");
  }
  ASSERT_FALSE(save().employees.empty());

  // The staff's own dialogs: a raise, a plea after a dismissal (withdrawn), a resignation, a birthday.
  dm->Execute(cmd::Raise{save().employees[0]});
  LookAndCloseAll("a raise");
  save().employees[1]->salary = 6000;
  dm->Execute(cmd::Dismiss{save().employees[1]});
  Frame();
  ExpectNoChinese("the plea");
  sm->SureConfirm(sm->Top()->id);
  save().employees[2]->quitRate = 1000;
  save().bornDay = 359;
  // Days of play bring events, rivals coming and going, and their news.
  save().companys.resize(6);
  PlayDays(45);

  // Every tab.
  ui::MainScreen* main = Main();
  for (int tab = 1; tab <= 4; ++tab) {
    main->menu()->OnClickMenu(tab);
    LookAndCloseAll("tab " + std::to_string(tab));
    ExpectNoChinese("tab " + std::to_string(tab));
  }

  // The overview's pages, the whole-game chart and the news.
  main->menu()->OnClickMenu(1);
  Frame();
  auto* overall = qobject_cast<OverallPanel*>(main->overallPanel());
  ASSERT_NE(overall, nullptr);
  overall->statistic()->rangeButton(1)->click();
  Frame();
  ExpectNoChinese("the whole-game chart");
  overall->button2()->click();
  Frame();
  ExpectNoChinese("upgrades");
  ASSERT_FALSE(window->findChildren<UpgradePrefab*>().isEmpty());
  window->findChildren<UpgradePrefab*>().front()->OnClickUp();
  LookAndCloseAll("an upgrade's question");
  overall->topButton()->click();
  Frame();
  ExpectNoChinese("ranking");
  overall->newsButton()->click();
  LookAndCloseAll("news");
  overall->financeButton()->click();
  Frame();
  ExpectNoChinese("finances");
  if (QWidget* finances = window->findChild<QWidget*>(QStringLiteral("financePanel"))) delete finances;
  Frame();

  // The staff tab: staff and applicants of each section, the hire dialog, the fair chooser, the
  // salary range with a refusal.
  main->menu()->OnClickMenu(4);
  Frame();
  auto* employ = qobject_cast<EmployPanel*>(main->employPanel());
  ASSERT_NE(employ, nullptr);
  for (int type = 0; type < 2; ++type) {
    for (int section = 0; section < 3; ++section) {
      employ->ChangeSection(section);
      Frame();
      ExpectNoChinese("staff list " + std::to_string(employ->showType()) + "/" + std::to_string(section));
    }
    employ->ChangeType();
    Frame();
  }
  if (employ->showType() != 2) employ->ChangeType();
  for (int section = 0; section < 3 && employ->ShownRows().empty(); ++section) employ->ChangeSection(section);
  Frame();
  ASSERT_FALSE(employ->ShownRows().empty()) << "an applicant is left to look at";
  employ->ShownRows().front()->OnClickOne();
  Frame();
  ExpectNoChinese("the hire dialog");
  auto* confirm = window->findChild<EmployeeConfirm*>();
  ASSERT_NE(confirm, nullptr);
  confirm->CancelConfirm();
  Frame();
  employ->OpenRecruitmentFair();
  Frame();
  ExpectNoChinese("the fair chooser");
  auto* fair = window->findChild<RecruitmentFairPanel*>();
  ASSERT_NE(fair, nullptr);
  fair->LevelConfirm(1);
  LookAndCloseAll("the fair's question");
  if ((fair = window->findChild<RecruitmentFairPanel*>())) fair->CancelConfirm();
  Frame();
  employ->ChangeType();
  for (int section = 0; section < 3 && employ->ShownRows().empty(); ++section) employ->ChangeSection(section);
  Frame();
  ASSERT_FALSE(employ->ShownRows().empty()) << "someone works here";
  employ->ShownRows().front()->OnClickOne();
  LookAndCloseAll("asked before a dismissal");
  employ->UpgradePay(true);
  Frame();
  ExpectNoChinese("the salary box");
  sm->SureInput(sm->Top()->id, "lots");
  LookAndCloseAll("the salary refusal");

  // The quit notice.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  Frame();
  ExpectNoChinese("the quit notice");

  // Back to the title: New Game over this game asks first; then Continue, and the story ends.
  dm->StoreSave();
  dm->LoadScene("Index");
  Frame();
  QTest::mouseClick(Index()->newButton(), Qt::LeftButton);
  LookAndCloseAll("replacing the saved game");
  QTest::mouseClick(Index()->loadButton(), Qt::LeftButton);
  Frame();
  ASSERT_NE(Main(), nullptr);
  LookAndCloseAll("continued");
  save().company->money = -10'000'000;
  for (int i = 0; i < 10 && !sm->Top(); ++i) Frame(1.5f);
  ASSERT_NE(sm->Top(), nullptr) << "the story ends (" << dm->pause() << " holds)";
  LookAndCloseAll("the ending");
  Frame();
  ASSERT_NE(Index(), nullptr) << "the ending leads back to the title (" << host->ActiveScene() << ")";
  QTest::mouseClick(Index()->pastLivesButton(), Qt::LeftButton);
  LookAndCloseAll("past lives with this story");
  EXPECT_GT(looks, 30) << "the walk looked at every place";
}

TEST_F(EnglishScreens, TheWindowCarriesTheGamesNameInTheLanguageInUse) {
  Frame();
  EXPECT_EQ(window->windowTitle().toStdString(), "Qingfeng");
  Index()->languageButton()->click();
  Index()->languageChoice(2)->click();
  Frame();
  EXPECT_EQ(window->windowTitle().toStdString(), "青枫");
  EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), "青枫") << "the desktop adds no second name";
}

}  // namespace
}  // namespace qf::testing
