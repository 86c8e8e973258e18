// Random events: timing, kinds, the amounts drawn when they fire and the effects applied on close.
#include "tests/core/fixture.h"

namespace qf::testing {
namespace {

class EventsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    NewGame();
  }
};

// Both conditions are needed: at least 7 quiet days and a draw of 93 or more, which is 7 of the
// 100 values from 0 to 99. That is why 99 fails after 6 days and 92 fails after 7.
TEST_F(EventsTest, QuietDaysThenSevenPercent) {
  struct Case {
    int randomLess;
    int draw;
    bool fires;
  };
  for (Case c : {Case{6, 99, false}, Case{7, 92, false}, Case{7, 93, true}, Case{20, 99, true}}) {
    CloseAll();
    save().randomLess = c.randomLess;
    // With no earlier kind on record, the company kind can't be turned down as a repeat.
    save().randomType = 0;
    rng.PushInt(c.draw);
    // Cases that don't fire leave these two values queued, so the loop at the end uses them up
    // before the next case.
    rng.PushInts({50, 1});  // kind: company; event number 1
    save().RandomEvent(ctx());
    EXPECT_EQ(sm->Top() != nullptr, c.fires) << "randomLess " << c.randomLess << ", draw " << c.draw;
    if (c.fires) {
      EXPECT_EQ(save().randomLess, 0);
    } else if (c.randomLess == 6) {
      EXPECT_EQ(save().randomLess, 7);
    }
    while (rng.PendingInts()) rng.Range(0, 1);
  }
}

TEST_F(EventsTest, NeverTwiceOfOneKind) {
  save().randomType = 1;
  save().randomLess = 10;
  // 93: fires; 50, 60: company twice (repeated); 5: world; world event 2.
  rng.PushInts({93, 50, 60, 5, 2});
  save().RandomEvent(ctx());
  EXPECT_EQ(save().randomType, 3);
  // All five values used means the kind was drawn three times, the two company draws being
  // rejected because randomType was already 1.
  EXPECT_EQ(rng.PendingInts(), 0u);
}

TEST_F(EventsTest, CompanyEventTwoAmounts) {
  struct Case {
    int salaryCount, money;  // valuation v = salaryCount × 0.8 + price + money × 0.5
    int price;
    int draw;    // forced money draw
    int lo, hi;  // the range the draw must have been asked for
  };
  const Case cases[] = {
      {0, 0, 999, -1, 100, 100},          // v < 1000: exactly 100
      {0, 30000, 0, 1234, 1000, 29999},   // v = 15000, money 30000
      {0, 20000, 5000, 700, 500, 1000},   // v = 15000, money 20000
      {0, 100000, 0, 5555, 1000, 20000},  // v = 50000, money 100000
      // v ≥ 20000, money / 5 = 120: an empty range, answered by its lower bound; the whole 1000
      // is taken although the company holds only 600.
      {0, 600, 50000, 1000, 1000, 120},
  };
  for (const Case& c : cases) {
    CloseAll();
    company().salaryCount = c.salaryCount;
    company().money = c.money;
    company().price = c.price;
    company().honor = 100;
    company().play = 0;
    rng.PushInt(2);  // event number
    if (c.draw >= 0) rng.PushInt(c.draw);
    rng.PushInt(3);  // reputation loss b
    const std::size_t calls = rng.IntCalls().size();
    save().RandomCompanyEvent(ctx());
    if (c.draw >= 0) { EXPECT_EQ(rng.IntCalls()[calls + 1], std::make_pair(c.lo, c.hi)) << "money " << c.money; }
    const int expected = c.draw >= 0 ? c.draw : 100;
    const int before = company().money;
    sm->CloseAlert(sm->Top()->id);
    EXPECT_EQ(before - company().money, expected);
    EXPECT_FLOAT_EQ(company().honor, 97.0f);
  }
}

// The better the reputation, the higher the range: 22 to 30 at 300, but 1 to 6 at 100. The range
// is read from the second draw, after the event number.
TEST_F(EventsTest, CompanyEventThreeByReputation) {
  struct Case {
    float honor;
    int lo, hi;
  };
  for (Case c : {Case{300, 22, 30}, Case{100, 1, 6}}) {
    CloseAll();
    company().honor = c.honor;
    rng.PushInt(3);
    const std::size_t calls = rng.IntCalls().size();
    save().RandomCompanyEvent(ctx());
    EXPECT_EQ(rng.IntCalls()[calls + 1], std::make_pair(c.lo, c.hi)) << "honor " << c.honor;
  }
}

TEST_F(EventsTest, StaffEventNamesTheOnlyEmployeeAndAppliesOnClose) {
  auto e = Hire(Section::SELL, 10, 2000);
  e->name = "王小明";
  // A text of known wording replaces the loaded one, so the name put in place of {0} can be
  // compared exactly.
  dm->i18 = std::make_shared<const I18>(I18{{{"Event.EmployEventInfo1", "{0} had an accident"}}, {}});
  company().money = 10000;
  rng.PushInts({1, 0});
  save().RandomEmployEvent(ctx());
  ASSERT_NE(sm->Top(), nullptr);
  EXPECT_EQ(sm->Top()->info, "王小明 had an accident");
  EXPECT_EQ(e->status, Employee::Status::WORKING) << "nothing happens before the box closes";
  sm->CloseAlert(sm->Top()->id);
  EXPECT_EQ(e->status, Employee::Status::LEAVE);
  EXPECT_EQ(e->quitting, 0);
  // Closing the box costs 2000, which equals this employee's salary, and quitting at 0 makes this
  // the last notice day.
  EXPECT_EQ(company().money, 8000);
}

// 95 fires and 15 picks the staff kind, but nobody is there to be named. Kind and counter are
// recorded all the same, so the dropped event still starts a new quiet period and blocks its own
// kind next time.
TEST_F(EventsTest, StaffEventWithoutStaffIsDropped) {
  save().randomLess = 10;
  save().randomType = 0;
  rng.PushInts({95, 15, 1});
  save().RandomEvent(ctx());
  EXPECT_EQ(sm->Top(), nullptr);
  EXPECT_EQ(save().randomType, 2);
  EXPECT_EQ(save().randomLess, 0);
}

// The event may push the economy under 8000, here from 8010 to 7995. The lower limit is applied by
// the next EconomyChange, not by the event.
TEST_F(EventsTest, WorldEventThreeDipsThenTheGuardLifts) {
  save().world->economy = 8010;
  rng.PushInts({3, 20});
  save().RandomWorldEvent(ctx());
  sm->CloseAlert(sm->Top()->id);
  EXPECT_EQ(save().world->economy, 7995);
  save().world->EconomyChange(ctx());
  EXPECT_GE(save().world->economy, 8000);
}

TEST_F(EventsTest, EventsAreSpacedOverALongRun) {
  // Starting far in the past lets the first event pass the distance check on whatever day it
  // comes.
  int lastEvent = -100, lastKind = 0, fired = 0;
  for (int day = 0; day < 5000; ++day) {
    save().NewTurn(ctx());
    CloseAll();
    if (company().money < 0) company().money = 100000;
    if (save().randomLess == 0) {  // an event was drawn today (a staff event may have been dropped)
      ++fired;
      // The counter is 0 on the day of an event and reaches 7 on the seventh day after it, so the
      // eighth is the earliest that can fire.
      EXPECT_GE(day - lastEvent, 8);
      EXPECT_NE(save().randomType, lastKind);
      lastEvent = day;
      lastKind = save().randomType;
    }
    // Life is extended shortly before it runs out, so that old age doesn't cut the 5000 days
    // short.
    if (save().age >= save().life - 1) save().life = 200;
  }
  // Seven quiet days and about 14 days of waiting at 7 percent make a gap near 21 days, so some
  // 235 events are expected and 100 is a loose lower bound.
  EXPECT_GT(fired, 100);
}

}  // namespace
}  // namespace qf::testing
