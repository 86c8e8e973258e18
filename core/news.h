// The news log: one dated line per notable happening, kept as a text key and its arguments so that
// it reads in whatever language the player chooses later.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace qf {

class I18;

struct NewsLine {
  int year = 0;
  int month = 0;
  int day = 0;
  std::string key;                ///< text key of the line's template
  std::vector<std::string> args;  ///< its arguments; one starting with '@' is itself a text key
};

// Keeps the latest kCap lines, oldest first. Once full, every line added drops the oldest, so the
// lines sit in a deque: a vector would move all the others each time.
class NewsLog {
 public:
  static constexpr std::size_t kCap = 300;

  void Add(int year, int month, int day, std::string key, std::vector<std::string> args = {});
  void Clear() { lines_.clear(); }
  const std::deque<NewsLine>& lines() const { return lines_; }
  std::deque<NewsLine>& lines() { return lines_; }
  // Drops the oldest lines beyond the cap (after a read of a longer list).
  void Trim();

 private:
  std::deque<NewsLine> lines_;
};

// The line in the texts' language, without its date.
std::string RenderNews(const I18& texts, const NewsLine& line);
// The line's date in the texts' language.
std::string RenderNewsDate(const I18& texts, const NewsLine& line);

// The whole log for reading, newest first, one dated line each; the empty-log text when there is none.
std::string NewsListText(const I18& texts, const NewsLog& log);

// A text key as a news argument.
inline std::string NewsKeyArg(const std::string& key) { return "@" + key; }

}  // namespace qf
