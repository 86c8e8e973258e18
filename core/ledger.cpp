// The company's books: booking by kind, the month turn and the runway.
#include "core/ledger.h"

namespace qf {

namespace {
constexpr std::string_view kKindNames[kMoneyKinds] = {
    "earnings",    "salaries",     "fixedCost", "upgrades",  "fairs",      "eventFine",
    "accidentPay", "birthdayGift", "fairGift",  "loanTaken", "loanRepaid",
};
}  // namespace

std::string_view MoneyKindName(MoneyKind kind) { return kKindNames[std::size_t(kind)]; }

std::optional<MoneyKind> MoneyKindFromName(std::string_view name) {
  for (std::size_t i = 0; i < kMoneyKinds; ++i)
    if (kKindNames[i] == name) return MoneyKind(i);
  return std::nullopt;
}

std::int64_t MonthStatement::Income() const {
  std::int64_t sum = 0;
  for (std::int64_t v : lines)
    if (v > 0) sum += v;
  return sum;
}

std::int64_t MonthStatement::Spending() const {
  std::int64_t sum = 0;
  for (std::int64_t v : lines)
    if (v < 0) sum += v;
  return sum;
}

void Ledger::Open(int year, int month, int day, int cash) {
  if (!months.empty()) return;
  MonthStatement m;
  m.year = year;
  m.month = month;
  m.fromDay = day < 1 ? 1 : day;
  m.opening = m.closing = cash;
  months.push_back(m);
}

void Ledger::Book(MoneyKind kind, int before, int after) {
  if (months.empty()) return;
  MonthStatement& m = months.back();
  // A month's lines stay far inside 64 bits: each change is within 32 bits.
  m.line(kind) += std::int64_t(after) - before;
  m.closing = after;
}

void Ledger::BeginDay(int cash) {
  dayOpenings.push_back(cash);
  while (dayOpenings.size() > kDays) dayOpenings.pop_front();
}

void Ledger::TurnMonth(int year, int month, int cash) {
  if (months.empty()) return;
  months.back().closing = cash;
  MonthStatement m;
  m.year = year;
  m.month = month;
  m.opening = m.closing = cash;
  months.push_back(m);
  while (months.size() > kPastMonths + 1) months.pop_front();
}

int Ledger::DayChange(int cash) const {
  if (dayOpenings.empty()) return 0;
  const std::int64_t d = std::int64_t(cash) - dayOpenings.back();
  return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : int(d);
}

std::optional<int> Ledger::Runway(int cash) const {
  if (dayOpenings.size() < kDays) return std::nullopt;
  const std::int64_t change = std::int64_t(cash) - dayOpenings.front();  // over the last kDays days
  if (change >= 0) return std::nullopt;
  if (cash <= 0) return 0;
  // cash / (−change / kDays) in whole days, rounded down; both factors within 32 bits.
  const std::int64_t days = std::int64_t(cash) * std::int64_t(kDays) / -change;
  return days > INT32_MAX ? INT32_MAX : int(days);
}

int Ledger::RunwayWarning(int cash) const {
  if (dayOpenings.size() < kDays) return 0;
  const std::int64_t fall = std::int64_t(dayOpenings.front()) - cash;
  if (fall <= 0) return 0;
  if (cash <= 0) return 2;
  // The runway is scaled / fall rounded down; it is under n days exactly when scaled < n × fall.
  const std::int64_t scaled = std::int64_t(cash) * std::int64_t(kDays);
  if (scaled < 7 * fall) return 2;
  if (scaled < 30 * fall) return 1;
  return 0;
}

int RunwayLevel(std::optional<int> runway) {
  if (!runway) return 0;
  if (*runway < 7) return 2;
  if (*runway < 30) return 1;
  return 0;
}

}  // namespace qf
