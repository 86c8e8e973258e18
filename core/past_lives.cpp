// Ordering of the record of past lives.
#include "core/past_lives.h"

#include <algorithm>
#include <ctime>

#include "i18/format.h"
#include "i18/i18.h"

namespace qf {

// Ranks ended stories and writes them out as numbered lines. PastLivesText takes its list by value
// and sorts that copy, so the caller's order is left alone. Entries equal in both valuation and
// time keep the order they came in.
void SortPastLives(std::vector<PastLife>& lives) {
  std::stable_sort(lives.begin(), lives.end(), [](const PastLife& a, const PastLife& b) {
    if (a.valuation != b.valuation) return a.valuation > b.valuation;
    return a.endedAt > b.endedAt;
  });
}

std::string PastLivesText(const I18& texts, std::vector<PastLife> lives,
                          const std::function<std::string(long long)>& number) {
  if (lives.empty()) return texts.GetText("PastLives.empty");
  SortPastLives(lives);
  std::string out;
  int n = 0;
  for (const PastLife& life : lives) {
    // The game's date the story ended; older records know only the real date, in the player's own
    // time zone.
    char date[16] = "?";
    const std::time_t t = static_cast<std::time_t>(life.endedAt);
    std::tm local{};
    if (life.year <= 0 && life.endedAt > 0 && localtime_r(&t, &local))
      std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    const std::string ended =
        life.year > 0 ? Format(texts.GetText("date"), life.year, life.month, life.day) : std::string(date);
    const int ending = life.ending >= 1 && life.ending <= 5 ? life.ending : 1;
    if (!out.empty()) out += '\n';
    out +=
        Format(texts.GetText("PastLives.line"), ++n, life.company,
               texts.GetText("PastLives.ending" + std::to_string(ending)), life.years, number(life.valuation), ended);
  }
  return out;
}

}  // namespace qf
