// A game's model on its own: a game, a scripted random source, a dialog service, a captured log and
// a few texts, handed to the operations as their context; no owner, no screens, no files. The
// dialogs' game-bound answers are handed the same context (the one game never changes here).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/answer_source.h"
#include "core/config_data.h"
#include "core/day_context.h"
#include "core/save_data.h"
#include "core/support_manager.h"
#include "platform/random.h"
#include "platform/testing/fakes.h"
#include "tests/support/fake_platform.h"

namespace qf::testing {

// A person hired into the game of `ctx` as cmd::Hire applies it (told to nobody).
inline std::shared_ptr<Employee> HireInto(const DayContext& ctx, Section section, int skill, int salary) {
  auto e = std::make_shared<Employee>();
  e->name = "测试员";
  e->section = section;
  e->skill = skill;
  e->salary = salary;
  ctx.game.applicant.push_back(e);
  e->Employ(ctx);
  return e;
}

class ModelTest : public ::testing::Test {
 protected:
  static constexpr const char* kTexts = R"({"Main.sureButton":"OK","Main.cancelButton":"Cancel"})";

  // A new game's set-up (founder, company, ranking, market) without its naming box.
  void SetUp() override {
    sm->SetAnswerSource(&answers);
    game.ResetData(ctx(), 70);
    sm->DropAll();
  }

  DayContext ctx() { return DayContext{game, draws, *sm, log, texts, config, nullptr}; }
  void CloseAll() { CloseAllDialogs(*sm); }
  SaveData& save() { return game; }
  Company& company() { return *game.company; }
  std::shared_ptr<Employee> Hire(Section section, int skill, int salary = 1500) {
    return HireInto(ctx(), section, skill, salary);
  }

  ScriptedRandom rng;
  Draws draws{&rng};
  CapturedLog log;
  std::unique_ptr<SupportManager> sm = std::make_unique<SupportManager>();
  I18 texts = I18::Build(1, kTexts, "", &log);
  ConfigData config = [] {
    ConfigData c;
    c.ResetData();
    return c;
  }();
  SaveData game;

 private:
  struct Answers : AnswerSource {
    explicit Answers(ModelTest& test) : test(test) {}
    std::uint64_t GameGeneration() const override { return 1; }
    std::optional<DayContext> AnswerContext() override { return test.ctx(); }
    ClockHold HoldClock() override { return {}; }
    std::string Caption(std::string_view key) const override { return test.texts.GetText(key); }
    std::string Text(const BuiltinText& text) const override { return test.texts.Text(text); }
    ModelTest& test;
  };
  Answers answers{*this};
};

}  // namespace qf::testing
