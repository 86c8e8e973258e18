// The market economy's daily drift.
#include "core/world.h"

#include "core/day_context.h"
#include "core/save_data.h"
#include "core/safe_math.h"
#include "platform/log.h"
#include "platform/random.h"

namespace qf {

// Drifts the economy level at each NewTurn along a target that lasts a set number of turns,
// logging every second level to the history; ResetEconomy lets events override target and length.
World::World(const DayContext& ctx, int economyBase) : economy(SatAdd(economyBase, ctx.draws.Range(0, 999))) {}

void World::NewTurn(const DayContext& ctx) {
  EconomyChange(ctx);
  cool += 1;
  if (cool >= 2) {
    cool = 0;
    ctx.game.AppendHistory("economy", economy, 64);
  }
}

void World::EconomyChange(const DayContext& ctx) {
  const Draws& rng = ctx.draws;
  if (economyTurn == 0 || economyTarget == EconomyTarget::UNKNOW) {
    economyTarget = rng.RangeF(0, 100) >= 50 ? EconomyTarget::Down : EconomyTarget::Up;
    // An UNKNOW target with turns left gets a direction but keeps its length.
    if (economyTurn == 0) economyTurn = rng.Range(10, 30);
  }
  economyTurn -= 1;
  if (economyTarget == EconomyTarget::Up) {
    // Steps of -3 to 5 average +1; the falling branch's -6 to 2 average -2.
    economy = SatAdd(economy, rng.Range(-3, 6));
  } else if (economyTarget == EconomyTarget::Down) {
    economy = SatAdd(economy, rng.Range(-6, 3));
  }
  if (economy <= 7999) {
    economy = 8000;
    economyTarget = EconomyTarget::Up;
    economyTurn = 30;
    ctx.log.Error("啥情况，经济崩溃了");
  }
}

void World::ResetEconomy(const DayContext& ctx, EconomyTarget newEconomyTarget, int economyAdd, int turn) {
  economyTarget = newEconomyTarget;
  // Zero asks for a random length of 10 to 29 turns.
  economyTurn = turn != 0 ? turn : ctx.draws.Range(10, 30);
  economy = SatAdd(economy, economyAdd);
}

}  // namespace qf
