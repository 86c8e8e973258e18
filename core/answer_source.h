// What the dialog stack asks of the game's owner: which game is in play, a fresh context for it, a
// hold on the clock for every open dialog, and the texts its captions are written in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock_hold.h"
#include "core/day_context.h"

namespace qf {

class AnswerSource {
 public:
  virtual ~AnswerSource() = default;

  // Changes whenever the game in play is replaced or left (a new game set up, a load, a download
  // taken, the way back to the title): an answer to a dialog opened under another generation
  // belongs to a game that is gone.
  virtual std::uint64_t GameGeneration() const = 0;
  // A context for the game in play, built for one answer; none while there is no game to hand.
  virtual std::optional<DayContext> AnswerContext() = 0;
  // The clock stands while the hold lives.
  virtual ClockHold HoldClock() = 0;
  // A text of the table in use, by its key.
  virtual std::string Caption(std::string_view key) const = 0;
  // A built-in text in the language in use.
  virtual std::string Text(const BuiltinText& text) const = 0;
};

}  // namespace qf
