// Building the services, the window and the first screen, in the order the game expects.
#include "app/game.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QScreen>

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
#include "ui/resources.h"
#include "ui/screens.h"
#include "ui/theme.h"

#if QF_HAVE_PERSISTENCE
#include "persistence/file_game_store.h"
#endif
#if QF_HAVE_ONLINE && __has_include("online/config_panel.h")
#include "online/config_panel.h"
#define QF_CONFIG_PANEL 1
#endif

#ifndef QINGFENG_SERVER_URL
#define QINGFENG_SERVER_URL "https://127.0.0.1:8443/"
#endif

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
#if QF_HAVE_PERSISTENCE
  store_ = std::make_unique<FileGameStore>(*files_, *credentials_, *log_);
#else
  store_ = std::make_unique<NullGameStore>();
#endif
  analytics_ = std::make_unique<JsonLinesAnalytics>(dataDir_, clock_.get(), log_.get());

  window_ = std::make_unique<QWidget>();
  window_->setObjectName(QStringLiteral("gameWindow"));
  window_->setWindowTitle(QStringLiteral("Qingfeng"));
  window_->resize(theme::kWindowWidth, theme::kWindowHeight);
  window_->setMinimumSize(300, 533);
  host_ = std::make_unique<QtFrameHost>(window_.get(), log_.get());
  ui::InstallScreens(*host_);
#ifdef QF_CONFIG_PANEL
  ui::SetConfigPanelMaker({[](QWidget* parent) -> QWidget* { return new ConfigPanel(parent); },
                           [](QWidget* panel) { static_cast<ConfigPanel*>(panel)->Start(); }});
#endif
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
  // However the run ends, the game in play reaches the disk first.
  host_->SetBeforeExit([this] {
    if (data_) data_->SaveBeforeExit();
  });
}

Game::~Game() {
  host_->StopLoop();
  host_->Detach(this);
  // The screen goes before the services it talks to.
  host_.reset();
  window_.reset();
  data_.reset();
  sound_.reset();
  support_.reset();
}

void Game::Start() {
  data_->FirstFrame();
  if (sound_) sound_->manager().FirstFrame();
}

void Game::Update(float dt) {
  data_->FrameStep(dt);
  // The audio system and the window icon (its picture plug-in and its drawing) come after the first
  // frame is on screen: the title does not wait for them.
  if (sound_ && !sound_->musicChannel().active() && host_->frameCount() >= 1) sound_->Activate();
  if (!iconSet_ && host_->frameCount() >= 1) {
    iconSet_ = true;
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/app-icon.svg")));
  }
}

}  // namespace qf
