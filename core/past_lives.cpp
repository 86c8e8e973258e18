// Ordering of the record of past lives.
#include "core/past_lives.h"

#include <algorithm>

namespace qf {

void SortPastLives(std::vector<PastLife>& lives) {
  std::stable_sort(lives.begin(), lives.end(), [](const PastLife& a, const PastLife& b) {
    if (a.valuation != b.valuation) return a.valuation > b.valuation;
    return a.endedAt > b.endedAt;
  });
}

}  // namespace qf
