// The company's books: every change of its money by kind, the month statements and the cash at the
// start of each of the last days (for the day's change and the runway).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace qf {

// What moved the money. The order is the order of the lines in a statement; new kinds go last, so
// that saved books keep their meaning (they are saved by name).
enum class MoneyKind : int {
  Earnings,      ///< the day's booked earnings
  Salaries,      ///< pay day's salaries and the last partial pay of those who leave
  FixedCost,     ///< the monthly fixed cost of the tactics
  Upgrades,      ///< the price of an upgrade started
  Fairs,         ///< recruitment fairs paid with money
  EventFine,     ///< the company event that fines the company
  AccidentPay,   ///< the staff event of the fatal accident: a month's salary paid at once
  BirthdayGift,  ///< the parents' gift on a birthday
  FairGift,      ///< the gift that comes with the first fair's hint
  LoanTaken,     ///< the amount a shop loan brings
  LoanRepaid,    ///< a loan's sum owed, taken when it falls due
};
inline constexpr std::size_t kMoneyKinds = 11;

// The name a kind is saved and printed under ("earnings", "loanRepaid", ...); its label's text key
// is "Finance.kind." followed by it.
std::string_view MoneyKindName(MoneyKind kind);
std::optional<MoneyKind> MoneyKindFromName(std::string_view name);

// One month of the books: the cash it opened with, what each kind added or took, the cash it closed
// with (for the month in progress: the cash now). The lines always add up to closing − opening.
struct MonthStatement {
  int year = 0;
  int month = 0;
  int fromDay = 1;  ///< 1, or the day the books of an older game began in this month
  int opening = 0;
  int closing = 0;
  std::array<std::int64_t, kMoneyKinds> lines{};

  std::int64_t& line(MoneyKind k) { return lines[std::size_t(k)]; }
  std::int64_t line(MoneyKind k) const { return lines[std::size_t(k)]; }
  std::int64_t Income() const;    ///< the sum of the positive lines
  std::int64_t Spending() const;  ///< the sum of the negative lines (not above 0)
};

class Ledger {
 public:
  static constexpr std::size_t kPastMonths = 24;  ///< closed months kept beside the one in progress
  static constexpr std::size_t kDays = 30;        ///< days the runway's rate is taken over

  std::deque<MonthStatement> months;  ///< oldest first; the last is the month in progress
  std::deque<int> dayOpenings;        ///< the cash as each of the last kDays days began, oldest first
  int heartLoanLent = 0;              ///< what the heart loan in force brought (0: taken before the books began)
  int commonLoanLent = 0;             ///< the same for the common loan

  bool empty() const { return months.empty(); }
  // Opens the books on the given date with the given cash, unless they are open already.
  void Open(int year, int month, int day, int cash);
  // Books a change of cash from `before` to `after` under `kind`. Books nothing when they are not
  // open (a company made outside a game).
  void Book(MoneyKind kind, int before, int after);
  // A day step begins with this cash.
  void BeginDay(int cash);
  // The calendar has turned to a new month: the month in progress closes with `cash`, the new one
  // opens with it. Only the last kPastMonths closed months are kept.
  void TurnMonth(int year, int month, int cash);

  const MonthStatement* current() const { return months.empty() ? nullptr : &months.back(); }
  // What the cash has changed by since the last day step began (0 before the first).
  int DayChange(int cash) const;
  // How many days the cash lasts at the rate of the last kDays days: nothing while fewer days are
  // known or the cash does not fall; 0 when no cash is left.
  std::optional<int> Runway(int cash) const;

  // Which runway warning is due (as RunwayLevel(Runway(cash)) but without its division: the day
  // step asks every day).
  int RunwayWarning(int cash) const;

  // The runway warnings already given (0 none, 1 under 30 days, 2 under 7); working state, not saved.
  int runwayWarned = 0;
};

// Which runway warning is due: 0 none, 1 under 30 days, 2 under 7 days.
int RunwayLevel(std::optional<int> runway);

}  // namespace qf
