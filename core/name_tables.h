// The fixed word tables of the name generators: entries separated by single spaces.
#pragma once

namespace qf::names {
extern const char* const kSurnames;        // 501 entries
extern const char* const kMaleNames;       // 277 entries
extern const char* const kFemaleNames;     // 251 entries
extern const char* const kCompanyStems;    // 26 entries
extern const char* const kCompanyEndings;  // 7 entries
}  // namespace qf::names
