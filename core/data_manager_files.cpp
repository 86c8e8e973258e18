// Starting, loading and storing the game and the settings through the game store.
#include "core/data_manager.h"
#include "core/support_manager.h"
#include "i18/format.h"
#include "platform/analytics.h"
#include "platform/log.h"

namespace qf {

void DataManager::InitSave() {
  if (removed_) return;
  save = std::make_unique<SaveData>();
  save->ResetData();
  GameStore* store = services_.store;
  if (!store) return;
  std::string error;
  if (!store->EnsureDataDirectory()) log().Error("无法创建数据目录：" + store->DataDirectory());
  if (!store->ConfigExists() && !store->WriteConfig(config, true, &error)) log().Error("写入 config.data 失败：" + error);
  save->ver = nowVer;
  if (!store->WriteSave(*save, true, &error)) log().Error("写入 save.data 失败：" + error);
  if (services_.analytics) {
    services_.analytics->Send("SaveInit", {{"userID", std::int64_t(config.userID)}, {"lifetime", double(config.lifetime)}});
  }
}

void DataManager::LoadSave() {
  if (removed_) return;
  GameStore* store = services_.store;
  if (!store || !store->SaveExists()) {
    InitSave();
    return;
  }
  SaveLoad loaded = store->ReadSave();
  if (loaded.status != LoadStatus::Ok || !loaded.save) {
    // The file holds the player's game: leave it exactly as it is and say why it can't be loaded.
    log().Error("读取 save.data 失败：" + loaded.error);
    if (SupportManager::instance) {
      SupportManager::instance->SetAlert(i18->GetText("Save.loadFailTitle"),
                                         Format(i18->GetText("Save.loadFailInfo"), loaded.error));
    }
    return;
  }
  save = std::move(loaded.save);
  save->ver = nowVer;
  if (services_.analytics) {
    services_.analytics->Send("SaveLoad", {{"userID", std::int64_t(config.userID)},
                                           {"lifetime", double(config.lifetime)},
                                           {"onceLifetime", double(save->lifetime)}});
  }
  pause = 0;
  LoadScene("Main");
}

void DataManager::StoreSave() {
  if (removed_ || inSave_) return;
  inSave_ = true;
  log().Debug("保存存档");
  std::string error;
  if (services_.store && save && !services_.store->WriteSave(*save, false, &error)) {
    log().Error("写入 save.data 失败：" + error);
  }
  inSave_ = false;  // also after a failed write, so later saves are not skipped forever
}

void DataManager::SaveConfig(bool isSave) {
  if (removed_) return;
  if (!isSave) {
    configSavingTime_ = 2;
    return;
  }
  WriteConfigNow();
}

void DataManager::WriteConfigNow() {
  log().Debug("保存配置");
  std::string error;
  if (services_.store && !services_.store->WriteConfig(config, false, &error)) {
    log().Error("写入 config.data 失败：" + error);
  }
}

}  // namespace qf
