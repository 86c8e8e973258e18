// Form encoding of request bodies.
#include "platform/http_types.h"

namespace qf {

// Works byte by byte, so a UTF-8 character becomes several escapes; a space becomes %20, not a
// plus sign.
std::string PercentEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, so bytes from 0x80 up stay positive and index kHex correctly: 0xE9 gives %E9.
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

std::string FormEncode(const Form& form) {
  std::string out;
  for (const auto& [name, value] : form.fields()) {
    // Each field adds at least its equals sign, so the output is empty only before the first.
    if (!out.empty()) out.push_back('&');
    out += PercentEscape(name);
    out.push_back('=');
    out += PercentEscape(value);
  }
  return out;
}

}  // namespace qf
