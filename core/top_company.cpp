// The rivals' daily change in the ranking, their arrival and their leaving.
#include "core/top_company.h"

#include "core/day_context.h"
#include "core/list_walk.h"
#include "core/safe_math.h"
#include "core/save_data.h"
#include "platform/random.h"

namespace qf {

// Sets and ages the entries of the rival ranking. An entry is first filled either from the
// player's own company or from a given or drawn price, and the daily step then moves its price
// with the market's trend and derives `play` from the new price. A rival that has become too cheap
// is taken out of the list during that step. Both daily entry points run the same step on the
// save's shared list and the context's draws.
void TopCompany::SetData(const DayContext& ctx, const std::string& nameArg, int priceArg, bool isSelfArg) {
  name = nameArg;
  if (isSelfArg) {
    isSelf = true;
    const Company& c = *ctx.game.company;
    price = TruncToInt(c.GetPrice());
    play = c.GetPlayer();
    return;
  }
  // Zero asks for a drawn price; any other value is kept.
  if (priceArg == 0) priceArg = ctx.draws.Range(142000, 2785000);
  price = priceArg;
  const float r = ctx.draws.RangeF(0.03f, 0.08f);
  play = TruncToInt(float(price) * 1.48f - r * float(price));
}

namespace {
// A rival worth too little leaves the ranking.
void LeaveRanking(TopCompany& t, SaveData& s) {
  for (auto it = s.companys.begin(); it != s.companys.end(); ++it) {
    if (it->get() == &t) {
      // The news goes out before the erase because it reads the name from the entry being removed.
      s.AddNews("News.rivalOut", {t.name});
      s.companys.erase(it);
      return;
    }
  }
}

// `trend` is the market's direction, which no entry's day changes.
template <typename Generator>
[[gnu::always_inline]] inline bool RivalDay(TopCompany& t, SaveData& s, World::EconomyTarget trend, Generator& g) {
  if (t.isSelf) t.price = TruncToInt(s.company->GetPrice());
  t.price = SatAdd(t.price, 1);
  // Tested after the daily 1 is added: 99,999 becomes 100,000 and stays, 99,998 leaves. The
  // player's own entry never leaves.
  if (t.price <= 99999 && !t.isSelf) [[unlikely]] {
    LeaveRanking(t, s);
    // The entry may be destroyed by now, so `t` must not be touched again.
    return false;
  }
  int a = g.Range(1000, 3000);
  const int b = g.Range(1, 100);
  if (b <= 85) {
    // A falling market can still raise a price: 2000 less a draw of 1200 adds 800.
    switch (trend) {
      case World::EconomyTarget::Up: a += 500; break;
      case World::EconomyTarget::Down: a -= g.Range(500, 1500); break;
      case World::EconomyTarget::UNKNOW: a += g.Range(-500, 500); break;
    }
    t.price = SatAdd(t.price, a);
  } else if (b <= 94) {
    t.price = SatAdd(t.price, (long long)a + g.Range(-5000, 5000));
  } else {
    t.price = SatAdd(t.price, (long long)a + g.Range(-30000, 30000));
  }
  const float r = g.RangeF(0.03f, 0.12f);
  t.play = TruncToInt(float(t.price) * 1.55f - r * float(t.price));
  return true;
}
}  // namespace

bool TopCompany::NewTurn(const DayContext& ctx) {
  SaveData& s = ctx.game;
  return ctx.draws.With([this, &s](auto& g) { return RivalDay(*this, s, s.world->economyTarget, g); });
}

void TopCompany::RankingDay(const DayContext& ctx) {
  SaveData& save = ctx.game;
  const World::EconomyTarget trend = save.world->economyTarget;
  ctx.draws.With(
      [&save, trend](auto& g) { WalkBackwards(save.companys, [&](TopCompany& t) { RivalDay(t, save, trend, g); }); });
}

}  // namespace qf
