// Sorting the employee list and reading typed salaries.
#include "ui/panels/employee_order.h"

#include <algorithm>
#include <climits>

#include "core/employee.h"

namespace qf::panels {

bool EmployeeBefore(const Employee& x, const Employee& y, int orderType) {
  switch (orderType) {
    case 1: return x.salary > y.salary;
    case 2: return x.salary < y.salary;
    case 3: return x.age > y.age;
    case 4: return x.age < y.age;
    case 5: return x.skill > y.skill;
    case 6: return x.skill < y.skill;
    default: return false;
  }
}

void SortEmployees(std::vector<std::shared_ptr<Employee>>& list, int orderType) {
  if (orderType < 1 || orderType > 6) return;
  // Stable, so people of equal value keep their list order from day to day and rows don't shuffle.
  std::stable_sort(list.begin(), list.end(), [orderType](const auto& a, const auto& b) {
    return EmployeeBefore(*a, *b, orderType);
  });
}

namespace {
std::string_view Trimmed(std::string_view typed) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!typed.empty() && space(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && space(typed.back())) typed.remove_suffix(1);
  return typed;
}
}  // namespace

bool IsNegativeNumber(std::string_view typed) {
  typed = Trimmed(typed);
  if (typed.size() < 2 || typed.front() != '-') return false;
  typed.remove_prefix(1);
  // "-0" is no number below zero; any other digits after the sign are.
  bool nonZero = false;
  for (char c : typed) {
    if (c < '0' || c > '9') return false;
    nonZero = nonZero || c != '0';
  }
  return nonZero;
}

std::optional<int> ParseSalary(std::string_view typed) {
  typed = Trimmed(typed);
  if (typed.empty()) return std::nullopt;
  long long value = 0;
  for (char c : typed) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return std::nullopt;
  }
  return int(value);
}

}  // namespace qf::panels
