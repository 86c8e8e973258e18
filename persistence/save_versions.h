// The chain of loading steps that brings a game record of an older version up to this build's.
#pragma once

#include <cstddef>

namespace qf {

// The version of a game record without "ver": one written before the record carried its version.
// A record that was never set up holds the same number (the constructor's value).
inline constexpr int kUnversionedSave = 0;

// One loading step: it takes a record as builds of version `from` wrote it (and builds of every
// version between the previous step's and `from`, which wrote the same record) to the form of the
// next step's version, the last step to the current version.
template <class Record>
struct LoadingStep {
  int from;
  void (*apply)(Record& record);
};

// Runs, oldest first, every step of `steps` (listed by ascending `from`) that a record of `version`
// still needs to reach `current`: those whose `from` is at or after `version` and before `current`.
// Gives how many ran; a record of `current` or later runs none.
template <class Record, std::size_t N>
int RunLoadingSteps(Record& record, int version, int current, const LoadingStep<Record> (&steps)[N]) {
  int ran = 0;
  for (const LoadingStep<Record>& step : steps) {
    if (step.from < version || step.from >= current) continue;
    step.apply(record);
    ++ran;
  }
  return ran;
}

}  // namespace qf
