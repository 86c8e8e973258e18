// The text tables in use: the chosen language with a fallback table.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace qf {

class Log;

// A text whose Chinese form is fixed in the code; the chosen table may give it in its own language.
struct BuiltinText {
  std::string_view key;
  std::string_view zh;
};

class I18 {
 public:
  std::unordered_map<std::string, std::string> local;   // the chosen language
  std::unordered_map<std::string, std::string> origin;  // fallback for keys `local` lacks
  int language = 0;                                     ///< the language built: 1 English, 2 Simplified Chinese, 0 none

  // The text of `key`, or "" when neither table holds it.
  const std::string& GetText(std::string_view key) const;
  // The chosen table's form of `text`, or its fixed Chinese form when that table has none (the
  // Chinese table never holds these keys, so Chinese play shows the fixed text as it stands).
  std::string Text(const BuiltinText& text) const;

  // Builds the tables for `language` (1 English, 2 Simplified Chinese) from the two JSON texts.
  // Any other language logs the language error and gives empty tables.
  static I18 Build(int language, std::string_view jsonEn, std::string_view jsonChs, Log* log);

  // Parses one table text. A text that is not a JSON object is logged and gives an empty map;
  // members whose values are not strings are skipped.
  static std::unordered_map<std::string, std::string> ParseTable(std::string_view json, Log* log);
};

}  // namespace qf
