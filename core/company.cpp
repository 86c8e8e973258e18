// One day of the company: eCPM, players, earnings, reputation, clients, and the fading event bonuses.
#include "core/company.h"

#include <algorithm>
#include <cmath>

#include "core/day_context.h"
#include "core/save_data.h"
#include "core/safe_math.h"
#include "platform/random.h"

namespace qf {

namespace {
void ArriveApplicant(const DayContext& ctx) {
  auto e = std::make_shared<Employee>();
  e->ResetData(ctx, 0, 0, Section::UNDEFINED);
  ctx.game.applicant.push_back(std::move(e));
}
}  // namespace

// The ledger gets the balance before and after, not `amount`, so a sum that saturated is booked as
// what really moved.
void Company::AddMoney(MoneyKind kind, long long amount) {
  const int before = money;
  money = SatAdd(money, amount);
  ledger.Book(kind, before, money);
}

int& Company::SkillOf(Section s) {
  switch (s) {
    case Section::SELL: return sellSkill;
    case Section::IT: return itSkill;
    default: return serviceSkill;
  }
}

int Company::GetPlayer() const {
  const long long sum = (long long)play + playAdd;
  if (sum > playMax) return playMax;
  if (play < 0) return 0;
  return SatInt(sum);
}

float Company::GetDeveloper() const { return play < 0 ? 0.0f : developer + developerAdd; }

// The order matters: an upgrade finishing today already counts in today's figures, and the
// earnings use the clients and bonuses as they stood before GetNewClient and LossExtra move them.
void Company::NewTurn(const DayContext& ctx) {
  SaveData& s = ctx.game;
  const Draws& rng = ctx.draws;
  price = SatAdd(price, 1);

  if (upgradeDay > 0) {
    upgradeDay -= 1;
    if (upgradeDay == 0) UpgradeLevel(ctx);
  }

  if (recruitmentFairTime > 0) {
    recruitmentFairTime -= 1;
    if (recruitmentFairTime == 0) {
      // Takes off the rates StartRecruitmentFair stored when it added them, so a fair leaves
      // nothing behind.
      recruitmentRate = SatSub(recruitmentRate, recruitmentFairRate);
      recruitmentRate2 = SatSub(recruitmentRate2, recruitmentFairRate2);
      s.AddNews("News.fairEnd");
    }
  }

  if (s.employees.empty() && s.applicant.empty()) ArriveApplicant(ctx);
  // The sum works as a rough percentage: honor 400 and a rate of 4 make 6, and an applicant comes
  // when the draw is below 6. The next line draws separately, so one day can bring several.
  if (honor / 200 + float(recruitmentRate) > float(rng.Range(0, 100))) ArriveApplicant(ctx);
  if (honor / 1200 + float(recruitmentRate2) > float(rng.Range(0, 100))) ArriveApplicant(ctx);

  cool += 1;

  const float e = monger / 642 + (float(s.world->economy) / 658 + 8);
  eCPM = Finite(e * rng.RangeF(0.94f, 1.06f));
  if (cool >= 2) s.AppendHistory("eCPM", TruncToInt(eCPM), 128);

  play = 0;
  if (monger > 0) {
    const float p = rng.RangeF(0.85f, 1.15f);
    // With `monger` 8869 and 10 developers in all this is 2 * 15000 = 30000 before the daily
    // factor; playMax is applied later, in GetPlayer.
    play = TruncToInt(p * ((monger / 8869 + 1) * ((developer + developerAdd) * 1500)));
  }
  const int players = GetPlayer();
  s.AppendHistory("playerCount", players, 64);

  // eCPM pays per 1000 players, here in cents: 0.5 * (10 * 2000 / 1000) * 100 = 1000. With 50
  // cents carried over, 10 is booked and 50 stay for tomorrow.
  cent = SatAdd(cent, TruncToInt(std::floor(eCPMPercentage * (eCPM * float(players) / 1000) * 100)));
  moneyNew = float(cent) / 100;
  int booked = 0;
  if (cent > 100) {
    booked = cent / 100;
    cent = cent % 100;
  }
  s.AppendHistory("moneyNew", booked, 64);
  AddMoney(MoneyKind::Earnings, booked);
  if (s.day == 30) AddMoney(MoneyKind::FixedCost, -(long long)constCost);

  // Large while the reputation is small, shrinking as it grows; capped at +10 a day.
  const float bracket = honorChangeBase + float(serviceSkill) / 2000 + float(sellSkill) / 3500 + float(itSkill) / 4200;
  // At honor 0 the division is infinite and the cap gives 10; the day after, the starting skills
  // add only about 0.18 / 10 = 0.018.
  float q = honorChangeFactor * (bracket * 10 / honor);
  if (std::isnan(q)) q = 10;    // 0/0 counts as the infinite case: the first reputation
  if (q == -INFINITY) q = -10;  // mirror of the +10 cap
  honor = Finite(honor + std::min(q, 10.0f), honor);

  GetNewClient(ctx);
  LossExtra();
  if (cool >= 2) cool = 0;
}

void Company::GetNewClient(const DayContext& ctx) {
  const float E = float(ctx.game.world->economy);
  // With serviceSkill 85 the ratio is full up to a `monger` of 20 (85 / 4.25). At 40 it reaches
  // its floor of 0.5, which doubles the leak from 0.061 to 0.122.
  float c = float(serviceSkill) / 4.25f / monger;
  if (std::isnan(c) || c > 1) c = 1;  // an infinite (or 0/0) ratio counts as full service
  if (c < 0.5f) c = 0.5f;
  monger = Finite(monger + (monger / 20 + (float(sellSkill) * 1.2f / 450) * (mongerNewFactor + E / 19600) -
                            monger * mongerLeakFactor / c),
                  monger);

  float d = developer / float(serviceSkill) * 2.25f;
  if (std::isnan(d) || d > 1) d = 1;
  if (d < 0.5f) d = 0.5f;
  developer = Finite(developer + (developer / 20 + (float(sellSkill) * 1.5f / 450) * (developerNewFactor + E / 26750) -
                                  developer * developerLeakFactor / d),
                     developer);
}

// Bonuses and penalties both fade towards zero and stop there: a playAdd of 1000 becomes 820,
// -1000 becomes -780, and 100 would give -8, which max turns into 0.
void Company::LossExtra() {
  if (playAdd >= 1) {
    playAdd = std::max(0, TruncToInt(float(playAdd) * 0.92f - 100));
  } else if (playAdd < 0) {
    playAdd = std::min(0, TruncToInt(float(playAdd) * 0.88f + 100));
  }
  if (developerAdd > 0) {
    developerAdd = float(std::max(0, TruncToInt(developerAdd * 0.965f - 1)));
  } else if (developerAdd < 0) {
    developerAdd = float(std::min(0, TruncToInt(developerAdd * 0.965f + 1)));
  }
}

}  // namespace qf
