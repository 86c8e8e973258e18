// Percent-decoding, UTF-8 checks and form fields.
#include "form.h"

#include <algorithm>

namespace qf::server {

// Turns raw form or query text into checked name/value pairs, and supplies the text and number
// checks that go with them. Form::Parse splits at '&' and '=' before decoding, so an escaped
// separator stays data, then requires valid UTF-8 and a name not seen before. Bad input is
// reported through the return value. A Form holds just its parsed fields, which the next Parse
// replaces.
bool IsValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned cp = 0;
    // The smallest code point that needs this length: C0 AF decodes to 0x2F, below 0x80, and is
    // refused as overlong.
    unsigned min = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
      min = 0x10000;
    } else return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned cc = s[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::size_t Utf8Length(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool HasControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // C1 controls U+0080..U+009F are encoded as C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto d = static_cast<unsigned char>(text[i + 1]);
      if (d >= 0x80 && d <= 0x9F) return true;
    }
  }
  return false;
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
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

// A blank becomes %20 and '+' becomes %2B, so the result decodes alike with either plusIsSpace.
std::string PercentEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // Unsigned, so that a byte from 0x80 up cannot give a negative index into the digit table.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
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
      continue;  // tolerate "a=1&&b=2" and a trailing '&'
    }
    // Tested before decoding; the cap also bounds the linear search that Get makes for each new
    // field.
    if (fields_.size() == kMaxFormFields) return FormError::TooManyFields;
    const auto eq = part.find('=');
    auto name = PercentDecode(part.substr(0, eq), true);
    // A part without '=' is a name with an empty value; later '=' signs belong to the value, so
    // "a=b=c" gives "b=c".
    auto value = PercentDecode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1), true);
    if (!name || !value) return FormError::BadEscape;
    if (!IsValidUtf8(*name) || !IsValidUtf8(*value)) return FormError::BadUtf8;
    // Names are compared decoded, so "a=1&%61=2" is a duplicate.
    if (Get(*name) != nullptr) return FormError::Duplicate;
    fields_.emplace_back(std::move(*name), std::move(*value));
    if (amp == text.size()) break;
  }
  return fields_.empty() ? FormError::Empty : FormError::None;
}

// The pointer leads into fields_ and is valid only until the next Parse or the end of the Form.
const std::string* Form::Get(std::string_view name) const {
  for (const auto& [n, v] : fields_) {
    if (n == name) return &v;
  }
  return nullptr;
}

std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t max) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::int64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // Tested before multiplying, so v neither overflows nor passes max: with max 1000 and v 100,
    // digit 0 passes (1000 / 10 = 100) but 1 fails (999 / 10 = 99). Without d > max, max 3 would
    // admit "5", as (3 - 5) / 10 truncates to 0.
    if (d > max || v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace qf::server
