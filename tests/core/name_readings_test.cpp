// The readings of the name tables and the generated names read in English.
#include "core/name_readings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/name_tables.h"
#include "i18/i18.h"

namespace qf::testing {
namespace {

// Checks the reading tables against the name tables they belong to, then the lookups built on
// them. The tables are cut at single spaces and compared entry by entry with the readings, which
// must match in number and order and be written in Latin letters. Next, every surname is joined
// with every given name and every company stem with every ending, and each result must read back
// as its parts. The last test covers names shown to the player, including ones the tables cannot
// make, which stay as they are.
std::vector<std::string_view> Split(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t space = s.find(' ', start);
    // For the last word `space` is npos; the length is then far too large and substr cuts it at
    // the end of the string.
    out.push_back(s.substr(start, space - start));
    if (space == std::string_view::npos) return out;
    start = space + 1;
  }
}

// Whether `s` holds a character from the CJK blocks (U+2E80 and up, below the private use area) or
// from the full-width forms.
bool HasCjk(std::string_view s) {
  // Decodes UTF-8 by hand: the lead byte gives the length and the top bits, and each following
  // byte adds six more. 王 is E7 8E 8B, so 7, then 0x1CE, then 0x738B, which lies in the first
  // range.
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    std::size_t n = 1;
    if (c >= 0xF0) cp = c & 0x07, n = 4;
    else if (c >= 0xE0) cp = c & 0x0F, n = 3;
    else if (c >= 0xC0) cp = c & 0x1F, n = 2;
    // The bound on `i + k` keeps a character cut off at the end from reading past the string.
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if ((cp >= 0x2E80 && cp < 0xE000) || (cp >= 0xFF00 && cp < 0xFFF0) || cp >= 0x20000) return true;
    i += n;
  }
  return false;
}

// Pairs a generator's table, one string with entries parted by spaces, with its readings, so that
// one loop can check all five.
struct Table {
  const char* name;
  const char* entries;  // the generator's table
  std::span<const names::Reading> readings;
  bool oneWord;  // a person's name part is one word; company stems and endings may have several
};

const Table kTables[] = {
    {"surnames", names::kSurnames, names::kSurnameReadings, true},
    {"male given names", names::kMaleNames, names::kMaleNameReadings, true},
    {"female given names", names::kFemaleNames, names::kFemaleNameReadings, true},
    {"company stems", names::kCompanyStems, names::kCompanyStemReadings, false},
    {"company endings", names::kCompanyEndings, names::kCompanyEndingReadings, false},
};

TEST(NameReadingsTest, EveryTableEntryHasOneReadingInTableOrder) {
  for (const Table& t : kTables) {
    const std::vector<std::string_view> entries = Split(t.entries);
    // Must stop the test on a mismatch, since the loop below indexes the readings by the entry's
    // position.
    ASSERT_EQ(entries.size(), t.readings.size()) << t.name << ": one reading per entry";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const names::Reading& r = t.readings[i];
      EXPECT_EQ(r.zh, entries[i]) << t.name << " #" << i << ": the readings follow the table's order";
      // An empty reading ends the test here, before `reading[0]` is looked at.
      ASSERT_FALSE(r.reading.empty()) << t.name << " " << r.zh;
      EXPECT_FALSE(HasCjk(r.reading)) << t.name << " " << r.zh << " reads " << r.reading;
      EXPECT_TRUE(r.reading[0] >= 'A' && r.reading[0] <= 'Z')
          << t.name << " " << r.zh << " reads " << r.reading << ": a name starts with a capital";
      if (t.oneWord) {
        EXPECT_EQ(r.reading.find(' '), std::string_view::npos) << t.name << " " << r.zh << " reads " << r.reading;
      }
      for (char c : r.reading) {
        // Bytes of a character outside ASCII are passed over, as isalpha works on single bytes;
        // HasCjk has already ruled out Chinese characters.
        if (static_cast<unsigned char>(c) >= 0x80) continue;  // ü
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c)) || c == ' ' || c == '\'' || c == '.')
            << t.name << " " << r.zh << " reads " << r.reading;
      }
    }
  }
}

// Every name the generator can make reads as its surname and given name, and every company name as
// its stem and ending. One string comes out of two draws (乐正 + 沅, 乐 + 正沅); it reads one of its ways.
TEST(NameReadingsTest, EveryGeneratedNameReadsFromItsEntries) {
  // Maps each full name to its distinct readings. A given name found in both the male and female
  // tables with the same reading counts once, so a set larger than one means a real ambiguity.
  std::map<std::string, std::set<std::string>> people;
  for (const names::Reading& s : names::kSurnameReadings) {
    for (std::span<const names::Reading> given : {std::span<const names::Reading>(names::kMaleNameReadings),
                                                  std::span<const names::Reading>(names::kFemaleNameReadings)}) {
      for (const names::Reading& g : given)
        people[std::string(s.zh) + std::string(g.zh)].insert(std::string(s.reading) + " " + std::string(g.reading));
    }
  }
  int twoWays = 0;
  for (const auto& [name, readings] : people) {
    const std::string shown = names::PersonReading(name);
    EXPECT_TRUE(readings.contains(shown)) << name << " reads \"" << shown << "\", expected " << *readings.begin();
    if (readings.size() > 1) ++twoWays;
    // An empty result means the tables cannot make the name. People and companies must not
    // overlap, or a name could be read as the wrong kind.
    EXPECT_EQ(names::CompanyReading(name), "") << name << " is no company";
  }
  EXPECT_EQ(twoWays, 1) << "only 乐正沅 is made two ways";
  // Of the two ways to split it, the one with the longer surname is the one shown.
  EXPECT_EQ(names::PersonReading("乐正沅"), "Yuezheng Yuan");

  for (const names::Reading& stem : names::kCompanyStemReadings) {
    for (const names::Reading& ending : names::kCompanyEndingReadings) {
      const std::string name = std::string(stem.zh) + std::string(ending.zh);
      EXPECT_EQ(names::CompanyReading(name), std::string(stem.reading) + " " + std::string(ending.reading)) << name;
      EXPECT_EQ(names::PersonReading(name), "") << name << " is no person";
    }
  }
}

TEST(NameReadingsTest, EnglishShowsReadingsAndKeepsWhatTheTablesCannotMake) {
  const I18 english = I18::Build(1, "{}", "{}", nullptr);
  const I18 chinese = I18::Build(2, "{}", "{}", nullptr);
  struct Case {
    std::string name;
    std::string english;
  };
  // 乐 reads Yue as a surname but Le as a given name, so 乐乐 needs both tables. 王 lacks a given name
  // and 王伟伟 has one character too many; neither is read in part.
  for (const Case& c :
       {Case{"王伟", "Wang Wei"}, Case{"欧阳紫安", "Ouyang Zi'an"}, Case{"单于慕儿", "Chanyu Mu'er"},
        Case{"乐乐", "Yue Le"}, Case{"吕建国", "Lü Jianguo"}, Case{"海风集团", "Haifeng Group"},
        Case{"琪TATA广告联盟", "Qi TATA Ad Network"}, Case{"Zoo几何公司", "Zoo Jihe Co."}, Case{"青枫广告", "青枫广告"},
        Case{"Acme", "Acme"}, Case{"王", "王"}, Case{"", ""}, Case{"王伟伟", "王伟伟"}}) {
    EXPECT_EQ(ShownName(english, c.name), c.english) << c.name;
    EXPECT_EQ(ShownName(chinese, c.name), c.name) << c.name << ": Chinese play shows the name as generated";
  }
}

}  // namespace
}  // namespace qf::testing
