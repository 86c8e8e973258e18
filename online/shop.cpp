// The point shop: which game command each of its four items is.
#include "online/shop.h"

#include "core/data_manager.h"

namespace qf {

std::optional<Command> ShopCommand(int id) {
  switch (id) {
    case 1: return cmd::TakeMedicine{};
    case 2: return cmd::AddFairTicket{};
    case 3: return cmd::TakeHeartLoan{};
    case 4: return cmd::TakeCommonLoan{};
    default: return std::nullopt;
  }
}

std::optional<ShopRefusal> RefuseShopItem(const SaveData& save, int id) {
  const std::optional<Command> item = ShopCommand(id);
  if (!item) return std::nullopt;
  const std::optional<Refusal> refusal = Check(*item, save);
  if (!refusal || !refusal->text || !refusal->title) return std::nullopt;  // the shop's refusals have both
  return ShopRefusal{refusal->title, refusal->text};
}

void ApplyShopItem(DataManager& game, int id) {
  if (const std::optional<Command> item = ShopCommand(id)) game.Execute(*item);
}

}  // namespace qf
