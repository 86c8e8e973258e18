// How generated names read in English: each name-table entry's reading, and whole names read in them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace qf {
class I18;
}

namespace qf::names {

// One name-table entry and its reading.
struct Reading {
  std::string_view zh;
  std::string_view reading;
};

// The readings of the five name tables (core/name_tables.h), entry for entry in table order.
extern const Reading kSurnameReadings[501];
extern const Reading kMaleNameReadings[277];
extern const Reading kFemaleNameReadings[251];
extern const Reading kCompanyStemReadings[26];
extern const Reading kCompanyEndingReadings[7];

// A generated person's name in pinyin, surname first ("王小明" → "Wang Xiaoming"); "" for a name the
// tables cannot make. The one name two ways can make (乐正沅) reads with the two-character surname.
std::string PersonReading(std::string_view name);
// A generated company name: the stem's pinyin and the ending in English ("海风集团" → "Haifeng
// Group"); "" for a name the tables cannot make.
std::string CompanyReading(std::string_view name);

}  // namespace qf::names

namespace qf {

// A generated person's or rival's name as the texts' language shows it: read out in English play,
// as generated otherwise. Anything the tables cannot make (a name the player typed) stays as it is.
std::string ShownName(const I18& texts, const std::string& generated);

}  // namespace qf
