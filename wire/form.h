// Forms and query strings (application/x-www-form-urlencoded, UTF-8): the game writes them, the
// server reads them strictly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::wire {

// Escapes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~), byte by byte of the
// UTF-8 text, with upper-case hex digits.
std::string PercentEncode(std::string_view text);
// Decodes %XX escapes (and '+' as a blank when `plusIsSpace`). Nothing on a broken escape.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);

enum class FormError { None, BadEscape, BadUtf8, Duplicate, Empty, TooManyFields };

// No call takes more than a handful of fields; a body with more is refused before it costs anything.
inline constexpr std::size_t kMaxFormFields = 64;

// Named text fields in order.
class Form {
 public:
  void AddField(std::string_view name, std::string value) { fields_.emplace_back(name, std::move(value)); }
  void AddField(std::string_view name, const char* value) { AddField(name, std::string(value)); }
  void AddField(std::string_view name, int value) { AddField(name, std::to_string(value)); }

  // name=value in the order of adding, joined by '&', names and values escaped.
  std::string Encode() const;
  // Reads "a=1&b=2" in time linear in its length, '+' as a blank. Every name and value must decode
  // to valid UTF-8; a name may appear once; at most kMaxFormFields fields; empty parts between
  // fields ("a=1&&b=2", a trailing '&') are passed over.
  FormError Parse(std::string_view text);

  // The decoded value of the field, or nothing when it is absent.
  const std::string* Get(std::string_view name) const;
  // The value moved out of the form (for a large one, such as a save), or nothing when absent.
  std::optional<std::string> Take(std::string_view name);
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// A decimal integer without sign or leading '+'; nothing when not digits or beyond `max`.
std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t max);

}  // namespace qf::wire
