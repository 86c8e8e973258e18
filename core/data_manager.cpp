// Creation, the frame step with its day clock, and the three notification lists.
#include "core/data_manager.h"

#include "core/support_manager.h"
#include "platform/host.h"
#include "platform/log.h"

namespace qf {

DataManager::DataManager(Services services, std::string jsonI18En, std::string jsonI18Chs,
                         std::string defaultSiteURL)
    : services_(services),
      draws_(services.random),
      jsonI18En_(std::move(jsonI18En)),
      jsonI18Chs_(std::move(jsonI18Chs)),
      defaultSiteURL_(std::move(defaultSiteURL)) {
  if (instance != nullptr) {
    removed_ = true;  // a later screen's copy: the first instance keeps all state
    return;
  }
  instance = this;
  ConfigLoad loaded;
  if (services_.store) loaded = services_.store->ReadConfig();
  if (loaded.status == LoadStatus::Ok) {
    config = loaded.config;
  } else {
    if (loaded.status == LoadStatus::Unreadable) {
      // Keep the damaged file for inspection instead of silently replacing it later.
      log().Error("无法读取 config.data，已改用出厂设置：" + loaded.error);
      services_.store->SetAsideConfig();
    }
    config = ConfigData{};
    config.ResetData();
  }
  config.siteURL = defaultSiteURL_;
  InitI18();
  save = std::make_unique<SaveData>();
  if (services_.host && services_.host->ActiveScene() != "Index") LoadScene("Index");
}

DataManager::~DataManager() {
  if (instance == this) instance = nullptr;
}

void DataManager::FirstFrame() {
  if (removed_ || firstFrameDone_) return;
  firstFrameDone_ = true;
  if (services_.store) log().Debug(services_.store->DataDirectory());
}

void DataManager::FrameStep(float dt) {
  if (removed_) return;
  if (wantQuitTime_ > 0) wantQuitTime_ -= dt;
  if (services_.host && services_.host->BackKeyHeld()) {
    if (wantQuitTime_ > 0) services_.host->Quit();
    wantQuitTime_ = 1;
  }
  if (configSavingTime_ > 0) {
    configSavingTime_ -= dt;
    if (configSavingTime_ <= 0) SaveConfig(true);
  }
  if (pause > 0) return;
  if (pause < 0) pause = 0;
  turn += dt / ONE_DAY;
  if (turn < 1) return;
  turn = 0;  // the time beyond the full day is dropped: at most one day per frame
  save->NewTurn();
  saveTurn += 1;
  if (saveTurn >= 6) {
    saveTurn = 0;
    StoreSave();
  }
}

template <typename F>
void DataManager::Register(EventList<F>& list, const std::string& key, F action, Owner owner) {
  if (list.keyList.count(key)) {
    for (auto it = list.listeners.begin(); it != list.listeners.end(); ++it) {
      if (it->key != key) continue;
      if (!it->owner.expired()) {
        log().Error("事件重复注册！");
        return;
      }
      list.listeners.erase(it);  // its screen is gone: the new panel takes its place
      break;
    }
  } else {
    list.keyList[key] = true;
  }
  list.listeners.push_back({key, std::move(action), std::move(owner)});
}

template <typename... Args, typename F>
void DataManager::Raise(EventList<F>& list, Args&&... args) {
  // Listeners may register others while being called, so walk by index and copy each action.
  for (std::size_t i = 0; i < list.listeners.size(); ++i) {
    if (list.listeners[i].owner.expired()) continue;
    F action = list.listeners[i].action;
    if (action) action(args...);
  }
}

void DataManager::RegisterDayEvent(const std::string& key, std::function<void()> action, Owner owner) {
  Register(day_, key, std::move(action), std::move(owner));
}
void DataManager::RegisterMonthEvent(const std::string& key, std::function<void()> action, Owner owner) {
  Register(month_, key, std::move(action), std::move(owner));
}
void DataManager::RegisterRefreshEvent(const std::string& key, std::function<void(const std::string&)> action,
                                       Owner owner) {
  Register(refresh_, key, std::move(action), std::move(owner));
}
void DataManager::RaiseDayEvent() { Raise(day_); }
void DataManager::RaiseMonthEvent() { Raise(month_); }
void DataManager::RaiseRefreshEvent(const std::string& item) { Raise(refresh_, item); }

void DataManager::InitI18() {
  i18 = std::make_shared<const I18>(I18::Build(config.language, jsonI18En_, jsonI18Chs_, services_.log));
}

void DataManager::LoadScene(const std::string& name) {
  if (SupportManager::instance) SupportManager::instance->DropAll();
  if (services_.host) services_.host->LoadScene(name);
}

}  // namespace qf
