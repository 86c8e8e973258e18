// Runs the panel tests inside one offscreen QApplication with the game's theme.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/resources.h"
#include "ui/theme.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qf::ui::InitResources();
  qf::theme::Apply(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
