// The redaction of secrets in logged text.
#include "online/redact.h"

#include <array>
#include <cctype>

namespace qf {
namespace {

constexpr std::array<std::string_view, 9> kSecretNames = {
    "api_token", "token", "access_token", "password",     "password_confirmation",
    "signature", "sign",  "sig",          "authorization"};

bool IsSecretName(std::string_view name) {
  for (auto s : kSecretNames) {
    if (name.size() != s.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < s.size() && same; ++i) same = std::tolower(static_cast<unsigned char>(name[i])) == s[i];
    if (same) return true;
  }
  return false;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// After a JSON string that starts at `open` (a quote): the index just past its closing quote.
std::size_t SkipJsonString(std::string_view t, std::size_t open) {
  std::size_t i = open + 1;
  while (i < t.size()) {
    if (t[i] == '\\') {
      i += 2;
      continue;
    }
    if (t[i] == '"') return i + 1;
    ++i;
  }
  return t.size();
}

}  // namespace

std::string RedactSecrets(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] == '"') {
      // A JSON string; when it names a secret member, its value is replaced.
      const std::size_t end = SkipJsonString(t, i);
      out.append(t.substr(i, end - i));
      const std::string_view name = end - i >= 2 ? t.substr(i + 1, end - i - 2) : std::string_view();
      i = end;
      if (!IsSecretName(name)) continue;
      std::size_t k = i;
      while (k < t.size() && std::isspace(static_cast<unsigned char>(t[k]))) ++k;
      if (k >= t.size() || t[k] != ':') continue;
      ++k;
      while (k < t.size() && std::isspace(static_cast<unsigned char>(t[k]))) ++k;
      out.append(t.substr(i, k - i));
      if (k < t.size() && t[k] == '"') {
        out += "\"***\"";
        i = SkipJsonString(t, k);
      } else {
        // A bare value (number, literal): up to the next delimiter.
        std::size_t e = k;
        while (e < t.size() && t[e] != ',' && t[e] != '}' && t[e] != ']' &&
               !std::isspace(static_cast<unsigned char>(t[e])))
          ++e;
        out += e > k ? "\"***\"" : "";
        i = e;
      }
      continue;
    }
    if (IsNameChar(t[i]) && (i == 0 || !IsNameChar(t[i - 1]))) {
      // A word; in a name=value pair of a query or form, a secret's value is replaced.
      std::size_t e = i;
      while (e < t.size() && IsNameChar(t[e])) ++e;
      const std::string_view name = t.substr(i, e - i);
      out.append(name);
      i = e;
      const bool bearer = name.size() == 6 && (name == "Bearer" || name == "bearer");
      if (bearer && i + 1 < t.size() && t[i] == ' ' && IsNameChar(t[i + 1])) {
        // An echoed Authorization header value.
        out += " ***";
        ++i;
        while (i < t.size() &&
               (IsNameChar(t[i]) || t[i] == '.' || t[i] == '~' || t[i] == '+' || t[i] == '/' || t[i] == '='))
          ++i;
        continue;
      }
      if (i < t.size() && t[i] == '=' && IsSecretName(name)) {
        out += "=***";
        ++i;
        while (i < t.size() && t[i] != '&' && t[i] != '"' && !std::isspace(static_cast<unsigned char>(t[i]))) ++i;
      }
      continue;
    }
    out.push_back(t[i]);
    ++i;
  }
  return out;
}

}  // namespace qf
