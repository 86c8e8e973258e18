// The market economy and one entry of the rival ranking.
#pragma once

#include <string>

namespace qf {

class SaveData;

class World {
 public:
  enum class EconomyTarget : int { UNKNOW = 0, Up = 1, Down = 2 };

  int economy = 0;
  EconomyTarget economyTarget = EconomyTarget::UNKNOW;
  int economyTurn = 0;
  int cool = 0;  ///< two-day counter for the "economy" series (not saved)

  // A new game's market: the base plus a draw of 0 to 998.
  explicit World(int economyBase);
  // A loaded market keeps its stored economy exactly (no fresh draw).
  struct Restored {};
  World(Restored, int storedEconomy) : economy(storedEconomy) {}

  void NewTurn();
  void EconomyChange();
  void ResetEconomy(EconomyTarget newEconomyTarget, int economyAdd, int turn);
};

class TopCompany {
 public:
  std::string name;
  int price = 0;
  int play = 0;
  bool isSelf = false;

  void SetData(const std::string& name, int price, bool isSelf);
  // Returns false when the entry removed itself from the ranking.
  bool NewTurn();
  // The day of every entry in the game's ranking, from the last to the first.
  static void RankingDay(SaveData& save);
};

}  // namespace qf
