// The game record's version: which loading steps a file runs, what each version of file gives, and
// a file of the oldest version (fixtures/save-oldest.data) loaded through the chain.
//
// fixtures/save-oldest.data is fixtures/save.data as the oldest files are: no "ver", and none of the
// members added since (the staff's "skillAdd", the company's "ledger", "news", "longHistory").
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "persistence/envelope.h"
#include "persistence/file_game_store.h"
#include "persistence/records_json.h"
#include "persistence/save_versions.h"
#include "tests/persistence/sample_game.h"
#include "tests/support/fake_platform.h"

namespace qf {
namespace {

std::string Fixture(const char* name) {
  std::ifstream in(std::string(QF_FIXTURE_DIR "/") + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The steps run from the file's version on, oldest first, and none from the current version on.
TEST(SaveVersionsTest, StepsRunFromTheFilesVersionUpToTheCurrentOneInOrder) {
  using Trace = std::vector<int>;
  const LoadingStep<Trace> steps[] = {
      {0, [](Trace& t) { t.push_back(0); }},
      {40, [](Trace& t) { t.push_back(40); }},
      {60, [](Trace& t) { t.push_back(60); }},
  };
  const std::pair<int, Trace> cases[] = {
      {-3, {0, 40, 60}}, {0, {0, 40, 60}}, {1, {40, 60}}, {40, {40, 60}}, {41, {60}},
      {60, {60}},        {61, {}},         {70, {}},      {71, {}},
  };
  for (const auto& [version, expected] : cases) {
    Trace ran;
    EXPECT_EQ(RunLoadingSteps(ran, version, 70, steps), int(expected.size())) << version;
    EXPECT_EQ(ran, expected) << "a file of version " << version;
  }
}

// Every version up to this build's loads, keeping the version the file says; a later one is
// refused as such, and the player is told it comes from a newer game.
TEST(SaveVersionsTest, EachVersionOfFileLoadsOrIsRefusedAsNewer) {
  const std::string current = SaveDataToJson(*testing::SampleGame(3), JsonLayout::Compact);
  const std::string tag = "\"ver\":70,";
  const std::size_t at = current.find(tag);
  ASSERT_NE(at, std::string::npos) << current.substr(0, 40);
  struct Case {
    const char* name;
    std::string ver;  // the member as written, "" for none
    int loadedVer;    // the record's `ver` once read; -1: refused as newer
  };
  const Case cases[] = {
      {"missing", "", 0},           {"oldest", "\"ver\":0,", 0},
      {"older", "\"ver\":69,", 69}, {"current", tag, 70},
      {"newer", "\"ver\":71,", -1}, {"newest", "\"ver\":" + std::to_string(std::numeric_limits<int>::max()) + ",", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = current;
    text.replace(at, tag.size(), c.ver);
    testing::MemoryFiles files{"/data"};
    testing::MemoryCredentialStore credentials;
    testing::CapturedLog log;
    files.files["/data/save.data"] = EncodeEnvelope(text);
    FileGameStore store{files, credentials, log};
    SaveLoad loaded = store.ReadSave();
    if (c.loadedVer < 0) {
      EXPECT_EQ(loaded.status, LoadStatus::Unreadable);
      EXPECT_EQ(loaded.fault, LoadFault::Newer);
      EXPECT_NE(loaded.error.find("later than this game's (70)"), std::string::npos) << loaded.error;
      continue;
    }
    ASSERT_EQ(loaded.status, LoadStatus::Ok) << loaded.error;
    EXPECT_EQ(loaded.save->ver, c.loadedVer);
    loaded.save->ver = 70;
    EXPECT_EQ(SaveDataToJson(*loaded.save, JsonLayout::Compact), current) << "the same game whatever its version";
  }
}

class OldestSaveTest : public ::testing::Test, public testing::FakePlatform {
 protected:
  OldestSaveTest() : FakePlatform(5) {}
  testing::MemoryFiles files{"/data"};
  testing::MemoryCredentialStore credentials;
  FileGameStore store{files, credentials, log};
};

// The oldest file gives today's game in every member it has; the members added since take the
// values a game read from such a file starts with.
TEST_F(OldestSaveTest, LoadsThroughTheChainAsTheGameItHolds) {
  files.files["/data/save.data"] = Fixture("save.data");
  SaveLoad today = store.ReadSave();
  files.files["/data/save.data"] = Fixture("save-oldest.data");
  SaveLoad oldest = store.ReadSave();
  ASSERT_EQ(today.status, LoadStatus::Ok) << today.error;
  ASSERT_EQ(oldest.status, LoadStatus::Ok) << oldest.error;
  EXPECT_EQ(oldest.save->ver, kUnversionedSave);

  SaveData& expected = *today.save;
  expected.ver = kUnversionedSave;
  expected.news.Clear();
  expected.longHistory.reset();
  Company& c = *expected.company;
  c.ledger = Ledger();
  c.ledger.Open(expected.year, expected.month, expected.day, c.money);
  // The staff's flags come from their state: the same as the ones today's file keeps.
  EXPECT_EQ(SaveDataToJson(*oldest.save, JsonLayout::Indented), SaveDataToJson(expected, JsonLayout::Indented));

  // Loaded by the game, it is a game of this version from then on.
  SupportManager sm;
  DataManager dm(ServicesWith(&store), "{}", "");
  dm.LoadSave();
  ASSERT_NE(dm.save, nullptr);
  EXPECT_EQ(dm.save->ver, kGameVersion);
  EXPECT_EQ(dm.save->company->name, "晨光互动");
  EXPECT_EQ(host.scene, "Main");
  dm.StoreSave();
  const std::string written = DecodeEnvelope(files.files["/data/save.data"], nullptr).value_or("?");
  EXPECT_EQ(written.rfind("{\"lifetime\":3.5,\"ver\":70,", 0), 0u) << written.substr(0, 40);
}

}  // namespace
}  // namespace qf
