// The upgrade page and the tactics tab.
#include <QLabel>
#include <QPushButton>

#include "tests/ui/panels/panel_fixture.h"
#include "ui/panels/panel_widgets.h"
#include "ui/panels/tactics_panel.h"
#include "ui/panels/upgrade_panel.h"

namespace qf::testing {
namespace {

class UpgradePanelTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    panel = Mount<UpgradePanel>();
  }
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
    EXPECT_TRUE(row(id)->toDoTimeBox()->isHidden()) << "row " << id;
    EXPECT_FALSE(row(id)->icon()->pixmap().isNull()) << "picture :/images/upgrade" << id << ".svg";
  }
  EXPECT_EQ(row(1)->title()->text(), QStringLiteral("Server Cluster"));
}

TEST_F(UpgradePanelTest, InfoReceivesTheAmountPerLevelTimesTheLevelAtCreation) {
  w().company().upgrade[5] = 2;
  panel->Start();
  EXPECT_TRUE(row(5)->info()->text().endsWith(QStringLiteral("Floor space added: 80 m²"))) << row(5)->info()->text().toStdString();
  w().company().upgrade[5] = 3;
  w().dm->RaiseDayEvent();
  EXPECT_TRUE(row(5)->info()->text().contains(QStringLiteral(": 80 m²"))) << "info is drawn once";
  EXPECT_EQ(row(5)->level()->text(), QStringLiteral("Level 3")) << "the level follows every day";
}

TEST_F(UpgradePanelTest, EachRowShowsWhatItsNextLevelCostsAndTakes) {
  w().company().upgrade[2] = 1;
  w().company().upgrade[3] = 2;
  w().company().upgrade[4] = 4;
  panel->Start();
  // Level 0: (0/10 + 1) * 5000 and 20 days; level 1 of id 2: 1.1 * 20000 and 30 days; every row
  // at a level of its own, so no row can show another's price or days.
  EXPECT_EQ(row(1)->cost()->text(), QStringLiteral("¥5000 · 20 days"));
  EXPECT_EQ(row(2)->cost()->text(), QStringLiteral("¥22000 · 30 days"));
  EXPECT_EQ(row(3)->cost()->text(), QStringLiteral("¥42000 · 75 days"));
  EXPECT_EQ(row(4)->cost()->text(), QStringLiteral("¥91000 · 125 days"));
  EXPECT_EQ(row(5)->cost()->text(), QStringLiteral("¥5000 · 40 days"));
  row(1)->button()->click();
  EXPECT_TRUE(row(1)->cost()->isHidden()) << "the days left take its place while it runs";
  EXPECT_FALSE(row(2)->cost()->isHidden());
}

TEST_F(UpgradePanelTest, StartingAnUpgradeShowsTheDaysLeftAtOnce) {
  panel->Start();
  const int money = w().company().money;
  row(3)->button()->click();
  EXPECT_EQ(w().company().upgradeID, 3);
  EXPECT_EQ(w().company().money, money - 5000);
  EXPECT_FALSE(row(3)->toDoTimeBox()->isHidden());
  EXPECT_EQ(row(3)->toDoTime()->text(), QStringLiteral("Done in 25 days"));
  EXPECT_TRUE(w().log.HasDebug("升级点击"));

  // Another row while one runs: only the core's refusal, the screen stays as it is.
  row(1)->button()->click();
  ASSERT_NE(w().sm->Top(), nullptr);
  EXPECT_EQ(w().sm->Top()->info, w().dm->i18->GetText("Upgrade.upgradeHas"));
  EXPECT_TRUE(row(1)->toDoTimeBox()->isHidden());
  w().CloseAll();

  w().company().upgradeDay = 24;
  w().dm->RaiseDayEvent();
  EXPECT_EQ(row(3)->toDoTime()->text(), QStringLiteral("Done in 24 days"));
  w().company().upgradeDay = 0;
  w().company().UpgradeLevel(w().dm->Context());
  w().dm->RaiseDayEvent();
  EXPECT_TRUE(row(3)->toDoTimeBox()->isHidden());
  EXPECT_EQ(row(3)->level()->text(), QStringLiteral("Level 1"));
}

class TacticsPanelTest : public PanelTest {
 protected:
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
  for (int other : {0, 1, 3})
    for (int level = 1; level <= 4; ++level)
      EXPECT_NEAR(row(other)->buttonOpacity(level), 0.333, 0.003) << "row " << other << " keeps its look";
  // Pressing it again sets the same option again; the marking stays.
  const float base = w().company().honorChangeBase;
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
  row(1)->OnClickTactic(7);
  EXPECT_TRUE(w().log.HasError("没有这种条件选项：7"));
  for (int level = 1; level <= 4; ++level) EXPECT_NEAR(row(1)->buttonOpacity(level), 0.333, 0.003);
}

}  // namespace
}  // namespace qf::testing
