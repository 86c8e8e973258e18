// The point shop's local refusals and the effects of its items on the game.
#include <gtest/gtest.h>

#include <limits>

#include "online/shop.h"
#include "tests/online/core_fixture.h"

namespace qf {
namespace {

// The base SetUp has to run before NewGame(), and save() and company() dereference pointers, so
// they are only for use after both.
class ShopTest : public testing::OnlineCoreTest {
 protected:
  void SetUp() override {
    OnlineCoreTest::SetUp();
    NewGame();
  }
  SaveData& save() { return *dm->save; }
  Company& company() { return *dm->save->company; }
};

// Owning 50 tickets does not block item 2, and the unknown id 99 is not refused here either;
// ApplyShopItem ignores unknown ids instead.
TEST_F(ShopTest, RefusalsBeforeAnyRequest) {
  EXPECT_FALSE(RefuseShopItem(save(), 1));
  EXPECT_FALSE(RefuseShopItem(save(), 2));
  EXPECT_FALSE(RefuseShopItem(save(), 3));
  EXPECT_FALSE(RefuseShopItem(save(), 4));
  EXPECT_FALSE(RefuseShopItem(save(), 99));
  save().medicine1 = true;
  save().heartLoan = 1;
  save().commonLoan = 1;
  save().recruitmentFair = 50;
  EXPECT_EQ(RefuseShopItem(save(), 1)->titleKey, "medicineUsedTitle");
  EXPECT_EQ(RefuseShopItem(save(), 1)->textKey, "medicineUsedTip");
  EXPECT_EQ(RefuseShopItem(save(), 3)->titleKey, "loanHasTitle");
  EXPECT_EQ(RefuseShopItem(save(), 4)->textKey, "loanHasTip");
  EXPECT_FALSE(RefuseShopItem(save(), 2));
  save().heartLoan = 0;
  save().commonLoan = -3;  // only an amount of 1 or more refuses
  EXPECT_FALSE(RefuseShopItem(save(), 3));
  EXPECT_FALSE(RefuseShopItem(save(), 4));
}

TEST_F(ShopTest, MedicineAndTicket) {
  const int life = save().life;
  ApplyShopItem(*dm, 1);
  EXPECT_EQ(save().life, life + 10);
  EXPECT_TRUE(save().medicine1);
  const int tickets = save().recruitmentFair;
  ApplyShopItem(*dm, 2);
  EXPECT_EQ(save().recruitmentFair, tickets + 1);
  // One more ticket at the largest int must leave the count there, not wrap it to a negative
  // number.
  save().recruitmentFair = std::numeric_limits<int>::max();
  ApplyShopItem(*dm, 2);
  EXPECT_EQ(save().recruitmentFair, std::numeric_limits<int>::max());
}

TEST_F(ShopTest, HeartLoanInSinglePrecisionTruncated) {
  company().money = 16001;
  company().price = 0;
  company().salaryCount = 0;
  const float P = company().GetPrice();  // 8000.5
  ASSERT_EQ(P, 8000.5f);
  // The draw counter is compared before and after to show that this loan, unlike item 4, uses no
  // random number.
  const int draws = rng.RealDraws();
  ApplyShopItem(*dm, 3);
  EXPECT_EQ(company().money, 16001 + 12400);  // 8000.5 × 0.3 + 10000 = 12400.15, truncated
  EXPECT_EQ(save().heartLoanTurn, 360);
  // The debt is taken from the truncated 12400, not from 12400.15, which would have given 13144.
  EXPECT_EQ(save().heartLoan, 13143);  // 1.06f is a little below 1.06: 13143.999 truncates down
  EXPECT_EQ(rng.RealDraws(), draws);
}

TEST_F(ShopTest, CommonLoanDrawsItsRateOnce) {
  // Valuation 100 + 20000 × 0.5 = 10100; the loan is valuation × rate + 10000, owed × 1.14.
  struct Case {
    float rate;
    int amount, owed;
  };
  // For 15.3: 10100 × 15.3 + 10000 = 164530, and 164530 × 1.14 = 187564.2, truncated to 187564.
  for (const Case c : {Case{12.0f, 131200, 149568}, Case{18.0f, 191800, 218652}, Case{15.3f, 164530, 187564}}) {
    SCOPED_TRACE(c.rate);
    // Loan, money, price and salaries are reset each round, so every case starts from the same
    // valuation of 10100.
    save().commonLoan = 0;
    company().money = 20000;
    company().price = 100;
    company().salaryCount = 0;
    ASSERT_EQ(company().GetPrice(), 10100.0f);
    const int draws = rng.RealDraws();
    // The queued value is what the next real draw returns, which makes the rate known in advance.
    rng.PushReal(c.rate);
    ApplyShopItem(*dm, 4);
    EXPECT_EQ(rng.RealDraws(), draws + 1);
    EXPECT_EQ(company().money, 20000 + c.amount);
    EXPECT_EQ(save().commonLoanTurn, 360);
    EXPECT_EQ(save().commonLoan, c.owed);
  }
}

// Price and half the money alone come to about 3.2 billion, already beyond int before the rate of
// 18 is applied. Life starts 3 below the limit, so adding 10 would pass it by 7.
TEST_F(ShopTest, HugeAmountsSaturateInsteadOfOverflowing) {
  company().money = std::numeric_limits<int>::max() - 5;
  company().price = std::numeric_limits<int>::max();
  rng.PushReal(18.0f);
  ApplyShopItem(*dm, 4);
  EXPECT_EQ(company().money, std::numeric_limits<int>::max());
  EXPECT_EQ(save().commonLoan, std::numeric_limits<int>::max());
  save().life = std::numeric_limits<int>::max() - 3;
  ApplyShopItem(*dm, 1);
  EXPECT_EQ(save().life, std::numeric_limits<int>::max());
}

// 0 and 5 lie just outside the valid ids 1 to 4, on either side.
TEST_F(ShopTest, UnknownItemChangesNothing) {
  const int money = company().money;
  ApplyShopItem(*dm, 0);
  ApplyShopItem(*dm, 5);
  EXPECT_EQ(company().money, money);
  EXPECT_EQ(save().heartLoan, 0);
  EXPECT_EQ(save().commonLoan, 0);
}

}  // namespace
}  // namespace qf
