// The running game: the platform services, the three long-lived services and the window.
#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/frame_object.h"

namespace qf {

class DataManager;
class FileGameStore;
class GameStore;
class JsonLinesAnalytics;
class KeychainCredentialStore;
class Log;
class QtFrameHost;
class QtSound;
class StdFiles;
class SupportManager;
class SystemClock;
class DefaultRandom;

struct GameOptions {
  std::string dataDirectory;  ///< empty: the platform's persistent data directory
  bool useKeychain = true;
  bool withSound = true;
  // Opened again at a new interface size from the game in play: straight back into the stored
  // game, on the tab it was on (1 to 4).
  bool resume = false;
  int resumeTab = 0;
  // Starts the game again with `arguments` at the interface size `scale`; false when it cannot.
  // Empty: the game's own binary, as a new process.
  std::function<bool(const QStringList& arguments, float scale)> reopen;
};

// The arguments that open the game again where `Game::ReopenArguments` left it, from the command
// line of the running game (`current`, without the program's name).
QStringList ReopenArguments(QStringList current, bool inGame, int tab);

// Owns everything a run needs, in creation order; destroyed in reverse.
class Game final : public FrameObject {
 public:
  explicit Game(const GameOptions& options);
  ~Game() override;

  // The services' first frame and frame step (attached before any screen object).
  void Start() override;
  void Update(float dt) override;

  QWidget& window() { return *window_; }
  QtFrameHost& host() { return *host_; }
  DataManager& data() { return *data_; }
  Log& log() { return *log_; }
  const std::string& dataDirectory() const { return dataDir_; }
  // The column of the window that holds the screens.
  QWidget& column() { return *column_; }

  // Ctrl+plus, Ctrl+minus, Ctrl+0: the interface size one step up, down, or back to 1. It is
  // kept in the settings; Qt sets a window's scale only at start, so the game is stored and
  // opened again at the new size a moment after the last press: on the same screen and tab, paused
  // if it was, the window where it was. Whatever cannot be carried over waits for its end first:
  // an open box (an event's consequences come with its answer), a request to the server, a screen
  // change under way.
  void ChangeUiScale(int step);
  // Whether the game can be opened again now in exactly the state it is in.
  bool CanReopenNow() const;
  // A size change is due and waits for what cannot be carried over.
  bool reopenWaiting() const { return reopenDue_ && !reopened_; }
  // The window's size, place and state, into the settings (written with the next settings write).
  void RememberWindowPlace();
  // Shows the window where the settings say it last was (a place on no screen is not used).
  void ShowWindow();

 private:
  std::string dataDir_;
  std::unique_ptr<Log> log_;
  std::unique_ptr<DefaultRandom> random_;
  std::unique_ptr<SystemClock> clock_;
  std::unique_ptr<StdFiles> files_;
  std::unique_ptr<KeychainCredentialStore> credentials_;
  std::unique_ptr<GameStore> store_;
  std::unique_ptr<JsonLinesAnalytics> analytics_;
  std::unique_ptr<QWidget> window_;
  QWidget* column_ = nullptr;
  float appliedScale_ = 1.0f;
  QTimer* reopen_ = nullptr;
  bool reopenDue_ = false;  ///< the last size press is a moment old: open again once it can be
  bool reopened_ = false;   ///< the new process has been started: this one writes nothing more
  int resumeTab_ = 0;       ///< the tab to show once the resumed game's screen is up
  std::function<bool(const QStringList&, float)> reopenProcess_;
  void TryReopen();
  std::unique_ptr<QtFrameHost> host_;
  std::unique_ptr<SupportManager> support_;
  std::unique_ptr<QtSound> sound_;
  std::unique_ptr<DataManager> data_;
  bool iconSet_ = false;
};

// Installs the theme, the resources and the application's names (the icon follows the first frame).
void SetUpApplication();

// Before the application object exists: sets the interface size kept in the settings of
// `dataDirectory` (empty: the usual place) as Qt's scale factor, unless the environment sets one.
void PresetUiScale(const std::string& dataDirectory);

}  // namespace qf
