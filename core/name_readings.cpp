// Reading generated names: a name is split back into its table entries and their readings joined.
#include "core/name_readings.h"

#include <unordered_map>

#include "i18/i18.h"

namespace qf::names {
namespace {

using ReadingMap = std::unordered_map<std::string_view, std::string_view>;

template <std::size_t N>
ReadingMap MapOf(const Reading (&table)[N]) {
  ReadingMap map;
  for (const Reading& r : table) map.emplace(r.zh, r.reading);
  return map;
}

struct Maps {
  ReadingMap surnames = MapOf(kSurnameReadings);
  ReadingMap male = MapOf(kMaleNameReadings);
  ReadingMap female = MapOf(kFemaleNameReadings);
  ReadingMap stems = MapOf(kCompanyStemReadings);
};
const Maps& GetMaps() {
  static const Maps maps;
  return maps;
}

// The byte length of the first `chars` UTF-8 characters of `s`, or npos when `s` is shorter.
std::size_t PrefixBytes(std::string_view s, int chars) {
  std::size_t i = 0;
  for (int c = 0; c < chars; ++c) {
    if (i >= s.size()) return std::string_view::npos;
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

std::string_view Find(const ReadingMap& map, std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? std::string_view() : it->second;
}

}  // namespace

std::string PersonReading(std::string_view name) {
  const Maps& m = GetMaps();
  // Surnames have one or two characters; the longer one is tried first.
  for (int chars : {2, 1}) {
    const std::size_t cut = PrefixBytes(name, chars);
    if (cut == std::string_view::npos || cut >= name.size()) continue;
    const std::string_view surname = Find(m.surnames, name.substr(0, cut));
    if (surname.empty()) continue;
    std::string_view given = Find(m.male, name.substr(cut));
    if (given.empty()) given = Find(m.female, name.substr(cut));
    if (given.empty()) continue;
    std::string out(surname);
    out += ' ';
    out += given;
    return out;
  }
  return {};
}

std::string CompanyReading(std::string_view name) {
  const Maps& m = GetMaps();
  for (const Reading& ending : kCompanyEndingReadings) {
    if (name.size() <= ending.zh.size() || !name.ends_with(ending.zh)) continue;
    const std::string_view stem = Find(m.stems, name.substr(0, name.size() - ending.zh.size()));
    if (stem.empty()) continue;
    std::string out(stem);
    out += ' ';
    out += ending.reading;
    return out;
  }
  return {};
}

}  // namespace qf::names

namespace qf {

std::string ShownName(const I18& texts, const std::string& generated) {
  if (texts.language != 1) return generated;
  if (std::string r = names::PersonReading(generated); !r.empty()) return r;
  if (std::string r = names::CompanyReading(generated); !r.empty()) return r;
  return generated;
}

}  // namespace qf
