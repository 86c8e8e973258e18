// The player's actions as values. Each command checks the game in a fixed order and gives the first
// refusal (Check; a command that is never refused has none), or applies and says what changed
// (Apply); `Run` does both, showing a refusal as the refusal box. `DataManager::Execute` is the door
// the screens use: it builds the context, runs the command and raises the notifications from what
// changed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/day_context.h"

namespace qf {

class Employee;

// What a command works on: the day's context and the settings record the player's choices write
// (the same record the context reads as `config`).
struct CommandContext : DayContext {
  ConfigData& settings;
};

// Why a command does nothing. The box shows `title` (the refusal title when null) over `text`; a
// refusal without a text is silent: the screen never offers that action (someone already leaving
// has no dismiss button). `log` is written to the error log (a fault of the game, not the player's).
struct Refusal {
  Refusal() = default;
  explicit Refusal(const char* textKey, const char* titleKey = nullptr) : text(textKey), title(titleKey) {}
  const char* text = nullptr;
  const char* title = nullptr;
  std::string log;
};

// What an applied command changed, for the ones who show it: `money`, `staff` and `pace` are one
// refresh notification each; `settings` and `language` say what DataManager::Execute redoes.
struct Changes {
  enum class Write { None, Soon, Now };
  bool money = false;  ///< the cash ("money": the header, the upgrade rows)
  bool staff = false;  ///< who is on the staff or the applicants' list, or leaving ("employee")
  bool pace = false;   ///< the speed or the player's pause ("speed")
  /// The settings record: written shortly (once, however fast the presses come), or at once where
  /// the next step reads it from disk (a language rebuilds the screen, an interface size reopens).
  Write settings = Write::None;
  bool language = false;  ///< the texts are built again in the new language
};

struct Outcome {
  std::optional<Refusal> refused;
  Changes changed;  ///< all false when refused
  bool applied() const { return !refused; }
};

namespace cmd {

// Staff: an applicant hired or turned away, a member of staff dismissed (an expulsion: the news
// says so, and one paid over 3500 may plead to stay) or given a raise.
struct Hire {
  std::shared_ptr<Employee> person;
  std::optional<Refusal> Check(const SaveData& game) const;
  Changes Apply(const CommandContext& ctx) const;
};
struct Reject {
  std::shared_ptr<Employee> person;
  std::optional<Refusal> Check(const SaveData& game) const;
  Changes Apply(const CommandContext& ctx) const;
};
struct Dismiss {
  std::shared_ptr<Employee> person;
  std::optional<Refusal> Check(const SaveData& game) const;
  Changes Apply(const CommandContext& ctx) const;
};
struct Raise {
  std::shared_ptr<Employee> person;
  std::optional<Refusal> Check(const SaveData& game) const;
  Changes Apply(const CommandContext& ctx) const;
};

// The salary range new applicants ask within; a maximum below the minimum (or the reverse) is refused.
struct SetSalaryMax {
  int amount = 0;
  std::optional<Refusal> Check(const SaveData& game) const;
  Changes Apply(const CommandContext& ctx) const;
};
struct SetSalaryMin {
  int amount = 0;
  std::optional<Refusal> Check(const SaveData& game) const;
  Changes Apply(const CommandContext& ctx) const;
};

// A recruitment fair of `length` months at `level` (1 to 3 for money, 4 to 6 for tickets). The
// first fair opened also shows its hint, whose closing pays a gift.
struct OpenFair {
  int length = 1;
  int level = 1;
  std::optional<Refusal> Check(const SaveData& game) const;
  Changes Apply(const CommandContext& ctx) const;
};

struct StartUpgrade {
  int id = 0;
  std::optional<Refusal> Check(const SaveData& game) const;
  Changes Apply(const CommandContext& ctx) const;
};

// One of the four tactics (`key` as the panel names it) switched to option `choice` (1 to 4). A new
// star plan the cash does not cover stands, with a warning.
struct ChangeTactic {
  std::string key;
  int choice = 1;
  Changes Apply(const CommandContext& ctx) const;
};

// The shop's items, run once the server has accepted the purchase (and checked before it is asked).
struct TakeMedicine {
  std::optional<Refusal> Check(const SaveData& game) const;
  Changes Apply(const CommandContext& ctx) const;
};
struct AddFairTicket {
  Changes Apply(const CommandContext& ctx) const;
};
struct TakeHeartLoan {
  std::optional<Refusal> Check(const SaveData& game) const;
  Changes Apply(const CommandContext& ctx) const;
};
struct TakeCommonLoan {  // its rate is one draw from 12 to 18
  std::optional<Refusal> Check(const SaveData& game) const;
  Changes Apply(const CommandContext& ctx) const;
};

// The clock: a speed of 1, 2, 4, 8 or 16 (any other counts as 1) also ends the player's pause.
struct SetSpeed {
  int speed = 1;
  Changes Apply(const CommandContext& ctx) const;
};
struct SetPaused {
  bool paused = true;
  Changes Apply(const CommandContext& ctx) const;
};

// Settings.
struct SetLanguage {
  int language = 1;  ///< 1 English, 2 Simplified Chinese
  Changes Apply(const CommandContext& ctx) const;
};
struct SetEventPopUp {
  int setting = 0;  ///< see ConfigData::eventPopUp
  Changes Apply(const CommandContext& ctx) const;
};
struct SetVolume {
  enum class Of { Music, Sound } of = Of::Music;
  int percent = 0;  ///< clamped to 0..100
  Changes Apply(const CommandContext& ctx) const;
};
struct SetUiScale {
  float scale = 1.0f;  ///< applied at the next start
  Changes Apply(const CommandContext& ctx) const;
};

}  // namespace cmd

using Command = std::variant<cmd::Hire, cmd::Reject, cmd::Dismiss, cmd::Raise, cmd::SetSalaryMax, cmd::SetSalaryMin,
                             cmd::OpenFair, cmd::StartUpgrade, cmd::ChangeTactic, cmd::TakeMedicine, cmd::AddFairTicket,
                             cmd::TakeHeartLoan, cmd::TakeCommonLoan, cmd::SetSpeed, cmd::SetPaused, cmd::SetLanguage,
                             cmd::SetEventPopUp, cmd::SetVolume, cmd::SetUiScale>;

// The first refusal of `command` in `game`, or none when it would apply.
std::optional<Refusal> Check(const Command& command, const SaveData& game);

// Checks; on a refusal shows it (unless silent), logs its fault and changes nothing; else applies.
// Raises nothing: the caller tells the listeners (DataManager::Execute does).
Outcome Run(const Command& command, const CommandContext& ctx);

}  // namespace qf
