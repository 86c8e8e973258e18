// The baseline for the startup benchmark: a bare Qt Widgets window with one line of Chinese text in the
// game's font, exiting after its first frame.
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {
// Milliseconds since the kernel started this process, as the game measures it.
double MsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  unsigned long long start = 0;
  for (int i = 3; i <= 22 && rest >> field; ++i)
    if (i == 22) start = std::stoull(field);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 -
         double(start) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}
}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceMain;
  sinceMain.start();
  QApplication app(argc, argv);
  // The game's font, found the way the game finds it: fontconfig first, else Debian's file.
  const QString family = QStringLiteral("Noto Sans CJK SC");
  if (!QFontDatabase::families().contains(family))
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"));
  QWidget window;
  window.resize(405, 720);
  QFont font(family);
  font.setPixelSize(24);
  QLabel line(QStringLiteral("青枫广告：创办一家广告联盟公司"), &window);
  line.setFont(font);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(&line, 0, Qt::AlignCenter);
  window.show();
  // Like the game: the first frame runs from a timer of the event loop, then is drawn.
  QTimer::singleShot(0, &window, [&] {
    // What the window system asked for so far (showing, layouts, the first exposure) is handled first,
    // so the frame below is the one the player sees and nothing is drawn twice.
    QCoreApplication::processEvents();
    window.repaint();
    std::printf("first frame of a bare window: %.1f ms after process start (%.1f ms after main)\n",
                MsSinceProcessStart(), double(sinceMain.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
    QApplication::quit();
  });
  return app.exec();
}
