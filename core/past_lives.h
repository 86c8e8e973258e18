// The record of past lives: one entry per ended story, kept in its own file across new games.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qf {

struct PastLife {
  std::string company;       ///< the company's name at the end
  int ending = 0;            ///< 1 bankruptcy, 2..4 old age 1..3, 5 escape (as DayReport::ending)
  int years = 0;             ///< years of the founder's story
  int valuation = 0;         ///< the company's final valuation
  std::int64_t endedAt = 0;  ///< real time the story ended, Unix seconds (0: unknown)
  std::string story = {};    ///< the story's name (SaveData::story); empty in older records
  int year = 0;              ///< the game's date the story ended; 0 in older records
  int month = 0;
  int day = 0;
};

class I18;

// Best valuation first; equal valuations keep the later ending first.
void SortPastLives(std::vector<PastLife>& lives);

// The record for reading, best valuation first, one numbered line each (the empty-record text when
// there is none); `number` writes a valuation in the player's number forms.
std::string PastLivesText(const I18& texts, std::vector<PastLife> lives,
                          const std::function<std::string(long long)>& number);

}  // namespace qf
