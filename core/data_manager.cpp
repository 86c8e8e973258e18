// Creation, the frame step with its day clock, and the three notification lists.
#include "core/data_manager.h"

#include <algorithm>
#include <atomic>

#include "core/safe_math.h"
#include "core/support_manager.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/log.h"

namespace qf {

DataManager::DataManager(const Services& services, std::string jsonI18En, std::string jsonI18Chs,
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
  // The dialog service of this thread answers to this game from now on.
  dialogs_ = SupportManager::instance;
  if (dialogs_) dialogs_->SetAnswerSource(this);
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
    // A first start speaks the player's language; once chosen, the settings file keeps it.
    if (loaded.status == LoadStatus::Missing) config.language = LanguageForLocale(services_.systemLocale);
  }
  config.siteURL = defaultSiteURL_;
  InitI18();
  // A plain token is sealed, a sign-in that no longer opens dropped: the file is written again now.
  if (loaded.status == LoadStatus::Ok && loaded.rewrite) WriteConfigNow();
  SetGame(std::make_unique<SaveData>());
  if (services_.host && services_.host->ActiveScene() != "Index") LoadScene("Index");
  // After the title screen is asked for (loading a screen closes every dialog). Told once: the
  // file no longer holds the sign-in.
  if (loaded.status == LoadStatus::Ok && !loaded.signedOut.empty() && dialogs_)
    dialogs_->SetAlert(i18->GetText("Config.signedOutTitle"), i18->GetText("Config.signedOutInfo"));
}

int LanguageForLocale(std::string_view locale) {
  const bool chinese = locale.size() >= 2 && (locale[0] == 'z' || locale[0] == 'Z') &&
                       (locale[1] == 'h' || locale[1] == 'H') &&
                       (locale.size() == 2 || locale[2] == '_' || locale[2] == '-' || locale[2] == '.');
  return chinese ? 2 : 1;
}

DataManager::~DataManager() {
  if (instance != this) return;
  instance = nullptr;
  if (dialogs_ && dialogs_->answerSource() == this) dialogs_->SetAnswerSource(nullptr);
}

namespace {
// Generations are unique in the process, so a dialog left open across two owners (a test that
// builds a second one) never takes the new owner's game for its own.
std::uint64_t NextGeneration() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}
}  // namespace

void DataManager::SetGame(std::unique_ptr<SaveData> game) {
  save = std::move(game);
  generation_ = NextGeneration();
}

void DataManager::BackToTitle() {
  generation_ = NextGeneration();
  LoadScene("Index");
  SetTitleHold(true);
}

std::optional<DayContext> DataManager::AnswerContext() {
  if (removed_ || !save || !dialogs_ || !i18 || !services_.log) return std::nullopt;
  return Context();
}

void DataManager::FirstFrame() {
  if (removed_ || firstFrameDone_) return;
  firstFrameDone_ = true;
  if (services_.store) log().Debug(services_.store->DataDirectory());
}

void DataManager::FrameStep(float dt) {
  if (removed_) return;
  if (dialogs_) dialogs_->Advance(dt);
  if (wantQuitTime_ > 0) wantQuitTime_ -= dt;
  if (services_.host && services_.host->BackKeyPressed()) OnBackKey();
  if (configSavingTime_ > 0) {
    configSavingTime_ -= dt;
    if (configSavingTime_ <= 0) SaveConfig(true);
  }
  if (pause() > 0) return;
  if (playerPaused()) return;
  turn += dt * float(speed()) / ONE_DAY;
  if (turn < 1) return;
  turn = 0;  // the time beyond the full day is dropped: at most one day per frame
  save->NewTurn(Context());
  saveTurn += 1;
  if (saveTurn >= 6) {
    saveTurn = 0;
    // A day that ended the story leaves the last save as it was: Continue goes back to before it.
    if (playing_) StoreSave();
  }
}

// A press, not a held key: one tap never quits. An open dialog takes the key as its cancel and
// the game never quits from under it.
void DataManager::OnBackKey() {
  SupportManager* sm = dialogs_;
  if (sm && sm->PressBack()) {
    wantQuitTime_ = 0;
    return;
  }
  if (wantQuitTime_ > 0) {
    wantQuitTime_ = 0;
    services_.host->Quit();
    return;
  }
  wantQuitTime_ = QUIT_WINDOW;
  // The notice names the key the player pressed.
  const bool escape = services_.host && services_.host->BackKeyIsEscape();
  if (sm && i18) sm->ShowNotice(i18->GetText(escape ? "Main.quitAgainEsc" : "Main.quitAgain"), QUIT_NOTICE_SECONDS);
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

Outcome DataManager::Execute(const Command& command) {
  Outcome outcome = Run(command, CommandContext{Context(), config});
  const Changes& c = outcome.changed;
  if (c.settings != Changes::Write::None) SaveConfig(c.settings == Changes::Write::Now);
  if (c.language) InitI18();
  if (c.money) RaiseRefreshEvent("money");
  if (c.staff) RaiseRefreshEvent("employee");
  if (c.pace) RaiseRefreshEvent("speed");
  return outcome;
}

void DataManager::RecordPastLife(int ending) {
  // Over from this moment, while its ending is still on screen: a window closed now leaves the last
  // save as it was, so Continue goes back to before the ending, as after closing the ending box.
  EndPlay();
  if (!services_.store || !save || !save->company) return;
  PastLife life;
  life.company = save->company->name;
  life.ending = ending;
  life.years = std::max(0, SatAdd(SatSub(save->age, save->ageInit), 1));
  life.valuation = TruncToInt(save->company->GetPrice());
  life.endedAt = services_.clock ? services_.clock->NowUnixSeconds() : 0;
  life.story = save->story;
  save->NewsDate(life.year, life.month, life.day);  // dated as the story's last news
  std::vector<PastLife> lives = services_.store->ReadPastLives();
  const auto same = std::find_if(lives.begin(), lives.end(),
                                 [&](const PastLife& p) { return !life.story.empty() && p.story == life.story; });
  if (same != lives.end()) {
    *same = std::move(life);
  } else {
    lives.push_back(std::move(life));
  }
  std::string error;
  if (!services_.store->WritePastLives(lives, &error))
    log().Error("the record of past lives was not written: " + error);
}

void DataManager::LoadScene(const std::string& name) {
  if (dialogs_) dialogs_->DropAll();
  if (services_.host) services_.host->LoadScene(name);
}

}  // namespace qf
