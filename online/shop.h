// The point shop on the game side: which game command each item is, so that a purchase is refused
// before asking the server by the command's own checks and applied by it once accepted.
#pragma once

#include <optional>
#include <string>

#include "core/commands.h"

namespace qf {

class DataManager;
class SaveData;

struct ShopRefusal {
  std::string titleKey;
  std::string textKey;
};

// The command of item `id`: 1 medicine, 2 fair ticket, 3 heart loan, 4 common loan (one real draw
// from 12 to 18); none for the others, which change nothing.
std::optional<Command> ShopCommand(int id);

// The refusal for item `id` in this game, or nothing when the server may be asked.
std::optional<ShopRefusal> RefuseShopItem(const SaveData& save, int id);

// The effect of an accepted purchase of item `id` on the game in play, through the game's door.
void ApplyShopItem(DataManager& game, int id);

}  // namespace qf
