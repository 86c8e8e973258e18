// The game executable: the window, the services and the frame loop.
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "app/game.h"
#include "app/screenshots.h"
#include "core/data_manager.h"
#include "platform/qt/qt_frame_host.h"

namespace {

// Milliseconds since the kernel started this process (exec and library loading included).
double MsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // Field 22 (starttime, in clock ticks since boot) follows the ")" that closes the command name.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  unsigned long long start = 0;
  for (int i = 3; i <= 22 && rest >> field; ++i)
    if (i == 22) start = std::stoull(field);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
  return nowMs - double(start) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The game while its event loop runs. When the display goes away (the desktop session ends) the
// platform layer calls exit() from inside the loop; the game in play is written on that way out too.
qf::Game* g_running = nullptr;
void WriteOnAbruptExit() {
  if (g_running) g_running->data().SaveBeforeExit();
}

struct Args {
  bool exitAfterFirstFrame = false;
  bool resume = false;  ///< opened again at a new interface size: straight back into the stored game
  int tab = 0;          ///< with resume: the tab it was on
  std::string screenshotDir;
  std::string dataDir;
};

Args ParseArgs(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--exit-after-first-frame") {
      a.exitAfterFirstFrame = true;
    } else if (arg == "--resume") {
      a.resume = true;
    } else if (arg == "--tab" && i + 1 < argc) {
      a.tab = std::atoi(argv[++i]);
    } else if (arg == "--screenshot" && i + 1 < argc) {
      a.screenshotDir = argv[++i];
    } else if (arg == "--data-dir" && i + 1 < argc) {
      a.dataDir = argv[++i];
    }
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceMain;
  sinceMain.start();
  const Args args = ParseArgs(argc, argv);
  if (args.screenshotDir.empty()) qf::PresetUiScale(args.dataDir);
  QApplication app(argc, argv);
  qf::SetUpApplication();

  if (!args.screenshotDir.empty()) {
    // Offscreen renders of every screen and dialog; never touches the player's own files.
    QTemporaryDir scratch;
    qf::GameOptions options;
    options.dataDirectory = scratch.path().toStdString();
    options.useKeychain = false;
    options.withSound = false;
    qf::Game game(options);
    return qf::TakeScreenshots(game, args.screenshotDir) ? 0 : 1;
  }

  qf::GameOptions options;
  options.dataDirectory = args.dataDir;
  options.resume = args.resume && !args.exitAfterFirstFrame;
  options.resumeTab = args.tab;
  qf::Game game(options);
  if (args.exitAfterFirstFrame) {
    game.host().SetFrameListener([&game, &sinceMain, done = false](int) mutable {
      if (done || game.host().ActiveScene() != "Index") return;
      done = true;
      // What the window system asked for so far (showing, layouts, the first exposure) is handled first,
      // so the frame below is the one the player sees and nothing is drawn twice.
      QCoreApplication::processEvents();
      game.window().repaint();  // the first frame of the title screen, drawn
      std::printf("first frame of Index: %.1f ms after process start (%.1f ms after main)\n", MsSinceProcessStart(),
                  double(sinceMain.nsecsElapsed()) / 1e6);
      std::fflush(stdout);
      game.host().Quit();
    });
  }
  game.host().ListenForExit();
  g_running = &game;
  std::atexit(WriteOnAbruptExit);
  game.ShowWindow();
  game.host().StartLoop();
  const int status = app.exec();
  g_running = nullptr;
  return status;
}
