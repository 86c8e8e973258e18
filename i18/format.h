// Composite formatting: "{0} and {1}" filled from a list of arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qf {

// Replaces {N} with args[N]. "{{" and "}}" stand for single braces. {N|one|other} is a word that
// agrees with args[N]: `one` when that argument is 1 (or -1), `other` otherwise ("{0} {0|day|days}").
// A malformed or out-of-range placeholder is left in the text as it stands; this never throws.
std::string FormatText(std::string_view format, const std::vector<std::string>& args);

template <typename... Args>
std::string Format(std::string_view format, const Args&... args);

namespace detail {
inline std::string ToArg(const std::string& s) { return s; }
inline std::string ToArg(std::string_view s) { return std::string(s); }
inline std::string ToArg(const char* s) { return s; }
inline std::string ToArg(int v) { return std::to_string(v); }
inline std::string ToArg(long v) { return std::to_string(v); }
inline std::string ToArg(long long v) { return std::to_string(v); }
inline std::string ToArg(unsigned v) { return std::to_string(v); }
}  // namespace detail

template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
  return FormatText(format, std::vector<std::string>{detail::ToArg(args)...});
}

// Fixed-point text with `decimals` places, rounded to nearest (like "F1", "F2", "F0").
std::string FixedText(double value, int decimals);
// A big number as English readers write it: below 20000 in whole digits, then thousands with one
// decimal (419.4K), millions, billions and trillions with two (2.71M); trailing zeros dropped.
std::string ShortScaleText(double value);
// Whole digits grouped by thousands with commas, `decimals` places after the point (1,234,567.5).
std::string GroupedText(double value, int decimals = 0);
// An amount of money as `language` writes it. English (1): the sign before the yuan sign, thousands
// grouped, a million and more in the short form (−¥1,829,340 is −¥1.83M; ¥868,774; ¥327.6).
// Chinese and any other: the plain figure, for texts that carry their own 元 or ¥ (-1829340).
std::string MoneyText(int language, double value, int decimals = 0);
// General format with at most seven significant digits ("G7"-style: 1234568, 1.234568E+07).
std::string GeneralText7(float value);

}  // namespace qf
