// GoogleTest entry for the whole game: one offscreen application with the game's resources and theme.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/resources.h"
#include "ui/theme.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // As SetUpApplication, less the title picture drawn ahead on a thread, which a test that shows
  // no title screen would leave running at exit.
  qf::ui::InitResources();
  qf::theme::Apply(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
