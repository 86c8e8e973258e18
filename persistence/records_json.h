// JSON text of the saved records (SaveData with everything it holds, and ConfigData), both ways.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/config_data.h"
#include "core/past_lives.h"
#include "core/save_data.h"

namespace qf {

// Indented: two spaces per level, one member or element per line, ": " after names, line feeds.
// Compact: no whitespace outside strings.
enum class JsonLayout { Indented, Compact };

// Public fields in declaration order (and then "skillAdd" of each person, added later); reals as
// their shortest exact text with a decimal point.
std::string SaveDataToJson(const SaveData& save, JsonLayout layout);
// `userToken` is written as given: sealing it is the store's job.
std::string ConfigDataToJson(const ConfigData& config, JsonLayout layout);

// Each record starts as its constructor makes it and takes every member present; missing members
// keep their constructor values, unknown ones are ignored. Any malformed text or member of the
// wrong type or range gives nothing (never a half-filled record) and a reason in `error`; only the
// counters the game keeps within bounds (ages, the calendar, countdowns, upgrade levels) are
// saturated to their bounds instead. An integer too large for 64 bits is reported as such.
// A member of staff read from a file without "skillAdd" has the flag derived from its state; an
// applicant's flag is always false. Objects and arrays nested deeper than 128 levels are refused.
// A game record of an older version is brought up to the current one first (its `ver` is kept as
// the file says, 0 when missing); one of a later version than this build is refused, with `newer`
// set when given.
std::unique_ptr<SaveData> SaveDataFromJson(std::string_view json, std::string* error, bool* newer = nullptr);
std::optional<ConfigData> ConfigDataFromJson(std::string_view json, std::string* error);

// The record of past lives: {"lives": [...]}, oldest first.
std::string PastLivesToJson(const std::vector<PastLife>& lives, JsonLayout layout);
std::optional<std::vector<PastLife>> PastLivesFromJson(std::string_view json, std::string* error);

}  // namespace qf
