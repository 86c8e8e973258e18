// One entry of the rival ranking (a rival, or the player's own company) and its daily change.
#pragma once

#include <string>

namespace qf {

struct DayContext;

class TopCompany {
 public:
  std::string name;
  int price = 0;
  int play = 0;
  bool isSelf = false;

  void SetData(const DayContext& ctx, const std::string& name, int price, bool isSelf);
  // Returns false when the entry removed itself from the ranking.
  bool NewTurn(const DayContext& ctx);
  // The day of every entry in the game's ranking, from the last to the first.
  static void RankingDay(const DayContext& ctx);
};

}  // namespace qf
