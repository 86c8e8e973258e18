// The one long-lived game object: owns the game, the settings and the texts; turns frame time into days.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/answer_source.h"
#include "core/clock_hold.h"
#include "core/commands.h"
#include "core/config_data.h"
#include "core/day_context.h"
#include "core/game_store.h"
#include "core/save_data.h"
#include "core/support_manager.h"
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
  std::string systemLocale;  ///< the system's language, like "zh_CN" or "en_US"; empty when unknown
};

// The language a first start speaks: Simplified Chinese (2) for a Chinese locale, else English (1).
int LanguageForLocale(std::string_view locale);

// Panels hold one of these; a listener whose owner is gone is skipped and may be replaced.
using Owner = std::weak_ptr<const void>;

class DataManager : public AnswerSource {
 public:
  // One game per thread: the simulator plays lives on several threads, each with its own game.
  static constinit inline thread_local DataManager* instance = nullptr;

  // Creation: the first object becomes the instance; any later one removes itself.
  DataManager(const Services& services, std::string jsonI18En, std::string jsonI18Chs,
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
  // The title screen's "New Game": with a readable game on disk it first asks whether to replace
  // it; then InitSave.
  void NewGame();
  // Sets up a new game and asks for its name; nothing is written until the name is given
  // (StoreNewGame).
  // A built-in text in the language in use (its fixed Chinese form unless the table gives another).
  std::string Text(const BuiltinText& text) const override { return i18 ? i18->Text(text) : std::string(text.zh); }
  void InitSave();
  // The named new game's first write. An unreadable save is moved aside first and the player told
  // where it is kept; when it cannot be moved aside nothing is written and false is returned.
  // `kept` receives the kept copy's name ("" when nothing was moved).
  bool StoreNewGame(std::string* kept);
  void LoadSave();
  void StoreSave();
  void SaveConfig(bool isSave);
  // A downloaded game replaces the one in play: the one in play is kept once as
  // "save.data.before-download" first; when it cannot be kept nothing changes (false, `error`).
  bool ReplaceWithDownload(std::unique_ptr<SaveData> game, std::string* error);
  // The process is about to end (window closed, back-key quit, signal, session end): the game in
  // play and any settings write still waiting are written now.
  void SaveBeforeExit();
  // The game in play: loaded or named, and not yet over. Only such a game is written on exit.
  bool playing() const { return playing_; }
  void EndPlay() { playing_ = false; }

  // Game speed: days run at 1, 2, 4, 8 or 16 times the normal pace (kept in the settings), still at
  // most one day a frame; the player's own pause stops the clock too (kept with the game,
  // SaveData::paused, so a game left paused comes back paused). Both are set by commands
  // (cmd::SetSpeed, cmd::SetPaused). Dialogs hold the clock (HoldClock) whatever these say.
  static int ValidSpeed(int speed) { return speed == 2 || speed == 4 || speed == 8 || speed == 16 ? speed : 1; }
  int speed() const { return ValidSpeed(config.speed); }
  bool playerPaused() const { return save && save->paused; }

  // ---- The player's actions (core/commands.h) ----
  // Runs `command` on the game in play: a refusal is shown (as the refusal box) and returned, and
  // nothing changes; otherwise it applies, the settings are written as it says and the listeners
  // hear what changed (the refresh notifications "money", "employee", "speed"; new texts).
  Outcome Execute(const Command& command);
  // The refusal `command` would meet now, for a screen that must know before it asks.
  std::optional<Refusal> Check(const Command& command) const { return qf::Check(command, *save); }
  // The one-time hints: shown once if due (ShowTip: whether it was shown), or only asked about.
  bool ShowTip(const std::string& tip) { return save->ShowTip(Context(), tip); }
  bool TipPending(const std::string& tip) { return save->getTip(Context(), tip, false); }
  // ---- end of the player's actions ----

  // The clock stands while anything holds it: every open dialog, overlay, detail dialog and ad owns
  // one hold, given back when it closes (or is destroyed).
  ClockHold HoldClock() override { return ClockHold(holds_); }
  // The title screen holds the clock until a game is entered: held at start, after an ending and on
  // the way back to the title; let go when a loaded or new game starts.
  void SetTitleHold(bool held) { titleHold_ = held ? HoldClock() : ClockHold(); }
  bool titleHeld() const { return titleHold_.held(); }
  // Open holds, the title's included; 0 lets the days run.
  int pause() const { return *holds_; }

  // Adds the story that has just ended to the record of past lives; an ending of a story already
  // recorded (played again from an earlier save) takes the place of its record. The game is no
  // longer in play (playing()).
  void RecordPastLife(int ending);

  // Loads a screen; the dialogs of the old screen go with it.
  void LoadScene(const std::string& name);

  // What the game's operations work on; built at each entry point (the frame step, a panel's press,
  // a dialog's answer). Needs the game, the texts and the dialog service to exist.
  DayContext Context() { return DayContext{*save, draws_, *dialogs_, *services_.log, *i18, config, this}; }

  // The game in play and the dialogs answered for it.
  // The dialog service, found once at creation (the one of this thread); null when there is none.
  SupportManager* dialogs() const { return dialogs_; }
  // Puts `game` in play in place of the one before: the only way `save` is replaced, so the
  // generation changes with it and answers to the old game's dialogs are dropped.
  void SetGame(std::unique_ptr<SaveData> game);
  // The way back to the title screen from a game (after its ending, after a download): the game
  // is left, so its generation ends too; the title screen is loaded and holds the clock.
  void BackToTitle();
  // AnswerSource: the generation of the game in play, a fresh context for an answer (none without a
  // game, texts or dialog service) and the captions in the language in use.
  std::uint64_t GameGeneration() const override { return generation_; }
  std::optional<DayContext> AnswerContext() override;
  std::string Caption(std::string_view key) const override { return i18 ? i18->GetText(key) : std::string(); }

  // Platform access for the game's operations.
  // Draws from the shared random source (see Draws).
  const Draws& random() const { return draws_; }
  Log& log() const { return *services_.log; }
  FrameHost& host() const { return *services_.host; }
  const Services& services() const { return services_; }
  const std::string& jsonI18En() const { return jsonI18En_; }
  const std::string& jsonI18Chs() const { return jsonI18Chs_; }
  const std::string& defaultSiteURL() const { return defaultSiteURL_; }

  std::unique_ptr<SaveData> save;  ///< replaced only through SetGame
  ConfigData config;
  std::shared_ptr<const I18> i18;
  const int nowVer = kGameVersion;
  const std::string nowChannel = "TapTap";
  static constexpr float ONE_DAY = 1.4f;
  static constexpr float QUIT_WINDOW = 1.0f;  // seconds in which a second back press quits
  static constexpr float QUIT_NOTICE_SECONDS = 1.5f;
  static constexpr float SAVE_FAIL_NOTICE_SECONDS = 5.0f;
  float turn = 0.0f;
  int saveTurn = 0;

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
  void OnBackKey();
  void SaveFailed(const std::string& error);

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
  std::shared_ptr<int> holds_ = std::make_shared<int>(0);
  ClockHold titleHold_ = HoldClock();
  bool playing_ = false;
  bool saveFailing_ = false;  // the last save failed: its notice has been shown
  SupportManager* dialogs_ = nullptr;
  std::uint64_t generation_ = 0;  // 0 until the first game; see SetGame
};

}  // namespace qf
