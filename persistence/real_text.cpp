// Shortest round-trip text of a float, with the decimal point the files always carry.
#include "persistence/real_text.h"

#include <charconv>
#include <cstring>

#include "core/safe_math.h"

namespace qf {

namespace {

// Makes sure the digits before any exponent contain a decimal point: "1" → "1.0", "1e+20" → "1.0e+20".
std::size_t WithPoint(char* buf, std::size_t len) {
  if (std::memchr(buf, '.', len)) return len;
  char* e = static_cast<char*>(std::memchr(buf, 'e', len));
  std::size_t at = e ? std::size_t(e - buf) : len;
  std::memmove(buf + at + 2, buf + at, len - at);
  buf[at] = '.';
  buf[at + 1] = '0';
  return len + 2;
}

}  // namespace

void AppendRealText(std::string& out, float value) {
  value = Finite(value, 0.0f);
  // Fixed notation reads best; scientific is taken only where it is shorter (tiny or huge values).
  char fixed[64];
  char sci[64];
  auto f = std::to_chars(fixed, fixed + sizeof fixed - 2, value, std::chars_format::fixed);
  auto s = std::to_chars(sci, sci + sizeof sci - 2, value, std::chars_format::scientific);
  std::size_t fl = WithPoint(fixed, std::size_t(f.ptr - fixed));
  std::size_t sl = WithPoint(sci, std::size_t(s.ptr - sci));
  if (sl < fl) out.append(sci, sl);
  else out.append(fixed, fl);
}

std::string RealText(float value) {
  std::string s;
  AppendRealText(s, value);
  return s;
}

}  // namespace qf
