// The new game setup: the record it fills, the naming dialog and the start.
#include "i18/format.h"
#include "tests/core/fixture.h"

namespace qf::testing {
namespace {

using NewGameTest = CoreTest;

// Follows a new game from the fresh record through the naming box and the welcome to the first
// day, and checks what is written to the store at each step. Nothing is saved until the player
// confirms a name; closing the welcome box then opens the game screen and lets the clock run.
// Other tests start over an existing save, readable or not, or make the store fail, to show that
// the player's files are not lost. The rest cover saving on exit, taking a downloaded game, hints
// and unreadable files at start.
TEST_F(NewGameTest, FreshRecord) {
  dm->InitSave();
  SaveData& s = save();
  // Ten rivals and the player, whose entry comes last; the loop below stops one short to leave it
  // out.
  ASSERT_EQ(s.companys.size(), 11u);
  EXPECT_TRUE(s.companys.back()->isSelf);
  for (std::size_t i = 0; i + 1 < s.companys.size(); ++i) {
    EXPECT_GE(s.companys[i]->price, 142000) << "rival " << i;
    EXPECT_LE(s.companys[i]->price, 2784999) << "rival " << i;
  }
  // The valuation is cut to a whole number for the ranking, so it is compared after the same
  // conversion.
  EXPECT_EQ(s.companys.back()->price, int(s.company->GetPrice())) << "the player's entry has the company's valuation";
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
  EXPECT_EQ(store.saveWrites, 0) << "nothing is written while the naming dialog is open";
  EXPECT_EQ(store.configWrites, 0);
  EXPECT_FALSE(dm->playing());
  // Confirming the name is what writes the save and the settings and puts the game in play.
  sm->SureInput(sm->Top()->id, "Acme");
  EXPECT_EQ(store.saveWrites, 1);
  EXPECT_TRUE(store.lastIndented) << "the first save is indented";
  EXPECT_EQ(store.configWrites, 1) << "config.data is written when absent";
  EXPECT_TRUE(dm->playing());
  ASSERT_EQ(analytics.events.size(), 1u);
  EXPECT_EQ(analytics.events[0].name, "SaveInit");
}

TEST_F(NewGameTest, NamingStartsTheGame) {
  int refreshes = 0, days = 0;
  auto owner = std::make_shared<int>();
  dm->RegisterRefreshEvent(
      "T", [&](const std::string& k) { refreshes += k == "company"; }, owner);
  dm->RegisterDayEvent(
      "T", [&] { ++days; }, owner);
  dm->InitSave();
  ASSERT_EQ(sm->Top()->kind, DialogKind::InputConfirm);
  sm->SureInput(sm->Top()->id, "Acme");
  EXPECT_EQ(save().company->name, "Acme");
  EXPECT_EQ(save().SelfEntry()->name, "Acme");
  EXPECT_EQ(host.scene, "Index") << "the game screen comes after the welcome box";
  // Closing the welcome box, not naming, starts play: it changes the scene, refreshes the company
  // once, sends the first day event and releases the last hold on the clock.
  sm->CloseAlert(sm->Top()->id);
  EXPECT_EQ(host.scene, "Main");
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(days, 1);
  EXPECT_EQ(dm->pause(), 0);
}

TEST_F(NewGameTest, CancelKeepsTheTitleScreen) {
  dm->InitSave();
  // Cancelling opens a further box, which must be closed too before the title screen is free
  // again.
  sm->CancelConfirm(sm->Top()->id);
  ASSERT_NE(sm->Top(), nullptr);
  EXPECT_EQ(sm->Top()->title, "……");
  sm->CloseAlert(sm->Top()->id);
  EXPECT_EQ(host.scene, "Index");
  EXPECT_EQ(save().company->name, "青枫广告");
  EXPECT_EQ(dm->pause(), 1) << "both boxes gave their counts back; the title screen's own 1 remains";
  EXPECT_EQ(store.saveWrites + store.configWrites, 0) << "a cancelled naming writes nothing";
  EXPECT_FALSE(dm->playing());
  // Leaving the program saves only a game in play, and this one was never confirmed.
  dm->SaveBeforeExit();
  EXPECT_EQ(store.saveWrites, 0) << "an unnamed game is not written on the way out either";
}

TEST_F(NewGameTest, NewGameOverAReadableGameAsksFirstNamingItsCompanyDateAndMoney) {
  store.saveExists = true;
  store.saveReadable = true;
  dm->NewGame();
  Dialog* ask = sm->Top();
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->kind, DialogKind::Confirm);
  EXPECT_EQ(ask->title, dm->i18->GetText("Save.replaceTitle"));
  // The expected parts are built from the same texts and formatters as the box, so the check
  // follows the wording of the current language.
  for (const std::string& part : {std::string("Old Co"), Format(dm->i18->GetText("date"), 3, 7, 12),
                                  Format(dm->i18->GetText("Main.MoneyText"), MoneyText(1, 54321))}) {
    EXPECT_NE(ask->info.find(part), std::string::npos) << part << " in " << ask->info;
  }
  // The address of the game object is remembered: the same pointer after cancelling proves that no
  // new record replaced it.
  SaveData* before = dm->save.get();
  sm->CancelConfirm(ask->id);
  EXPECT_EQ(sm->Top(), nullptr);
  EXPECT_EQ(dm->save.get(), before) << "no new game was set up";
  EXPECT_EQ(store.saveWrites, 0);

  // The second round agrees to the replacement. Even then nothing is written until the name is
  // confirmed.
  dm->NewGame();
  sm->SureConfirm(sm->Top()->id);
  ASSERT_EQ(sm->Top()->kind, DialogKind::InputConfirm) << "then the naming, as without a game";
  EXPECT_EQ(store.saveWrites, 0);
  sm->SureInput(sm->Top()->id, "Acme");
  EXPECT_EQ(store.saveWrites, 1);
  EXPECT_EQ(store.saveSetAside, 0) << "a readable game is replaced, not kept";
}

TEST_F(NewGameTest, NewGameOverAnUnreadableSaveKeepsItAsideAndSaysWhere) {
  // The file exists but is not marked readable, which stands for a damaged save.
  store.saveExists = true;
  dm->NewGame();
  ASSERT_EQ(sm->Top()->kind, DialogKind::InputConfirm) << "an unreadable game has nothing to show";
  // The damaged file is moved aside only now, when the first write of the new game would replace
  // it.
  sm->SureInput(sm->Top()->id, "Acme");
  EXPECT_EQ(store.saveSetAside, 1);
  EXPECT_EQ(store.saveWrites, 1);
  ASSERT_NE(sm->Top(), nullptr);
  EXPECT_EQ(sm->Top()->title, dm->i18->GetText("Save.keptBrokenTitle"));
  EXPECT_NE(sm->Top()->info.find("save.data.broken-1"), std::string::npos) << sm->Top()->info;
}

TEST_F(NewGameTest, AnUnreadableSaveThatCannotBeKeptStopsTheNewGame) {
  store.saveExists = true;
  store.keepFails = true;
  dm->NewGame();
  // Setting the old file aside comes before writing. When that fails, the start is dropped as a
  // whole: no save, no welcome, no play.
  sm->SureInput(sm->Top()->id, "Acme");
  EXPECT_EQ(store.saveWrites, 0) << "nothing written over the unreadable file";
  ASSERT_NE(sm->Top(), nullptr);
  EXPECT_EQ(sm->Top()->title, dm->i18->GetText("Save.keepFailTitle"));
  sm->CloseAlert(sm->Top()->id);
  EXPECT_EQ(sm->Top(), nullptr) << "no welcome";
  EXPECT_EQ(host.scene, "Index");
  EXPECT_FALSE(dm->playing());
}

TEST_F(NewGameTest, FailedSavesAreShownOncePerRunAndRetried) {
  NewGame();
  store.failSaves = true;
  // Two failures in a row give one notice. The success further down ends the run, so the failure
  // after it is reported afresh.
  dm->StoreSave();
  dm->StoreSave();
  ASSERT_EQ(sm->notices().size(), 1u) << "once for the run of failures";
  EXPECT_NE(sm->notices()[0].find("No space left on device"), std::string::npos);
  EXPECT_EQ(sm->Top(), nullptr) << "no dialog: the clock goes on";
  store.failSaves = false;
  const int writes = store.saveWrites;
  dm->StoreSave();
  EXPECT_EQ(store.saveWrites, writes + 1);
  store.failSaves = true;
  dm->StoreSave();
  EXPECT_EQ(sm->notices().size(), 2u) << "a new run of failures is shown again";
}

TEST_F(NewGameTest, TheGameInPlayAndAWaitingSettingsWriteAreWrittenBeforeExit) {
  NewGame();
  const int writes = store.saveWrites;
  // Leaves the settings write waiting instead of doing it at once. The count is taken after this
  // call, so the extra write seen at exit must be the waiting one.
  dm->SaveConfig(false);
  const int configWrites = store.configWrites;
  dm->SaveBeforeExit();
  EXPECT_EQ(store.saveWrites, writes + 1);
  EXPECT_EQ(store.configWrites, configWrites + 1);
  // Three more seconds of frames would let a write that is still waiting go out.
  dm->FrameStep(3.0f);
  EXPECT_EQ(store.configWrites, configWrites + 1) << "the waiting write is not repeated";
}

TEST_F(NewGameTest, TakingADownloadKeepsTheLocalGameFirstOrChangesNothing) {
  NewGame();
  SaveData* local = dm->save.get();
  store.failCopies = true;
  std::string why;
  auto cloud = std::make_unique<SaveData>();
  // The local copy could not be made, so the download is refused and the game in play stays.
  EXPECT_FALSE(dm->ReplaceWithDownload(std::move(cloud), &why));
  EXPECT_EQ(dm->save.get(), local);
  const int writes = store.saveWrites;
  store.failCopies = false;
  // The first download was moved into the refused call, so a new one is needed. Its address is
  // kept before the move, to recognise it as the game in play later.
  cloud = std::make_unique<SaveData>();
  SaveData* taken = cloud.get();
  EXPECT_TRUE(dm->ReplaceWithDownload(std::move(cloud), &why));
  // Two entries, because the fake also records the attempt that failed.
  EXPECT_EQ(store.copies, (std::vector<std::string>{".before-download", ".before-download"}));
  EXPECT_EQ(dm->save.get(), taken);
  EXPECT_EQ(store.saveWrites, writes + 1);
}

TEST_F(NewGameTest, EachHintIsShownOnce) {
  dm->InitSave();
  // Swaps in a tiny text table so that title and body can be compared word for word. The naming
  // box stays open beneath the hint.
  dm->i18 = std::make_shared<const I18>(I18{{{"systemTitle", "The system"}, {"systemTip", "How days pass"}}, {}});
  const Dialog* naming = sm->Top();
  ASSERT_TRUE(dm->ShowTip("systemTip"));
  ASSERT_NE(sm->Top(), naming);
  EXPECT_EQ(sm->Top()->title, "The system") << "under the hint's own title";
  EXPECT_EQ(sm->Top()->info, "How days pass");
  CloseAll();
  EXPECT_FALSE(dm->ShowTip("systemTip"));
  EXPECT_EQ(sm->Top(), nullptr);
  EXPECT_TRUE(dm->TipPending("fireTip"));
  EXPECT_TRUE(dm->TipPending("fireTip")) << "asking marks nothing";
  // With hints off, ShowTip returns false without using the hint up, so it is still pending once
  // they are on again.
  dm->config.tipsActive = false;
  EXPECT_FALSE(dm->ShowTip("employeeTip"));
  dm->config.tipsActive = true;
  EXPECT_TRUE(dm->TipPending("employeeTip")) << "nothing was marked while hints were off";
  EXPECT_FALSE(dm->ShowTip("noSuchTip"));
  EXPECT_EQ(sm->Top(), nullptr);
  // Only the unknown hint is logged as an error; one already shown or switched off is refused
  // quietly.
  EXPECT_EQ(log.errors.size(), 1u);
}

TEST_F(NewGameTest, UnreadableSettingsAreSetAsideAndFactorySettingsUsed) {
  // The bad load result must be in place before Build makes the manager anew, since the settings
  // are read then.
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
  // The count is taken before loading, so any write made while handling the unreadable file would
  // show.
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
