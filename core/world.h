// The market economy: its level, its direction and the days the direction lasts.
#pragma once

namespace qf {

struct DayContext;

class World {
 public:
  enum class EconomyTarget : int { UNKNOW = 0, Up = 1, Down = 2 };

  int economy = 0;
  EconomyTarget economyTarget = EconomyTarget::UNKNOW;
  int economyTurn = 0;
  int cool = 0;  ///< two-day counter for the "economy" series (not saved)

  // A new game's market: the base plus a draw of 0 to 998.
  World(const DayContext& ctx, int economyBase);
  // A loaded market keeps its stored economy exactly (no fresh draw).
  struct Restored {};
  World(Restored, int storedEconomy) : economy(storedEconomy) {}

  void NewTurn(const DayContext& ctx);
  void EconomyChange(const DayContext& ctx);
  void ResetEconomy(const DayContext& ctx, EconomyTarget newEconomyTarget, int economyAdd, int turn);
};

}  // namespace qf
