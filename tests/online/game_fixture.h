// The real game core, the settings panel in a phone-sized window and helpers that press its
// controls and answer its dialogs; the servers come from server_fixture.h.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <memory>
#include <string>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "online/ad_object.h"
#include "ui/panels/config_panel.h"
#include "platform/qt/desktop_ad_sdk.h"
#include "persistence/file_game_store.h"
#include "tests/support/fake_platform.h"
#include "tests/online/server_fixture.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace qf::testing {

inline std::string TextTable(const char* file) {
  QFile f(QStringLiteral(QF_ASSETS_DIR "/i18/") + QLatin1String(file));
  f.open(QIODevice::ReadOnly);
  return f.readAll().toStdString();
}

inline constexpr const char* kPassword = "green-tea-42";

class OnlineGameTest : public ::testing::Test, public FakePlatform {
 protected:
  OnlineGameTest() { clock.now = 1'750'000'000; }
  void SetUp() override {
    Certs();
    ConfigPanel::SetAdSdkTuning([](ads::DesktopAdSdkOptions& o) {
      o.skipAfterSeconds = 0.2;
      o.requestTimeLimitMs = 10000;
    });
  }
  void TearDown() override { DropGame(); }

  // Ends the game and its window, the services after the screen that talks to them.
  void DropGame() {
    delete window;
    window = nullptr;
    panel = nullptr;
    ui::SetDialogCanvas(nullptr);
    dm.reset();
    sm.reset();
    store.reset();
  }

  // The game as the window starts it, against the server at `baseUrl`, on the main screen.
  void Build(const std::string& baseUrl, bool startPanel = true) {
    store = std::make_unique<FileGameStore>(files, credentials, log);
    sm = std::make_unique<SupportManager>();
    dm = std::make_unique<DataManager>(ServicesWith(store.get()), TextTable("en.json"), TextTable("zh-Hans.json"),
                                       baseUrl);
    window = new QWidget;
    window->resize(theme::kWindowWidth, theme::kWindowHeight);
    ui::SetDialogCanvas(window);
    panel = new ConfigPanel(window);
    panel->setGeometry(window->rect());
    window->show();
    if (startPanel) panel->Start();
  }

  // Leaves the panel and comes back: a new panel, started again (as a new visit of the screen).
  void Revisit() {
    delete panel;
    panel = new ConfigPanel(window);
    panel->setGeometry(window->rect());
    panel->show();
    panel->Start();
  }

  // A new game past its naming dialog and welcome, with the clock running.
  void NewGame() {
    dm->InitSave();
    while (Dialog* d = sm->Top()) {
      if (d->kind == DialogKind::InputConfirm) sm->SureInput(d->id, "Blue Sky Ads");
      else sm->CloseAlert(d->id);
    }
    host.scene = "Main";
    dm->SetTitleHold(false);
  }

  bool WaitIdle(int ms = 15000) {
    return QTest::qWaitFor([&] { return !panel->inAsync(); }, ms);
  }

  const Dialog* Top() const { return sm->Top(); }
  std::string TopTitle() const { return sm->Top() ? sm->Top()->title : std::string("(no dialog)"); }
  std::string TopInfo() const { return sm->Top() ? sm->Top()->info : std::string("(no dialog)"); }
  // Closes the top dialog; a question is answered with its cancel.
  void CloseTop() {
    ASSERT_NE(sm->Top(), nullptr);
    const Dialog* d = sm->Top();
    if (d->kind == DialogKind::Confirm || d->kind == DialogKind::InputConfirm) {
      sm->CancelConfirm(d->id);
    } else {
      sm->CloseAlert(d->id);
    }
  }
  // Answers the question on top with its sure.
  void Sure() {
    ASSERT_NE(sm->Top(), nullptr);
    ASSERT_EQ(sm->Top()->kind, DialogKind::Confirm) << sm->Top()->title;
    sm->SureConfirm(sm->Top()->id);
  }
  std::string T(const char* key) const { return dm->i18->GetText(key); }

  static std::string FreshEmail() {
    static int n = 0;
    return "player" + std::to_string(QCoreApplication::applicationPid()) + "-" + std::to_string(++n) + "@example.com";
  }

  // Signs up a new account through the panel; gives its e-mail address.
  std::string SignUp() {
    std::string email = FreshEmail();
    panel->email()->setText(QString::fromStdString(email));
    panel->password()->setText(kPassword);
    panel->OnClickRegister();
    EXPECT_TRUE(WaitIdle());
    EXPECT_NE(dm->config.userID, 0) << TopTitle() << ": " << TopInfo();
    return email;
  }

  // Counts the requests the game built for an address ending in `path`.
  int Requests(const std::string& path) const {
    int n = 0;
    for (const auto& line : log.debug)
      if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0 &&
          line.rfind("https://", 0) == 0)
        ++n;
    return n;
  }

  MemoryFiles files;
  MemoryCredentialStore credentials;
  std::unique_ptr<FileGameStore> store;
  std::unique_ptr<SupportManager> sm;
  std::unique_ptr<DataManager> dm;
  QWidget* window = nullptr;
  ConfigPanel* panel = nullptr;
};

}  // namespace qf::testing
