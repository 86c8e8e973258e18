// Placeholder filling and the number forms the game shows.
#include "i18/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace qf {

// Fills placeholders and turns numbers into display text. FormatText copies its pattern byte by
// byte and replaces what it recognises; anything malformed or without an argument stays as
// written. The number forms build on FixedText: grouping adds commas to its result, the short
// scale adds a unit, and MoneyText picks between them by language and size. Values that are not
// finite come out as zero throughout.
std::string FormatText(std::string_view f, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(f.size() + 16);
  for (std::size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (c == '{') {
      if (i + 1 < f.size() && f[i + 1] == '{') {
        out += '{';
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      std::size_t index = 0;
      bool digits = false;
      // At most six digits are read, which keeps the index from overflowing. A seventh leaves a
      // digit where } or | is expected, so the text stays as written.
      while (j < f.size() && f[j] >= '0' && f[j] <= '9' && j - i <= 6) {
        index = index * 10 + std::size_t(f[j] - '0');
        digits = true;
        ++j;
      }
      if (digits && j < f.size() && f[j] == '}' && index < args.size()) {
        out += args[index];
        i = j;
        continue;
      }
      if (digits && j < f.size() && f[j] == '|' && index < args.size()) {
        // The singular and plural form: {0|day|days} gives "day" for "1" or "-1" and "days" for
        // anything else, "0" and "1.0" included. The number itself is not written.
        const std::size_t bar = f.find('|', j + 1);
        const std::size_t close = bar == std::string_view::npos ? bar : f.find('}', bar + 1);
        if (close != std::string_view::npos &&
            f.substr(j + 1, close - j - 1).find_first_of("{}") == std::string_view::npos) {
          const bool one = args[index] == "1" || args[index] == "-1";
          out += one ? f.substr(j + 1, bar - j - 1) : f.substr(bar + 1, close - bar - 1);
          i = close;
          continue;
        }
      }
      out += c;
      continue;
    }
    if (c == '}' && i + 1 < f.size() && f[i + 1] == '}') {
      out += '}';
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

std::string FixedText(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s(buf);
  // A small negative rounds to a signed zero: -0.004 with two decimals prints as "-0.00" and
  // becomes "0.00".
  if (s == "-0" || s == "-0.0" || s == "-0.00") s.erase(0, 1);
  return s;
}

std::string GroupedText(double value, int decimals) {
  std::string s = FixedText(value, decimals);
  const std::size_t start = !s.empty() && s[0] == '-' ? 1 : 0;
  std::size_t end = s.find('.');
  if (end == std::string::npos) end = s.size();
  // Works leftwards from the decimal point, so an insertion never shifts the places still to come.
  // 1234567 gets commas at 4 and then 1, giving 1,234,567; -123 gets none, as the sign is not
  // counted.
  for (std::size_t at = end; at > start + 3; at -= 3) s.insert(at - 3, 1, ',');
  return s;
}

std::string MoneyText(int language, double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  // Only language 1 gets the ¥ sign, the commas and the short scale.
  if (language != 1) return FixedText(value, decimals);
  std::string digits =
      std::abs(value) >= 1e6 ? ShortScaleText(std::abs(value)) : GroupedText(std::abs(value), decimals);
  // The sign depends on the printed digits: -0.001 with two decimals shows as ¥0.00, without a
  // minus.
  const bool negative = value < 0 && digits.find_first_not_of("0.,") != std::string::npos;
  return (negative ? "\u2212¥" : "¥") + digits;  // the minus sign, as the other signed figures
}

// Writes up to seven significant digits: 0.5 stays "0.5", while 12345678 becomes "1.234568E+07".
std::string GeneralText7(float value) {
  if (!std::isfinite(value)) return "0";
  char buf[64];
  // %G with 7 significant digits, then trim trailing zeros and match the two-digit exponent form.
  std::snprintf(buf, sizeof buf, "%.7G", double(value));
  std::string s(buf);
  std::string mant = s, exp;
  auto e = s.find('E');
  if (e != std::string::npos) {
    mant = s.substr(0, e);
    exp = s.substr(e);
  }
  if (mant.find('.') != std::string::npos) {
    while (!mant.empty() && mant.back() == '0') mant.pop_back();
    if (!mant.empty() && mant.back() == '.') mant.pop_back();
  }
  if (!exp.empty()) {
    // E+07 form: sign and at least two digits.
    char sign = exp.size() > 1 ? exp[1] : '+';
    std::string digits = exp.substr(2);
    while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
    if (digits.size() < 2) digits = "0" + digits;
    exp = std::string("E") + sign + digits;
  }
  return mant + exp;
}

std::string ShortScaleText(double value) {
  if (!std::isfinite(value)) return "0";
  if (value < 0) return "-" + ShortScaleText(-value);
  // Whole numbers run up to 19999; 20000 is the first value shortened, to "20K".
  if (value < 20000) return FixedText(value, 0);
  struct Unit {
    double size;
    int decimals;
    const char* suffix;
  };
  static constexpr Unit kUnits[] = {{1e3, 1, "K"}, {1e6, 2, "M"}, {1e9, 2, "B"}, {1e12, 2, "T"}};
  std::size_t u = 0;
  // A value that rounds up to 1000 of one unit is written in the next one (999.96K is 1M).
  while (u + 1 < std::size(kUnits) && std::round(value / kUnits[u].size * std::pow(10.0, kUnits[u].decimals)) >=
                                          1000 * std::pow(10.0, kUnits[u].decimals)) {
    ++u;
  }
  std::string digits = FixedText(value / kUnits[u].size, kUnits[u].decimals);
  // Trailing zeros go only after a decimal point: "25.0" becomes "25", then "25K".
  if (digits.find('.') != std::string::npos) {
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  return digits + kUnits[u].suffix;
}

}  // namespace qf
