// The player's operations: upgrades, tactics, recruitment fairs, the salary range and the shop's loans.
#include "tests/core/fixture.h"

namespace qf::testing {
namespace {

// Runs player commands through DataManager::Execute against a new game and checks both the changed
// company fields and the dialog a refusal leaves behind. The text table maps message keys to short
// words, so a test can tell which check refused.
class ActionsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    NewGame();
    dm->i18 = std::make_shared<const I18>(I18{{{"Upgrade.upgradeHas", "busy"},
                                               {"Upgrade.upgradeNotFound", "none"},
                                               {"Upgrade.moneyLess", "money"},
                                               {"Upgrade.skillLess", "skill"},
                                               {"Tips.moneyLacking", "lacking"},
                                               {"Employee.recruitmentFairHas", "fair"},
                                               {"Employee.recruitmentFairTicketHas", "tickets"},
                                               {"Employee.PayMaxChangeError1", "max below min"},
                                               {"Employee.PayMinChangeError1", "min above max"},
                                               {"fireTitle", "First fair"},
                                               {"fireTip", "a gift"}},
                                              {}});
  }
  // Runs a command through the door; whether it applied.
  bool Apply(const Command& command) { return dm->Execute(command).applied(); }
  // Takes the text of the top dialog and then closes all dialogs, so a refusal can be read once
  // and does not leak into the next check. An empty string means that no dialog was open.
  std::string Refusal() {
    Dialog* d = sm->Top();
    std::string text = d ? d->info : "";
    if (d) { EXPECT_EQ(d->title, "……"); }
    CloseAll();
    return text;
  }
};

TEST_F(ActionsTest, UpgradePrices) {
  struct Case {
    int level;
    int paid;
    int valuationGain;
  };
  // The valuation grows by 1.2 times the price: 5000 gives 6000 and 91000 gives 109200. Level 3 is
  // the odd one: 64999 is paid, but the gain is 1.2 × 65000 = 78000.
  for (Case c : {Case{0, 5000, 6000}, Case{1, 22000, 26400}, Case{2, 42000, 50400}, Case{3, 64999, 78000},
                 Case{4, 91000, 109200}}) {
    Company& co = company();
    // The upgrade started by the previous row is still running; without this reset the next one
    // would be refused as busy.
    co.upgradeDay = 0;
    co.upgradeID = 0;
    co.upgrade[1] = c.level;
    co.itSkill = 10000;
    co.money = 1000000;
    const int price = co.price;
    ASSERT_TRUE(Apply(cmd::StartUpgrade{1})) << Refusal();
    EXPECT_EQ(1000000 - co.money, c.paid) << "level " << c.level;
    EXPECT_EQ(co.price - price, c.valuationGain) << "level " << c.level;
    // The building time grows with the level being left: 20 days from level 0, 100 days from level
    // 4.
    EXPECT_EQ(co.upgradeDay, 20 * (c.level + 1));
  }
}

// Pins the order of the checks: running upgrade, unknown id, money, skill. Each step repairs just
// the condition that refused before, so the next check in line becomes the one that answers.
TEST_F(ActionsTest, UpgradeRefusalOrder) {
  Company& co = company();
  co.upgradeDay = 3;
  EXPECT_FALSE(Apply(cmd::StartUpgrade{9}));
  EXPECT_EQ(Refusal(), "busy") << "the running check comes first, even for an invalid id";
  co.upgradeDay = 0;
  EXPECT_FALSE(Apply(cmd::StartUpgrade{9}));
  EXPECT_EQ(Refusal(), "none");
  co.upgrade[2] = 3;
  co.money = 64999;
  EXPECT_FALSE(Apply(cmd::StartUpgrade{2}));
  EXPECT_EQ(Refusal(), "money");
  co.money = 65000;
  co.itSkill = 180;  // needs more than ceil(20 × 9) = 180
  EXPECT_FALSE(Apply(cmd::StartUpgrade{2}));
  EXPECT_EQ(Refusal(), "skill");
  // One point above the limit is the least that passes, and 180 points are spent, which leaves 1.
  co.itSkill = 181;
  EXPECT_TRUE(Apply(cmd::StartUpgrade{2}));
  // The check asks for 65000, as the refusal at 64999 shows, but 64999 is taken, so 1 is left
  // over.
  EXPECT_EQ(co.money, 1);
  EXPECT_EQ(co.itSkill, 1);
}

// Upgrade 5 draws on all three skills. With 3, 3 and 2 the single short section refuses it; with
// 3, 3 and 3 it starts and the total drops from 9 to 3. The sum is compared, so how the 6 points
// are split is not pinned here.
TEST_F(ActionsTest, UpgradeFiveNeedsThreeInEverySection) {
  Company& co = company();
  co.money = 100000;
  co.sellSkill = 3;
  co.itSkill = 3;
  co.serviceSkill = 2;
  EXPECT_FALSE(Apply(cmd::StartUpgrade{5}));
  EXPECT_EQ(Refusal(), "skill");
  co.serviceSkill = 3;
  EXPECT_TRUE(Apply(cmd::StartUpgrade{5}));
  EXPECT_EQ(co.sellSkill + co.itSkill + co.serviceSkill, 3);
}

TEST_F(ActionsTest, UpgradeOneCompletes) {
  Company& co = company();
  co.money = 1000000;
  co.itSkill = 10000;
  for (int expected : {156000, 215360}) {
    ASSERT_TRUE(Apply(cmd::StartUpgrade{1}));
    // Each turn brings the running upgrade one day closer to its end. Money is refilled daily so
    // that running costs cannot get in the way of the next upgrade's price.
    while (co.upgradeDay > 0) {
      save().NewTurn(ctx());
      CloseAll();
      co.money = 1000000;
    }
    EXPECT_EQ(co.playMax, expected);
    EXPECT_EQ(co.upgradeID, 0);
  }
  EXPECT_EQ(co.upgrade[1], 2);
}

// Each switch adds the new option and takes the old one off in single precision, so a round trip
// may leave a unit in the last place; replays of a stored game depend on exactly these values.
TEST_F(ActionsTest, TacticSwitchesAddTheNewAndTakeOffTheOldInSinglePrecision) {
  struct Row {
    const char* key;
    int first, second;
    // A pointer to member lets one table check different factors of the company.
    float Company::*factor;
    float expected;
  } rows[] = {
      {"holidayReturnPlan", 2, 1, &Company::eCPMPercentage, 0x1.666668p-1f},  // 0.7f is 0x1.666666p-1
      {"holidayReturnPlan", 2, 1, &Company::mongerNewFactor, 1.0f},
      {"holidayReturnPlan", 3, 3, &Company::eCPMPercentage, 0x1.fffffep-1f},  // once: exactly 1
      {"greenPlan", 4, 1, &Company::honorChangeBase, 0x1.a37p-14f},           // 0.0001f is 0x1.a36e2ep-14
      {"normalSeparate", 4, 1, &Company::eCPMPercentage, 0.7f},
  };
  for (const Row& r : rows) {
    Company& co = company();
    // Puts every tactic back to option 1, so rounding left by one row cannot reach the next. The
    // assignment goes into the same object, so the reference stays valid.
    co = Company("X", 100000000);
    dm->Execute(cmd::ChangeTactic{r.key, r.first});
    // Choosing the option already held is not skipped. For option 3 twice, 0.7 + 0.3 gives 1, then
    // 0.3 is added and taken off again, which ends one unit below 1.
    dm->Execute(cmd::ChangeTactic{r.key, r.second});
    CloseAll();
    // An exact comparison on purpose: EXPECT_FLOAT_EQ tolerates a few units in the last place and
    // would hide the difference this test is about.
    EXPECT_EQ(co.*r.factor, r.expected) << r.key << " " << r.first << "→" << r.second;
  }
}

TEST_F(ActionsTest, EveryTacticOptionMovesItsFactorsByItsTableValues) {
  // From a new company (every tactic at option 1): what each of the sixteen options changes.
  struct Row {
    const char* key;
    int option;
    // The greenPlan rows derive from one value g: mongerNew is 0.06g, mongerLeak -0.005g,
    // honorBase -0.1g and honorFactor -0.06g. For g = 0.35 that gives 0.021, -0.00175, -0.035 and
    // -0.021. In the holidayReturnPlan rows mongerNew is half of share.
    float share, mongerNew, developerNew, mongerLeak, honorBase, honorFactor;
    int constCost;
  } rows[] = {
      {"holidayReturnPlan", 1, 0, 0, 0, 0, 0, 0, 0},
      {"holidayReturnPlan", 2, 0.16f, 0.08f, 0, 0, 0, 0, 0},
      {"holidayReturnPlan", 3, 0.3f, 0.15f, 0, 0, 0, 0, 0},
      {"holidayReturnPlan", 4, 0.51f, 0.255f, 0, 0, 0, 0, 0},
      {"newStarPlan", 1, 0, 0, 0, 0, 0, 0, 0},
      {"newStarPlan", 2, 0, 0, 0.09f, 0, 0, 0, 20000},
      {"newStarPlan", 3, 0, 0, 0.2f, 0, 0, 0, 40000},
      {"newStarPlan", 4, 0, 0, 0.26f, 0, 0, 0, 80000},
      {"greenPlan", 1, 0, 0, 0, 0, 0, 0, 0},
      {"greenPlan", 2, 0, -0.009f, 0, 0.00075f, 0.015f, 0.009f, 0},    // g = -0.15
      {"greenPlan", 3, 0, 0.009f, 0, -0.00075f, -0.015f, -0.009f, 0},  // g = 0.15
      {"greenPlan", 4, 0, 0.021f, 0, -0.00175f, -0.035f, -0.021f, 0},  // g = 0.35
      {"normalSeparate", 1, 0, 0, 0, 0, 0, 0, 0},
      {"normalSeparate", 2, -0.1f, 0, 0.05f, 0, 0, 0, 0},
      {"normalSeparate", 3, -0.25f, 0, 0.1f, 0, 0, 0, 0},
      {"normalSeparate", 4, -0.4f, 0.05f, 0.15f, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    Company& co = company();
    co = Company("X", 100000000);
    // A copy taken before the command, so the checks below compare changes and do not depend on a
    // new company's starting values.
    const Company fresh = co;
    dm->Execute(cmd::ChangeTactic{r.key, r.option});
    CloseAll();
    const std::string what = std::string(r.key) + " option " + std::to_string(r.option);
    // The tolerance absorbs single-precision rounding of the sum and the difference, yet stays far
    // below the smallest change in the table, 0.00075.
    EXPECT_NEAR(co.eCPMPercentage - fresh.eCPMPercentage, r.share, 1e-6f) << what;
    EXPECT_NEAR(co.mongerNewFactor - fresh.mongerNewFactor, r.mongerNew, 1e-6f) << what;
    EXPECT_NEAR(co.developerNewFactor - fresh.developerNewFactor, r.developerNew, 1e-6f) << what;
    EXPECT_NEAR(co.mongerLeakFactor - fresh.mongerLeakFactor, r.mongerLeak, 1e-6f) << what;
    EXPECT_NEAR(co.honorChangeBase - fresh.honorChangeBase, r.honorBase, 1e-6f) << what;
    EXPECT_NEAR(co.honorChangeFactor - fresh.honorChangeFactor, r.honorFactor, 1e-6f) << what;
    EXPECT_EQ(co.constCost - fresh.constCost, r.constCost) << what;
    // No tactic option may move this factor, so it has no column in the table.
    EXPECT_FLOAT_EQ(co.developerLeakFactor, fresh.developerLeakFactor) << what;
  }
}

TEST_F(ActionsTest, TacticExamples) {
  Company& co = company();
  // Calls the company's method directly instead of going through a command. From a new company,
  // 0.7 - 0.4 leaves 0.3.
  co.NormalSeparateChoice(ctx(), 4);
  EXPECT_FLOAT_EQ(co.eCPMPercentage, 0.3f);
  EXPECT_FLOAT_EQ(co.mongerNewFactor, 1.05f);
  EXPECT_FLOAT_EQ(co.developerNewFactor, 1.15f);
  // Less than the plan's cost of 80000. This brings up a warning but is no refusal: the plan and
  // its cost are in force afterwards.
  co.money = 50000;
  co.NewStarPlanChoice(ctx(), 4);
  EXPECT_EQ(co.constCost, 80000);
  EXPECT_EQ(Refusal(), "lacking");
  EXPECT_EQ(co.newStarPlan, 4);
  // The old option's 80000 is taken off before 20000 counts, so the cost is 20000 and not 100000.
  co.NewStarPlanChoice(ctx(), 2);
  EXPECT_EQ(co.constCost, 20000);
  CloseAll();
  const float base = co.honorChangeBase;
  co.GreenPlanChoice(ctx(), 4);
  EXPECT_NEAR(co.honorChangeBase, base - 0.035f, 1e-6f);
  EXPECT_LT(co.honorChangeBase, 0.0f);
}

// An unknown key and an unknown option are both reported, but the option is stored all the same.
// Switching away from it then reports it again, because the old option's values have to be looked
// up to take them off.
TEST_F(ActionsTest, UnknownTacticsAreLogged) {
  Company& co = company();
  dm->Execute(cmd::ChangeTactic{"nothing", 2});
  EXPECT_TRUE(log.HasError("没有这种条件"));
  dm->Execute(cmd::ChangeTactic{"greenPlan", 7});
  EXPECT_TRUE(log.HasError("没有这种条件选项：7"));
  EXPECT_EQ(co.greenPlan, 7);
  log.Clear();
  dm->Execute(cmd::ChangeTactic{"greenPlan", 1});
  EXPECT_TRUE(log.HasError("没有这种条件选项：7")) << "the stored option is reported on the next switch";
  EXPECT_EQ(co.greenPlan, 1);
}

TEST_F(ActionsTest, FairPricesAndTickets) {
  Company& co = company();
  co.money = 204799;
  // The arguments are length and level. A length unit is 30 days, so length 2 runs for 60, and
  // this fair costs 204800: one less is refused, the exact amount passes and leaves 0.
  Apply(cmd::OpenFair{2, 3});
  EXPECT_EQ(Refusal(), "money");
  EXPECT_EQ(co.money, 204799);
  co.money = 204800;
  Apply(cmd::OpenFair{2, 3});
  EXPECT_EQ(co.money, 0);
  EXPECT_EQ(co.recruitmentFairTime, 60);
  EXPECT_EQ(co.recruitmentRate, 4 + 11);
  EXPECT_EQ(co.recruitmentRate2, 4);
  // The money is 0 by now, yet the answer is "fair": a running fair is reported ahead of the
  // price.
  Apply(cmd::OpenFair{1, 1});
  EXPECT_EQ(Refusal(), "fair");

  // Ends the running fair by hand, including the rates it had raised, so that the ticket check can
  // be reached.
  co.recruitmentFairTime = 0;
  co.recruitmentRate = 4;
  co.recruitmentRate2 = 0;
  save().recruitmentFair = 9;
  Apply(cmd::OpenFair{5, 6});
  EXPECT_EQ(Refusal(), "tickets");
  EXPECT_EQ(save().recruitmentFair, 9);
  save().recruitmentFair = 10;
  // Level 6 is paid with ten tickets. It opens although the money is 0, and 7 × 30 gives 210 days.
  Apply(cmd::OpenFair{7, 6});
  EXPECT_EQ(save().recruitmentFair, 0);
  EXPECT_EQ(co.recruitmentFairTime, 210);
}

// A refusal leaves the tickets, the boosts and the money as they were, whichever check refuses.
TEST_F(ActionsTest, ARefusedFairChangesNothing) {
  struct Case {
    int level, tickets, length;
    int money;
    const char* refusal;
  };
  // The rows with negative money hold enough tickets, so the debt alone refuses them. Nine tickets
  // are one short for level 6, whatever the money. In the last row tickets do not help, because
  // level 2 is paid in money.
  for (const Case c : {Case{4, 1, 1, -1, "money"}, Case{5, 3, 16, -500000, "money"}, Case{6, 10, 2, -1, "money"},
                       Case{6, 9, 1, 100000, "tickets"}, Case{2, 5, 16, 204799, "money"}}) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", money " + std::to_string(c.money));
    Company& co = company();
    co.recruitmentFairTime = 0;
    co.money = c.money;
    // Recognisable values: a refused command that stored its boosts too early would overwrite
    // them.
    co.recruitmentFairRate = 1;
    co.recruitmentFairRate2 = 2;
    save().recruitmentFair = c.tickets;
    const std::size_t news = save().news.lines().size();
    // Asks for the refusal's message key directly; the command below must then refuse for the same
    // reason.
    EXPECT_STREQ(co.RecruitmentFairRefusal(save(), c.length, c.level),
                 c.refusal == std::string("money") ? "Upgrade.moneyLess" : "Employee.recruitmentFairTicketHas");
    EXPECT_FALSE(Apply(cmd::OpenFair{c.length, c.level}));
    EXPECT_EQ(Refusal(), c.refusal);
    EXPECT_EQ(save().recruitmentFair, c.tickets) << "the tickets stay with the player";
    EXPECT_EQ(co.money, c.money);
    EXPECT_EQ(co.recruitmentFairRate, 1);
    EXPECT_EQ(co.recruitmentFairRate2, 2);
    EXPECT_EQ(co.recruitmentFairTime, 0);
    EXPECT_EQ(save().news.lines().size(), news);
  }
  // With the money back above zero the same tickets open the fair.
  company().money = 0;
  // Three tickets are the price of level 5, and a balance of exactly 0 is enough, since just a
  // debt refuses.
  save().recruitmentFair = 3;
  EXPECT_EQ(company().RecruitmentFairRefusal(save(), 16, 5), nullptr);
  EXPECT_TRUE(Apply(cmd::OpenFair{16, 5}));
  EXPECT_EQ(save().recruitmentFair, 0);
  EXPECT_EQ(company().recruitmentFairTime, 480);
}

TEST_F(ActionsTest, FairEndRestoresTheRates) {
  Company& co = company();
  co.money = 10000;
  Apply(cmd::OpenFair{1, 1});
  EXPECT_EQ(co.recruitmentRate, 10);
  // A fair of length 1 lasts 30 turns. Its boost of 6 lifts the rate from 4 to 10 and is taken off
  // again when the time runs out.
  for (int i = 0; i < 30; ++i) {
    save().NewTurn(ctx());
    CloseAll();
    co.money = 10000;
  }
  EXPECT_EQ(co.recruitmentFairTime, 0);
  EXPECT_EQ(co.recruitmentRate, 4);
  EXPECT_EQ(co.recruitmentFairRate, 6) << "the boost itself stays stored";
}

TEST_F(ActionsTest, SalaryRangeChecksThenSets) {
  struct Case {
    bool max;
    int amount;
    const char* refusal;  // "" when it applies
    int salaryMax, salaryMin;
  };
  // Equal limits are allowed: a maximum of 1000 passes over a minimum of 1000, while 999 is
  // refused. The minimum may go down to 0 and up to the maximum.
  for (const Case c : {Case{true, 1500, "", 1500, 1000}, Case{true, 1000, "", 1000, 1000},
                       Case{true, 999, "max below min", 2000, 1000}, Case{true, 0, "max below min", 2000, 1000},
                       Case{false, 2000, "", 2000, 2000}, Case{false, 0, "", 2000, 0},
                       Case{false, 2001, "min above max", 2000, 1000}}) {
    SCOPED_TRACE(std::string(c.max ? "max " : "min ") + std::to_string(c.amount));
    Company& co = company();
    co.salaryMax = 2000;
    co.salaryMin = 1000;
    // Both branches are wrapped in Command because the two command types differ and the
    // conditional needs one common type.
    const Command set = c.max ? Command(cmd::SetSalaryMax{c.amount}) : Command(cmd::SetSalaryMin{c.amount});
    // Must be asked before the command runs, since applying it changes the limits that the check
    // compares with.
    const bool asked = dm->Check(set).has_value();
    const bool applied = Apply(set);
    EXPECT_EQ(applied, *c.refusal == '\0');
    EXPECT_EQ(asked, !applied) << "the refusal asked first is the one the setter shows";
    EXPECT_EQ(Refusal(), c.refusal);
    EXPECT_EQ(co.salaryMax, c.salaryMax);
    EXPECT_EQ(co.salaryMin, c.salaryMin);
  }
}

TEST_F(ActionsTest, FirstFairTipPaysItsGiftOnceWhenClosed) {
  const int money = company().money;
  ASSERT_TRUE(save().ShowFirstFairTip(ctx()));
  ASSERT_NE(sm->Top(), nullptr);
  EXPECT_EQ(sm->Top()->title, "First fair");
  EXPECT_EQ(company().money, money) << "paid when the hint is closed";
  // Closing the hint is what pays the gift of 2500. The next call reports false and opens nothing,
  // so the gift cannot be collected twice.
  sm->CloseAlert(sm->Top()->id);
  EXPECT_EQ(company().money, money + 2500);
  EXPECT_FALSE(save().ShowFirstFairTip(ctx()));
  EXPECT_EQ(sm->Top(), nullptr);
}

TEST_F(ActionsTest, LoansLendOwePayLaterAndSayIt) {
  struct Case {
    bool heart;
    int money, price;
    float rate;  // the common loan's draw
    // Worked for a rate of 15.3: 10100 × 15.3 = 154530, plus 10000 makes 164530 lent; × 1.14 =
    // 187564.2, cut to 187564 owed.
    int lent, owed;
  };
  // Heart: 16001 × 0.5 = 8000.5; × 0.3 + 10000 = 12400.15 → 12400; × 1.06f = 13143.999 → 13143.
  // Common: 100 + 20000 × 0.5 = 10100; × rate + 10000, owed × 1.14.
  for (const Case c :
       {Case{true, 16001, 0, 0, 12400, 13143}, Case{false, 20000, 100, 12.0f, 131200, 149568},
        Case{false, 20000, 100, 18.0f, 191800, 218652}, Case{false, 20000, 100, 15.3f, 164530, 187564}}) {
    SCOPED_TRACE(std::string(c.heart ? "heart" : "common ") + std::to_string(c.rate));
    save().heartLoan = save().commonLoan = 0;
    company().money = c.money;
    company().price = c.price;
    company().salaryCount = 0;
    const int draws = rng.RealDraws();
    // Scripted just for the common loan, which draws once. The heart loan draws nothing, and a
    // value left unused would be picked up by a later row.
    if (!c.heart) rng.PushReal(c.rate);
    const int lent = c.heart ? save().TakeHeartLoan() : save().TakeCommonLoan(rng);
    EXPECT_EQ(rng.RealDraws(), draws + (c.heart ? 0 : 1));
    EXPECT_EQ(lent, c.lent);
    EXPECT_EQ(company().money, c.money + c.lent);
    EXPECT_EQ(c.heart ? save().heartLoan : save().commonLoan, c.owed);
    // The countdown starts at 360 turns, which is twelve months of 30 days.
    EXPECT_EQ(c.heart ? save().heartLoanTurn : save().commonLoanTurn, 360);
    EXPECT_TRUE(c.heart ? save().HasHeartLoan() : save().HasCommonLoan());
    const NewsLine& line = save().news.lines().back();
    EXPECT_EQ(line.key, "News.loanTaken");
    EXPECT_EQ(line.args, (std::vector<std::string>{std::to_string(c.lent), std::to_string(c.owed)}));
  }
}

// Without a company both loans return 0 and leave no debt and no news line behind.
TEST_F(ActionsTest, LoansWithoutACompanyChangeNothing) {
  save().company.reset();
  const std::size_t lines = save().news.lines().size();
  EXPECT_EQ(save().TakeHeartLoan(), 0);
  EXPECT_EQ(save().TakeCommonLoan(rng), 0);
  EXPECT_EQ(save().heartLoan, 0);
  EXPECT_EQ(save().commonLoan, 0);
  EXPECT_EQ(save().news.lines().size(), lines);
}

}  // namespace
}  // namespace qf::testing
