// People: arrival, patience, pay, the plea, raises and the section totals kept in step.
#include "tests/core/fixture.h"

namespace qf::testing {
namespace {

class EmployeeTest : public ModelTest {};

// Whole days with their events and endings: the full game.
class EmployeeRunTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    NewGame();
  }
};

// Equal bounds leave the salary draw no spread, so only the rounding shows: 1234 / 50 is 24 in
// whole numbers and 24 × 50 is 1200. The result may therefore lie below salaryMin.
TEST_F(EmployeeTest, SalaryDrawWithEqualBounds) {
  company().salaryMin = company().salaryMax = 1234;
  Employee e;
  e.ResetData(ctx(), 30, 10, Section::IT);
  EXPECT_EQ(e.salary, 1200) << "50 × (1234 / 50)";
}

TEST_F(EmployeeTest, FirstApplicantOfAnEmptyCompanyIsInSales) {
  // Repeated twenty times so that a section picked by chance could hardly pass. Both lists are
  // emptied each time, and the new employee joins neither.
  for (int i = 0; i < 20; ++i) {
    save().applicant.clear();
    save().employees.clear();
    Employee e;
    e.ResetData(ctx(), 0, 0, Section::UNDEFINED);
    EXPECT_EQ(e.section, Section::SELL);
  }
}

TEST_F(EmployeeTest, ApplicantsWaitAtLeastTwentyFourDays) {
  // The shared pointer held here keeps the employee alive once the turn drops it from the
  // applicant list.
  auto e = std::make_shared<Employee>();
  e->ResetData(ctx(), 0, 0, Section::UNDEFINED);
  save().applicant.push_back(e);
  for (int day = 1; day <= 24; ++day) {
    e->NewTurn(ctx());
    ASSERT_EQ(save().applicant.size(), 1u) << "removed on day " << day;
  }
  // From the 25th day on the draw between 1 and enter can reach 24: force it.
  rng.PushInt(24);
  e->NewTurn(ctx());
  EXPECT_TRUE(save().applicant.empty());
}

TEST_F(EmployeeTest, PleaOnlyAboveThirtyFiveHundred) {
  for (int salary : {3500, 4000}) {
    CloseAll();
    auto e = Hire(Section::SELL, 10, salary);
    // The forced 150 is the flat part of the cut offered in the plea.
    rng.PushInt(150);
    e->Dismiss(ctx(), true);
    EXPECT_EQ(e->status, Employee::Status::LEAVE);
    // The 14 days of notice are already running while the box is open, so accepting the plea has
    // to undo them.
    EXPECT_EQ(e->quitting, 14);
    Dialog* d = sm->Top();
    // 3500 is the boundary itself: the employee leaves without a word and there is no box to
    // answer.
    if (salary == 3500) {
      EXPECT_EQ(d, nullptr);
      continue;
    }
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, DialogKind::Confirm);
    EXPECT_EQ(d->title, "私聊谈话");
    EXPECT_NE(d->info.find("350"), std::string::npos) << "4000 × 0.05 + 150";
    // Accepting takes 350 off the salary, 4000 to 3650, and cancels the notice; -1 means that none
    // is running.
    sm->SureConfirm(d->id);
    EXPECT_EQ(e->salary, 3650);
    EXPECT_EQ(e->status, Employee::Status::WORKING);
    EXPECT_EQ(e->quitting, -1);
  }
}

TEST_F(EmployeeTest, RaisesLowerTheWishToQuit) {
  struct Case {
    float before, after;
  };
  // A raise takes one off the wish to quit and stops at zero: 2.5 becomes 1.5, while 0.5 becomes 0
  // and not -0.5.
  for (Case c : {Case{0.5f, 0.0f}, Case{2.5f, 1.5f}, Case{1.0f, 0.0f}}) {
    auto e = Hire(Section::IT, 5, 2000);
    e->quitRate = c.before;
    e->Raises(ctx());
    EXPECT_FLOAT_EQ(e->quitRate, c.after);
    EXPECT_EQ(e->salary, 2200);
    CloseAll();
  }
}

TEST_F(EmployeeTest, PayOnDayThirtyAndOnTheLastNoticeDay) {
  auto e = Hire(Section::SELL, 10, 3000);
  company().money = 100000;
  save().day = 30;
  e->PaySalary(ctx());
  EXPECT_EQ(company().money, 97000);
  save().day = 7;
  // With the notice at 0 the pay no longer waits for day 30. Here the share is a whole 700, which
  // rounding up must not turn into 701.
  e->quitting = 0;
  e->PaySalary(ctx());
  EXPECT_EQ(company().money, 97000 - 700) << "ceil(7/30 × 3000)";
}

TEST_F(EmployeeTest, APartMonthIsPaidRoundedUp) {
  // Shares of a month whose exact value is not whole: rounded up, never to the nearest or down.
  struct Case {
    int day;
    int salary;
    int paid;
  };
  // The first case tells rounding up from rounding to the nearest: 7/30 of 1000 is 233.33, paid as
  // 234. The other three end in .67, so they only rule out rounding down.
  for (const Case c : {Case{7, 1000, 234}, Case{7, 2000, 467}, Case{29, 1000, 967}, Case{13, 1550, 672}}) {
    auto e = Hire(Section::SELL, 10, c.salary);
    company().money = 100000;
    save().day = c.day;
    e->quitting = 0;
    e->PaySalary(ctx());
    EXPECT_EQ(company().money, 100000 - c.paid) << c.day << "/30 of " << c.salary;
    save().employees.clear();
  }
}

TEST_F(EmployeeTest, NoticeRunsOutAndTheSkillLeaves) {
  auto e = Hire(Section::IT, 40, 2000);
  // Read after the hire, so it already contains the 40 points that must go at the end.
  const int itBefore = company().itSkill;
  e->Dismiss(ctx(), false);
  // Thirteen turns use up all but the last of the 14 days; the fourteenth, below, removes the
  // employee.
  for (int i = 0; i < 13; ++i) e->NewTurn(ctx());
  EXPECT_EQ(save().employees.size(), 1u);
  EXPECT_EQ(company().itSkill, itBefore) << "the skill stays counted through the notice";
  e->NewTurn(ctx());
  EXPECT_TRUE(save().employees.empty());
  EXPECT_EQ(company().itSkill, itBefore - 40);
}

TEST_F(EmployeeRunTest, SkillTotalsStayInStepOverALongRun) {
  // Hire everyone who arrives for a few years; the totals must always equal the base plus counted skills.
  for (int day = 0; day < 1500; ++day) {
    save().NewTurn(ctx());
    CloseAll();
    while (!save().applicant.empty()) dm->Execute(cmd::Hire{save().applicant.front()});
    // Indexed by the section's number. Slots 1 to 3 start at the base skill of sales, IT and
    // service; slot 0 is not compared.
    int sums[4] = {0, 12, 30, 15};
    for (auto& p : save().employees)
      if (p->skillAdd) sums[int(p->section)] += p->skill;
    ASSERT_EQ(company().sellSkill, sums[1]) << "day " << day;
    ASSERT_EQ(company().itSkill, sums[2]) << "day " << day;
    ASSERT_EQ(company().serviceSkill, sums[3]) << "day " << day;
    // Negative cash would bring the bankruptcy ending into the run.
    if (company().money < 0) company().money = 1000000;
  }
}

TEST_F(EmployeeRunTest, RestoredFlagsMatchWhatIsCounted) {
  for (int day = 0; day < 1500; ++day) {
    save().NewTurn(ctx());
    CloseAll();
    while (!save().applicant.empty()) dm->Execute(cmd::Hire{save().applicant.front()});
    if (company().money < 0) company().money = 1000000;
    if (day % 50 == 0) {
      for (auto& p : save().employees) {
        // The flag kept up by play serves as the truth. It is inverted first, since a restore that
        // did nothing would otherwise pass, and a correct restore leaves the game as it was.
        const bool truth = p->skillAdd;
        p->skillAdd = !truth;
        p->RestoreSkillAdd();
        ASSERT_EQ(p->skillAdd, truth) << "status " << int(p->status) << " holiday " << p->holiday;
      }
    }
  }
}

// The flag follows the call even when the section is unknown, so the guard skips the repeat.
TEST_F(EmployeeTest, UnknownSectionIsLoggedAndTheFlagStillSet) {
  Employee e;
  e.section = Section::UNDEFINED;
  e.skill = 3;
  const Company before = company();
  e.SkillAdd(ctx(), false);
  EXPECT_TRUE(log.HasError("未知部门: UNDEFINED"));
  EXPECT_TRUE(e.skillAdd);
  // Cleared so that the next check sees only what the second call logs.
  log.Clear();
  e.SkillAdd(ctx(), false);
  EXPECT_FALSE(log.HasError("未知部门: UNDEFINED")) << "the guard stops a second add";
  e.SkillLess(ctx(), false);
  EXPECT_TRUE(log.HasError("未知部门: UNDEFINED"));
  EXPECT_FALSE(e.skillAdd);
  EXPECT_EQ(company().sellSkill, before.sellSkill);
  EXPECT_EQ(company().itSkill, before.itSkill);
  EXPECT_EQ(company().serviceSkill, before.serviceSkill);
}

TEST_F(EmployeeTest, OperationsOnTheWrongListDoNothing) {
  auto applicant = std::make_shared<Employee>();
  applicant->ResetData(ctx(), 0, 0, Section::UNDEFINED);
  save().applicant.push_back(applicant);
  // An applicant is not on the staff list, so dismissing or raising must not change the status.
  applicant->Dismiss(ctx(), true);
  applicant->Raises(ctx());
  EXPECT_EQ(applicant->status, Employee::Status::UNEMPLOYED);
  auto staff = Hire(Section::SELL, 5);
  // The reverse case: someone already employed is not an applicant, so hiring must not add a
  // second entry and rejecting must not remove the first.
  staff->Employ(ctx());
  staff->Reject(ctx());
  EXPECT_EQ(save().employees.size(), 1u);
}

}  // namespace
}  // namespace qf::testing
