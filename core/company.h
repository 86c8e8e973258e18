// The player's company: its economy, upgrades, tactics and recruitment fairs.
#pragma once

#include <map>
#include <string>

#include "core/ledger.h"
#include "core/section.h"

namespace qf {

struct DayContext;
class SaveData;

class Company {
 public:
  std::string name;
  int money = 0;
  int price = 3000;
  int cent = 0;
  int playMax = 100000;
  int salaryMax = 2000;
  int salaryMin = 1000;
  int playAdd = 0;
  int play = 0;
  float developer = 1.0f;
  float eCPM = 0.0f;
  float eCPMPercentage = 0.7f;
  float moneyNew = 0.0f;
  float monger = 1.0f;
  float developerAdd = 0.0f;
  float honor = 0.0f;
  int constCost = 0;
  int salaryCount = 0;
  int recruitmentFairTime = 0;
  int recruitmentFairRate = 0;
  int recruitmentFairRate2 = 0;
  int recruitmentRate = 4;
  int recruitmentRate2 = 0;
  int sellSkill = 12;
  int itSkill = 30;
  int serviceSkill = 15;
  std::map<int, int> upgrade{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  int upgradeDay = 0;
  int upgradeID = 0;
  int holidayReturnPlan = 1;
  int newStarPlan = 1;
  int greenPlan = 1;
  int normalSeparate = 1;
  float honorChangeBase = 0.0001f;
  float honorChangeFactor = 1.0f;
  float mongerNewFactor = 1.0f;
  float developerNewFactor = 1.0f;
  float mongerLeakFactor = 0.061f;
  float developerLeakFactor = 0.061f;
  Ledger ledger;  ///< the books; absent from older files, which begin them when loaded
  int cool = 0;   ///< two-day counter for the eCPM series (not saved)

  Company(std::string name, int money) : name(std::move(name)), money(money) {}

  int GetPlayer() const;
  float GetDeveloper() const;
  // The valuation: 0 while `play` is negative. Inline: the ranking reads it every day.
  float GetPrice() const {
    if (play < 0) return 0.0f;
    return (float(salaryCount) * 0.8f + float(price)) + float(money) * 0.5f;
  }

  void NewTurn(const DayContext& ctx);
  void GetNewClient(const DayContext& ctx);
  void LossExtra();

  // Upgrades.
  static float UpgradePrice(int level);
  // How many days the next level of upgrade `id` takes (0 for an unknown id).
  int UpgradeDays(int id) const;
  // The refusal key for starting upgrade `id` (one already running, an unknown id, the price, the
  // skill points), or nullptr when it may start (cmd::StartUpgrade).
  const char* UpgradeRefusal(int id) const;
  // Pays the price and the skill points and starts the days; only once UpgradeRefusal(id) is null.
  void StartUpgrade(int id);
  bool UpgradeLevel(const DayContext& ctx);

  // Tactics.
  void TermChange(const DayContext& ctx, const std::string& key, int choice);
  void HolidayReturnPlanChoice(const DayContext& ctx, int choice);
  void NewStarPlanChoice(const DayContext& ctx, int choice);
  void GreenPlanChoice(const DayContext& ctx, int choice);
  void NormalSeparateChoice(const DayContext& ctx, int choice);

  // Recruitment fairs.
  // What a fair of `length` months at `level` costs in money (0 for the ticket levels) and in tickets.
  static long long RecruitmentFairCost(int length, int level);
  static int RecruitmentFairTickets(int level);
  // The refusal key for opening a fair (one already running, too few tickets, too little money), or
  // nullptr (cmd::OpenFair, which also refuses a level outside 1 to 6 without a word).
  const char* RecruitmentFairRefusal(const SaveData& game, int length, int level) const;
  // Takes the tickets and the money, raises the recruitment rates and says it in the news; only
  // once no refusal stands and for a level from 1 to 6.
  void StartRecruitmentFair(SaveData& game, int length, int level);

  // The salary range new applicants ask within (`salaryMin`, `salaryMax`): the refusal key of a
  // maximum below the minimum or a minimum above the maximum, or nullptr.
  const char* SalaryMaxRefusal(int amount) const;
  const char* SalaryMinRefusal(int amount) const;

  int& SkillOf(Section s);  // only for SELL, IT, SERVICE

  // Every change of the money goes through here and is booked under its kind; sums saturate.
  void AddMoney(MoneyKind kind, long long amount);

 private:
  void SwitchTactic(const DayContext& ctx, int& field, int tactic, int choice);
};

}  // namespace qf
