// The screens of the game by name: "Index" (title) and "Main" (the game).
#pragma once

#include <string>

class QWidget;

namespace qf {

class QtFrameHost;

namespace ui {

// Builds the screen `name` under `parent` and attaches it to the host; nullptr for an unknown name.
QWidget* BuildScreen(const std::string& name, QWidget* parent, QtFrameHost& host);

// Points the host's screen factory at BuildScreen and makes it the window's frame host.
void InstallScreens(QtFrameHost& host);

}  // namespace ui
}  // namespace qf
