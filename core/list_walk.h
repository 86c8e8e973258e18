// Walking the game's lists of shared entries from the last to the first.
#pragma once

#include <memory>
#include <vector>

namespace qf {

// An entry may remove itself on its turn (it keeps itself alive until its turn returns), so the
// index is checked against the list as it shrinks.
template <typename T, typename F>
void WalkBackwards(std::vector<std::shared_ptr<T>>& list, F&& f) {
  for (int i = int(list.size()) - 1; i >= 0; --i) {
    if (i >= int(list.size())) continue;
    f(*list[std::size_t(i)]);
  }
}

}  // namespace qf
