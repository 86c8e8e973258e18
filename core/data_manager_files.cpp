// Starting, loading and storing the game and the settings through the game store.
#include "core/data_manager.h"
#include "core/support_manager.h"
#include "i18/format.h"
#include "platform/analytics.h"
#include "platform/log.h"

namespace qf {

void DataManager::NewGame() {
  if (removed_) return;
  GameStore* store = services_.store;
  SupportManager* sm = dialogs_;
  if (store && sm && store->SaveExists()) {
    SaveLoad existing = store->ReadSave();
    if (existing.status == LoadStatus::Ok && existing.save && existing.save->company) {
      const SaveData& old = *existing.save;
      const std::string info =
          Format(i18->GetText("Save.replaceInfo"), old.company->name,
                 Format(i18->GetText("date"), old.year, old.month, old.day),
                 Format(i18->GetText("Main.MoneyText"), MoneyText(i18->language, old.company->money)));
      // Answered for the game of the moment, as every answer that replaces it.
      sm->SetDestructiveConfirmForGame(i18->GetText("Save.replaceTitle"), info, i18->GetText("Index.newGame"),
                                       [](const DayContext& now) {
                                         if (now.owner) now.owner->InitSave();
                                       });
      return;
    }
  }
  InitSave();
}

void DataManager::InitSave() {
  if (removed_) return;
  playing_ = false;  // the game being set up is not written until it has its name
  SetGame(std::make_unique<SaveData>());
  save->ResetData(Context(), nowVer);
}

bool DataManager::StoreNewGame(std::string* kept) {
  kept->clear();
  if (removed_) return false;
  GameStore* store = services_.store;
  if (!store || !save) return true;
  std::string error;
  if (!store->EnsureDataDirectory()) log().Error("无法创建数据目录：" + store->DataDirectory());
  if (store->SaveExists() && store->ReadSave().status == LoadStatus::Unreadable) {
    // The unreadable file may still hold the player's game: it is kept aside, never overwritten.
    *kept = store->SetAsideSave();
    if (kept->empty()) {
      if (dialogs_) dialogs_->SetAlert(i18->GetText("Save.keepFailTitle"), i18->GetText("Save.keepFailInfo"));
      return false;
    }
  }
  if (!store->ConfigExists() && !store->WriteConfig(config, true, &error))
    log().Error("写入 config.data 失败：" + error);
  save->ver = nowVer;
  if (save->story.empty()) save->story = store->NewStoryName();
  playing_ = true;
  if (store->WriteSave(*save, true, &error)) {
    saveFailing_ = false;
  } else {
    SaveFailed(error);
  }
  if (services_.analytics) {
    services_.analytics->Send("SaveInit",
                              {{"userID", std::int64_t(config.userID)}, {"lifetime", double(config.lifetime)}});
  }
  return true;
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
    // The file holds the player's game: leave it exactly as it is and say why it can't be loaded,
    // in the player's words; the technical reason is for the log.
    log().Error("读取 save.data 失败：" + loaded.error);
    if (dialogs_) {
      const char* why = loaded.fault == LoadFault::CannotOpen ? "Save.faultCannotOpen"
                        : loaded.fault == LoadFault::NotAGame ? "Save.faultNotAGame"
                        : loaded.fault == LoadFault::Newer    ? "Save.faultNewer"
                                                              : "Save.faultDamaged";
      dialogs_->SetAlert(i18->GetText("Save.loadFailTitle"),
                         Format(i18->GetText("Save.loadFailInfo"), i18->GetText(why)));
    }
    return;
  }
  SetGame(std::move(loaded.save));
  save->ver = nowVer;
  // A game written before stories were named is named after its own file: every load of that file,
  // and every save written from it, names the same story.
  if (save->story.empty()) save->story = loaded.story;
  if (services_.analytics) {
    services_.analytics->Send("SaveLoad", {{"userID", std::int64_t(config.userID)},
                                           {"lifetime", double(config.lifetime)},
                                           {"onceLifetime", double(save->lifetime)}});
  }
  playing_ = true;
  SetTitleHold(false);
  LoadScene("Main");
}

void DataManager::StoreSave() {
  if (removed_ || inSave_) return;
  inSave_ = true;
  log().Debug("保存存档");
  std::string error;
  if (services_.store && save) {
    if (services_.store->WriteSave(*save, false, &error)) {
      saveFailing_ = false;
    } else {
      SaveFailed(error);
    }
  }
  inSave_ = false;  // also after a failed write, so later saves are not skipped forever
}

// The old file is untouched by a failed write and the next save tries again; the player is told
// once for each run of failures, without a dialog that would stop the clock.
void DataManager::SaveFailed(const std::string& error) {
  log().Error("写入 save.data 失败：" + error);
  if (saveFailing_) return;
  saveFailing_ = true;
  if (dialogs_ && i18) dialogs_->ShowNotice(Format(i18->GetText("Save.writeFail"), error), SAVE_FAIL_NOTICE_SECONDS);
}

bool DataManager::ReplaceWithDownload(std::unique_ptr<SaveData> game, std::string* error) {
  if (removed_ || !game) return false;
  GameStore* store = services_.store;
  if (store && save && save->company) {
    std::string why;
    if (!store->WriteSaveCopy(*save, ".before-download", &why)) {
      log().Error("无法保留本机存档：" + why);
      if (error) *error = why;
      return false;
    }
  }
  SetGame(std::move(game));
  if (store && save->story.empty()) save->story = store->NewStoryName();  // uploaded by an older build
  StoreSave();
  return true;
}

void DataManager::SaveBeforeExit() {
  if (removed_) return;
  if (configSavingTime_ > 0) {
    configSavingTime_ = 0;
    WriteConfigNow();
  }
  if (playing_ && save && save->company) StoreSave();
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
