// The screen factory: a fresh widget tree for each load, attached to the frame host.
#include "ui/screens.h"

#include <QGuiApplication>
#include <QWidget>

#include "core/data_manager.h"
#include "platform/qt/qt_frame_host.h"
#include "ui/index_screen.h"
#include "ui/main_screen.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace qf::ui {

QWidget* BuildScreen(const std::string& name, QWidget* parent, QtFrameHost& host) {
  // Every screen is built in the font of the language it shows.
  if (DataManager::instance) theme::UseLanguage(DataManager::instance->config.language);
  // The window carries the game's name in that language too.
  if (DataManager::instance && DataManager::instance->i18 && parent && parent->window()) {
    const std::string& title = DataManager::instance->i18->GetText("Index.title");
    if (!title.empty()) {
      // The desktop adds the application's name to window titles that lack it.
      QGuiApplication::setApplicationDisplayName(QString::fromStdString(title));
      parent->window()->setWindowTitle(QString::fromStdString(title));
    }
  }
  if (name == "Index") {
    auto* screen = new IndexScreen(parent);
    host.Attach(screen);
    return screen;
  }
  if (name == "Main") {
    auto* screen = new MainScreen(parent);
    host.Attach(screen);
    return screen;
  }
  return nullptr;
}

void InstallScreens(QtFrameHost& host) {
  SetFrameHost(&host);
  host.SetScreenFactory([&host](const std::string& name, QWidget* parent) { return BuildScreen(name, parent, host); });
}

}  // namespace qf::ui
