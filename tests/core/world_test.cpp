// The market economy and the rivals of the ranking.
#include "tests/core/model_fixture.h"

namespace qf::testing {
namespace {

// Checks the market and the rivals on the bare model, without a data manager or screens. A test
// sets the economy or a ranking entry, pushes the random numbers that the next step will draw,
// runs that step and compares the result. Where no numbers are pushed, the tests check limits over
// many repetitions or outcomes that do not hang on a scripted draw.
class WorldTest : public ModelTest {
 protected:
  World& world() { return *save().world; }
};

TEST_F(WorldTest, CollapseGuard) {
  world().economy = 8002;
  world().economyTarget = World::EconomyTarget::Down;
  world().economyTurn = 5;
  // The scripted change would take 8002 to 7996. The guard holds the economy at 8000, turns the
  // trend upward for 30 days and logs an error.
  rng.PushInt(-6);
  world().EconomyChange(ctx());
  EXPECT_EQ(world().economy, 8000);
  EXPECT_EQ(world().economyTarget, World::EconomyTarget::Up);
  EXPECT_EQ(world().economyTurn, 30);
  EXPECT_TRUE(log.HasError("啥情况，经济崩溃了"));
}

TEST_F(WorldTest, NewTrendAfterTheLastDay) {
  // The first call uses up the last day of the old trend and leaves 0. The next call draws a new
  // one and already spends its first day, so a length of 20 reads 19.
  world().economyTurn = 1;
  world().economyTarget = World::EconomyTarget::Up;
  world().EconomyChange(ctx());
  EXPECT_EQ(world().economyTurn, 0);
  rng.PushReal(10.0f);  // below 50: up
  rng.PushInt(20);      // length
  world().EconomyChange(ctx());
  EXPECT_EQ(world().economyTarget, World::EconomyTarget::Up);
  EXPECT_EQ(world().economyTurn, 19);
}

TEST_F(WorldTest, ResetEconomyWithUnknownDirectionKeepsTheLength) {
  const int before = world().economy;
  // The -15 is applied at once and the length of 20 is kept, but the direction stays open. The
  // next change therefore draws only the direction and spends one day, leaving 19.
  world().ResetEconomy(ctx(), World::EconomyTarget::UNKNOW, -15, 20);
  EXPECT_EQ(world().economy, before - 15);
  rng.PushReal(70.0f);  // down
  world().EconomyChange(ctx());
  EXPECT_EQ(world().economyTarget, World::EconomyTarget::Down);
  EXPECT_EQ(world().economyTurn, 19);
}

TEST_F(WorldTest, RivalRemovalThreshold) {
  struct Case {
    int price;
    bool stays;
  };
  for (Case c : {Case{99998, false}, Case{99999, true}}) {
    // Emptied so that the size afterwards tells about this rival alone. The local pointer keeps
    // the rival alive while its own NewTurn takes it off the list.
    save().companys.clear();
    auto rival = std::make_shared<TopCompany>();
    rival->name = "Rival";
    rival->price = c.price;
    save().companys.push_back(rival);
    rival->NewTurn(ctx());
    EXPECT_EQ(save().companys.size(), c.stays ? 1u : 0u) << "price " << c.price;
  }
}

TEST_F(WorldTest, RivalGainsExactlyFiveHundredMoreInAnUpwardEconomy) {
  world().economyTarget = World::EconomyTarget::Up;
  auto rival = std::make_shared<TopCompany>();
  rival->price = 1000000;
  save().companys.push_back(rival);
  rng.PushInts({1234, 50});
  rival->NewTurn(ctx());
  // The sum is 1001735: 1 in any case, 1234 from the first scripted number and 500 for the upward
  // economy.
  EXPECT_EQ(rival->price, 1000001 + 1234 + 500);
}

TEST_F(WorldTest, RivalCapAtThirteen) {
  for (int entries : {13, 12}) {
    auto& list = save().companys;
    while (int(list.size()) > entries) list.erase(list.begin());
    for (auto& r : list)
      if (!r->isSelf) r->price = 2000000;  // far from the removal line
    std::size_t largest = list.size();
    for (int day = 0; day < 200; ++day) {
      save().NewTurn(ctx());
      CloseAll();
      // The largest size seen over the days must be exactly 13, which shows both that new rivals
      // fill the list and that they stop there.
      largest = std::max(largest, list.size());
      // Refilled daily so that 200 days of costs do not bankrupt the player.
      company().money = 100000;
    }
    EXPECT_EQ(largest, 13u) << "starting from " << entries;
  }
}

TEST_F(WorldTest, NewRivalPrice) {
  for (int i = 0; i < 200; ++i) {
    TopCompany r;
    // A price of 0 asks for a drawn one; a price that is given, like the 500000 below, is taken as
    // it is.
    r.SetData(ctx(), "X", 0, false);
    EXPECT_GE(r.price, 142000);
    EXPECT_LE(r.price, 2784999);
    // The second figure lies between 1.40 and 1.45 times the price, with 1 to spare on either side
    // for rounding. A price of 200000 allows 279999 to 290001.
    EXPECT_GE(r.play, int(float(r.price) * 1.40f) - 1);
    EXPECT_LE(r.play, int(float(r.price) * 1.45f) + 1);
  }
  TopCompany fixed;
  fixed.SetData(ctx(), "Y", 500000, false);
  EXPECT_EQ(fixed.price, 500000);
}

TEST_F(WorldTest, RankingSortsByValuationHighestFirst) {
  auto entry = [](const char* name, int price, bool self) {
    auto e = std::make_shared<TopCompany>();
    e->name = name;
    e->price = price;
    e->isSelf = self;
    return e;
  };
  // The player's entry has a price of 0 and must land between 5 and -3, so it is ranked by value
  // like the others and gets no fixed place.
  save().companys = {entry("a", 5, false), entry("b", 900, false), entry("me", 0, true), entry("c", -3, false),
                     entry("d", 70, false)};
  save().SortRanking();
  std::vector<std::string> order;
  for (const auto& e : save().companys) order.push_back(e->name);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "d", "a", "me", "c"}));
  ASSERT_NE(save().SelfEntry(), nullptr);
  EXPECT_EQ(save().SelfEntry()->name, "me") << "the entries move, none is lost";
}

}  // namespace
}  // namespace qf::testing
