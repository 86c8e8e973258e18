// The frame host and the dialog canvas shared by the window's widgets.
#include "ui/ui_context.h"

#include <QPointer>
#include <QWidget>
#include <string>

#include "audio/sound_manager.h"
#include "platform/qt/qt_frame_host.h"
#include "ui/dialog_layer.h"
#include "ui/remind.h"

namespace qf::ui {

namespace {
// Keeps the frame host and the dialog canvas in file-wide pointers, set from outside and read
// afresh by each helper. ShowOnCanvas and ShowRemind return without doing anything while no canvas
// is set, so SetDialogCanvas has to come first. KeepMusic stands apart: it remembers the scene it
// last started and the sound manager that plays it.
QtFrameHost* g_host = nullptr;
const SoundManager* g_musicBy = nullptr;
std::string g_music;
// Turns null by itself when the canvas widget is destroyed, so a late call finds no canvas instead
// of a dangling pointer.
QPointer<QWidget> g_canvas;

DialogLayer* LayerOf(QWidget* canvas) {
  if (!canvas) return nullptr;
  return canvas->findChild<DialogLayer*>(QString(), Qt::FindDirectChildrenOnly);
}
}  // namespace

void SetFrameHost(QtFrameHost* host) { g_host = host; }
QtFrameHost* FrameHost() { return g_host; }

void ConsumeBackKey() {
  if (g_host) g_host->ForgetBackKey();
}

void SetDialogCanvas(QWidget* canvas) {
  g_canvas = canvas;
  if (canvas && !LayerOf(canvas)) new DialogLayer(canvas);
}

QWidget* DialogCanvas() { return g_canvas; }

void ShowOnCanvas(QWidget* window) {
  QWidget* canvas = g_canvas;
  if (!window || !canvas) return;
  window->setParent(canvas);
  window->setGeometry(canvas->rect());
  window->show();
  window->raise();
  if (DialogLayer* layer = LayerOf(canvas); layer && layer->isVisible()) layer->RaiseOverCanvas();
}

void ShowRemind(const QString& text, float seconds) {
  QWidget* canvas = g_canvas;
  if (!canvas) return;
  auto* remind = new Remind(canvas);
  remind->SetLifetime(seconds);
  remind->InitText(text);
  if (g_host) { g_host->Attach(remind); }
}

}  // namespace qf::ui

namespace qf::ui {

void KeepMusic(const char* scene) {
  SoundManager* sound = SoundManager::instance;
  if (!sound) return;
  // The manager is compared too, so a different SoundManager gets the piece started even for the
  // same scene.
  if (g_musicBy == sound && g_music == scene) return;
  g_musicBy = sound;
  g_music = scene;
  sound->PlayMusicByScene(scene);
}

}  // namespace qf::ui
