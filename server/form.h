// Strict readers of form bodies and query strings (application/x-www-form-urlencoded, UTF-8).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::server {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);
// Number of code points in valid UTF-8 text.
std::size_t Utf8Length(std::string_view text);
// Whether the text holds a control character (C0, DEL or C1).
bool HasControl(std::string_view text);

// Decodes %XX escapes (and '+' as a blank when `plusIsSpace`). Nothing on a broken escape.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);
// Escapes everything but unreserved characters, for building query strings and forms.
std::string PercentEncode(std::string_view text);

enum class FormError { None, BadEscape, BadUtf8, Duplicate, Empty, TooManyFields };

// No call takes more than a handful of fields; a body with more is refused before it costs anything.
inline constexpr std::size_t kMaxFormFields = 64;

class Form {
 public:
  // Parses "a=1&b=2" in time linear in its length. Every name and value must decode to valid UTF-8;
  // a name may appear once; at most kMaxFormFields fields.
  FormError Parse(std::string_view text);
  // The decoded value of the field, or nothing when it is absent.
  const std::string* Get(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// A decimal integer without sign or leading '+'; nothing when not digits or beyond `max`.
std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t max);

}  // namespace qf::server
