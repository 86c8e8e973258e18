// The one long-lived game object: owns the game, the settings and the texts; turns frame time into days.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/config_data.h"
#include "core/game_store.h"
#include "core/save_data.h"
#include "i18/i18.h"
#include "platform/random.h"

namespace qf {

class Analytics;
class Clock;
class FrameHost;
class Log;
class Random;

// The platform services the game reaches the outside through.
struct Services {
  Random* random = nullptr;
  Log* log = nullptr;
  FrameHost* host = nullptr;
  Clock* clock = nullptr;
  Analytics* analytics = nullptr;
  GameStore* store = nullptr;
};

// Panels hold one of these; a listener whose owner is gone is skipped and may be replaced.
using Owner = std::weak_ptr<const void>;

class DataManager {
 public:
  // One game per thread: the simulator plays lives on several threads, each with its own game.
  static constinit inline thread_local DataManager* instance = nullptr;

  // Creation: the first object becomes the instance; any later one removes itself.
  DataManager(Services services, std::string jsonI18En, std::string jsonI18Chs,
              std::string defaultSiteURL = "https://127.0.0.1:8443/");
  ~DataManager();
  DataManager(const DataManager&) = delete;
  DataManager& operator=(const DataManager&) = delete;
  bool removed() const { return removed_; }

  void FirstFrame();
  void FrameStep(float dt);

  void RegisterDayEvent(const std::string& key, std::function<void()> action, Owner owner);
  void RegisterMonthEvent(const std::string& key, std::function<void()> action, Owner owner);
  void RegisterRefreshEvent(const std::string& key, std::function<void(const std::string&)> action, Owner owner);
  void RaiseDayEvent();
  void RaiseMonthEvent();
  void RaiseRefreshEvent(const std::string& item);

  void InitI18();
  void InitSave();
  void LoadSave();
  void StoreSave();
  void SaveConfig(bool isSave);

  // Loads a screen; the dialogs of the old screen go with it.
  void LoadScene(const std::string& name);

  // Platform access for the game's operations.
  // Draws from the shared random source (see Draws).
  const Draws& random() const { return draws_; }
  Log& log() const { return *services_.log; }
  FrameHost& host() const { return *services_.host; }
  const Services& services() const { return services_; }
  const std::string& jsonI18En() const { return jsonI18En_; }
  const std::string& jsonI18Chs() const { return jsonI18Chs_; }
  const std::string& defaultSiteURL() const { return defaultSiteURL_; }

  std::unique_ptr<SaveData> save;
  ConfigData config;
  std::shared_ptr<const I18> i18;
  const int nowVer = 70;
  const std::string nowChannel = "TapTap";
  static constexpr float ONE_DAY = 1.4f;
  float turn = 0.0f;
  int saveTurn = 0;
  int pause = 1;

  float configSavingTime() const { return configSavingTime_; }
  bool inSave() const { return inSave_; }

 private:
  template <typename F>
  struct Listener {
    std::string key;
    F action;
    Owner owner;
  };
  template <typename F>
  struct EventList {
    std::map<std::string, bool> keyList;
    std::vector<Listener<F>> listeners;
  };
  template <typename F>
  void Register(EventList<F>& list, const std::string& key, F action, Owner owner);
  template <typename... Args, typename F>
  static void Raise(EventList<F>& list, Args&&... args);

  void WriteConfigNow();

  Services services_;
  Draws draws_;
  std::string jsonI18En_;
  std::string jsonI18Chs_;
  std::string defaultSiteURL_;
  bool removed_ = false;
  bool firstFrameDone_ = false;

  EventList<std::function<void()>> day_;
  EventList<std::function<void()>> month_;
  EventList<std::function<void(const std::string&)>> refresh_;

  float configSavingTime_ = 0.0f;
  float wantQuitTime_ = 0.0f;
  bool inSave_ = false;
};

}  // namespace qf
