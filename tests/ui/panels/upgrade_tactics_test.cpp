// The upgrade page and the tactics tab.
#include <QLabel>
#include <QPushButton>

#include "tests/ui/panels/panel_fixture.h"
#include "ui/line_breaks.h"
#include "ui/panels/panel_widgets.h"
#include "ui/panels/tactics_panel.h"
#include "ui/panels/upgrade_panel.h"

namespace qf::testing {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

class UpgradePanelTest : public PanelTest {
 protected:
  // The base must build the world first, since Mount takes the window from it. Start is left to
  // the tests, so they can set the company's levels before the rows are drawn. The window is the
  // panel's parent and deletes it.
  void SetUp() override {
    PanelTest::SetUp();
    panel = Mount<UpgradePanel>();
  }
  // Upgrade ids run from 1 to 5 and the list from 0, so id 3 is element 2.
  UpgradePrefab* row(int id) { return panel->upgradeList()[std::size_t(id - 1)]; }
  UpgradePanel* panel = nullptr;
};

TEST_F(UpgradePanelTest, FiveRowsWithTheirLevelsAndNoDaysLeft) {
  panel->Start();
  ASSERT_EQ(panel->upgradeList().size(), 5u);
  EXPECT_EQ(panel->upgradeContent()->height(), 1000);
  for (int id = 1; id <= 5; ++id) {
    EXPECT_EQ(row(id)->id(), id);
    EXPECT_EQ(row(id)->level()->text(), QStringLiteral("Level 0"));
    // isHidden asks for the box's own state; isVisible would also be false when just the window is
    // not shown.
    EXPECT_TRUE(row(id)->toDoTimeBox()->isHidden()) << "row " << id;
    EXPECT_FALSE(row(id)->icon()->pixmap().isNull()) << "picture :/images/upgrade" << id << ".svg";
  }
  EXPECT_EQ(row(1)->title()->text(), QStringLiteral("Server Cluster"));
}

TEST_F(UpgradePanelTest, InfoReceivesTheAmountPerLevelTimesTheLevelAtCreation) {
  w().company().upgrade[5] = 2;
  panel->Start();
  EXPECT_TRUE(row(5)->info()->text().endsWith(ui::KeepTogether(QStringLiteral("Floor space added: 80 m²"))))
      << row(5)->info()->text().toStdString();
  // At level 2 the text says 80 m², 40 for each level. Level 3 would make it 120, so finding 80
  // after the day event shows that the text kept the level it was created with.
  w().company().upgrade[5] = 3;
  w().dm->RaiseDayEvent();
  EXPECT_TRUE(row(5)->info()->text().contains(ui::KeepTogether(QStringLiteral(": 80 m²")))) << "info is drawn once";
  EXPECT_EQ(row(5)->level()->text(), QStringLiteral("Level 3")) << "the level follows every day";
}

TEST_F(UpgradePanelTest, EachRowShowsWhatItsNextLevelCostsAndTakes) {
  w().company().upgrade[2] = 1;
  w().company().upgrade[3] = 2;
  w().company().upgrade[4] = 4;
  panel->Start();
  // Level 0: (0/10 + 1) * 5000 and 20 days; level 1 of id 2: 1.1 * 20000 and 30 days; every row
  // at a level of its own, so no row can show another's price or days.
  EXPECT_EQ(row(1)->cost()->text(), QStringLiteral("¥5,000 · 20 days"));
  EXPECT_EQ(row(2)->cost()->text(), QStringLiteral("¥22,000 · 30 days"));
  // The expected prices fit a base of 5000 plus 15000 for each level: level 2 gives 1.2 * 35000 =
  // 42000, level 4 gives 1.4 * 65000 = 91000. The days grow with the level too: row 3 takes 25 at
  // level 0 and 75 at level 2.
  EXPECT_EQ(row(3)->cost()->text(), QStringLiteral("¥42,000 · 75 days"));
  EXPECT_EQ(row(4)->cost()->text(), QStringLiteral("¥91,000 · 125 days"));
  EXPECT_EQ(row(5)->cost()->text(), QStringLiteral("¥5,000 · 40 days"));
  row(1)->button()->click();
  // The click just opens the question; answering the top dialog with yes starts the upgrade.
  w().sm->SureConfirm(w().sm->Top()->id);
  EXPECT_TRUE(row(1)->cost()->isHidden()) << "the days left take its place while it runs";
  EXPECT_FALSE(row(2)->cost()->isHidden());
}

TEST_F(UpgradePanelTest, StartingAnUpgradeShowsTheDaysLeftAtOnce) {
  panel->Start();
  const int money = w().company().money;
  row(3)->button()->click();
  w().sm->SureConfirm(w().sm->Top()->id);
  EXPECT_EQ(w().company().upgradeID, 3);
  EXPECT_EQ(w().company().money, money - 5000);
  EXPECT_FALSE(row(3)->toDoTimeBox()->isHidden());
  EXPECT_EQ(row(3)->toDoTime()->text(), QStringLiteral("Done in 25 days"));
  EXPECT_TRUE(w().log.HasDebug("升级点击"));

  // While one runs, no row offers another: the buttons say so by being unavailable, and a press
  // that reaches one anyway gets only the core's refusal.
  for (int id = 1; id <= 5; ++id) {
    EXPECT_FALSE(row(id)->button()->isEnabled()) << "row " << id;
    EXPECT_EQ(row(id)->button()->accessibleDescription(), Q(w().dm->i18->GetText("Upgrade.upgradeHas")));
  }
  // click() does nothing on a disabled button, so the handler is called directly to reach the
  // core's refusal.
  row(1)->OnClickUp();
  ASSERT_NE(w().sm->Top(), nullptr);
  EXPECT_EQ(w().sm->Top()->info, w().dm->i18->GetText("Upgrade.upgradeHas"));
  EXPECT_TRUE(row(1)->toDoTimeBox()->isHidden());
  w().CloseAll();

  // The days are set by hand rather than played. The rows read the company again on the day event,
  // so each change has to come before it.
  w().company().upgradeDay = 24;
  w().dm->RaiseDayEvent();
  EXPECT_EQ(row(3)->toDoTime()->text(), QStringLiteral("Done in 24 days"));
  w().company().upgradeDay = 0;
  // Finishes the running upgrade: row 3 goes from level 0 to 1, and the event after it makes the
  // rows show this and offer their buttons again.
  w().company().UpgradeLevel(w().dm->Context());
  w().dm->RaiseDayEvent();
  EXPECT_TRUE(row(3)->toDoTimeBox()->isHidden());
  EXPECT_EQ(row(3)->level()->text(), QStringLiteral("Level 1"));
  for (int id = 1; id <= 5; ++id) EXPECT_TRUE(row(id)->button()->isEnabled()) << "row " << id << " once it is done";
}

// The press asks first, with the total and the cash left; cancelling changes nothing.
TEST_F(UpgradePanelTest, AnUpgradeAsksWhatItCostsAndWhatIsLeft) {
  w().company().upgrade[2] = 1;
  w().company().money = 30000;
  w().company().itSkill = 1000;
  panel->Start();
  // Cancel comes first, so the second round also shows that a cancelled question left the upgrade
  // unstarted and the row ready to ask again. 30000 less 22000 leaves the 8000 named in the
  // question.
  for (const bool sure : {false, true}) {
    row(2)->button()->click();
    Dialog* ask = w().sm->Top();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->title, "Start the Upgrade?");
    for (const char* part : {"Brand PR to level 2", "30 days", "Cost: ¥22,000", "Cash left: ¥8,000"})
      EXPECT_NE(ask->info.find(part), std::string::npos) << part << " in " << ask->info;
    EXPECT_EQ(w().company().upgradeID, 0) << "nothing before the answer";
    if (sure) w().sm->SureConfirm(ask->id);
    else w().sm->CancelConfirm(ask->id);
  }
  EXPECT_EQ(w().company().upgradeID, 2);
  EXPECT_EQ(w().company().money, 8000);
  // A press that would be refused shows only the refusal, without a question first.
  w().CloseAll();
  // Ends the running upgrade by hand, so that the refusal to come is about money: 100 against the
  // 5000 of row 1 at level 0.
  w().company().upgradeDay = 0;
  w().company().upgradeID = 0;
  w().company().money = 100;
  // The rows were disabled while the upgrade ran, and click() needs an enabled button, so they
  // must be refreshed before the press.
  w().dm->RaiseRefreshEvent("money");
  row(1)->button()->click();
  ASSERT_NE(w().sm->Top(), nullptr);
  EXPECT_EQ(w().sm->Top()->info, w().dm->i18->GetText("Upgrade.moneyLess"));
}

class TacticsPanelTest : public PanelTest {
 protected:
  // Start runs here, on a new company's options; a test that needs other options in force mounts a
  // second panel after setting them.
  void SetUp() override {
    PanelTest::SetUp();
    panel = Mount<TacticsPanel>();
    panel->Start();
  }
  TacticPrefab* row(int i) { return panel->tacticList()[std::size_t(i)]; }
  TacticsPanel* panel = nullptr;
};

TEST_F(TacticsPanelTest, FourRowsInOrderWithTheirTexts) {
  ASSERT_EQ(panel->tacticList().size(), 4u);
  EXPECT_EQ(panel->tacticContent()->height(), 980);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(row(int(i))->key(), TacticsPanel::kKeys[i]);
  EXPECT_EQ(row(2)->titleText()->text(), QStringLiteral("Clean Ads Policy"));
  EXPECT_EQ(row(2)->button(4)->text(), QStringLiteral("Anything goes"));
  EXPECT_FALSE(row(2)->infoText()->text().isEmpty());
}

TEST_F(TacticsPanelTest, PressedChoiceIsOpaqueAndTheOthersDimmed) {
  row(2)->button(3)->click();
  EXPECT_EQ(w().company().greenPlan, 3);
  for (int level = 1; level <= 4; ++level)
    EXPECT_NEAR(row(2)->buttonOpacity(level), level == 3 ? 1.0 : 0.333, 0.003) << "button " << level;
  // The other rows keep their look: their option in force (option 1 of a new company) marked.
  for (int other : {0, 1, 3})
    for (int level = 1; level <= 4; ++level)
      EXPECT_NEAR(row(other)->buttonOpacity(level), level == 1 ? 1.0 : 0.333, 0.003)
          << "row " << other << " keeps its look";
  // Pressing it again sets the same option again; the marking stays.
  const float base = w().company().honorChangeBase;
  // The base stays equal, so an option sets its effect and does not add it once more on a second
  // press.
  row(2)->OnClickTactic(3);
  EXPECT_FLOAT_EQ(w().company().honorChangeBase, base);
  EXPECT_NEAR(row(2)->buttonOpacity(3), 1.0, 0.003);
}

TEST_F(TacticsPanelTest, TheOptionInForceCarriesADot) {
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(row(i)->button(1)->marked()) << "a new company runs option 1";
  row(0)->OnClickTactic(4);
  EXPECT_TRUE(row(0)->button(4)->marked());
  EXPECT_FALSE(row(0)->button(1)->marked());
}

TEST_F(TacticsPanelTest, AnOutOfRangeLevelDimsAllAndMarksNone) {
  // Options run from 1 to 4, so no button matches 7, and option 1, bright until now, is dimmed
  // with the rest.
  row(1)->OnClickTactic(7);
  EXPECT_TRUE(w().log.HasError("没有这种条件选项：7"));
  for (int level = 1; level <= 4; ++level) EXPECT_NEAR(row(1)->buttonOpacity(level), 0.333, 0.003);
}

TEST_F(TacticsPanelTest, ALoadedGameShowsItsOptionsInForceAsAPressWould) {
  // A game read from its file: the tactics it runs are marked on the first sight of the tab, in the
  // very look a press gives.
  Company& c = w().company();
  c.holidayReturnPlan = 2;
  c.newStarPlan = 4;
  c.greenPlan = 3;
  c.normalSeparate = 1;
  // Start reads the options in force, so this panel is mounted after they are set; the fixture's
  // own started while each option was 1.
  auto* loaded = Mount<TacticsPanel>();
  loaded->Start();
  const int inForce[] = {2, 4, 3, 1};
  for (int i = 0; i < 4; ++i) {
    TacticPrefab* r = loaded->tacticList()[std::size_t(i)];
    for (int level = 1; level <= 4; ++level) {
      const bool on = level == inForce[i];
      EXPECT_NEAR(r->buttonOpacity(level), on ? 1.0 : 0.333, 0.003) << "row " << i << " button " << level;
      EXPECT_EQ(r->button(level)->marked(), on) << "row " << i << " button " << level;
      EXPECT_EQ(r->button(level)->isChecked(), on) << "row " << i << " button " << level;
    }
  }
  // row() is the fixture's panel, whose third row gets its look from this press, while the loaded
  // panel got it from Start.
  row(2)->OnClickTactic(3);  // a press of what is already in force looks the same
  EXPECT_NEAR(row(2)->buttonOpacity(3), loaded->tacticList()[2]->buttonOpacity(3), 0.003);
  EXPECT_EQ(row(2)->button(3)->textColor(), loaded->tacticList()[2]->button(3)->textColor());
}

}  // namespace
}  // namespace qf::testing
