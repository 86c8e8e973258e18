// The real game window on test doubles: an offscreen window, the Qt frame host driven frame by frame,
// the three services, files in a temporary directory and silent audio channels.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_manager.h"
#include "tests/audio/recording_channel.h"
#include "core/data_manager.h"
#include "core/support_manager.h"
#include "persistence/file_game_store.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/qt/keychain_credential_store.h"
#include "platform/qt/qt_frame_host.h"
#include "platform/random.h"
#include "platform/testing/fakes.h"
#include "ui/dialog_layer.h"
#include "ui/main_screen.h"
#include "ui/resources.h"
#include "ui/screens.h"
#include "ui/theme.h"
#include "ui/ui_context.h"
#include "tests/support/dead_address.h"

namespace qf::testing {

// The services' frame: first frame and frame step, attached before any screen.
class ServiceFrames final : public FrameObject {
 public:
  // DataManager is used unchecked, so it has to exist before the first tick; the sound manager is
  // optional here.
  void Start() override {
    DataManager::instance->FirstFrame();
    if (SoundManager::instance) SoundManager::instance->FirstFrame();
  }
  void Update(float dt) override { DataManager::instance->FrameStep(dt); }
};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ui::InitResources();
    theme::Apply(*qApp);
    files = std::make_unique<StdFiles>(dir.path().toStdString());
    credentials = std::make_unique<KeychainCredentialStore>("qingfeng-test", dir.path().toStdString(), &log, false);
    store = std::make_unique<FileGameStore>(*files, *credentials, log);
    window = std::make_unique<QWidget>();
    window->resize(theme::kWindowWidth, theme::kWindowHeight);
    host = std::make_unique<QtFrameHost>(window.get(), &log);
    host->SetQuitHandler([this] { ++quits; });
    host->SetBeforeExit([] { DataManager::instance->SaveBeforeExit(); });  // as the game wires it
    ui::InstallScreens(*host);
    host->Attach(&services);
    sm = std::make_unique<SupportManager>();
    sound = std::make_unique<SoundManager>(&music, &effects, std::vector<const AudioClip*>{&city, &fight},
                                           std::vector<const AudioClip*>{&start, &end, &fit});
    Services s;
    s.random = &random;
    s.log = &log;
    s.host = host.get();
    s.clock = &clock;
    s.analytics = &analytics;
    s.store = store.get();
    // The settings tab asks the server for an ad: here nobody answers, whatever runs on this machine.
    dm = std::make_unique<DataManager>(s, ui::TextTableEn(), ui::TextTableChs(), DeadBaseUrl());
    window->show();
    Frame();
  }

  // The services object is a member and outlives the host, so it is detached by hand first. Host
  // and window then go while the managers still exist, and the managers follow in the reverse
  // order of their construction.
  void TearDown() override {
    host->Detach(&services);
    host.reset();
    window.reset();
    dm.reset();
    sound.reset();
    sm.reset();
  }

  // Qt's processEvents leaves deleteLater requests pending when no event loop is running, so they
  // are delivered by name here. Without the last line replaced screens and closed widgets would
  // live on and tests that look for their absence would fail.
  void Frame(float dt = 1.0f / 60.0f) {
    host->Tick(dt);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Null when there is no canvas or it has no dialog layer; Sheets turns that into an empty list
  // and Top into null, so tests can ask at any time.
  ui::DialogLayer* Layer() const {
    QWidget* canvas = ui::DialogCanvas();
    return canvas ? canvas->findChild<ui::DialogLayer*>() : nullptr;
  }
  std::vector<ui::DialogSheet*> Sheets() const {
    ui::DialogLayer* layer = Layer();
    return layer ? layer->Sheets() : std::vector<ui::DialogSheet*>{};
  }
  ui::DialogSheet* Top() const {
    auto sheets = Sheets();
    return sheets.empty() ? nullptr : sheets.back();
  }
  // Titles of the open dialogs as drawn, bottom first.
  std::vector<std::string> DrawnTitles() const {
    std::vector<std::string> out;
    for (ui::DialogSheet* s : Sheets()) out.push_back(s->title()->text().toStdString());
    return out;
  }
  // Looked up at the moment of the call, so the expected text follows the language table then in
  // use.
  std::string Text(const char* key) const { return dm->i18->GetText(key); }

  // A new game named `name`, through the naming and welcome boxes, ending on "Main".
  void StartNewGame(const std::string& name = "Blue Sky Ads") {
    // Needs the naming box on top after the first frame. Top() is asked twice because answering
    // the name puts another box there. On return the first hint of "Main" may already be open and
    // holding the clock, so a test that needs time to run has to close it first.
    dm->InitSave();
    Frame();
    SupportManager::instance->SureInput(SupportManager::instance->Top()->id, name);
    SupportManager::instance->CloseAlert(SupportManager::instance->Top()->id);
    Frame();
  }

  QTemporaryDir dir;
  CapturedLog log;
  // A fixed seed, so that random draws repeat from run to run.
  DefaultRandom random{20240601};
  SystemClock clock;
  NullAnalytics analytics;
  std::unique_ptr<StdFiles> files;
  std::unique_ptr<KeychainCredentialStore> credentials;
  std::unique_ptr<FileGameStore> store;
  std::unique_ptr<QWidget> window;
  std::unique_ptr<QtFrameHost> host;
  ServiceFrames services;
  RecordingChannel music;
  RecordingChannel effects;
  // Handed to the SoundManager by address; declared before it so that they outlive it.
  NamedClip city{"City"}, fight{"Fight"}, start{"FightStart"}, end{"FightEnd"}, fit{"FightFit"};
  std::unique_ptr<SupportManager> sm;
  std::unique_ptr<SoundManager> sound;
  std::unique_ptr<DataManager> dm;
  // Counts calls of the quit handler; the test process itself goes on after a quit.
  int quits = 0;
};

}  // namespace qf::testing
