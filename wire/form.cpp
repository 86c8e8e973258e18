// Percent-coding and form fields.
#include "wire/form.h"

#include "wire/text.h"

namespace qf::wire {
namespace {

// Turns named fields into form text and back. Encode escapes each name and value before joining
// them; Parse splits at '&' and then at the first '=' before it decodes, so an escaped separator
// stays part of its text. Parse stops at the first error and keeps the fields read until then, so
// its result must be checked before they are used. HexValue's -1 for a character that is no hex
// digit makes PercentDecode fail.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, so that bytes from 0x80 up give a table index of 0 to 15 when shifted: 0xC3
    // becomes "%C3".
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: in "a%4" i is 1, and 1 + 2 reaches the size 3, so it
      // fails.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string Form::Encode() const {
  std::string out;
  for (const auto& [name, value] : fields_) {
    if (!out.empty()) out.push_back('&');
    out += PercentEncode(name);
    out.push_back('=');
    out += PercentEncode(value);
  }
  return out;
}

FormError Form::Parse(std::string_view text) {
  fields_.clear();
  if (text.empty()) return FormError::Empty;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t amp = text.find('&', start);
    if (amp == std::string_view::npos) amp = text.size();
    const std::string_view part = text.substr(start, amp - start);
    start = amp + 1;
    if (part.empty()) {
      if (amp == text.size()) break;
      continue;
    }
    if (fields_.size() == kMaxFormFields) return FormError::TooManyFields;
    const auto eq = part.find('=');
    auto name = PercentDecode(part.substr(0, eq), true);
    // A part without '=' is a field with an empty value: "a" reads like "a=".
    auto value = PercentDecode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1), true);
    if (!name || !value) return FormError::BadEscape;
    if (!IsValidUtf8(*name) || !IsValidUtf8(*value)) return FormError::BadUtf8;
    if (Get(*name) != nullptr) return FormError::Duplicate;
    fields_.emplace_back(std::move(*name), std::move(*value));
    if (amp == text.size()) break;
  }
  return fields_.empty() ? FormError::Empty : FormError::None;
}

const std::string* Form::Get(std::string_view name) const {
  for (const auto& [n, v] : fields_) {
    if (n == name) return &v;
  }
  return nullptr;
}

std::optional<std::string> Form::Take(std::string_view name) {
  for (auto& [n, v] : fields_) {
    // The entry stays in the list with a moved-from value, so take a name only once.
    if (n == name) return std::move(v);
  }
  return std::nullopt;
}

std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t max) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::int64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // Tested before multiplying, so v can neither pass max nor overflow. With max 255 and v 25,
    // digit 5 passes since (255 - 5) / 10 is 25; digit 6 fails since (255 - 6) / 10 is 24.
    if (d > max || v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace qf::wire
