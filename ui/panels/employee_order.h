// The six sort orders of the employee list and the reading of a typed salary.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace qf {

class Employee;

namespace panels {

// orderType 1/2: salary descending/ascending, 3/4: age, 5/6: skill. A strict weak ordering, so
// equal values compare equal and come out in list order. Any other orderType orders nothing.
bool EmployeeBefore(const Employee& x, const Employee& y, int orderType);
// Sorts in place; leaves the list as it is for an orderType outside 1 to 6.
void SortEmployees(std::vector<std::shared_ptr<Employee>>& list, int orderType);

// A salary typed by the player: decimal digits only (surrounding spaces allowed), 0 to the int
// limit. Signs, letters, decimals and too many digits give nothing. Full-width digits, minus and
// space (a Chinese input method's) read as the plain ones.
std::optional<int> ParseSalary(std::string_view typed);
// Whether `typed` is a minus sign before digits (spaces around allowed): a number, but below 0.
bool IsNegativeNumber(std::string_view typed);

}  // namespace panels
}  // namespace qf
