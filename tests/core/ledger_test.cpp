// The company's books: every kind of money change booked where it happens, month statements that
// add up and chain, the runway and its notices.
#include <functional>
#include <numeric>
#include <optional>
#include <tuple>

#include "core/finances.h"
#include "tests/core/fixture.h"

namespace qf::testing {
namespace {

class LedgerTest : public CoreTest {
 public:
  using CoreTest::CloseAll;
  using CoreTest::company;
  using CoreTest::ctx;
  using CoreTest::dm;
  using CoreTest::Hire;
  using CoreTest::save;

 protected:
  void SetUp() override {
    CoreTest::SetUp();
    NewGame();
  }
  const MonthStatement& now() { return *company().ledger.current(); }
  static std::int64_t Sum(const MonthStatement& m) {
    return std::accumulate(m.lines.begin(), m.lines.end(), std::int64_t(0));
  }
};

// One row per kind: the operation that moves the money that way, and what it must book.
TEST_F(LedgerTest, EveryKindIsBookedWhereTheMoneyChanges) {
  struct Case {
    MoneyKind kind;
    std::function<void(LedgerTest&)> act;
    int expected;  ///< the change of the kind's line
  };
  const Case cases[] = {
      {MoneyKind::Earnings,
       [](LedgerTest& t) {
         t.company().cent = 12345;
         t.company().NewTurn(t.ctx());
       },
       0},
      {MoneyKind::Salaries,
       [](LedgerTest& t) {
         auto e = t.Hire(Section::SELL, 20, 1500);
         t.save().day = 30;
         e->PaySalary(t.ctx());
       },
       -1500},
      {MoneyKind::FixedCost,
       [](LedgerTest& t) {
         t.company().constCost = 700;
         t.save().day = 30;
         t.company().NewTurn(t.ctx());
       },
       -700},
      {MoneyKind::Upgrades, [](LedgerTest& t) { ASSERT_TRUE(t.dm->Execute(cmd::StartUpgrade{1}).applied()); }, -5000},
      {MoneyKind::Fairs,
       [](LedgerTest& t) {
         t.dm->Execute(cmd::OpenFair{2, 1});
       },
       -5000},
      {MoneyKind::EventFine,
       [](LedgerTest& t) {
         // Company event 2 at valuation 11000 and money 16000: a fine drawn from 500 to 999.
         t.rng.PushInts({2, 700, 3});
         t.save().RandomCompanyEvent(t.ctx());
         t.CloseAll();
       },
       -700},
      {MoneyKind::AccidentPay,
       [](LedgerTest& t) {
         t.Hire(Section::IT, 20, 1800);
         t.rng.PushInts({1, 0});  // staff event 1 on the only employee
         t.save().RandomEmployEvent(t.ctx());
         t.CloseAll();
       },
       -1800},
      {MoneyKind::BirthdayGift,
       [](LedgerTest& t) {
         t.save().age = 21;
         t.save().life = 80;
         t.save().bornDay = 360;
         t.save().DeadCheck(t.ctx());
         t.CloseAll();
       },
       1000},
      {MoneyKind::FairGift,
       [](LedgerTest& t) {
         ASSERT_TRUE(t.save().ShowFirstFairTip(t.ctx()));
         t.CloseAll();
       },
       2500},
      {MoneyKind::LoanTaken, [](LedgerTest& t) { t.save().TakeHeartLoan(); }, 13300},  // 11000 × 0.3 + 10000
      {MoneyKind::LoanRepaid,
       [](LedgerTest& t) {
         t.save().heartLoan = 4321;
         t.save().heartLoanTurn = 1;
         t.save().NewTurn(t.ctx());
         t.CloseAll();
       },
       -4321},
  };
  for (const Case& c : cases) {
    Build();
    NewGame();
    const std::string kind(MoneyKindName(c.kind));
    const int moneyBefore = company().money;
    const MonthStatement before = now();
    c.act(*this);
    const MonthStatement& after = now();
    const std::int64_t line = after.line(c.kind) - before.line(c.kind);
    if (c.kind == MoneyKind::Earnings) {
      EXPECT_EQ(line, save().history->Find("moneyNew")->back()) << "earnings book the day's booked amount";
      EXPECT_GT(line, 0);
    } else {
      EXPECT_EQ(line, c.expected) << kind;
    }
    EXPECT_EQ(after.closing, company().money) << kind;
    EXPECT_EQ(Sum(after) - Sum(before), std::int64_t(company().money) - moneyBefore)
        << kind << ": the lines change by exactly the change of cash";
    EXPECT_EQ(Sum(after), std::int64_t(after.closing) - after.opening) << kind;
  }
}

// Cash at the INT limits: the line holds what the money really moved, not what was asked.
TEST_F(LedgerTest, SaturatedChangesBookWhatReallyMoved) {
  company().money = 2147483000;
  company().ledger = Ledger{};
  company().ledger.Open(1, 4, 1, company().money);
  const MonthStatement before = now();
  company().AddMoney(MoneyKind::LoanTaken, 10000);
  EXPECT_EQ(now().line(MoneyKind::LoanTaken) - before.line(MoneyKind::LoanTaken), 647);
  EXPECT_EQ(Sum(now()), std::int64_t(now().closing) - now().opening);
}

// Day after day the month in progress closes with the cash and the next opens with it; 24 closed
// months are kept beside it.
TEST_F(LedgerTest, MonthsChainAndTheLast24AreKept) {
  Hire(Section::SELL, 30, 1000);
  for (int d = 0; d < 30 * 27; ++d) {
    const std::size_t months = company().ledger.months.size();
    const int opening = now().opening;
    save().NewTurn(ctx());
    CloseAll();
    if (company().money < 0) company().AddMoney(MoneyKind::LoanTaken, 100000);  // keep the story going
    const Ledger& books = company().ledger;
    if (save().day == 1) {
      const MonthStatement& closed = books.months[books.months.size() - 2];
      ASSERT_EQ(closed.closing, now().opening);
      ASSERT_EQ(closed.opening, opening);
      ASSERT_EQ(Sum(closed), std::int64_t(closed.closing) - closed.opening);
      ASSERT_EQ(std::make_pair(now().year, now().month), std::make_pair(save().year, save().month));
    } else {
      ASSERT_EQ(books.months.size(), months);
    }
    ASSERT_EQ(now().closing, company().money);
    ASSERT_LE(books.dayOpenings.size(), Ledger::kDays);
  }
  EXPECT_EQ(company().ledger.months.size(), Ledger::kPastMonths + 1);
  const MonthStatement& oldest = company().ledger.months.front();
  EXPECT_EQ(oldest.year * 12 + oldest.month + 24, now().year * 12 + now().month) << "24 months back";
}

TEST(RunwayTest, DaysTheCashLastsAtTheRateOfTheLast30Days) {
  struct Case {
    std::size_t days;  ///< days of books
    int first;         ///< the cash as the oldest of them began
    int cash;
    std::optional<int> runway;
  };
  const Case cases[] = {
      {29, 13000, 10000, std::nullopt},  // not a month of books yet
      {30, 9000, 10000, std::nullopt},   // the cash grows
      {30, 10000, 10000, std::nullopt},  // nor falls
      {30, 13000, 10000, 100},           // 100 a day
      {30, 10000, 1000, 3},              // 300 a day: 3.3 days, rounded down
      {30, 10000, 0, 0},
      {30, 10000, -50, 0},
      {30, 2147483647, 1, 0},
      {30, 2147483647, 2147483646, 2147483647},  // slower than any game lasts: saturated
  };
  for (const Case& c : cases) {
    Ledger books;
    books.BeginDay(c.first);
    for (std::size_t i = 1; i < c.days; ++i) books.BeginDay(c.cash);
    EXPECT_EQ(books.Runway(c.cash), c.runway) << c.first << " → " << c.cash << " over " << c.days << " days";
    EXPECT_EQ(books.RunwayWarning(c.cash), RunwayLevel(c.runway)) << c.first << " → " << c.cash;
  }
  // Around the marks: the warning the day step computes without dividing agrees with the figure.
  for (int cash = 0; cash <= 3100; cash += 7) {
    Ledger near;
    near.dayOpenings.assign(Ledger::kDays, 0);
    near.dayOpenings.front() = cash + 3000;  // 100 a day
    ASSERT_EQ(near.RunwayWarning(cash), RunwayLevel(near.Runway(cash))) << "cash " << cash;
  }
}

// A notice, never a box: once as the runway falls under 30 days, again under 7, and again after it
// has recovered.
TEST_F(LedgerTest, RunwayNoticesAsItFallsUnder30AndUnder7) {
  struct Step {
    int runway;  ///< days the cash lasts (100 a day from 3000 over 30 days)
    bool notice;
  };
  const Step steps[] = {{50, false}, {20, true}, {15, false}, {5, true}, {4, false}, {40, false}, {25, true}};
  Ledger& books = company().ledger;
  for (const Step& s : steps) {
    books.dayOpenings.assign(30, 0);
    company().money = s.runway * 100;
    books.dayOpenings.front() = company().money + 3000;
    const std::size_t before = sm->notices().size();
    save().WarnRunway(ctx());
    EXPECT_EQ(sm->notices().size() - before, s.notice ? 1u : 0u) << "runway " << s.runway;
    EXPECT_EQ(sm->Top(), nullptr) << "no dialog holds the clock";
  }
}

TEST_F(LedgerTest, TheDaysChangeIsTheCashSinceTheDayBegan) {
  EXPECT_EQ(company().ledger.DayChange(company().money), 0) << "before the first day";
  save().NewTurn(ctx());
  CloseAll();
  const int earned = save().history->Find("moneyNew")->back();
  EXPECT_EQ(company().ledger.DayChange(company().money), earned);
  ASSERT_TRUE(dm->Execute(cmd::StartUpgrade{1}).applied());
  EXPECT_EQ(company().ledger.DayChange(company().money), earned - 5000);
}

// The view's forecast against what the days then book: pay day's salaries and a loan's due day.
TEST_F(LedgerTest, PayDayAndLoanForecastsMatchWhatIsThenBooked) {
  save().day = 28;
  company().constCost = 300;
  auto stays = Hire(Section::SELL, 20, 1000);
  auto leavesFirst = Hire(Section::IT, 20, 1200);
  auto leavesAfter = Hire(Section::SERVICE, 20, 1500);
  for (auto& e : {stays, leavesFirst, leavesAfter}) e->quitRate = 0;
  leavesFirst->status = leavesAfter->status = Employee::Status::LEAVE;
  leavesFirst->quitting = 2;  // gone at the day step of day 29
  leavesAfter->quitting = 5;  // still there on pay day
  save().heartLoan = 5000;
  save().heartLoanTurn = 3;
  company().ledger.heartLoanLent = 4700;

  const PayDayForecast pay = NextPayDay(save());
  EXPECT_EQ(pay.inDays, 2);
  EXPECT_EQ(pay.salaries, 2500);
  EXPECT_EQ(pay.fixedCost, 300);
  const std::vector<LoanInForce> loans = LoansInForce(save());
  ASSERT_EQ(loans.size(), 1u);
  EXPECT_TRUE(loans[0].heart);
  EXPECT_EQ(std::make_tuple(loans[0].lent, loans[0].owed, loans[0].inDays), std::make_tuple(4700, 5000, 2));
  EXPECT_EQ(std::make_tuple(loans[0].year, loans[0].month, loans[0].day), std::make_tuple(1, 4, 30));

  for (int step = 0; step < 3; ++step) {
    const MonthStatement before = now();
    save().randomLess = 0;  // no event on these days
    save().NewTurn(ctx());
    CloseAll();
    const MonthStatement& after = save().day == 1 ? company().ledger.months[company().ledger.months.size() - 2] : now();
    const bool payDay = step == pay.inDays;
    EXPECT_EQ(after.line(MoneyKind::LoanRepaid) - before.line(MoneyKind::LoanRepaid), payDay ? -5000 : 0) << step;
    if (payDay) {
      EXPECT_EQ(after.line(MoneyKind::Salaries) - before.line(MoneyKind::Salaries), -pay.salaries);
      EXPECT_EQ(after.line(MoneyKind::FixedCost) - before.line(MoneyKind::FixedCost), -pay.fixedCost);
    }
  }
  EXPECT_TRUE(LoansInForce(save()).empty()) << "a repaid loan is no longer in force";
  EXPECT_EQ(NextPayDay(save()).inDays, 29) << "day 1: the next pay day is 29 day steps away";
}

}  // namespace
}  // namespace qf::testing
