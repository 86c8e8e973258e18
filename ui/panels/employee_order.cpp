// Sorting the employee list and reading typed salaries.
#include "ui/panels/employee_order.h"

#include <algorithm>
#include <climits>
#include <string>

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
  std::stable_sort(list.begin(), list.end(),
                   [orderType](const auto& a, const auto& b) { return EmployeeBefore(*a, *b, orderType); });
}

namespace {
// Digits typed through a Chinese input method arrive in their full-width forms (U+FF10 to U+FF19,
// the minus U+FF0D, the space U+3000); they read as the plain ones.
std::string PlainDigits(std::string_view typed) {
  std::string out;
  out.reserve(typed.size());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(typed[i + k]); };
    if (i + 2 < typed.size() && b(0) == 0xEF && b(1) == 0xBC && b(2) >= 0x90 && b(2) <= 0x99) {
      out.push_back(char('0' + (b(2) - 0x90)));
      i += 2;
    } else if (i + 2 < typed.size() && b(0) == 0xEF && b(1) == 0xBC && b(2) == 0x8D) {
      out.push_back('-');
      i += 2;
    } else if (i + 2 < typed.size() && b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) {
      out.push_back(' ');
      i += 2;
    } else {
      out.push_back(typed[i]);
    }
  }
  return out;
}

std::string_view Trimmed(std::string_view typed) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!typed.empty() && space(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && space(typed.back())) typed.remove_suffix(1);
  return typed;
}
}  // namespace

bool IsNegativeNumber(std::string_view typedText) {
  const std::string plain = PlainDigits(typedText);
  std::string_view typed = Trimmed(plain);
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

std::optional<int> ParseSalary(std::string_view typedText) {
  const std::string plain = PlainDigits(typedText);
  const std::string_view typed = Trimmed(plain);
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
