// The point shop's rules on the game side: which purchases are refused before asking the server,
// and what an accepted purchase does to the current game.
#pragma once

#include <optional>
#include <string>

namespace qf {

class Random;
class SaveData;

struct ShopRefusal {
  std::string titleKey;
  std::string textKey;
};

// The refusal for item `id` in this game, or nothing when the server may be asked.
std::optional<ShopRefusal> RefuseShopItem(const SaveData& save, int id);

// The effect of an accepted purchase of item `id` (1 medicine, 2 fair ticket, 3 heart loan,
// 4 common loan; others change nothing): the game's own operations (SaveData::TakeHeartLoan, ...).
// Item 4 makes one real draw from 12 to 18.
void ApplyShopItem(SaveData& save, int id, Random& random);

}  // namespace qf
