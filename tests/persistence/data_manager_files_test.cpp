// The game's own save and load steps on the file store: layouts of the writes, loading the same state,
// an old version, a damaged file left untouched, the sealed token through the settings write.
#include <gtest/gtest.h>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "persistence/envelope.h"
#include "persistence/file_game_store.h"
#include "persistence/records_json.h"
#include "tests/support/fake_platform.h"

namespace qf {
namespace {

class DataManagerFilesTest : public ::testing::Test, public testing::FakePlatform {
 protected:
  DataManagerFilesTest() : FakePlatform(99) {}
  void SetUp() override { Start(); }
  void TearDown() override {
    dm.reset();
    sm.reset();
  }
  // A fresh run of the application over the same files (and the same keyring).
  void Start() {
    dm.reset();
    sm.reset();
    sm = std::make_unique<SupportManager>();
    dm = std::make_unique<DataManager>(ServicesWith(&store), R"({"Main.sureButton":"OK"})", "");
  }
  void CloseAll() { testing::CloseAllDialogs(*sm); }
  // A new game through its naming dialog: its first write.
  void NamedNewGame(const std::string& name = "Blue Sky Ads") {
    dm->InitSave();
    Dialog* naming = sm->Top();
    ASSERT_TRUE(naming && naming->kind == DialogKind::InputConfirm);
    sm->SureInput(naming->id, name);
    CloseAll();
  }

  std::string SaveText() { return DecodeEnvelope(files.files["/data/save.data"], nullptr).value_or("?"); }
  std::string State() { return SaveDataToJson(*dm->save, JsonLayout::Compact); }

  testing::MemoryFiles files{"/data"};
  testing::MemoryCredentialStore credentials;
  FileGameStore store{files, credentials, log};
  std::unique_ptr<SupportManager> sm;
  std::unique_ptr<DataManager> dm;
};

TEST_F(DataManagerFilesTest, FirstSaveIndentedSixthDayCompactBothLoadTheirState) {
  dm->InitSave();
  EXPECT_FALSE(files.Exists("/data/save.data")) << "nothing is written before the name is given";
  EXPECT_FALSE(files.Exists("/data/config.data"));
  Dialog* naming = sm->Top();
  ASSERT_TRUE(naming && naming->kind == DialogKind::InputConfirm);
  sm->SureInput(naming->id, "Blue Sky Ads");
  const std::string first = SaveText();
  EXPECT_EQ(first.rfind("{\n  \"lifetime\": 0.0,\n  \"ver\": 70,\n", 0), 0u) << first.substr(0, 80);
  EXPECT_NE(first.find("\"name\": \"Blue Sky Ads\""), std::string::npos) << "stored with its name";
  EXPECT_TRUE(files.Exists("/data/config.data"));
  const std::string firstState = State();
  CloseAll();
  dm->pause = 0;
  for (int day = 0; day < 6; ++day) {
    dm->FrameStep(DataManager::ONE_DAY);
    CloseAll();
    dm->pause = 0;
  }
  const std::string sixth = SaveText();
  EXPECT_EQ(sixth.find('\n'), std::string::npos) << "the automatic save is compact";
  EXPECT_NE(sixth.find("\"name\":\"Blue Sky Ads\""), std::string::npos);
  const std::string sixthState = SaveDataToJson(*SaveDataFromJson(sixth, nullptr), JsonLayout::Compact);

  Start();
  dm->LoadSave();
  EXPECT_EQ(State(), sixthState);
  EXPECT_EQ(dm->save->company->name, "Blue Sky Ads");
  EXPECT_EQ(host.scene, "Main");

  files.files["/data/save.data"] = EncodeEnvelope(first);
  Start();
  dm->LoadSave();
  EXPECT_EQ(State(), firstState);
}

TEST_F(DataManagerFilesTest, OldVersionLoadsAndIsWrittenAs70) {
  NamedNewGame();
  std::string text = SaveText();
  const auto at = text.find("\"ver\": 70");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 9, "\"ver\": 12");
  files.files["/data/save.data"] = EncodeEnvelope(text);
  Start();
  dm->LoadSave();
  EXPECT_EQ(dm->save->ver, 70);
  dm->StoreSave();
  EXPECT_NE(SaveText().find("\"ver\":70,"), std::string::npos);
  ASSERT_FALSE(analytics.events.empty());
  EXPECT_EQ(analytics.events.back().name, "SaveLoad");
}

TEST_F(DataManagerFilesTest, DamagedSaveIsLeftAsItIsAndThePlayerIsTold) {
  NamedNewGame();
  std::string& bytes = files.files["/data/save.data"];
  bytes.resize(bytes.size() - 40);
  const std::string damaged = bytes;
  const int writes = files.writes;
  Start();
  dm->LoadSave();
  EXPECT_EQ(files.files["/data/save.data"], damaged);
  EXPECT_EQ(files.writes, writes);
  EXPECT_NE(sm->Top(), nullptr) << "the player sees why the game could not be loaded";
  EXPECT_TRUE(log.HasError("save.data"));
  EXPECT_EQ(host.scene, "Index");

  // New Game right after: the damaged file is moved aside whole before the new game is written.
  CloseAll();
  dm->NewGame();
  ASSERT_NE(sm->Top(), nullptr);
  sm->CancelConfirm(sm->Top()->id);
  CloseAll();
  EXPECT_EQ(files.files["/data/save.data"], damaged) << "a cancelled naming leaves it alone";
  dm->NewGame();
  sm->SureInput(sm->Top()->id, "Fresh Start");
  EXPECT_EQ(files.files["/data/save.data.broken-1"], damaged);
  ASSERT_NE(sm->Top(), nullptr);
  EXPECT_EQ(sm->Top()->title, dm->i18->GetText("Save.keptBrokenTitle"));
  EXPECT_EQ(store.ReadSave().status, LoadStatus::Ok);
  CloseAll();

  // A second damaged file takes the next free name.
  files.files["/data/save.data"] = "junk";
  dm->NewGame();
  sm->SureInput(sm->Top()->id, "Third");
  EXPECT_EQ(files.files["/data/save.data.broken-2"], "junk");
  EXPECT_EQ(files.files["/data/save.data.broken-1"], damaged);
}

TEST_F(DataManagerFilesTest, FailedAutomaticSaveKeepsTheOldFileAndLaterSavesRun) {
  NamedNewGame();
  const std::string before = files.files["/data/save.data"];
  files.failWrites = true;
  dm->StoreSave();
  EXPECT_EQ(files.files["/data/save.data"], before);
  EXPECT_FALSE(dm->inSave());
  EXPECT_TRUE(log.HasError("No space left on device"));
  files.failWrites = false;
  dm->save->day = 23;
  dm->StoreSave();
  EXPECT_NE(SaveText().find("\"day\":23"), std::string::npos);
}

TEST_F(DataManagerFilesTest, SettingsWriteSealsTheTokenAndTheNextRunOpensIt) {
  dm->config.userToken = "tok-run-to-run-31337";
  dm->config.userID = 8;
  dm->SaveConfig(true);
  EXPECT_EQ(files.files["/data/config.data"].find("tok-run-to-run-31337"), std::string::npos);
  Start();
  EXPECT_EQ(dm->config.userToken, "tok-run-to-run-31337");
  EXPECT_EQ(dm->config.userID, 8);
  EXPECT_FALSE(log.Contains("tok-run-to-run-31337"));
}

TEST_F(DataManagerFilesTest, UnreadableSettingsAreKeptAsideAndFactorySettingsUsed) {
  files.files["/data/config.data"] = EncodeEnvelope("{\"language\":\"zh\"}");
  Start();
  EXPECT_EQ(dm->config.language, 1);
  EXPECT_FALSE(files.Exists("/data/config.data"));
  EXPECT_TRUE(files.Exists("/data/config.data.broken-1"));
  EXPECT_TRUE(log.HasError("member 'language' of the settings record"));
}

}  // namespace
}  // namespace qf
