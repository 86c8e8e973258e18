// Decoding of the reply records and the redaction of secrets in logged text.
#include "online/api_records.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <limits>

namespace qf {
namespace {

using nlohmann::json;

// The parsed object, or nothing for an empty body, null or anything that is not an object.
std::optional<json> ParseObject(std::string_view body) {
  // The last argument turns exceptions off: malformed or empty text comes back as a discarded
  // value, while null or [1] parses and fails the object test.
  json j = json::parse(body.begin(), body.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// False means present but unusable; an absent key is fine and leaves `out` at its default. Null,
// 1.0 and "5" are all refused.
bool ReadInt(const json& j, const char* key, int& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (it->is_number_integer()) {
    // Unsigned values are tested in their own type: 18446744073709551615 read as signed would turn
    // into -1 and pass the range check.
    if (it->is_number_unsigned()) {
      const auto v = it->get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
      out = static_cast<int>(v);
      return true;
    }
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
  }
  return false;
}

// Unlike the other readers this one accepts null, which leaves the default in place.
bool ReadString(const json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (it->is_null()) return true;  // an absent string
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool ReadBool(const json& j, const char* key, bool& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// The shop's prices: {"1": 60, ...}. All or nothing, so the shop never shows half a price list.
void ReadPrices(const json& j, std::map<int, int>& out) {
  // Cleared first, so each early return below leaves an empty list.
  out.clear();
  auto it = j.find("prices");
  if (it == j.end() || !it->is_object()) return;
  std::map<int, int> prices;
  for (const auto& [key, value] : it->items()) {
    // Accepts "1" to "9999" and refuses "0", "01" and "-1". std::stoi therefore cannot throw, and
    // two different keys cannot mean the same item.
    if (key.empty() || key.size() > 4 || key.find_first_not_of("0123456789") != std::string::npos || key[0] == '0')
      return;
    int price = -1;
    // ReadInt looks a value up by key, so the price is wrapped in a small object to get the same
    // type and range checks. A price of 0 is allowed.
    const json one = {{"v", value}};
    if (!ReadInt(one, "v", price) || price < 0) return;
    prices[std::stoi(key)] = price;
  }
  out = std::move(prices);
}

}  // namespace

// The first bad member ends the chain and the half-filled record is discarded. {"id":7} decodes to
// id 7, 0 points and empty strings.
std::optional<APIAccount> DecodeAPIAccount(std::string_view body) {
  auto j = ParseObject(body);
  if (!j) return std::nullopt;
  APIAccount r;
  if (!ReadInt(*j, "id", r.id) || !ReadInt(*j, "point", r.point) || !ReadString(*j, "name", r.name) ||
      !ReadString(*j, "api_token", r.api_token)) {
    return std::nullopt;
  }
  return r;
}

std::optional<APIRegister> DecodeAPIRegister(std::string_view body) {
  auto j = ParseObject(body);
  if (!j) return std::nullopt;
  APIRegister r;
  if (!ReadInt(*j, "id", r.id) || !ReadString(*j, "name", r.name) || !ReadString(*j, "api_token", r.api_token)) {
    return std::nullopt;
  }
  return r;
}

std::optional<APIRefresh> DecodeAPIRefresh(std::string_view body) {
  auto j = ParseObject(body);
  if (!j) return std::nullopt;
  APIRefresh r;
  if (!ReadInt(*j, "v", r.v) || !ReadInt(*j, "l", r.l) || !ReadInt(*j, "p", r.p) || !ReadString(*j, "n", r.n) ||
      !ReadString(*j, "t", r.t)) {
    return std::nullopt;
  }
  // Outside the test above on purpose of its result: a bad price list comes out empty and the rest
  // of the record still counts.
  ReadPrices(*j, r.prices);
  return r;
}

// An object without isValid still decodes, and reads as not valid.
std::optional<APIAd> DecodeAPIAd(std::string_view body) {
  auto j = ParseObject(body);
  if (!j) return std::nullopt;
  APIAd r;
  if (!ReadBool(*j, "isValid", r.isValid)) return std::nullopt;
  return r;
}

std::optional<ForbiddenMessage> DecodeForbiddenMessage(std::string_view body) {
  auto j = ParseObject(body);
  if (!j) return std::nullopt;
  ForbiddenMessage r;
  if (!ReadString(*j, "message", r.message)) return std::nullopt;
  return r;
}

namespace {

// Must be lower case, since IsSecretName lowers only the name it is given.
constexpr std::array<std::string_view, 9> kSecretNames = {
    "api_token", "token", "access_token", "password",     "password_confirmation",
    "signature", "sign",  "sig",          "authorization"};

// Compares whole names without regard to case: "Token" matches, "tokens" does not.
bool IsSecretName(std::string_view name) {
  for (auto s : kSecretNames) {
    if (name.size() != s.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < s.size() && same; ++i) same = std::tolower(static_cast<unsigned char>(name[i])) == s[i];
    if (same) return true;
  }
  return false;
}

// With '_' and '-' included, api_token is read as one word.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// After a JSON string that starts at `open` (a quote): the index just past its closing quote.
std::size_t SkipJsonString(std::string_view t, std::size_t open) {
  std::size_t i = open + 1;
  while (i < t.size()) {
    // Steps over the escaped character too, so \" does not end the string. A backslash at the very
    // end carries i past the text, which ends the loop.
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

// Goes through the text once without parsing it, so broken or cut-off JSON works too. Each turn
// copies or replaces one piece and moves i past it.
std::string RedactSecrets(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] == '"') {
      // A JSON string; when it names a secret member, its value is replaced.
      const std::size_t end = SkipJsonString(t, i);
      out.append(t.substr(i, end - i));
      // A lone quote at the end is one character long, and subtracting 2 from that would wrap
      // around.
      const std::string_view name = end - i >= 2 ? t.substr(i + 1, end - i - 2) : std::string_view();
      i = end;
      if (!IsSecretName(name)) continue;
      std::size_t k = i;
      while (k < t.size() && std::isspace(static_cast<unsigned char>(t[k]))) ++k;
      // Without a colon the string is a value, as in {"type":"token"}, and stays as it is.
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
        // Quoted even for a number, so {"token":123} becomes {"token":"***"} and is still JSON.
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
      // "Bearer abc.def" becomes "Bearer ***"; the word alone, with no value after one space, is
      // left as it is.
      if (bearer && i + 1 < t.size() && t[i] == ' ' && IsNameChar(t[i + 1])) {
        // An echoed Authorization header value.
        out += " ***";
        ++i;
        while (i < t.size() &&
               (IsNameChar(t[i]) || t[i] == '.' || t[i] == '~' || t[i] == '+' || t[i] == '/' || t[i] == '='))
          ++i;
        continue;
      }
      // The value ends at '&', a quote or white space, so "token=abc&id=5" becomes
      // "token=***&id=5".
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
