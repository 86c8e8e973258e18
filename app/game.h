// The running game: the platform services, the three long-lived services and the window.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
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
};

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
  // opened again at the new size a moment after the last press.
  void ChangeUiScale(int step);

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
