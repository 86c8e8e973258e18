// The frame loop, the screen switch, the back key and quitting on Qt Widgets.
#include "platform/qt/qt_frame_host.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/log.h"

namespace qf {

int QtFrameHost::holds_ = 0;

namespace {
// The signal handler only writes the signal's number here; the event loop reads it.
int g_signalPipe[2] = {-1, -1};
QtFrameHost* g_listening = nullptr;

void OnQuitSignal(int signal) {
  const int saved = errno;
  const char byte = char(signal);
  if (g_signalPipe[1] >= 0) (void)!::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}
}  // namespace

FrameObject::~FrameObject() {
  if (host_) host_->Detach(this);
}

QtFrameHost::QtFrameHost(QWidget* window, Log* log) : window_(window), log_(log) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &QtFrameHost::OnTimer);
  if (window_ && !window_->layout()) {
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  if (qApp) qApp->installEventFilter(this);
}

QtFrameHost::~QtFrameHost() {
  if (qApp) qApp->removeEventFilter(this);
  if (g_listening == this) {
    for (int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, SIG_DFL);
    g_listening = nullptr;
  }
  timer_.stop();
  delete root_.data();  // the screen's objects detach while this host still exists
  for (FrameObject* o : objects_)
    if (o) o->host_ = nullptr;
}

void QtFrameHost::LoadScene(const std::string& name) { pending_ = name; }

void QtFrameHost::Quit() {
  quitRequested_ = true;
  RunBeforeExit();
  if (quit_) {
    quit_();
    return;
  }
  StopLoop();
  // Leave the event loop once the current frame has finished.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void QtFrameHost::RunBeforeExit() {
  if (!beforeExit_) return;
  auto beforeExit = beforeExit_;  // it may replace itself
  beforeExit();
}

void QtFrameHost::ListenForExit() {
  if (g_listening) return;
  if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
    if (log_) log_->Error("无法监听退出信号");
    g_signalPipe[0] = g_signalPipe[1] = -1;
  }
  g_listening = this;
  if (g_signalPipe[0] >= 0) {
    signalNotifier_ = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    connect(signalNotifier_.get(), &QSocketNotifier::activated, this, &QtFrameHost::OnSignal);
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
  }
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // The session may still be cancelled after this, so it only writes and does not quit.
    connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { RunBeforeExit(); });
  }
}

void QtFrameHost::OnSignal() {
  char byte = 0;
  if (::read(g_signalPipe[0], &byte, 1) != 1) return;
  if (log_) log_->Debug("退出信号 " + std::to_string(int(byte)));
  Quit();
}

void QtFrameHost::Attach(FrameObject* object) {
  if (!object || object->host_ == this) return;
  if (object->host_) object->host_->Detach(object);
  object->host_ = this;
  object->started_ = false;
  objects_.push_back(object);
}

void QtFrameHost::Detach(FrameObject* object) {
  if (!object || object->host_ != this) return;
  object->host_ = nullptr;
  // Null the slot rather than erase it: a frame may be walking the list right now.
  std::replace(objects_.begin(), objects_.end(), object, static_cast<FrameObject*>(nullptr));
}

void QtFrameHost::StartLoop() {
  double rate = 60.0;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    if (screen->refreshRate() >= 20.0 && screen->refreshRate() <= 500.0) rate = screen->refreshRate();
  }
  timer_.setInterval(std::max(1, int(std::lround(1000.0 / rate))));
  clock_.start();
  lastNs_ = 0;
  timer_.start();
  // The first frame runs as soon as the event loop does, not one interval later.
  QTimer::singleShot(0, this, &QtFrameHost::OnTimer);
}

void QtFrameHost::StopLoop() { timer_.stop(); }

void QtFrameHost::OnTimer() {
  if (held() || inTick_) return;
  const qint64 now = clock_.nsecsElapsed();
  const double dt = double(now - lastNs_) / 1e9;
  lastNs_ = now;
  Tick(float(dt));
}

void QtFrameHost::ApplyPendingScene() {
  if (pending_.empty()) return;
  const std::string name = std::move(pending_);
  pending_.clear();
  if (!factory_ || !window_) return;
  // The old screen goes first, with its dialogs and panels; the services stay attached.
  delete root_.data();
  root_ = nullptr;
  QWidget* root = factory_(name, window_);
  if (!root) {
    if (log_) log_->Error("未知的场景：" + name);
    active_.clear();
    return;
  }
  root_ = root;
  active_ = name;
  window_->layout()->addWidget(root);
  root->show();
}

void QtFrameHost::Tick(float dt) {
  if (inTick_) return;
  inTick_ = true;
  ApplyPendingScene();

  // Starts: objects attached while starting (a notice opened by a screen's start) start this frame too.
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    FrameObject* o = objects_[i];
    if (!o || o->started_) continue;
    o->started_ = true;
    o->Start();
  }
  // Updates: only what had started when the frame began; later arrivals start next frame.
  const std::size_t count = objects_.size();
  for (std::size_t i = 0; i < count; ++i) {
    FrameObject* o = objects_[i];
    if (o && o->started_) o->Update(dt);
  }
  objects_.erase(std::remove(objects_.begin(), objects_.end(), static_cast<FrameObject*>(nullptr)), objects_.end());

  backPressed_ = false;
  ++frames_;
  inTick_ = false;
  if (frameListener_) {
    auto listener = frameListener_;  // the listener may replace itself
    listener(frames_);
  }
}

bool QtFrameHost::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Escape || key->key() == Qt::Key_Back) && !key->isAutoRepeat()) {
        // The application filter sees each key event once per receiver in the focus chain; the
        // state is idempotent, so repeated delivery does no harm.
        if (event->type() == QEvent::KeyPress) {
          if (!backDown_) {
            backPressed_ = true;  // a press held for many frames counts once
            backIsEscape_ = key->key() == Qt::Key_Escape;
          }
          backDown_ = true;
        } else {
          backDown_ = false;
        }
      }
      break;
    }
    case QEvent::Close:
      // The window's close box (the window system's close request reaches the top-level window,
      // not the column the screens live in): the game in play is written before the application leaves.
      if (window_ && watched == window_->window()) RunBeforeExit();
      break;
    case QEvent::ApplicationDeactivate:
      backDown_ = false;  // a release while another window has focus never reaches us
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qf
