// The game's own save and load steps on the file store: layouts of the writes, loading the same state,
// an old version, a damaged file left untouched, the sealed token through the settings write.
#include <gtest/gtest.h>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "persistence/envelope.h"
#include "persistence/file_game_store.h"
#include "persistence/records_json.h"
#include "persistence/token_seal.h"
#include "tests/support/fake_platform.h"

namespace qf {
namespace {

// Plays through whole application runs on an in-memory disk, so that what one run writes is what
// the next one reads. DataManager saves and loads through a FileGameStore, SupportManager holds
// the dialogs it raises, and Start() replaces both while files, credentials and store live on. A
// test acts on dm, inspects or damages the bytes in files, calls Start() and checks the new dm.
// Settings are read while DataManager is being built, but a saved game needs a separate
// LoadSave(), and a new game reaches the disk when its naming dialog is confirmed.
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
    // Both are released before the new ones are built; assigning make_unique directly would
    // construct the new objects while the old ones still existed. sm is made first because
    // DataManager can raise a dialog during its own start, as the signed-out notice does.
    dm.reset();
    sm.reset();
    sm = std::make_unique<SupportManager>();
    dm = std::make_unique<DataManager>(ServicesWith(&store), R"({"Main.sureButton":"OK"})", "");
  }
  void CloseAll() { testing::CloseAllDialogs(*sm); }
  // A new game through its naming dialog: its first write.
  void NamedNewGame(const std::string& name = "Blue Sky Ads") {
    // InitSave() writes nothing by itself; SureInput() on the naming dialog makes the first write.
    // A failed ASSERT leaves this helper but not the test that called it.
    dm->InitSave();
    Dialog* naming = sm->Top();
    ASSERT_TRUE(naming && naming->kind == DialogKind::InputConfirm);
    sm->SureInput(naming->id, name);
    CloseAll();
  }

  // Gives "?" when the envelope does not decode, so a later search for a member finds nothing.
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
  dm->SetTitleHold(false);
  for (int day = 0; day < 6; ++day) {
    dm->FrameStep(DataManager::ONE_DAY);
    CloseAll();
    dm->SetTitleHold(false);
  }
  const std::string sixth = SaveText();
  EXPECT_EQ(sixth.find('\n'), std::string::npos) << "the automatic save is compact";
  EXPECT_NE(sixth.find("\"name\":\"Blue Sky Ads\""), std::string::npos);
  // The expected state comes from the written text, not from the live game, so changes made after
  // the automatic write do not disturb the comparison.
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

// A fresh run starts on the title screen with the clock held; continuing must set it running.
TEST_F(DataManagerFilesTest, ContinuedGameAdvancesOneDayPerDayOfFrameTime) {
  dm->InitSave();
  sm->SureInput(sm->Top()->id, "Carry On");
  CloseAll();
  dm->StoreSave();
  Start();
  dm->LoadSave();
  ASSERT_EQ(sm->Top(), nullptr);
  const int day = dm->save->day;
  // The test makes no SetTitleHold(false) call after the restart, so the day advances only if
  // LoadSave() has released the clock.
  dm->FrameStep(DataManager::ONE_DAY);
  EXPECT_EQ(dm->save->day, day + 1);
}

TEST_F(DataManagerFilesTest, OldVersionLoadsAndIsWrittenAs70) {
  NamedNewGame();
  std::string text = SaveText();
  const auto at = text.find("\"ver\": 70");
  ASSERT_NE(at, std::string::npos);
  // Nine characters replace nine: the key with its quotes, colon, space and two digits, as the
  // indented first save spells it. The compact write checked further down has no space after the
  // colon.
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
  // Cutting 40 bytes removes the end record and the tail of the text, so the length in the
  // envelope now points past the end of the file. The write counter taken below also catches a
  // rewrite with identical bytes, which comparing contents would miss.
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
  // Asking for a new game must not touch the damaged file yet: the move aside waits for a
  // confirmed name, so cancelling leaves the bytes where they were.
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
  // The junk was put in place without a LoadSave() in between, so the move aside must also work
  // for a file this run has not tried to load.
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
  // inSave() must be false again after a failed write; the changed day below then proves that a
  // later save does reach the file.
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
  // The language is text where the record expects a number, so the envelope opens but the record
  // is refused. Start() falls back to factory settings and leaves no new config.data behind.
  files.files["/data/config.data"] = EncodeEnvelope("{\"language\":\"zh\"}");
  Start();
  EXPECT_EQ(dm->config.language, 1);
  EXPECT_FALSE(files.Exists("/data/config.data"));
  EXPECT_TRUE(files.Exists("/data/config.data.broken-1"));
  EXPECT_TRUE(log.HasError("member 'language' of the settings record"));
}

TEST_F(DataManagerFilesTest, SignInThatNoLongerOpensSignsOutTellsOnceAndLeavesTheFile) {
  dm->config.userToken = "tok-lost-key-2024";
  dm->config.userID = 8;
  dm->config.username = "Mei";
  dm->config.point = 30;
  dm->config.language = 2;
  dm->SaveConfig(true);
  credentials.secrets[TokenSeal::kDefaultKeyName] = "damaged\n";  // the key file was damaged
  host.scene = "";  // as at a real start, the title screen is still to be loaded
  Start();
  EXPECT_EQ(dm->config.userToken, "");
  EXPECT_EQ(dm->config.userID, 0) << "the settings panel shows the login form for account 0";
  EXPECT_EQ(dm->config.username, "");
  EXPECT_EQ(dm->config.point, 0);
  EXPECT_EQ(dm->config.language, 2);
  Dialog* told = sm->Top();
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(told->title, dm->i18->GetText("Config.signedOutTitle"));
  EXPECT_EQ(told->info, dm->i18->GetText("Config.signedOutInfo"));
  // Start() has already written the settings again without the sealed token, which is why the next
  // run has nothing to report. The userID check also backs up the search before it, which would
  // pass on the "?" of a failed decode.
  const std::string text = DecodeEnvelope(files.files["/data/config.data"], nullptr).value_or("?");
  EXPECT_EQ(text.find("sealed:v1:"), std::string::npos) << text;
  EXPECT_NE(text.find("\"userID\":0"), std::string::npos) << text;
  CloseAll();
  Start();
  EXPECT_EQ(sm->Top(), nullptr) << "told once";
  EXPECT_FALSE(log.Contains("tok-lost-key-2024"));
}

TEST_F(DataManagerFilesTest, PlainTokenIsSealedAndWrittenBackAtStart) {
  files.files["/data/config.data"] = EncodeEnvelope(R"({"userToken":"plain-tok-99","userID":5,"language":2})");
  // No SaveConfig() is called in this test: the start alone must read the clear token and write it
  // back sealed, and the second start must open that sealed form.
  Start();
  EXPECT_EQ(dm->config.userToken, "plain-tok-99");
  EXPECT_EQ(dm->config.userID, 5);
  EXPECT_EQ(sm->Top(), nullptr);
  const std::string& bytes = files.files["/data/config.data"];
  EXPECT_EQ(bytes.find("plain-tok-99"), std::string::npos);
  EXPECT_NE(bytes.find("sealed:v1:"), std::string::npos);
  Start();
  EXPECT_EQ(dm->config.userToken, "plain-tok-99");
}

// Dismissed while on wedding leave and kept on after the plea: working, but with the skill left out
// of the section's total (the leave took it out). No state gives that flag back; the file keeps it.
TEST_F(DataManagerFilesTest, PleaAcceptedDuringLeaveKeepsTheSkillTotalThroughSaveAndLoad) {
  dm->InitSave();
  sm->SureInput(sm->Top()->id, "Acme");
  CloseAll();
  Company& c = *dm->save->company;
  // With base as the starting total, hiring makes it base + 40 and the leave takes the 40 out
  // again. The accepted plea returns the employee to WORKING without adding the 40, so the total
  // stays at base.
  const int base = c.itSkill;
  auto e = std::make_shared<Employee>();
  e->name = "A";
  e->section = Section::IT;
  e->skill = 40;
  e->salary = 5000;
  dm->save->applicant.push_back(e);
  dm->Execute(cmd::Hire{e});
  ASSERT_EQ(c.itSkill, base + 40);
  e->SkillLess(dm->Context(), false);  // as the day step does when the leave begins
  e->status = Employee::Status::MARRIAGE_LEAVE;
  e->holiday = 10;
  dm->Execute(cmd::Dismiss{e});
  Dialog* plea = sm->Top();
  ASSERT_TRUE(plea && plea->kind == DialogKind::Confirm);
  sm->SureConfirm(plea->id);
  CloseAll();
  ASSERT_EQ(e->status, Employee::Status::WORKING);
  ASSERT_FALSE(e->skillAdd);
  ASSERT_EQ(c.itSkill, base);

  dm->StoreSave();
  // c and e belong to the run that ends here, so the checks below go through the reloaded save
  // instead.
  Start();
  dm->LoadSave();
  ASSERT_EQ(dm->save->employees.size(), 1u);
  std::shared_ptr<Employee> back = dm->save->employees[0];
  EXPECT_FALSE(back->skillAdd);
  EXPECT_EQ(dm->save->company->itSkill, base);
  // Leaving after a later notice takes off nothing that was never counted.
  back->Dismiss(dm->Context(), false);
  // Subtracting the skill a second time would give base - 40. back shares ownership, so the
  // employee stays alive for the remaining turns after leaving the list.
  for (int day = 0; day < 14; ++day) back->NewTurn(dm->Context());
  EXPECT_TRUE(dm->save->employees.empty());
  EXPECT_EQ(dm->save->company->itSkill, base);
}

TEST_F(DataManagerFilesTest, CountersAtAnyValueRunDaysWithoutOverflow) {
  NamedNewGame();
  CloseAll();
  // A hand-edited file with every counter at the end of its range.
  std::string text = SaveText();
  // Edits one number in the indented text. A newline and two spaces before the name pick a member
  // of the outermost record; if that fails, key is reassigned to the shorter spelling so that its
  // size still matches what was found. The value ends at a comma, or at a newline for the last
  // member of a record.
  auto set = [&text](const std::string& member, const std::string& value) {
    // The game record's own member first: the company's books have a "year" and "month" of their own.
    std::string key = "\n  \"" + member + "\": ";
    auto at = text.find(key);
    if (at == std::string::npos) at = text.find(key = "\"" + member + "\": ");
    ASSERT_NE(at, std::string::npos) << member;
    const auto end = text.find_first_of(",\n", at + key.size());
    text.replace(at + key.size(), end - at - key.size(), value);
  };
  set("age", "2147483647");
  set("ageInit", "-2147483648");
  set("bornDay", "2147483647");
  set("life", "-2147483648");
  set("deadCount", "2147483647");
  set("day", "2147483647");
  set("month", "2147483647");
  set("year", "2147483647");
  set("commonLoanTurn", "-2147483648");
  set("heartLoanTurn", "-2147483648");
  set("economyTurn", "-2147483648");
  files.files["/data/save.data"] = EncodeEnvelope(text);
  Start();
  dm->LoadSave();
  ASSERT_EQ(host.scene, "Main");
  SaveData& s = *dm->save;
  // These values are set after the load, so the day step itself has to cope with counters near
  // minus one billion.
  auto e = std::make_shared<Employee>();
  e->section = Section::SELL;
  e->status = Employee::Status::MARRIAGE_LEAVE;
  e->holiday = -1'000'000'000;
  e->quitting = -1'000'000'000 + 1;
  e->age = -1'000'000'000;
  s.employees.push_back(e);
  s.company->upgrade[1] = 1'000'000;
  EXPECT_NE(s.company->UpgradeRefusal(1), nullptr);
  for (int day = 0; day < 3; ++day) {
    dm->SetTitleHold(false);
    dm->FrameStep(DataManager::ONE_DAY);
    CloseAll();
  }
  // A day and month stored as 2147483647 count as day 30 of month 12, so the first of the three
  // days moves to month 1 and the other two stay in it.
  EXPECT_EQ(s.month, 1) << "the day after day 30 of month 12";
  EXPECT_GE(s.age, 1'000'000);
}

}  // namespace
}  // namespace qf
