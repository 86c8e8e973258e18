// The point shop's local refusals and the effects of its items on the game.
#include <gtest/gtest.h>

#include <limits>

#include "online/shop.h"
#include "tests/online/core_fixture.h"

namespace qf {
namespace {

class ShopTest : public testing::OnlineCoreTest {
 protected:
  void SetUp() override {
    OnlineCoreTest::SetUp();
    NewGame();
  }
  SaveData& save() { return *dm->save; }
  Company& company() { return *dm->save->company; }
};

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
  ApplyShopItem(save(), 1, rng);
  EXPECT_EQ(save().life, life + 10);
  EXPECT_TRUE(save().medicine1);
  const int tickets = save().recruitmentFair;
  ApplyShopItem(save(), 2, rng);
  EXPECT_EQ(save().recruitmentFair, tickets + 1);
  save().recruitmentFair = std::numeric_limits<int>::max();
  ApplyShopItem(save(), 2, rng);
  EXPECT_EQ(save().recruitmentFair, std::numeric_limits<int>::max());
}

TEST_F(ShopTest, HeartLoanInSinglePrecisionTruncated) {
  company().money = 16001;
  company().price = 0;
  company().salaryCount = 0;
  const float P = company().GetPrice();  // 8000.5
  ASSERT_EQ(P, 8000.5f);
  const int draws = rng.RealDraws();
  ApplyShopItem(save(), 3, rng);
  const int A = static_cast<int>(P * 0.3f + 10000.0f);  // 12400 (12400.15 in single precision)
  EXPECT_EQ(A, 12400);
  EXPECT_EQ(company().money, 16001 + A);
  EXPECT_EQ(save().heartLoanTurn, 360);
  EXPECT_EQ(save().heartLoan, static_cast<int>(float(A) * 1.06f));
  EXPECT_EQ(save().heartLoan, 13143);  // 1.06f is a little below 1.06: 13143.999 truncates down
  EXPECT_EQ(rng.RealDraws(), draws);
}

TEST_F(ShopTest, CommonLoanDrawsItsRateOnce) {
  for (float r : {12.0f, 18.0f, 15.3f}) {
    SCOPED_TRACE(r);
    save().commonLoan = 0;
    company().money = 20000;
    company().price = 100;
    company().salaryCount = 0;
    const float P = company().GetPrice();
    const int draws = rng.RealDraws();
    rng.PushReal(r);
    ApplyShopItem(save(), 4, rng);
    EXPECT_EQ(rng.RealDraws(), draws + 1);
    const int B = static_cast<int>(P * r + 10000.0f);
    EXPECT_EQ(company().money, 20000 + B);
    EXPECT_EQ(save().commonLoanTurn, 360);
    EXPECT_EQ(save().commonLoan, static_cast<int>(float(B) * 1.14f));
  }
}

TEST_F(ShopTest, HugeAmountsSaturateInsteadOfOverflowing) {
  company().money = std::numeric_limits<int>::max() - 5;
  company().price = std::numeric_limits<int>::max();
  rng.PushReal(18.0f);
  ApplyShopItem(save(), 4, rng);
  EXPECT_EQ(company().money, std::numeric_limits<int>::max());
  EXPECT_EQ(save().commonLoan, std::numeric_limits<int>::max());
  save().life = std::numeric_limits<int>::max() - 3;
  ApplyShopItem(save(), 1, rng);
  EXPECT_EQ(save().life, std::numeric_limits<int>::max());
}

TEST_F(ShopTest, UnknownItemChangesNothing) {
  const int money = company().money;
  ApplyShopItem(save(), 0, rng);
  ApplyShopItem(save(), 5, rng);
  EXPECT_EQ(company().money, money);
  EXPECT_EQ(save().heartLoan, 0);
  EXPECT_EQ(save().commonLoan, 0);
}

}  // namespace
}  // namespace qf
