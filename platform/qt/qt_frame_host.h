// The frame host on Qt Widgets: the frame loop, screens built by name, the back key, quitting.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/qt/frame_object.h"

namespace qf {

class Log;

class QtFrameHost final : public QObject, public FrameHost {
  Q_OBJECT

 public:
  // Builds the root widget of the screen `name` under `parent`, or returns nullptr for an unknown name.
  using ScreenFactory = std::function<QWidget*(const std::string& name, QWidget* parent)>;

  // `window` receives the screens; it is not owned. `log` may be null.
  QtFrameHost(QWidget* window, Log* log);
  ~QtFrameHost() override;

  void SetScreenFactory(ScreenFactory factory) { factory_ = std::move(factory); }
  // Replaces the default quit (leaving the application's event loop), for tests and tools.
  void SetQuitHandler(std::function<void()> quit) { quit_ = std::move(quit); }
  // Runs after every frame, with the frame's number (1 for the first).
  void SetFrameListener(std::function<void(int)> listener) { frameListener_ = std::move(listener); }
  // Runs whenever the process is about to end: the window closed, Quit, SIGTERM, SIGINT or SIGHUP
  // (after ListenForExit), or the session ending. It may run more than once.
  void SetBeforeExit(std::function<void()> beforeExit) { beforeExit_ = std::move(beforeExit); }
  // Turns SIGTERM, SIGINT and SIGHUP into Quit (handled on the event loop, not in the signal
  // handler) and listens for the desktop session's end. One host per process listens.
  void ListenForExit();

  // FrameHost
  bool BackKeyPressed() const override { return backPressed_; }
  bool BackKeyIsEscape() const override { return backIsEscape_; }
  // A widget answered this press of the back key (an open box took it as "cancel"): the game
  // does not see it, so it never counts towards the double press that quits. The key stays down,
  // so the same press delivered again along the focus chain is not counted anew.
  void ForgetBackKey() { backPressed_ = false; }
  // Screens change at the start of the next frame, never inside the button handler that asked.
  void LoadScene(const std::string& name) override;
  std::string ActiveScene() const override { return active_; }
  void Quit() override;

  // Objects that live across screens (the services) or belong to the screen in use.
  void Attach(FrameObject* object);
  void Detach(FrameObject* object);

  // The frame loop at the display rate, each frame timed with a monotonic clock.
  void StartLoop();
  void StopLoop();
  bool looping() const { return timer_.isActive(); }
  // One frame: the pending screen change, the starts, the updates. Tests call it directly.
  void Tick(float dt);

  QWidget* window() const { return window_; }
  QWidget* screenRoot() const { return root_; }
  const std::string& pendingScene() const { return pending_; }
  int frameCount() const { return frames_; }
  bool quitRequested() const { return quitRequested_; }

  // While any FrameHold exists no frame runs: a nested event loop (a keychain request) must not
  // destroy the screen whose handler is waiting for it.
  class FrameHold {
   public:
    FrameHold() { ++holds_; }
    ~FrameHold() { --holds_; }
    FrameHold(const FrameHold&) = delete;
    FrameHold& operator=(const FrameHold&) = delete;
  };
  static bool held() { return holds_ > 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnTimer();
  void ApplyPendingScene();
  void RunBeforeExit();
  void OnSignal();

  QPointer<QWidget> window_;
  Log* log_;
  ScreenFactory factory_;
  std::function<void()> quit_;
  std::function<void(int)> frameListener_;
  std::function<void()> beforeExit_;
  std::unique_ptr<QSocketNotifier> signalNotifier_;

  QPointer<QWidget> root_;
  std::string active_;
  std::string pending_;

  std::vector<FrameObject*> objects_;  ///< attach order; detached entries become null until compacted
  bool inTick_ = false;
  int frames_ = 0;

  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastNs_ = 0;

  bool backDown_ = false;      ///< the key is down now
  bool backPressed_ = false;   ///< it went down since the last frame (counted once per press)
  bool backIsEscape_ = false;  ///< that press was the Escape key (a keyboard), not a phone's back key
  bool quitRequested_ = false;

  static int holds_;
};

}  // namespace qf
