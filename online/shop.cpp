// The point shop's local refusals and the effects of its four items.
#include "online/shop.h"

#include "core/safe_math.h"
#include "core/save_data.h"
#include "platform/random.h"

namespace qf {

std::optional<ShopRefusal> RefuseShopItem(const SaveData& save, int id) {
  if (id == 4 && save.commonLoan >= 1) return ShopRefusal{"loanHasTitle", "loanHasTip"};
  if (id == 3 && save.heartLoan >= 1) return ShopRefusal{"loanHasTitle", "loanHasTip"};
  if (id == 1 && save.medicine1) return ShopRefusal{"medicineUsedTitle", "medicineUsedTip"};
  return std::nullopt;
}

int ShopPrice(int id) {
  switch (id) {
    case 1: return 60;
    case 2: return 20;
    case 3: return 40;
    case 4: return 40;
    default: return 0;
  }
}

void ApplyShopItem(SaveData& save, int id, Random& random) {
  switch (id) {
    case 1:
      save.life = SatAdd(save.life, 10);
      save.medicine1 = true;
      break;
    case 2:
      save.recruitmentFair = SatAdd(save.recruitmentFair, 1);
      break;
    case 3: {
      if (!save.company) return;
      const float P = save.company->GetPrice();
      const int A = TruncToInt(P * 0.3f + 10000.0f);
      save.company->money = SatAdd(save.company->money, A);
      save.heartLoanTurn = 360;
      // The repayment is reckoned from the amount already truncated.
      save.heartLoan = SatAdd(save.heartLoan, TruncToInt(static_cast<float>(A) * 1.06f));
      save.AddNews("News.loanTaken", {std::to_string(A), std::to_string(save.heartLoan)});
      break;
    }
    case 4: {
      if (!save.company) return;
      const float P = save.company->GetPrice();
      const float r = random.RangeF(12.0f, 18.0f);
      const int B = TruncToInt(P * r + 10000.0f);
      save.company->money = SatAdd(save.company->money, B);
      save.commonLoanTurn = 360;
      save.commonLoan = SatAdd(save.commonLoan, TruncToInt(static_cast<float>(B) * 1.14f));
      save.AddNews("News.loanTaken", {std::to_string(B), std::to_string(save.commonLoan)});
      break;
    }
    default:
      break;
  }
}

}  // namespace qf
