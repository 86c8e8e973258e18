// The news log's cap and its rendering in the player's language.
#include "core/news.h"

#include "core/name_readings.h"
#include "i18/format.h"
#include "i18/i18.h"

namespace qf {

void NewsLog::Add(int year, int month, int day, std::string key, std::vector<std::string> args) {
  lines_.push_back(NewsLine{year, month, day, std::move(key), std::move(args)});
  Trim();
}

void NewsLog::Trim() {
  while (lines_.size() > kCap) lines_.pop_front();
}

std::string RenderNews(const I18& texts, const NewsLine& line) {
  std::vector<std::string> args;
  args.reserve(line.args.size());
  for (const std::string& a : line.args)
    args.push_back(a.size() > 1 && a[0] == '@' ? texts.GetText(a.substr(1)) : ShownName(texts, a));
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
