// The point shop: its local refusals and which game operation each of its four items is.
#include "online/shop.h"

#include "core/save_data.h"

namespace qf {

std::optional<ShopRefusal> RefuseShopItem(const SaveData& save, int id) {
  if (id == 4 && save.HasCommonLoan()) return ShopRefusal{"loanHasTitle", "loanHasTip"};
  if (id == 3 && save.HasHeartLoan()) return ShopRefusal{"loanHasTitle", "loanHasTip"};
  if (id == 1 && save.medicine1) return ShopRefusal{"medicineUsedTitle", "medicineUsedTip"};
  return std::nullopt;
}

void ApplyShopItem(SaveData& save, int id, Random& random) {
  switch (id) {
    case 1: save.TakeMedicine(); break;
    case 2: save.AddFairTicket(); break;
    case 3: save.TakeHeartLoan(); break;
    case 4: save.TakeCommonLoan(random); break;
    default: break;
  }
}

}  // namespace qf
