// A headless game: the real core with quiet platform services, a passive player answering dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/data_manager.h"
#include "core/game_store.h"
#include "core/support_manager.h"
#include "platform/analytics.h"
#include "platform/host.h"
#include "platform/log.h"
#include "platform/random.h"

namespace qf::sim {

struct Options {
  bool hireAll = false;
  bool upgrade = false;
};

// Counts error lines instead of printing them (the collapse guard may fire often in long runs).
class CountingLog final : public Log {
 public:
  void Debug(std::string_view) override {}
  void Error(std::string_view) override { ++errors; }
  bool DebugEnabled() const override { return false; }
  long errors = 0;
};

class SimHost final : public FrameHost {
 public:
  bool BackKeyPressed() const override { return false; }
  void LoadScene(const std::string& name) override {
    scene = name;
    atTitle = name == "Index";
  }
  std::string ActiveScene() const override { return scene; }
  void Quit() override {}
  std::string scene = "Index";
  bool atTitle = true;  // checked after every day
};

class Game {
 public:
  explicit Game(std::uint64_t seed, Options options = {});
  ~Game();

  // Starts a new game with the default company name and enters the main screen.
  void NewGame();
  // One day: the frame step with exactly one day's time, then the passive player's answers.
  void Day();
  // Runs right after each day step, before any dialog is answered (the state of the day itself).
  std::function<void()> onDayStepped;
  // The life has ended (the ending box closed and the title screen is shown).
  bool Ended() const { return host_.atTitle; }

  DataManager& data() { return *data_; }
  SaveData& save() { return *data_->save; }
  long errors() const { return log_.errors; }
  int ending() const { return lastEnding_; }

 private:
  void AnswerDialogs();
  void PlayerActions();

  DefaultRandom random_;
  CountingLog log_;
  SimHost host_;
  NullGameStore store_;
  NullAnalytics analytics_;
  Options options_;
  std::unique_ptr<SupportManager> support_;
  std::unique_ptr<DataManager> data_;
  int lastEnding_ = 0;
};

}  // namespace qf::sim
