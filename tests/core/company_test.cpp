// One day of the company: earnings, carried cents, fading bonuses, reputation, clients, applicants.
#include <cmath>

#include "tests/core/model_fixture.h"

namespace qf::testing {
namespace {

// Drives a company through single days or single model steps and compares the results with figures
// worked out by hand or by formula. Some tests call one method, such as LossExtra or AddMoney,
// while others run a whole day through save().NewTurn and then CloseAll to clear its boxes. Inputs
// are set directly on the company, and random draws are queued where an exact result needs them.
// The limits get most of the attention: caps, zero divisors and the ends of the int range.
class CompanyTest : public ModelTest {};

// Cents are booked as whole money only once they pass 100: exactly 100 stays carried, 101 books 1
// and leaves 1, and 12395 books 123 and leaves 95. moneyNew still shows the full amount, 123.95,
// while the history gets the booked 123.
TEST_F(CompanyTest, CentsCarryAndBook) {
  struct Case {
    int carried;
    int booked;
    int left;
    float moneyNew;
  };
  // No advertisers and no bonus players: the day earns no new cents, so only the carry is booked.
  for (Case c : {Case{100, 0, 100, 1.0f}, Case{101, 1, 1, 1.01f}, Case{12395, 123, 95, 123.95f}}) {
    Company& co = company();
    Hire(Section::SELL, 1);  // someone on staff, so no guaranteed applicant arrives
    co.monger = 0;
    co.playAdd = 0;
    co.cent = c.carried;
    co.money = 1000;
    // Keeps the day away from day 30, when the fixed cost is charged.
    save().day = 3;
    rng.PushInts({99, 99});  // no arrivals
    co.NewTurn(ctx());
    EXPECT_EQ(co.money, 1000 + c.booked) << "carried " << c.carried;
    EXPECT_EQ(co.cent, c.left) << "carried " << c.carried;
    EXPECT_FLOAT_EQ(co.moneyNew, c.moneyNew) << "carried " << c.carried;
    EXPECT_EQ(save().history->Find("moneyNew")->back(), c.booked);
    // The three cases share one company, so the person hired for this one must go before the next
    // hires again.
    save().employees.clear();
  }
}

TEST_F(CompanyTest, FirstDayOfAFreshCompany) {
  // Read before the day runs, because the expected eCPM is built from the economy the day starts
  // with.
  const int economy = save().world->economy;
  save().NewTurn(ctx());
  CloseAll();
  Company& c = company();
  EXPECT_FLOAT_EQ(c.honor, 10.0f) << "the first reputation is exactly the +10 cap";
  EXPECT_NEAR(c.eCPM, (1.0f / 642 + float(economy) / 658 + 8), (1.0f / 642 + float(economy) / 658 + 8) * 0.061f);
  // The spread is 15 percent either way around 1500 players. With truncation and one player of
  // slack the accepted range is 1274 to 1726.
  EXPECT_GE(c.play, int(0.85f * 1500 * 1.000112f) - 1);
  EXPECT_LE(c.play, int(1.15f * 1500 * 1.000113f) + 1);
  EXPECT_FALSE(save().applicant.empty()) << "with no people at all one applicant always arrives";
  EXPECT_EQ(save().applicant.front()->section, Section::SELL);
}

// eCPM and economy gain a point every second day, the other two every day. After day 1 the former
// hold 0 points, after day 2 one; they fill up on day 256 (128 points) and day 128 (64), so 300
// days pass every limit.
TEST_F(CompanyTest, SeriesLimitsAndTheTwoDayCounter) {
  for (int i = 0; i < 300; ++i) {
    save().NewTurn(ctx());
    CloseAll();
    const auto& h = *save().history;
    EXPECT_EQ(h.Find("eCPM")->size(), std::min<std::size_t>(128, std::size_t((i + 1) / 2)));
    EXPECT_EQ(h.Find("economy")->size(), std::min<std::size_t>(64, std::size_t((i + 1) / 2)));
    EXPECT_EQ(h.Find("playerCount")->size(), std::min<std::size_t>(64, std::size_t(i + 1)));
    EXPECT_EQ(h.Find("moneyNew")->size(), std::min<std::size_t>(64, std::size_t(i + 1)));
    // Stops at the first bad day, which would otherwise repeat its failure for the remaining days.
    if (HasFailure()) break;
  }
}

// The fade is not symmetric: a bonus of 1000 loses 180 on its first day, while a malus of -1000
// recovers 220. The developer bonus loses 2 a day and comes to rest at 0.
TEST_F(CompanyTest, BonusesFade) {
  Company& c = company();
  c.playAdd = 1000;
  c.developerAdd = 10;
  std::vector<int> plays, devs;
  for (int i = 0; i < 5; ++i) {
    c.LossExtra();
    plays.push_back(c.playAdd);
    devs.push_back(int(c.developerAdd));
  }
  EXPECT_EQ(plays[0], 820);
  EXPECT_EQ(plays[1], 654);
  EXPECT_EQ(devs, (std::vector<int>{8, 6, 4, 2, 0}));
  c.playAdd = -1000;
  c.LossExtra();
  EXPECT_EQ(c.playAdd, -780);
}

TEST_F(CompanyTest, PlayersAreCappedAndNeverNegative) {
  Company& c = company();
  struct Case {
    int play, playAdd, playMax, expected;
  };
  // 900 + 200 is cut to the cap of 1000 and 900 + 100 just meets it. A negative play gives 0 even
  // though -5 + 100 is positive. The last sum, 4000000000, does not fit an int and must still end
  // at the cap.
  for (Case k : {Case{900, 200, 1000, 1000}, Case{900, 100, 1000, 1000}, Case{-5, 100, 1000, 0},
                 Case{2000000000, 2000000000, 2147483647, 2147483647}}) {
    c.play = k.play;
    c.playAdd = k.playAdd;
    c.playMax = k.playMax;
    EXPECT_EQ(c.GetPlayer(), k.expected);
  }
  c.play = -1;
  EXPECT_EQ(c.GetDeveloper(), 0.0f);
  EXPECT_EQ(c.GetPrice(), 0.0f);
}

TEST_F(CompanyTest, ReputationAtZeroNeverBecomesInfinite) {
  Company& c = company();
  // The fourth green-plan option pushes the bracket below zero before any reputation exists.
  c.GreenPlanChoice(ctx(), 4);
  c.sellSkill = c.itSkill = c.serviceSkill = 0;
  // Set after the green-plan choice, so the day starts from exactly zero whatever the choice did
  // to the reputation.
  c.honor = 0;
  save().NewTurn(ctx());
  CloseAll();
  EXPECT_FLOAT_EQ(c.honor, -10.0f) << "the mirror of the +10 cap";
  // An infinite or NaN reputation could spread into the client counts, so these are checked as
  // well.
  EXPECT_TRUE(std::isfinite(c.monger));
  EXPECT_TRUE(std::isfinite(c.developer));
}

TEST_F(CompanyTest, ZeroOverZeroRatiosCountAsFullService) {
  // Each service ratio at 0/0, at x/0 (infinite) and at 0/x, with the limit each must take.
  struct Case {
    float monger;
    int serviceSkill;
    float developer;
    // The leak is divided by this limit, so 0.5 doubles it and 1 leaves it as it is.
    float advertiserRatio;
    float developerRatio;
  };
  // Makes E / 19600 exactly 1, and a sellSkill of 450 likewise reduces the sales factors to 1.2
  // and 1.5.
  save().world->economy = 19600;
  const float E = 19600;
  for (const Case k : {Case{0, 0, 0, 1, 1}, Case{100, 0, 50, 0.5f, 1}, Case{0, 100, 0, 1, 0.5f}}) {
    Company& c = company();
    c.monger = k.monger;
    c.serviceSkill = k.serviceSkill;
    c.developer = k.developer;
    c.sellSkill = 450;
    c.GetNewClient(ctx());
    // For 100 advertisers without service this is 100 + 5 + 1.2 * (mongerNewFactor + 1) - 200 *
    // mongerLeakFactor. A NaN from 0/0 would fail the comparison, as NaN equals nothing.
    const float monger = k.monger + (k.monger / 20 + (450.0f * 1.2f / 450) * (c.mongerNewFactor + E / 19600) -
                                     k.monger * c.mongerLeakFactor / k.advertiserRatio);
    const float developer =
        k.developer + (k.developer / 20 + (450.0f * 1.5f / 450) * (c.developerNewFactor + E / 26750) -
                       k.developer * c.developerLeakFactor / k.developerRatio);
    EXPECT_FLOAT_EQ(c.monger, monger) << "advertisers " << k.monger << ", service " << k.serviceSkill;
    EXPECT_FLOAT_EQ(c.developer, developer) << "developers " << k.developer << ", service " << k.serviceSkill;
  }
}

TEST_F(CompanyTest, MoneySaturatesInsteadOfOverflowing) {
  Company& c = company();
  c.money = 2147483000;
  c.AddMoney(MoneyKind::Earnings, 10000);
  EXPECT_EQ(c.money, 2147483647);
  c.money = -2147483000;
  c.AddMoney(MoneyKind::Salaries, -10000);
  // Written as a subtraction because 2147483648 does not fit an int literal.
  EXPECT_EQ(c.money, -2147483647 - 1);
}

TEST_F(CompanyTest, FixedCostOnlyOnDayThirty) {
  Company& c = company();
  c.constCost = 20000;
  c.money = 100000;
  c.monger = 0;
  save().day = 29;
  save().NewTurn(ctx());
  CloseAll();
  EXPECT_EQ(c.money, 100000);
  // The first day may have brought advertisers and left cents; both are cleared so that only the
  // cost of 20000 moves the money on day 30.
  c.monger = 0;
  c.cent = 0;
  save().NewTurn(ctx());  // day 30 ends
  CloseAll();
  EXPECT_EQ(c.money, 80000);
}

}  // namespace
}  // namespace qf::testing
