// Forecasts of the finances view: the next pay day and the loans in force.
#include "core/finances.h"

#include <algorithm>

#include "core/save_data.h"

namespace qf {

PayDayForecast NextPayDay(const SaveData& game) {
  PayDayForecast f;
  if (!game.company) return f;
  f.inDays = std::max(0, SaveData::MONTH_DAYS - game.day);
  f.fixedCost = game.company->constCost;
  for (const auto& e : game.employees) {
    if (!e || e->status == Employee::Status::UNEMPLOYED) continue;
    // On notice, a person counts down one a day and leaves when the count reaches 0.
    if (e->quitting >= 0 && e->quitting <= f.inDays + 1) continue;
    f.salaries += e->salary;
  }
  return f;
}

namespace {
// The date `steps` day steps after the one the game shows (months of 30 days, years of 12).
void DateAfter(const SaveData& game, int steps, LoanInForce& loan) {
  const std::int64_t index =
      (std::int64_t(game.year) - 1) * 360 + std::int64_t(game.month - 1) * 30 + (game.day - 1) + steps;
  loan.year = int(index / 360) + 1;
  loan.month = int(index % 360 / 30) + 1;
  loan.day = int(index % 30) + 1;
}
}  // namespace

std::vector<LoanInForce> LoansInForce(const SaveData& game) {
  std::vector<LoanInForce> loans;
  // A countdown of 1 or more is repaid at the day step where it reaches 0.
  auto add = [&](bool heart, int turn, int owed, int lent) {
    if (turn < 1) return;
    LoanInForce l;
    l.heart = heart;
    l.owed = owed;
    l.lent = lent;
    l.inDays = turn - 1;
    DateAfter(game, l.inDays, l);
    loans.push_back(l);
  };
  const Ledger* books = game.company ? &game.company->ledger : nullptr;
  add(true, game.heartLoanTurn, game.heartLoan, books ? books->heartLoanLent : 0);
  add(false, game.commonLoanTurn, game.commonLoan, books ? books->commonLoanLent : 0);
  std::stable_sort(loans.begin(), loans.end(),
                   [](const LoanInForce& a, const LoanInForce& b) { return a.inDays < b.inDays; });
  return loans;
}

}  // namespace qf
