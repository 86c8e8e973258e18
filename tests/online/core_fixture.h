// A real game core on test doubles, for the online layer's window-free tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "tests/support/fake_platform.h"

namespace qf::testing {

class OnlineCoreTest : public ::testing::Test, public FakePlatform {
 protected:
  void SetUp() override {
    sm = std::make_unique<SupportManager>();
    dm = std::make_unique<DataManager>(ServicesWith(&store), R"({"Main.sureButton":"OK","Main.cancelButton":"Cancel"})",
                                       "", "https://game.test/");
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

  NullGameStore store;
  std::unique_ptr<SupportManager> sm;
  std::unique_ptr<DataManager> dm;
};

}  // namespace qf::testing
