// What every screen, panel and dialog of the window shares: the frame host and the dialog canvas.
#pragma once

#include <QString>

class QWidget;

namespace qf {

class QtFrameHost;

namespace ui {

// The frame host that starts and steps screen objects; set once by the application (or a test).
void SetFrameHost(QtFrameHost* host);
QtFrameHost* FrameHost();

// The dialog canvas: the root of the screen in use. Dialogs (the core's stack, drawn by the
// DialogLayer) and the panels' own windows lie above everything else on it. Each screen points
// it at its root when it starts; setting it puts a DialogLayer on the canvas if it has none.
void SetDialogCanvas(QWidget* canvas);
QWidget* DialogCanvas();

// Places a window of a panel (a detail sheet, a chooser) on the canvas above the screen but
// below the core's dialogs, filling it; it stays until the caller deletes it.
void ShowOnCanvas(QWidget* window);

// A short notice that fades out by itself (Remind) on the canvas; with `seconds` > 0 it leaves
// after that long.
void ShowRemind(const QString& text, float seconds = 0);

// Called by a widget that took a press of the back key as its own answer (cancelling a box).
void ConsumeBackKey();

// Background music for a screen: a piece already playing goes on across the screen change
// instead of starting over.
void KeepMusic(const char* scene);

}  // namespace ui
}  // namespace qf
