// A real game core on test doubles, for the online layer's window-free tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "platform/testing/fakes.h"

namespace qf::testing {

class OnlineCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sm = std::make_unique<SupportManager>();
    Services s;
    s.random = &rng;
    s.log = &log;
    s.host = &host;
    s.clock = &clock;
    s.analytics = &analytics;
    s.store = &store;
    dm = std::make_unique<DataManager>(s, R"({"Main.sureButton":"OK","Main.cancelButton":"Cancel"})", "",
                                       "https://game.test/");
  }
  void TearDown() override {
    dm.reset();
    sm.reset();
  }
  // A new game past its naming dialog and welcome text.
  void NewGame() {
    dm->InitSave();
    while (Dialog* d = sm->Top()) {
      if (d->kind == DialogKind::InputConfirm) sm->SureInput(d->id, "Acme");
      else sm->CloseAlert(d->id);
    }
  }
  const Dialog* Top() const { return sm->Top(); }

  ScriptedRandom rng;
  CapturedLog log;
  ManualHost host;
  FixedClock clock;
  RecordingAnalytics analytics;
  NullGameStore store;
  std::unique_ptr<SupportManager> sm;
  std::unique_ptr<DataManager> dm;
};

}  // namespace qf::testing
