// The new game setup: the record it fills, the naming dialog and the start.
#include "tests/core/fixture.h"

namespace qf::testing {
namespace {

using NewGameTest = CoreTest;

TEST_F(NewGameTest, FreshRecord) {
  dm->InitSave();
  SaveData& s = save();
  ASSERT_EQ(s.companys.size(), 11u);
  EXPECT_TRUE(s.companys.back()->isSelf);
  for (auto& c : s.companys) EXPECT_GT(c->price, 0);
  EXPECT_EQ(s.year, 1);
  EXPECT_EQ(s.month, 4);
  EXPECT_EQ(s.day, 1);
  EXPECT_EQ(s.bornDay, 1);
  EXPECT_TRUE(s.age == 20 || s.age == 21);
  EXPECT_GE(s.life, 70);
  EXPECT_LE(s.life, 79);
  EXPECT_EQ(s.company->money, 16000);
  EXPECT_EQ(s.company->name, "青枫广告");
  EXPECT_GE(s.world->economy, 13000);
  EXPECT_LE(s.world->economy, 13998);
  ASSERT_TRUE(s.history.has_value());
  EXPECT_EQ(s.history->size(), 4u);
  EXPECT_EQ(s.tips.size(), 5u);
  EXPECT_EQ(s.commonLoanTurn, -1);
  EXPECT_EQ(s.heartLoanTurn, -1);
  EXPECT_EQ(s.deadCount, 0);
  EXPECT_EQ(s.ver, 70);
  EXPECT_EQ(store.saveWrites, 1);
  EXPECT_TRUE(store.lastIndented) << "the first save is indented";
  EXPECT_EQ(store.configWrites, 1) << "config.data is written when absent";
  ASSERT_EQ(analytics.events.size(), 1u);
  EXPECT_EQ(analytics.events[0].name, "SaveInit");
}

TEST_F(NewGameTest, NamingStartsTheGame) {
  int refreshes = 0, days = 0;
  auto owner = std::make_shared<int>();
  dm->RegisterRefreshEvent("T", [&](const std::string& k) { refreshes += k == "company"; }, owner);
  dm->RegisterDayEvent("T", [&] { ++days; }, owner);
  dm->InitSave();
  ASSERT_EQ(sm->Top()->kind, DialogKind::InputConfirm);
  sm->SureInput(sm->Top()->id, "Acme");
  EXPECT_EQ(save().company->name, "Acme");
  EXPECT_EQ(save().SelfEntry()->name, "Acme");
  EXPECT_EQ(host.scene, "Index") << "the game screen comes after the welcome box";
  sm->CloseAlert(sm->Top()->id);
  EXPECT_EQ(host.scene, "Main");
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(days, 1);
  EXPECT_EQ(dm->pause, 0);
}

TEST_F(NewGameTest, CancelKeepsTheTitleScreen) {
  dm->InitSave();
  sm->CancelConfirm(sm->Top()->id);
  ASSERT_NE(sm->Top(), nullptr);
  EXPECT_EQ(sm->Top()->title, "……");
  sm->CloseAlert(sm->Top()->id);
  EXPECT_EQ(host.scene, "Index");
  EXPECT_EQ(save().company->name, "青枫广告");
  EXPECT_EQ(dm->pause, 1) << "both boxes gave their counts back; the title screen's own 1 remains";
}

TEST_F(NewGameTest, GetTip) {
  dm->InitSave();
  EXPECT_TRUE(save().getTip("systemTip", true));
  EXPECT_FALSE(save().getTip("systemTip", true));
  EXPECT_TRUE(save().getTip("fireTip", false));
  dm->config.tipsActive = false;
  EXPECT_FALSE(save().getTip("employeeTip", true));
  dm->config.tipsActive = true;
  EXPECT_TRUE(save().getTip("employeeTip", false)) << "nothing was marked while hints were off";
  EXPECT_FALSE(save().getTip("noSuchTip", true));
  EXPECT_EQ(log.errors.size(), 1u);
}

TEST_F(NewGameTest, UnreadableSettingsAreSetAsideAndFactorySettingsUsed) {
  store.configLoad.status = LoadStatus::Unreadable;
  store.configLoad.error = "truncated";
  Build();
  EXPECT_EQ(store.setAside, 1);
  EXPECT_EQ(dm->config.language, 1);
  EXPECT_TRUE(log.HasError("truncated"));
  EXPECT_EQ(dm->config.siteURL, "https://127.0.0.1:8443/");
}

TEST_F(NewGameTest, UnreadableSaveIsLeftAloneAndExplained) {
  store.saveExists = true;
  const int writes = store.saveWrites;
  dm->LoadSave();
  EXPECT_EQ(store.saveWrites, writes) << "nothing may be written over the player's game";
  EXPECT_EQ(host.scene, "Index");
  ASSERT_NE(sm->Top(), nullptr);
  EXPECT_TRUE(log.HasError("the file ends too early"));
  EXPECT_TRUE(analytics.events.empty());
}

}  // namespace
}  // namespace qf::testing
