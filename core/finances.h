// What the finances view forecasts from the game: the next pay day and the loans in force.
#pragma once

#include <cstdint>
#include <vector>

namespace qf {

class SaveData;

struct PayDayForecast {
  int inDays = 0;             ///< day steps before the one that pays (0: the next day step pays)
  std::int64_t salaries = 0;  ///< what the staff who are still there then are paid
  int fixedCost = 0;          ///< the monthly fixed cost charged the same day
};
// Pay day is day 30: its day step pays every salary and the fixed cost. Staff whose notice ends
// before then are left out (they are paid their part on their last day).
PayDayForecast NextPayDay(const SaveData& game);

struct LoanInForce {
  bool heart = false;                ///< the heart loan; else the common loan
  int lent = 0;                      ///< what it brought (0 when it was taken before the books began)
  int owed = 0;                      ///< what is taken from the cash when it falls due
  int inDays = 0;                    ///< day steps before the one that repays it (0: the next one)
  int year = 0, month = 0, day = 0;  ///< the date of the day it is repaid
};
// The loans still to be repaid, the sooner first.
std::vector<LoanInForce> LoansInForce(const SaveData& game);

}  // namespace qf
