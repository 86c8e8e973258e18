// The panel tests' fixture: a fresh game world for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/ui/panels/game_world.h"

namespace qf::testing {

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override { world = std::make_unique<GameWorld>(); }
  void TearDown() override { world.reset(); }
  GameWorld& w() { return *world; }
  // A panel in the game window, at the window's size.
  template <class Panel>
  Panel* Mount() {
    auto* panel = new Panel(w().window.get());
    panel->resize(w().window->size());
    return panel;
  }
  std::unique_ptr<GameWorld> world;
};

}  // namespace qf::testing
