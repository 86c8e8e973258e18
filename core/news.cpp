// The news log's cap and its rendering in the player's language.
#include "core/news.h"

#include <cstdlib>

#include "core/name_readings.h"
#include "i18/format.h"
#include "i18/i18.h"

namespace qf {

void NewsLog::Add(int year, int month, int day, std::string key, std::vector<std::string> args) {
  lines_.push_back(NewsLine{year, month, day, std::move(key), std::move(args)});
  // Trimming comes after the append, so a full log of 300 lines grows to 301 for a moment and then
  // loses its front, the oldest line.
  Trim();
}

void NewsLog::Trim() {
  while (lines_.size() > kCap) lines_.pop_front();
}

namespace {
// Whether argument `index` of a line of `key` is an amount of money, written as the language writes money.
bool IsMoney(const std::string& key, std::size_t index) {
  // Only the second argument of a fine is money; the first goes through the key or name handling.
  if (key == "News.eventFine") return index == 1;
  return key == "News.loanTaken" || key == "News.loanRepaid";
}
}  // namespace

std::string RenderNews(const I18& texts, const NewsLine& line) {
  std::vector<std::string> args;
  args.reserve(line.args.size());
  for (std::size_t i = 0; i < line.args.size(); ++i) {
    const std::string& a = line.args[i];
    // "@abc" is looked up as the key "abc"; a lone "@" has no key after it and stays literal.
    if (a.size() > 1 && a[0] == '@') {
      args.push_back(texts.GetText(a.substr(1)));
    } else if (IsMoney(line.key, i)) {
      char* end = nullptr;
      const double amount = std::strtod(a.c_str(), &end);
      // The whole argument must parse: "1200" is written as money, while "12x" stops at the "x"
      // and is shown unchanged. Empty text also ends at the terminator, hence its own check.
      args.push_back(end && *end == '\0' && !a.empty() ? MoneyText(texts.language, amount) : a);
    } else {
      args.push_back(ShownName(texts, a));
    }
  }
  return FormatText(texts.GetText(line.key), args);
}

std::string RenderNewsDate(const I18& texts, const NewsLine& line) {
  return Format(texts.GetText("date"), line.year, line.month, line.day);
}

std::string NewsListText(const I18& texts, const NewsLog& log) {
  if (log.lines().empty()) return texts.GetText("News.empty");
  std::string out;
  for (auto it = log.lines().rbegin(); it != log.lines().rend(); ++it) {
    if (!out.empty()) out += '\n';
    out += RenderNewsDate(texts, *it) + "  " + RenderNews(texts, *it);
  }
  return out;
}

}  // namespace qf
