// The real game saved and loaded after every day: skill flags and totals stay truthful, nothing drifts.
#include <gtest/gtest.h>

#include "persistence/file_game_store.h"
#include "persistence/records_json.h"
#include "platform/testing/fakes.h"
#include "tools/sim/sim_driver.h"

namespace qf {
namespace {

// What the section totals hold beyond the skills of the people counted in them. Only upgrades
// (not played here) change it, so it must stay constant however often the game is saved and loaded.
std::array<long long, 3> Offsets(const SaveData& s) {
  std::array<long long, 3> o{s.company->sellSkill, s.company->itSkill, s.company->serviceSkill};
  for (const auto& e : s.employees)
    if (e->skillAdd && e->section != Section::UNDEFINED) o[int(e->section) - 1] -= e->skill;
  return o;
}

std::vector<bool> Flags(const SaveData& s) {
  std::vector<bool> f;
  for (const auto& e : s.employees) f.push_back(e->skillAdd);
  for (const auto& e : s.applicant) f.push_back(e->skillAdd);
  return f;
}

TEST(SaveCyclesTest, SkillFlagsAndTotalsSurviveASaveAndLoadEveryDay) {
  sim::Options options;
  options.hireAll = true;  // a large staff passing through every leave and notice state
  sim::Game game(20240611, options);
  game.NewGame();
  auto offsets = Offsets(game.save());
  for (int day = 0; day < 900; ++day) {
    game.Day();
    if (game.Ended()) {
      game.NewGame();
      offsets = Offsets(game.save());
      continue;
    }
    SaveData& before = game.save();
    const JsonLayout layout = day % 6 == 0 ? JsonLayout::Indented : JsonLayout::Compact;
    const std::string text = SaveDataToJson(before, layout);
    std::string error;
    auto after = SaveDataFromJson(text, &error);
    ASSERT_TRUE(after) << "day " << day << ": " << error;
    ASSERT_EQ(Flags(*after), Flags(before)) << "day " << day << ": a skill flag was not restored truthfully";
    ASSERT_EQ(SaveDataToJson(*after, JsonLayout::Compact), SaveDataToJson(before, JsonLayout::Compact));
    game.data().SetGame(std::move(after));
    ASSERT_EQ(Offsets(game.save()), offsets) << "day " << day << ": section totals out of step with the staff";
  }
}

TEST(SaveCyclesTest, PlayedGameThroughTheFileStoreLoadsToTheSameState) {
  sim::Game game(7);
  game.NewGame();
  for (int day = 0; day < 120 && !game.Ended(); ++day) game.Day();
  testing::MemoryFiles files;
  testing::MemoryCredentialStore credentials;
  testing::CapturedLog log;
  FileGameStore store(files, credentials, log);
  std::string error;
  ASSERT_TRUE(store.WriteSave(game.save(), false, &error)) << error;
  SaveLoad loaded = store.ReadSave();
  ASSERT_EQ(loaded.status, LoadStatus::Ok) << loaded.error;
  EXPECT_EQ(loaded.save->world->economy, game.save().world->economy);
  EXPECT_EQ(SaveDataToJson(*loaded.save, JsonLayout::Indented), SaveDataToJson(game.save(), JsonLayout::Indented));
}

}  // namespace
}  // namespace qf
