// The player's actions: each command's checks in their fixed order and what it applies. The rules
// themselves stay with the model (Company, Employee, SaveData); a command names the action, picks
// the refusal and reports what changed.
#include "core/commands.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "core/config_data.h"
#include "core/data_manager.h"
#include "core/save_data.h"
#include "core/support_manager.h"
#include "i18/builtin_texts.h"
#include "platform/log.h"

namespace qf {

namespace {
std::optional<Refusal> Refused(const char* text) {
  if (!text) return std::nullopt;
  return Refusal{text};
}
// A refusal the screens never let the player meet: nothing is shown.
std::optional<Refusal> Silently() { return Refusal{}; }

// An applicant is answered once, while still on the list.
std::optional<Refusal> OnApplicantList(const std::shared_ptr<Employee>& person, const SaveData& game) {
  if (!person || !person->IsApplicant(game)) return Silently();
  return std::nullopt;
}

// Dismissing and raising act on a member of staff who is not already leaving: a raise keeps no one
// who is, and a dismissal is not given twice; the notice runs as it is.
std::optional<Refusal> StayingStaff(const std::shared_ptr<Employee>& person, const SaveData& game) {
  if (!person || person->status == Employee::Status::LEAVE || !person->IsEmployee(game)) return Silently();
  return std::nullopt;
}
}  // namespace

namespace cmd {

// ---- Staff ----

std::optional<Refusal> Hire::Check(const SaveData& game) const { return OnApplicantList(person, game); }
Changes Hire::Apply(const CommandContext& ctx) const {
  person->Employ(ctx);
  return {.staff = true};
}

std::optional<Refusal> Reject::Check(const SaveData& game) const { return OnApplicantList(person, game); }
Changes Reject::Apply(const CommandContext& ctx) const {
  person->Reject(ctx);
  return {.staff = true};
}

std::optional<Refusal> Dismiss::Check(const SaveData& game) const { return StayingStaff(person, game); }
Changes Dismiss::Apply(const CommandContext& ctx) const {
  person->Dismiss(ctx, true);
  return {.staff = true};  // the list shows the notice at once
}

std::optional<Refusal> Raise::Check(const SaveData& game) const { return StayingStaff(person, game); }
Changes Raise::Apply(const CommandContext& ctx) const {
  person->Raises(ctx);
  return {};  // the row draws the new pay itself; the list keeps its order until the day's redraw
}

// ---- Salary range ----

std::optional<Refusal> SetSalaryMax::Check(const SaveData& game) const {
  return Refused(game.company->SalaryMaxRefusal(amount));
}
Changes SetSalaryMax::Apply(const CommandContext& ctx) const {
  ctx.game.company->salaryMax = amount;
  return {};
}

std::optional<Refusal> SetSalaryMin::Check(const SaveData& game) const {
  return Refused(game.company->SalaryMinRefusal(amount));
}
Changes SetSalaryMin::Apply(const CommandContext& ctx) const {
  ctx.game.company->salaryMin = amount;
  return {};
}

// ---- Fairs and upgrades ----

std::optional<Refusal> OpenFair::Check(const SaveData& game) const {
  if (auto refusal = Refused(game.company->RecruitmentFairRefusal(game, length, level))) return refusal;
  if (level < 1 || level > 6) return Silently();  // the chooser offers only the six levels
  return std::nullopt;
}
Changes OpenFair::Apply(const CommandContext& ctx) const {
  ctx.game.company->StartRecruitmentFair(ctx.game, length, level);
  ctx.game.ShowFirstFairTip(ctx);
  return {.money = true};
}

std::optional<Refusal> StartUpgrade::Check(const SaveData& game) const {
  const char* key = game.company->UpgradeRefusal(id);
  if (!key) return std::nullopt;
  Refusal refusal{key};
  if (std::string_view(key) == "Upgrade.upgradeNotFound") refusal.log = std::to_string(game.company->upgradeID);
  return refusal;
}
Changes StartUpgrade::Apply(const CommandContext& ctx) const {
  ctx.game.company->StartUpgrade(id);
  return {.money = true};
}

Changes ChangeTactic::Apply(const CommandContext& ctx) const {
  ctx.game.company->TermChange(ctx, key, choice);
  return {};
}

// ---- The shop ----

std::optional<Refusal> TakeMedicine::Check(const SaveData& game) const {
  if (game.medicine1) return Refusal{"medicineUsedTip", "medicineUsedTitle"};
  return std::nullopt;
}
Changes TakeMedicine::Apply(const CommandContext& ctx) const {
  ctx.game.TakeMedicine();
  return {};
}

Changes AddFairTicket::Apply(const CommandContext& ctx) const {
  ctx.game.AddFairTicket();
  return {};
}

std::optional<Refusal> TakeHeartLoan::Check(const SaveData& game) const {
  if (game.HasHeartLoan()) return Refusal{"loanHasTip", "loanHasTitle"};
  return std::nullopt;
}
Changes TakeHeartLoan::Apply(const CommandContext& ctx) const {
  ctx.game.TakeHeartLoan();
  return {.money = true};
}

std::optional<Refusal> TakeCommonLoan::Check(const SaveData& game) const {
  if (game.HasCommonLoan()) return Refusal{"loanHasTip", "loanHasTitle"};
  return std::nullopt;
}
Changes TakeCommonLoan::Apply(const CommandContext& ctx) const {
  ctx.game.TakeCommonLoan(ctx.draws.source());
  return {.money = true};
}

// ---- The clock ----

Changes SetSpeed::Apply(const CommandContext& ctx) const {
  ctx.game.paused = false;
  Changes changed{.pace = true};
  const int valid = DataManager::ValidSpeed(speed);
  if (valid != ctx.settings.speed) {
    ctx.settings.speed = valid;
    changed.settings = Changes::Write::Soon;
  }
  return changed;
}

Changes SetPaused::Apply(const CommandContext& ctx) const {
  ctx.game.paused = paused;
  return {.pace = true};
}

// ---- Settings ----

Changes SetLanguage::Apply(const CommandContext& ctx) const {
  ctx.settings.language = language;
  // On disk before the screen is rebuilt in the new language.
  return {.settings = Changes::Write::Now, .language = true};
}

Changes SetEventPopUp::Apply(const CommandContext& ctx) const {
  ctx.settings.eventPopUp = setting;
  return {.settings = Changes::Write::Soon};
}

Changes SetVolume::Apply(const CommandContext& ctx) const {
  const float volume = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
  (of == Of::Music ? ctx.settings.music : ctx.settings.sound) = volume;
  return {.settings = Changes::Write::Soon};
}

Changes SetUiScale::Apply(const CommandContext& ctx) const {
  ctx.settings.uiScale = scale;
  return {.settings = Changes::Write::Now};  // read again when the program reopens at that size
}

}  // namespace cmd

namespace {
template <typename C>
std::optional<Refusal> CheckOne(const C& command, const SaveData& game) {
  if constexpr (requires { command.Check(game); }) {
    return command.Check(game);
  } else {
    return std::nullopt;
  }
}
}  // namespace

std::optional<Refusal> Check(const Command& command, const SaveData& game) {
  return std::visit([&game](const auto& c) { return CheckOne(c, game); }, command);
}

Outcome Run(const Command& command, const CommandContext& ctx) {
  return std::visit(
      [&ctx](const auto& c) {
        Outcome outcome;
        outcome.refused = CheckOne(c, ctx.game);
        if (!outcome.refused) {
          outcome.changed = c.Apply(ctx);
          return outcome;
        }
        const Refusal& r = *outcome.refused;
        if (r.text) {
          ctx.dialogs.SetAlert(r.title ? ctx.GetText(r.title) : ctx.Text(builtin::kRefusalTitle), ctx.GetText(r.text));
        }
        if (!r.log.empty()) ctx.log.Error(r.log);
        return outcome;
      },
      command);
}

}  // namespace qf
