// Building the services, the window and the first screen, in the order the game expects.
#include "app/game.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QKeySequence>
#include <QProcess>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

#include "audio/qt_sound.h"
#include "core/data_manager.h"
#include "core/support_manager.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/qt/data_directory.h"
#include "platform/qt/jsonl_analytics.h"
#include "platform/qt/keychain_credential_store.h"
#include "platform/qt/qt_frame_host.h"
#include "platform/random.h"
#include "ui/index_screen.h"
#include "ui/main_screen.h"
#include "ui/menu.h"
#include "ui/resources.h"
#include "ui/screens.h"
#include "ui/theme.h"
#include "ui/ui_context.h"
#include "ui/window_frame.h"
#include "i18/format.h"
#include "ui/panels/config_panel.h"
#include "persistence/envelope.h"
#include "persistence/file_game_store.h"
#include "persistence/records_json.h"

namespace qf {

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("qingfeng"));
  QApplication::setApplicationDisplayName(QStringLiteral("Qingfeng"));
  QApplication::setDesktopFileName(QStringLiteral("qingfeng"));
  ui::InitResources();
  // The title picture is drawn on another thread while fonts and services are set up.
  const qreal dpr = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
  ui::IndexScreen::PrepareHero(QSize(theme::kWindowWidth, theme::kWindowHeight), dpr);
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) theme::Apply(*app);
}

void PresetUiScale(const std::string& dataDirectory) {
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) return;  // the player's own setting wins
  QCoreApplication::setApplicationName(QStringLiteral("qingfeng"));
  const std::string dir = dataDirectory.empty()
                              ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString()
                              : dataDirectory;
  if (dir.empty()) return;
  // Through the same checks as every read of the game's files: a FIFO or a device in the file's
  // place is refused at once instead of waited on.
  const auto config = PeekConfig(StdFiles(dir));
  if (!config) return;  // the game reports an unreadable file itself once it runs
  const float scale = ui::UiScaleInRange(config->uiScale);
  if (std::abs(scale - 1.0f) > 0.001f) qputenv("QT_SCALE_FACTOR", QByteArray::number(double(scale), 'f', 1));
}

Game::Game(const GameOptions& options) {
  log_ = std::make_unique<StderrLog>(qEnvironmentVariable("QINGFENG_DEBUG") == QLatin1String("1"));
  dataDir_ = options.dataDirectory.empty() ? AppDataDirectory() : options.dataDirectory;
  if (!options.dataDirectory.empty() && !EnsureDirectory(dataDir_)) log_->Error("无法创建数据目录：" + dataDir_);
  if (dataDir_.empty()) {
    log_->Error("找不到可写的数据目录，改用当前目录");
    dataDir_ = ".";
  }
  random_ = std::make_unique<DefaultRandom>();  // seeded from the operating system
  clock_ = std::make_unique<SystemClock>();
  files_ = std::make_unique<StdFiles>(dataDir_);
  credentials_ = std::make_unique<KeychainCredentialStore>("qingfeng", dataDir_, log_.get(), options.useKeychain);
  store_ = std::make_unique<FileGameStore>(*files_, *credentials_, *log_);
  analytics_ = std::make_unique<JsonLinesAnalytics>(dataDir_, clock_.get(), log_.get());

  window_ = std::make_unique<QWidget>();
  window_->setObjectName(QStringLiteral("gameWindow"));
  window_->setWindowTitle(QStringLiteral("Qingfeng"));
  window_->resize(theme::kWindowWidth, theme::kWindowHeight);
  column_ = ui::MakeScreenColumn(window_.get());
  host_ = std::make_unique<QtFrameHost>(column_, log_.get());
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
    bool ok = false;
    const double applied = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    if (ok && applied > 0) appliedScale_ = float(applied);
  }
  reopen_ = new QTimer(window_.get());
  reopen_->setSingleShot(true);
  reopen_->setInterval(900);
  QObject::connect(reopen_, &QTimer::timeout, window_.get(), [this] {
    reopenDue_ = true;
    TryReopen();
  });
  reopenProcess_ = options.reopen;
  if (!reopenProcess_) {
    reopenProcess_ = [](const QStringList& arguments, float scale) {
      qputenv("QT_SCALE_FACTOR", QByteArray::number(double(scale), 'f', 1));
      return QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
    };
  }
  const std::pair<QKeySequence, int> keys[] = {{QKeySequence::ZoomIn, 1},
                                               {QKeySequence(Qt::CTRL | Qt::Key_Equal), 1},
                                               {QKeySequence::ZoomOut, -1},
                                               {QKeySequence(Qt::CTRL | Qt::Key_0), 0}};
  for (const auto& [sequence, step] : keys) {
    auto* shortcut = new QShortcut(sequence, window_.get());
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window_.get(), [this, step = step] { ChangeUiScale(step); });
  }
  ui::InstallScreens(*host_);
  host_->Attach(this);  // the services step before any screen object

  support_ = std::make_unique<SupportManager>();
  if (options.withSound) sound_ = std::make_unique<QtSound>(QtSound::DefaultClipFolder());

  Services services;
  services.random = random_.get();
  services.log = log_.get();
  services.host = host_.get();
  services.clock = clock_.get();
  services.analytics = analytics_.get();
  services.systemLocale = QLocale::system().name().toStdString();
  services.store = store_.get();
  // Creation asks the host for "Index"; it is built at the start of the first frame.
  data_ = std::make_unique<DataManager>(services, ui::TextTableEn(), ui::TextTableChs(), QINGFENG_SERVER_URL);
  // However the run ends, the game in play reaches the disk first, and the window's place.
  host_->SetBeforeExit([this] {
    if (!data_ || reopened_) return;  // written already; the new process may be reading it
    RememberWindowPlace();
    data_->SaveBeforeExit();
  });
  if (options.resume) {
    data_->LoadSave();  // "Main" replaces the title screen before either is built
    resumeTab_ = options.resumeTab;
  }
}

QStringList ReopenArguments(QStringList current, bool inGame, int tab) {
  current.removeAll(QStringLiteral("--resume"));
  for (qsizetype i = current.indexOf(QStringLiteral("--tab")); i >= 0; i = current.indexOf(QStringLiteral("--tab"))) {
    current.removeAt(i);
    if (i < current.size()) current.removeAt(i);
  }
  if (inGame) current << QStringLiteral("--resume") << QStringLiteral("--tab") << QString::number(tab);
  return current;
}

bool Game::CanReopenNow() const {
  if (!host_->pendingScene().empty()) return false;
  if (SupportManager::instance && SupportManager::instance->Top()) return false;
  // Nothing but the title screen's own hold: no box, detail dialog or video covers the game.
  if (data_->pause() != (data_->titleHeld() ? 1 : 0)) return false;
  if (const auto* panel = window_->findChild<ConfigPanel*>(); panel && panel->inAsync()) return false;
  return true;
}

void Game::TryReopen() {
  if (!reopenDue_ || reopened_) return;
  const float wanted = data_->config.uiScale;
  if (std::abs(wanted - appliedScale_) < 0.001f) {
    reopenDue_ = false;  // back at the size in use: nothing to do
    return;
  }
  if (!CanReopenNow()) return;  // tried again every frame
  reopenDue_ = false;
  const bool inGame = host_->ActiveScene() == "Main" && data_->playing();
  int tab = 1;
  if (auto* screen = qobject_cast<ui::MainScreen*>(host_->screenRoot()); screen && screen->menu())
    tab = std::clamp(screen->menu()->choice(), 1, 4);
  if (inGame) data_->StoreSave();  // with the player's pause
  RememberWindowPlace();
  data_->SaveConfig(true);
  if (!reopenProcess_(ReopenArguments(QCoreApplication::arguments().mid(1), inGame, tab), wanted)) {
    log_->Error("cannot open the game again at the new interface size");
    return;
  }
  reopened_ = true;
  host_->Quit();
}

void Game::RememberWindowPlace() {
  // In the screen's own pixels, so that the window keeps its place and size on the screen at any
  // interface size.
  ConfigData& c = data_->config;
  const QRect frame = window_->frameGeometry();
  const QSize size =
      window_->isMaximized() || window_->isFullScreen() ? window_->normalGeometry().size() : window_->size();
  const auto native = [this](int v) { return int(std::lround(double(v) * double(appliedScale_))); };
  const int x = native(frame.x()), y = native(frame.y()), w = native(size.width()), h = native(size.height());
  const bool maximized = window_->isMaximized();
  if (w <= 0 || h <= 0) return;
  if (c.windowX == x && c.windowY == y && c.windowWidth == w && c.windowHeight == h && c.windowMaximized == maximized)
    return;
  c.windowX = x;
  c.windowY = y;
  c.windowWidth = w;
  c.windowHeight = h;
  c.windowMaximized = maximized;
  data_->SaveConfig(false);
}

void Game::ShowWindow() {
  const ConfigData& c = data_->config;
  if (c.windowWidth > 0 && c.windowHeight > 0) {
    const auto logical = [this](int v) { return int(std::lround(double(v) / double(appliedScale_))); };
    QSize size(logical(c.windowWidth), logical(c.windowHeight));
    const QPoint place(logical(c.windowX), logical(c.windowY));
    // Only a place that still lies on a screen (one may have been unplugged since); the size fits it.
    if (QScreen* screen = QGuiApplication::screenAt(place + QPoint(size.width() / 2, 16))) {
      const QRect free = screen->availableGeometry();
      size = size.boundedTo(free.size()).expandedTo(window_->minimumSize());
      window_->resize(size);
      window_->move(place);
    } else {
      window_->resize(size.expandedTo(window_->minimumSize()));
    }
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // The first start: the usual size, or the whole of a smaller screen (a phone-sized display).
    const QSize usual(theme::kWindowWidth, theme::kWindowHeight);
    window_->resize(usual.boundedTo(screen->availableGeometry().size()).expandedTo(window_->minimumSize()));
  }
  if (c.windowMaximized) {
    window_->showMaximized();
  } else {
    window_->show();
  }
}

Game::~Game() {
  host_->StopLoop();
  host_->Detach(this);
  if (sound_) sound_->FinishLoading(2000);  // a clip still decoding would hang the process's end
  // The screen goes before the services it talks to.
  host_.reset();
  window_.reset();
  data_.reset();
  sound_.reset();
  support_.reset();
}

void Game::ChangeUiScale(int step) {
  const ConfigData& config = data_->config;
  data_->Execute(cmd::SetUiScale{ui::NextUiScale(config.uiScale, step)});
  const int percent = int(std::lround(config.uiScale * 100.0f));
  const bool now = CanReopenNow() || std::abs(config.uiScale - appliedScale_) < 0.001f;
  ui::ShowRemind(
      QString::fromStdString(Format(data_->i18->GetText(now ? "Config.uiScale" : "Config.uiScaleLater"), percent)));
  reopenDue_ = false;
  reopen_->start();  // a run of presses opens the game again once, at the last size
}

void Game::Start() {
  data_->FirstFrame();
  if (sound_) sound_->manager().FirstFrame();
}

void Game::Update(float dt) {
  data_->FrameStep(dt);
  if (resumeTab_ != 0 && host_->ActiveScene() == "Main") {
    // The screen's own start has shown the overview; the resumed game goes back to its tab.
    if (auto* screen = qobject_cast<ui::MainScreen*>(host_->screenRoot()); screen && screen->menu())
      screen->menu()->OnClickMenu(std::clamp(resumeTab_, 1, 4));
    resumeTab_ = 0;
  }
  TryReopen();
  // The audio system and the window icon (its picture plug-in and its drawing) come after the first
  // frame is on screen: the title does not wait for them.
  if (sound_ && !sound_->musicChannel().active() && host_->frameCount() >= 1) sound_->Activate();
  if (!iconSet_ && host_->frameCount() >= 1) {
    iconSet_ = true;
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/app-icon.svg")));
  }
}

}  // namespace qf
