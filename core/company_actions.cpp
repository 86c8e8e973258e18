// The player's company operations: upgrades, tactics, recruitment fairs and the salary range. The refusals are
// queries that the commands (core/commands.cpp) check first; the operations here only apply.
#include <cmath>

#include "core/company.h"
#include "core/day_context.h"
#include "core/save_data.h"
#include "core/safe_math.h"
#include "core/support_manager.h"
#include "i18/builtin_texts.h"
#include "platform/log.h"

namespace qf {

namespace {
void Refuse(const DayContext& ctx, const char* key) {
  ctx.dialogs.SetAlert(ctx.Text(builtin::kRefusalTitle), ctx.GetText(key));
}
}  // namespace

// ---- Upgrades ----

float Company::UpgradePrice(int level) { return (float(level) / 10 + 1) * (15000.0f * float(level) + 5000); }

namespace {
struct UpgradeCost {
  int skill = 0;  // points taken from IT (ids 1, 2) or from every section (ids 3 to 5)
  bool everySection = false;
  int days = 0;
};
// `level` is the level held now, not the one being bought. Id 2 at level 2 takes 20 * 2 * 2 = 80
// IT points and 15 * 3 = 45 days; at level 0 the ids 1 to 4 take no points. Unknown ids fall into
// the default case, so callers test the id first.
UpgradeCost CostOf(int id, int level) {
  const float l = float(level);
  switch (id) {
    case 1: return {TruncToInt(35.0f * l), false, 20 * (level + 1)};
    case 2: return {TruncToInt(std::ceil(20.0f * l * l)), false, 15 * (level + 1)};
    case 3:
    case 4: return {TruncToInt(std::ceil(12.0f * l * l)), true, 25 * (level + 1)};
    default: return {2, true, 40 * (level + 1)};
  }
}
}  // namespace

int Company::UpgradeDays(int id) const {
  const auto it = upgrade.find(id);
  if (id < 1 || id > 5 || it == upgrade.end()) return 0;
  return CostOf(id, it->second).days;
}

// Returns the first reason that holds, in this fixed order. The id range has to be tested before
// `upgrade.at`, which throws on a missing key.
const char* Company::UpgradeRefusal(int id) const {
  if (upgradeDay >= 1) return "Upgrade.upgradeHas";
  if (id < 1 || id > 5) return "Upgrade.upgradeNotFound";
  const int level = upgrade.at(id);
  if (UpgradePrice(level) > float(money)) return "Upgrade.moneyLess";
  const UpgradeCost c = CostOf(id, level);
  bool ok;
  if (id == 5) {
    ok = sellSkill >= 3 && itSkill >= 3 && serviceSkill >= 3;
  } else if (c.everySection) {
    // Strictly more than the cost, so at least one point is left in each section that pays. Even a
    // level 0 upgrade that takes no points needs one.
    ok = sellSkill > c.skill && itSkill > c.skill && serviceSkill > c.skill;
  } else {
    ok = itSkill > c.skill;
  }
  return ok ? nullptr : "Upgrade.skillLess";
}

// The level itself rises only in UpgradeLevel, once NewTurn has counted the days down, so price,
// points and days are all worked out from the old level. At level 0 the player pays 5000 and
// `price` gains 6000.
void Company::StartUpgrade(int id) {
  const int level = upgrade[id];
  const float cost = UpgradePrice(level);
  const UpgradeCost c = CostOf(id, level);
  if (c.everySection) {
    sellSkill = SatSub(sellSkill, c.skill);
    itSkill = SatSub(itSkill, c.skill);
    serviceSkill = SatSub(serviceSkill, c.skill);
  } else {
    itSkill = SatSub(itSkill, c.skill);
  }
  upgradeDay = c.days;
  AddMoney(MoneyKind::Upgrades, -(long long)TruncToInt(cost));
  upgradeID = id;
  price = SatAdd(price, TruncToInt(cost * 1.2f));
}

// True only when a level was really gained. NewTurn calls it once upgradeDay has reached 0; with
// days left or no upgrade chosen it does nothing.
bool Company::UpgradeLevel(const DayContext& ctx) {
  if (upgradeDay > 0 || upgradeID == 0) return false;
  if (upgradeID < 1 || upgradeID > 5) {
    Refuse(ctx, "Upgrade.upgradeNotFound");
    ctx.log.Error(std::to_string(upgradeID));
    return false;
  }
  // Raised before the switch because case 2 reads the new level: level 1 adds 0.001 to
  // honorChangeBase, level 2 a further 0.002.
  int& level = upgrade[upgradeID];
  level = SatAdd(level, 1);
  switch (upgradeID) {
    // From 100000 the cap grows by 6000 + 50000 to 156000.
    case 1: playMax = SatAdd(playMax, (long long)TruncToInt(std::floor(float(playMax) * 0.06f)) + 50000); break;
    case 2: honorChangeBase += float(level) / 1000; break;
    // The cuts compound: 0.061 becomes about 0.0592, then 0.0574.
    case 3: mongerLeakFactor *= 0.97f; break;
    case 4: developerLeakFactor *= 0.97f; break;
    default: break;
  }
  ctx.game.AddNews("News.upgradeDone",
                   {NewsKeyArg("Upgrade.title" + std::to_string(upgradeID)), std::to_string(level)});
  // Clearing the id makes a repeated call return false instead of granting the level twice.
  upgradeID = 0;
  return true;
}

// ---- Tactics ----

namespace {
bool ValidChoice(const DayContext& ctx, int choice) {
  if (choice >= 1 && choice <= 4) return true;
  ctx.log.Error("没有这种条件选项：" + std::to_string(choice));
  return false;
}

// The changes of one option of one tactic (tactics 0..3 in the panel's row order), added with
// sign +1 when the option is chosen and with sign -1 when it is left, in single precision.
void ApplyOption(Company& co, int tactic, int option, int sign) {
  // Keeps `option - 1` inside the four-entry tables below.
  if (option < 1 || option > 4) return;
  const int i = option - 1;
  const float s = float(sign);
  switch (tactic) {
    case 0: {
      static constexpr float kValue[] = {0.0f, 0.16f, 0.3f, 0.51f};
      co.eCPMPercentage += s * kValue[i];
      co.mongerNewFactor += s * (kValue[i] * 0.5f);
      break;
    }
    case 1: {
      static constexpr int kCost[] = {0, 20000, 40000, 80000};
      static constexpr float kFactor[] = {0.0f, 0.09f, 0.2f, 0.26f};
      // This sum is charged by NewTurn on day 30. Moving from option 2 to 3 adds 40000 and takes
      // off 20000, so the charge rises by 20000.
      co.constCost = SatAdd(co.constCost, std::int64_t(sign) * kCost[i]);
      co.developerNewFactor += s * kFactor[i];
      break;
    }
    case 2: {
      // Option 2 is negative and turns every effect round: honorChangeFactor rises by 0.009 and
      // mongerNewFactor falls by 0.009. Option 4 lowers the first and raises the second by 0.021.
      static constexpr float kG[] = {0.0f, -0.15f, 0.15f, 0.35f};
      const float g = kG[i];
      co.honorChangeFactor -= s * (g * 0.06f);
      co.mongerNewFactor += s * (g * 0.06f);
      co.mongerLeakFactor -= s * (g * 0.005f);
      co.honorChangeBase -= s * (g * 0.1f);
      break;
    }
    default: {
      // Unlike the other tactics, option 1 is not neutral here. Leaving it gives 0.3 back, so a
      // switch from 1 to 2 moves eCPMPercentage by -0.1, from the starting 0.7 to 0.6.
      static constexpr float kShare[] = {-0.3f, -0.4f, -0.55f, -0.7f};
      static constexpr float kMonger[] = {0.0f, 0.0f, 0.0f, 0.05f};
      static constexpr float kDeveloper[] = {0.0f, 0.05f, 0.1f, 0.15f};
      co.eCPMPercentage += s * kShare[i];
      co.mongerNewFactor += s * kMonger[i];
      co.developerNewFactor += s * kDeveloper[i];
      break;
    }
  }
}
}  // namespace

// The keys must match the panel's spelling exactly; an unknown one is logged and changes nothing.
void Company::TermChange(const DayContext& ctx, const std::string& key, int choice) {
  if (key == "holidayReturnPlan") {
    HolidayReturnPlanChoice(ctx, choice);
  } else if (key == "newStarPlan") {
    NewStarPlanChoice(ctx, choice);
  } else if (key == "greenPlan") {
    GreenPlanChoice(ctx, choice);
  } else if (key == "normalSeparate") {
    NormalSeparateChoice(ctx, choice);
  } else {
    ctx.log.Error("没有这种条件");
  }
}

// Adds the new option's changes, then takes the stored option's changes off, step by step in
// single precision: replays of a game depend on this exact arithmetic.
void Company::SwitchTactic(const DayContext& ctx, int& field, int tactic, int choice) {
  if (ValidChoice(ctx, choice)) ApplyOption(*this, tactic, choice, +1);
  if (ValidChoice(ctx, field)) ApplyOption(*this, tactic, field, -1);
  field = choice;
}

// The number passed on picks the case in ApplyOption, so each field must keep its own: 0 here,
// then 1, 2 and 3 for the tactics below.
void Company::HolidayReturnPlanChoice(const DayContext& ctx, int choice) {
  SwitchTactic(ctx, holidayReturnPlan, 0, choice);
}

void Company::NewStarPlanChoice(const DayContext& ctx, int choice) {
  SwitchTactic(ctx, newStarPlan, 1, choice);
  // The change stands; this only warns that the next monthly charge will not be covered.
  if (money < constCost) Refuse(ctx, "Tips.moneyLacking");
}

void Company::GreenPlanChoice(const DayContext& ctx, int choice) { SwitchTactic(ctx, greenPlan, 2, choice); }

void Company::NormalSeparateChoice(const DayContext& ctx, int choice) { SwitchTactic(ctx, normalSeparate, 3, choice); }

// ---- Recruitment fairs ----

namespace {
struct FairLevel {
  int price;  // yuan per month
  int tickets;
  int rate;
  int rate2;
};
// Indexed by level - 1. `rate` and `rate2` are added to the two chances NewTurn draws against, so
// a level 2 fair lifts the starting 4 and 0 to 12 and 2.
constexpr FairLevel kFairLevels[] = {{2500, 0, 6, 0}, {12800, 0, 8, 2}, {102400, 0, 11, 4},
                                     {0, 1, 9, 0},    {0, 3, 11, 3},    {0, 10, 18, 6}};
}  // namespace

long long Company::RecruitmentFairCost(int length, int level) {
  if (level < 1 || level > 6) return 0;
  return (long long)length * kFairLevels[level - 1].price;
}

// Tickets are per fair, not per month: level 6 takes 10 whatever the length, while the money cost
// grows with it.
int Company::RecruitmentFairTickets(int level) {
  if (level < 1 || level > 6) return 0;
  return kFairLevels[level - 1].tickets;
}

// The money is checked before any ticket is taken, so a refused fair keeps what the player bought.
const char* Company::RecruitmentFairRefusal(const SaveData& game, int length, int level) const {
  if (recruitmentFairTime > 0) return "Employee.recruitmentFairHas";
  // A null here does not mean the fair can open: StartRecruitmentFair ignores such a level too.
  if (level < 1 || level > 6) return nullptr;
  if (game.recruitmentFair < RecruitmentFairTickets(level)) return "Employee.recruitmentFairTicketHas";
  // Money equal to the cost is enough and leaves 0.
  if ((long long)money - RecruitmentFairCost(length, level) < 0) return "Upgrade.moneyLess";
  return nullptr;
}

// The rates are kept in the company because NewTurn needs the same numbers to undo them. Two
// months at level 2 cost 25600 and run for 60 days.
void Company::StartRecruitmentFair(SaveData& s, int length, int level) {
  if (level < 1 || level > 6) return;
  const FairLevel& l = kFairLevels[level - 1];
  s.recruitmentFair -= l.tickets;
  recruitmentFairRate = l.rate;
  recruitmentFairRate2 = l.rate2;
  AddMoney(MoneyKind::Fairs, -RecruitmentFairCost(length, level));
  recruitmentFairTime = SatInt((long long)length * 30);
  recruitmentRate = SatAdd(recruitmentRate, recruitmentFairRate);
  recruitmentRate2 = SatAdd(recruitmentRate2, recruitmentFairRate2);
  s.AddNews("News.fairStart", {std::to_string(length)});
}

// ---- Salary range ----

const char* Company::SalaryMaxRefusal(int amount) const {
  // Equal bounds pass. Each bound is tested against the other as it stands, so moving 1000 to 2000
  // up to 3000 to 4000 needs the maximum set first.
  return amount < salaryMin ? "Employee.PayMaxChangeError1" : nullptr;
}

const char* Company::SalaryMinRefusal(int amount) const {
  // The mirror case: to move the range below the present minimum, the minimum has to go down
  // first.
  return amount > salaryMax ? "Employee.PayMinChangeError1" : nullptr;
}

}  // namespace qf
