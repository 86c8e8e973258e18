// A real game core on test doubles: scripted random source, captured log, manual host, counting store.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "tests/core/model_fixture.h"
#include "tests/support/fake_platform.h"

namespace qf::testing {

// Counts writes instead of touching files.
class CountingStore final : public GameStore {
 public:
  // The path is a fixed label: the store keeps its data in memory, so no directory has to exist
  // for the tests.
  std::string DataDirectory() const override { return "/data"; }
  bool EnsureDataDirectory() override { return true; }
  bool ConfigExists() const override { return configExists; }
  ConfigLoad ReadConfig() override { return configLoad; }
  void SetAsideConfig() override { ++setAside; }
  // Succeeds in every case and leaves the error text untouched. It also flips configExists, so a
  // core that writes the settings when they are absent finds them present afterwards.
  bool WriteConfig(const ConfigData& c, bool, std::string*) override {
    ++configWrites;
    lastConfig = c;
    configExists = true;
    return true;
  }
  bool SaveExists() const override { return saveExists; }
  // Readability is decided by saveReadable alone, not by saveExists, so a test that wants a
  // readable game on disk sets both. With saveExists set and saveReadable left false, the store
  // plays a damaged file. Each call builds a new SaveData that the caller owns.
  SaveLoad ReadSave() override {
    SaveLoad l;
    if (saveReadable) {
      l.status = LoadStatus::Ok;
      l.save = std::make_unique<SaveData>();
      l.save->company = std::make_unique<Company>("Old Co", 54321);
      l.save->world = std::make_unique<World>(World::Restored{}, 13000);
      l.save->year = 3;
      l.save->month = 7;
      l.save->day = 12;
      return l;
    }
    l.status = LoadStatus::Unreadable;
    l.error = "the file ends too early";
    return l;
  }
  // The count goes up before the outcome is decided, so saveWrites includes failed attempts. A
  // write does not set saveExists.
  bool WriteSave(const SaveData&, bool indented, std::string* error) override {
    ++saveWrites;
    lastIndented = indented;
    if (failSaves && error) *error = "save.data: No space left on device";
    return !failSaves;
  }
  // An empty name is the sign of failure; the attempt is counted either way.
  std::string SetAsideSave() override {
    ++saveSetAside;
    return keepFails ? std::string() : "save.data.broken-1";
  }
  // The suffix is recorded before the result is known, so a refused copy also appears in copies.
  bool WriteSaveCopy(const SaveData&, const std::string& suffix, std::string*) override {
    copies.push_back(suffix);
    return !failCopies;
  }
  bool configExists = false;
  bool saveExists = false;
  ConfigLoad configLoad;
  ConfigData lastConfig;
  int configWrites = 0;
  int saveWrites = 0;
  int setAside = 0;
  bool lastIndented = false;
  std::vector<PastLife> ReadPastLives() override { return pastLives; }
  bool WritePastLives(const std::vector<PastLife>& lives, std::string*) override {
    pastLives = lives;
    return true;
  }
  bool failSaves = false;
  std::vector<PastLife> pastLives;
  bool saveReadable = false;
  int saveSetAside = 0;
  bool keepFails = false;
  bool failCopies = false;
  std::vector<std::string> copies;
};

// Runs a DataManager and a SupportManager against the counting store and the fake platform. The
// platform is a base class and therefore outlives both managers, which are members.
class CoreTest : public ::testing::Test, public FakePlatform {
 protected:
  // The few texts the core's own messages are checked by.
  static constexpr const char* kTexts =
      R"({"Main.sureButton":"OK","Main.cancelButton":"Cancel","date":"Y{0} M{1} D{2}","Main.MoneyText":"¥{0}",)"
      R"("Save.replaceInfo":"{0} / {1} / {2}","Save.keptBrokenInfo":"kept as {0} in {1}",)"
      R"("Save.writeFail":"not saved: {0}","Main.quitAgain":"again to quit"})";
  void SetUp() override { Build(); }
  // Takes the managers down in the reverse of the order in which Build makes them, before the
  // store goes.
  void TearDown() override {
    dm.reset();
    sm.reset();
  }
  // Can be called again inside a test to play a restart: the managers are new while the store
  // keeps its flags and counts.
  void Build() {
    dm.reset();
    sm.reset();
    sm = std::make_unique<SupportManager>();
    dm = std::make_unique<DataManager>(ServicesWith(&store), kTexts, "");
  }
  // A new game named `name`, on the main screen with the clock running and no dialog open.
  void NewGame(const std::string& name = "Acme") {
    // InitSave opens the naming box, answering it opens the welcome box, and closing that one
    // starts the clock. A failed ASSERT leaves only this helper, so the calling test would still
    // go on.
    dm->InitSave();
    Dialog* input = sm->Top();
    ASSERT_NE(input, nullptr);
    sm->SureInput(input->id, name);
    Dialog* welcome = sm->Top();
    ASSERT_NE(welcome, nullptr);
    sm->CloseAlert(welcome->id);
    ASSERT_EQ(dm->pause(), 0);
  }
  void CloseAll() { CloseAllDialogs(*sm); }
  // The reference is good only while dm holds the same game; take it again after a step that
  // replaces dm->save.
  SaveData& save() { return *dm->save; }
  // What the operations are handed at an entry point.
  DayContext ctx() { return dm->Context(); }
  Company& company() { return *dm->save->company; }
  std::shared_ptr<Employee> Hire(Section section, int skill, int salary = 1500) {
    return HireInto(ctx(), section, skill, salary);
  }

  // Declared before the managers so that it is destroyed after them, because dm is given a pointer
  // to it.
  CountingStore store;
  std::unique_ptr<SupportManager> sm;
  std::unique_ptr<DataManager> dm;
};

}  // namespace qf::testing
