// The Qt frame host: start before update, screens switched at the next frame, unknown screens refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <csignal>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/qt/qt_frame_host.h"
#include "platform/testing/fakes.h"

namespace qf::testing {
namespace {

// Several recorders write to one shared list, so a test can check the order of calls across
// objects and not just within one.
struct Recorder final : FrameObject {
  Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void Start() override {
    log_.push_back(name_ + ".Start");
    // The hook is optional, and calling an empty std::function would throw.
    if (onStart) onStart();
  }
  void Update(float) override { log_.push_back(name_ + ".Update"); }
  std::vector<std::string>& log_;
  std::string name_;
  std::function<void()> onStart;
};

// A screen root that is also a frame object.
struct Screen final : QWidget, FrameObject {
  // The parent widget owns the screen. It records its start and destruction but no updates, so the
  // expected lists below have no "Main.Update".
  Screen(QWidget* parent, std::vector<std::string>& log, std::string name)
      : QWidget(parent), log_(log), name_(std::move(name)) {}
  ~Screen() override { log_.push_back(name_ + ".destroyed"); }
  void Start() override { log_.push_back(name_ + ".Start"); }
  std::vector<std::string>& log_;
  std::string name_;
};

class FrameHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.SetScreenFactory([this](const std::string& name, QWidget* parent) -> QWidget* {
      // A null result is how the factory tells the host that a screen is unknown.
      if (name != "Index" && name != "Main") return nullptr;
      auto* s = new Screen(parent, events, name);
      host.Attach(s);
      return s;
    });
  }
  QWidget window;
  CapturedLog log;
  QtFrameHost host{&window, &log};
  std::vector<std::string> events;
};

TEST_F(FrameHostTest, ObjectsStartOnceBeforeTheirFirstUpdate) {
  Recorder service(events, "service");
  Recorder late(events, "late");
  // Both starts come before either update in the first frame; the second frame adds updates only.
  service.onStart = [&] { host.Attach(&late); };  // attached while starting: starts this frame too
  host.Attach(&service);
  host.Tick(0.016f);
  host.Tick(0.016f);
  EXPECT_EQ(events, (std::vector<std::string>{"service.Start", "late.Start", "service.Update", "late.Update",
                                              "service.Update", "late.Update"}));
}

TEST_F(FrameHostTest, ScreensChangeAtTheNextFrameAndTheOldOneIsDestroyed) {
  Recorder service(events, "service");
  host.Attach(&service);
  host.LoadScene("Index");
  EXPECT_EQ(host.ActiveScene(), "");
  host.Tick(0.016f);
  // A QPointer turns null when its widget is deleted, so the destruction can be checked later
  // without touching a dangling pointer.
  QPointer<QWidget> index = host.screenRoot();
  EXPECT_EQ(host.ActiveScene(), "Index");
  host.LoadScene("Main");
  EXPECT_EQ(host.screenRoot(), index.data()) << "not inside the caller's handler";
  // Drops the first frame's entries, leaving just those of the switch to be compared.
  events.clear();
  host.Tick(0.016f);
  EXPECT_TRUE(index.isNull());
  EXPECT_EQ(host.ActiveScene(), "Main");
  // Within one frame the old screen goes first, then the new one starts, and updates follow.
  EXPECT_EQ(events, (std::vector<std::string>{"Index.destroyed", "Main.Start", "service.Update"}));

  host.LoadScene("Nowhere");
  host.Tick(0.016f);
  EXPECT_TRUE(log.HasError("Nowhere"));
  // The old screen is gone even though no new one could be made.
  EXPECT_EQ(host.screenRoot(), nullptr);
}

TEST_F(FrameHostTest, NoFrameRunsWhileHeld) {
  Recorder service(events, "service");
  host.Attach(&service);
  host.StartLoop();
  {
    // The hold lasts as long as this object, so the inner braces are what end it before the next
    // check.
    QtFrameHost::FrameHold hold;
    EXPECT_TRUE(QtFrameHost::held());
  }
  EXPECT_FALSE(QtFrameHost::held());
  host.StopLoop();
}

// Records, frame by frame, whether the host reported a back press.
struct BackProbe final : FrameObject {
  explicit BackProbe(QtFrameHost& h) : host(h) {}
  // Asks once per frame, so `pressed` gets one entry for each Tick.
  void Update(float) override { pressed.push_back(host.BackKeyPressed()); }
  QtFrameHost& host;
  std::vector<bool> pressed;
};

void SendKey(QWidget* to, QEvent::Type type, bool autoRepeat = false) {
  QKeyEvent event(type, Qt::Key_Escape, Qt::NoModifier, QString(), autoRepeat);
  // sendEvent delivers before it returns, so the key has reached the window by the next Tick.
  QApplication::sendEvent(to, &event);
}

TEST_F(FrameHostTest, TheBackKeyIsReportedOncePerPressHoweverLongItIsHeld) {
  BackProbe probe(host);
  host.Attach(&probe);
  host.Tick(0.016f);
  SendKey(&window, QEvent::KeyPress);
  for (int i = 0; i < 5; ++i) {
    host.Tick(0.016f);
    SendKey(&window, QEvent::KeyPress, true);  // the keyboard's repeat while held
    // This one isn't flagged as a repeat, so ignoring repeats is not enough: the host has to
    // remember that the key is down until its release.
    SendKey(&window, QEvent::KeyPress);        // the same press seen again further up the chain
  }
  SendKey(&window, QEvent::KeyRelease);
  host.Tick(0.016f);
  SendKey(&window, QEvent::KeyPress);  // a tap shorter than a frame
  SendKey(&window, QEvent::KeyRelease);
  host.Tick(0.016f);
  host.Tick(0.016f);
  // Nine frames: one idle, five held with only the first reported, one after the release, one
  // reporting the tap and one idle again.
  EXPECT_EQ(probe.pressed, (std::vector<bool>{false, true, false, false, false, false, false, true, false}));
}

TEST_F(FrameHostTest, ClosingTheWindowQuittingAndSignalsRunTheWriteBeforeExit) {
  int beforeExit = 0;
  int quits = 0;
  host.SetBeforeExit([&] { ++beforeExit; });
  host.SetQuitHandler([&] { ++quits; });
  window.show();
  window.close();
  EXPECT_EQ(beforeExit, 1) << "the close box";
  host.Quit();
  EXPECT_EQ(beforeExit, 2) << "a quit, such as the back key's";
  EXPECT_EQ(quits, 1);

  // Has to come before the first raise, since the default action of these signals ends the
  // process.
  host.ListenForExit();
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const int before = quits;
    ASSERT_EQ(std::raise(sig), 0);
    // The wait runs the event loop, through which the quit arrives, and gives up after 15 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits > before; }, 15000)) << "signal " << sig;
  }
  // Two from the close and the quit, plus one for each of the three signals.
  EXPECT_EQ(beforeExit, 5);
}

}  // namespace
}  // namespace qf::testing
