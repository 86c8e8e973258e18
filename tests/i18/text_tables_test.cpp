// Checks the English and Chinese text tables against the key list and against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "i18/story_texts.h"
#include "i18/builtin_texts.h"
#include "i18/text_keys.h"

namespace {

using Placeholders = std::set<int>;

// With exceptions off, a missing or malformed file yields a discarded value instead of a throw.
// The tests check for that before they walk a table.
nlohmann::json LoadTable(const std::string& file) {
  std::ifstream in(std::string(QF_ASSETS_DIR) + "/i18/" + file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
}

// Both files are read once, at the first call, and stay in memory to the end of the run, so tests
// may keep references into the result.
const std::map<std::string, nlohmann::json>& Tables() {
  static const std::map<std::string, nlohmann::json> tables = {
      {"en.json", LoadTable("en.json")},
      {"zh-Hans.json", LoadTable("zh-Hans.json")},
  };
  return tables;
}

// The {N} placeholders of a composite format text, counting {N|one|other} (a word agreeing with N);
// "{{" and "}}" are escaped braces.
// Sets *balanced to false on a lone brace or a brace pair that is not a placeholder.
Placeholders ScanPlaceholders(const std::string& text, bool* balanced) {
  // A set, so a placeholder used twice counts once and word order may differ between languages.
  Placeholders found;
  *balanced = true;
  // Each branch leaves i on the last character it has dealt with, and the loop's ++i then steps
  // past it.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      // Skips the second brace of the pair, so that "{{0}}" is read as literal text: the 0 is
      // passed over and the "}}" is taken as an escape below.
      if (i + 1 < text.size() && text[i + 1] == '{') {
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      int index = 0;
      // Reads at most three digits, which keeps index at 999 or less. In "{1234}" the scan stops
      // on the 4, which is no closing brace, so the text counts as unbalanced.
      while (j < text.size() && j - i <= 3 && text[j] >= '0' && text[j] <= '9') {
        index = index * 10 + (text[j] - '0');
        ++j;
      }
      // The form whose word agrees with a number. In "{0|day|days}" j stands on the first bar,
      // index is 0, and the placeholder counts just like a plain "{0}".
      if (j > i + 1 && j < text.size() && text[j] == '|') {
        // Two plain forms, then the closing brace.
        const std::size_t bar = text.find('|', j + 1);
        // A missing second bar is passed on as npos. Adding 1 to npos would wrap to 0 and search
        // from the start of the text.
        const std::size_t close = bar == std::string::npos ? bar : text.find('}', bar + 1);
        // The forms may hold no braces. In "{0|a} b|c}" the second bar is found only after a
        // closing brace, and that brace inside the checked stretch exposes the broken placeholder.
        if (close == std::string::npos || text.substr(j + 1, close - j - 1).find_first_of("{}") != std::string::npos) {
          *balanced = false;
          // i still stands on the opening brace, so the scan goes on with the character after it
          // and later placeholders are still found.
          continue;
        }
        found.insert(index);
        // Jumps to the closing brace; otherwise the loop would reach it later and take it for a
        // lone one.
        i = close;
        continue;
      }
      // Refuses "{}" and "{x}", which have no digits, and "{0" at the end of the text. The length
      // test must stand before text[j] is read.
      if (j == i + 1 || j >= text.size() || text[j] != '}') {
        *balanced = false;
        continue;
      }
      found.insert(index);
      i = j;
    } else if (text[i] == '}') {
      // Pairs are taken from the left, so in "}}}" the first two are an escape and the third is a
      // lone brace.
      if (i + 1 < text.size() && text[i + 1] == '}') {
        ++i;
        continue;
      }
      *balanced = false;
    }
  }
  return found;
}

// What the callers fill in; every key not listed here is shown as it stands.
const std::map<std::string, Placeholders>& ExpectedPlaceholders() {
  // Each set must be matched exactly: a text that leaves out a listed index fails just as one that
  // adds an index. A new key whose text takes arguments needs a row here, or the placeholder test
  // expects none.
  static const std::map<std::string, Placeholders> expected = {
      {"date", {0, 1, 2}},
      {"Main.MoneyText", {0}},
      {"moneyVal", {0}},
      {"moneySigned", {0}},
      {"tenThousand", {0}},
      {"Overall.showIsMax", {0}},
      {"Save.start2Info", {0}},
      {"Save.loadFailInfo", {0}},
      {"Save.replaceInfo", {0, 1, 2}},
      {"Save.keptBrokenInfo", {0, 1}},
      {"Save.writeFail", {0}},
      {"Cloud.keepFailInfo", {0}},
      {"Upgrade.level", {0}},
      {"Upgrade.doneIn", {0}},
      {"Upgrade.cost", {0, 1}},
      {"Upgrade.askInfo", {0, 1, 2, 3, 4}},
      {"Fair.askMoney", {0, 1, 2, 3, 4}},
      {"Fair.askTickets", {0, 1, 2, 3, 4}},
      {"Employee.dismissAskTitle", {0}},
      {"Employee.dismissAskInfo", {0, 1}},
      {"Employee.sectionCount", {0, 1}},
      {"Config.uiScale", {0}},
      {"Config.uiScaleLater", {0}},
      {"Index.continueInfo", {0, 1}},
      {"Upgrade.info1", {0}},
      {"Upgrade.info2", {0}},
      {"Upgrade.info3", {0}},
      {"Upgrade.info4", {0}},
      {"Upgrade.info5", {0}},
      {"Employee.PayMaxButton", {0}},
      {"Employee.PayMinButton", {0}},
      {"Employee.dayHas", {0}},
      {"Employee.keepLength", {0}},
      {"Employee.day", {0}},
      {"Config.name", {0, 1}},
      {"Config.point", {0, 1}},
      {"Config.price", {0}},
      {"Config.buyAskTitle", {0}},
      {"Config.buyAskInfo", {0, 1, 2}},
      {"Config.buyAskUnpriced", {0, 1}},
      {"Config.buyShortInfo", {0, 1, 2}},
      {"Config.buyDoneInfo", {0, 1}},
      {"Ad.rewarded", {0}},
      {"Event.CompanyEventInfo1", {0}},
      {"Event.CompanyEventInfo2", {0, 1}},
      {"Event.CompanyEventInfo3", {0}},
      {"Event.CompanyEventInfo5", {0}},
      {"Event.CompanyEventInfo6", {0}},
      {"Event.CompanyEventInfo7", {0}},
      {"Event.EmployEventInfo1", {0}},
      {"Event.EmployEventInfo2", {0}},
      {"Event.EmployEventInfo3", {0}},
      {"Event.EmployEventInfo4", {0}},
      {"News.event", {0}},
      {"News.eventHonorUp", {0, 1}},
      {"News.eventFine", {0, 1, 2}},
      {"News.eventHonorDown", {0, 1}},
      {"News.eventPlayers", {0, 1}},
      {"News.eventDevelopersUp", {0, 1}},
      {"News.eventDevelopersDown", {0, 1}},
      {"News.eventStaff", {0, 1}},
      {"News.birthday", {0}},
      {"News.birthdayGift", {0}},
      {"News.hire", {0, 1}},
      {"News.resign", {0}},
      {"News.marriageLeave", {0}},
      {"News.maternityLeave", {0, 1}},
      {"News.dismiss", {0}},
      {"News.dismissWithdrawn", {0}},
      {"News.upgradeDone", {0, 1}},
      {"News.fairStart", {0}},
      {"News.rivalIn", {0}},
      {"News.rivalOut", {0}},
      {"News.loanTaken", {0, 1}},
      {"News.loanRepaid", {0}},
      {"PastLives.line", {0, 1, 2, 3, 4, 5}},
      {"Finance.month", {0, 1}},
      {"Finance.cellName", {0, 1, 2}},
      {"Finance.fromDay", {0}},
      {"Finance.loanLine", {0, 1, 2, 3, 4}},
      {"Finance.loanLineDueOnly", {0, 1, 2, 3}},
      {"Finance.payDay", {0, 1}},
      {"Finance.payDayToday", {0}},
      {"Finance.payDue", {0, 1}},
      {"Finance.runwayLine", {0}},
      {"Finance.runwayShort", {0}},
      {"Finance.runwayUnder30", {0}},
      {"Finance.runwayUnder7", {0}},
      {"Statistic.point", {0, 1}},
      {"Statistic.monthShort", {0, 1}},
      {"Statistic.dayShort", {0, 1}},
  };
  return expected;
}

// Keys whose text is a message-box body; in Chinese these open with the paragraph indent.
bool IsDialogBody(const std::string& key) {
  static const std::set<std::string> bodies = {
      "Save.start1Info",
      "Save.start2Info",
      "Save.loadFailInfo",
      "Company.nameMustHas",
      "Tips.moneyLacking",
      "Upgrade.upgradeHas",
      "Upgrade.upgradeNotFound",
      "Upgrade.moneyLess",
      "Upgrade.skillLess",
      "Employee.PayMaxChangeInfo",
      "Employee.PayMinChangeInfo",
      "Employee.PayMaxChangeError1",
      "Employee.PayMinChangeError1",
      "Employee.PayNotNumber",
      "Employee.recruitmentFairHas",
      "Employee.recruitmentFairTicketHas",
      "Config.tutorialInfo",
      "needLoginInfo",
      "adShowTip",
      "adLimitTip",
      "medicineUsedTip",
      "loanHasTip",
      "companySkillTip",
      "employeeTip",
      "applicantTip",
      "fireTip",
      "systemTip",
      "privacyPolicy",
      "Config.buyDoneInfo",
      "Config.loginEmptyInfo",
      "Config.buyAskInfo",
      "Config.buyAskUnpriced",
      "Config.buyShortInfo",
      "Employee.dismissAskInfo",
      "Online.unreachableInfo",
  };
  // Bodies outside the event family are named one by one, so a new message box has to be added to
  // the set before its indent is checked.
  if (bodies.count(key) > 0) return true;
  // rfind with position 0 tests the prefix alone. "Event.CompanyEventInfo3" is a body, while
  // "Event.CompanyEventTitle3" is a heading and is left out.
  return key.rfind("Event.", 0) == 0 && key.find("Info") != std::string::npos;
}

// Returns a fresh copy, so a test may add keys to it freely. Repeated entries vanish in the set,
// which is why a separate test reads kAll itself for duplicates.
std::set<std::string> KeyList() {
  std::set<std::string> keys;
  for (std::string_view k : qf::i18keys::kAll) keys.emplace(k);
  return keys;
}

// The texts fixed in Chinese in the code, by key.
const std::map<std::string, std::string>& BuiltinTexts() {
  // Filled once, by the first test that asks. A duplicate key is therefore reported as a failure
  // of that test, whichever it happens to be.
  static const std::map<std::string, std::string> texts = [] {
    std::map<std::string, std::string> m;
    auto add = [&m](const qf::BuiltinText& t) {
      // emplace keeps the first entry when a key comes again, and its false result is what reveals
      // the duplicate, within one list or across two.
      EXPECT_TRUE(m.emplace(std::string(t.key), std::string(t.zh)).second) << "built-in key twice: " << t.key;
    };
    // This list holds pointers where the three below hold the texts themselves, hence the
    // dereference.
    for (const qf::BuiltinText* t : qf::builtin::kAll) add(*t);
    for (const qf::BuiltinText& t : qf::builtin::kServerReasons) add(t);
    for (const qf::BuiltinText& t : qf::builtin::kAdCreatives) add(t);
    for (const qf::BuiltinText& t : qf::story::All()) add(t);
    return m;
  }();
  return texts;
}

// Code points of a UTF-8 text (malformed bytes come out as U+FFFD).
std::vector<char32_t> CodePoints(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The length of a sequence from its first byte: 0xE3 shifted right by 4 is 14, so three bytes.
    // A continuation byte such as 0x80 fits no pattern and gives 0.
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Also catches a sequence cut off by the end of the text, which keeps the loop below within
    // bounds. Only one byte is skipped, so reading resumes at the next possible start.
    if (n == 0 || i + static_cast<std::size_t>(n) > text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the first byte, 0x0F for n = 3. E3 80 80 starts as 3,
    // becomes 0xC0 and then 0x3000, the ideographic space. ASCII is taken whole, since 0x7F >> 1
    // would drop a bit.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// U+FFFD lies above the last range, so malformed bytes are not reported as Chinese. Full-width
// punctuation is: a full-width comma, U+FF0C, left in an English text counts.
bool IsChineseWriting(char32_t cp) {
  return (cp >= 0x3000 && cp <= 0x303F) ||  // CJK punctuation, the ideographic space
         (cp >= 0x3400 && cp <= 0x9FFF) ||  // ideographs
         (cp >= 0xFF00 && cp <= 0xFFEF);    // full-width forms
}

TEST(TextKeysTest, ListHoldsNoKeyTwice) {
  std::set<std::string> seen;
  for (std::string_view k : qf::i18keys::kAll) { EXPECT_TRUE(seen.emplace(k).second) << "listed twice: " << k; }
}

// A search of the code for such a whole key finds nothing, so it could easily be dropped from the
// list as unused. This test keeps it there.
TEST(TextKeysTest, ListHoldsTheJoinedKeys) {
  // The keys that code builds at run time from a prefix and a number or name.
  std::set<std::string> joined;
  for (const char* k : {"Employee.PayMaxChange", "Employee.PayMinChange"}) {
    joined.insert(std::string(k) + "Title");
    joined.insert(std::string(k) + "Info");
  }
  joined.insert({"Employee.man", "Employee.women"});
  // The number is how many events each kind has, counted from 1. Each event needs a title and an
  // info text: 14 events make 28 keys.
  const std::pair<const char*, int> events[] = {{"Company", 7}, {"Employ", 4}, {"World", 3}};
  for (const auto& [kind, count] : events) {
    for (int n = 1; n <= count; ++n) {
      joined.insert("Event." + std::string(kind) + "EventTitle" + std::to_string(n));
      joined.insert("Event." + std::string(kind) + "EventInfo" + std::to_string(n));
    }
  }
  for (int n = 1; n <= 5; ++n) {
    joined.insert("Upgrade.title" + std::to_string(n));
    joined.insert("Upgrade.info" + std::to_string(n));
  }
  for (const char* t : {"holidayReturnPlan", "newStarPlan", "greenPlan", "normalSeparate"}) {
    // The empty suffix stands for the bare key, such as "Tactics.greenPlan", so each plan has six
    // keys.
    for (const char* s : {"", "Info", "C1", "C2", "C3", "C4"}) { joined.insert("Tactics." + std::string(t) + s); }
  }
  for (const char* h : {"eCPM", "economy", "moneyNew", "playerCount"}) joined.insert(std::string(h) + "Chart");

  const std::set<std::string> keys = KeyList();
  // Checked in one direction only: the list holds many keys that are not joined, and those are no
  // error here.
  for (const std::string& k : joined) EXPECT_TRUE(keys.count(k)) << "joined key missing from the list: " << k;
}

TEST(TextTablesTest, EachTableIsAnObjectOfStrings) {
  for (const auto& [name, table] : Tables()) {
    // An ASSERT ends the whole test, so with a broken en.json, which comes first in the map,
    // zh-Hans.json is not looked at in that run.
    ASSERT_FALSE(table.is_discarded()) << name << " is missing or not valid JSON";
    ASSERT_TRUE(table.is_object()) << name << " is not a JSON object";
    for (const auto& [key, value] : table.items()) {
      EXPECT_TRUE(value.is_string()) << name << ": value of " << key << " is not a string";
    }
  }
}

TEST(TextTablesTest, EachTableHoldsExactlyTheListedKeys) {
  // Chinese: the key list. English: the key list and the English forms of the built-in texts.
  for (const auto& [name, table] : Tables()) {
    ASSERT_TRUE(table.is_object()) << name;
    // Built anew for each table, so that the built-in keys added for English do not become
    // required in Chinese.
    std::set<std::string> keys = KeyList();
    if (name == "en.json")
      for (const auto& [key, zh] : BuiltinTexts()) keys.insert(key);
    for (const std::string& k : keys) EXPECT_TRUE(table.contains(k)) << name << " lacks " << k;
    // The reverse direction: a key left in a table after its removal from the list, or one
    // misspelt there, turns up here.
    for (const auto& [key, value] : table.items()) {
      EXPECT_TRUE(keys.count(key)) << name << " holds " << key << ", which the key list does not name";
    }
  }
}

TEST(TextTablesTest, BothLanguagesHoldTheSameKeys) {
  const nlohmann::json& en = Tables().at("en.json");
  const nlohmann::json& zh = Tables().at("zh-Hans.json");
  ASSERT_TRUE(en.is_object() && zh.is_object());
  for (const auto& [key, value] : en.items()) {
    // Built-in texts are excused because their Chinese form lives in the code. The loop for the
    // other direction needs no exception.
    if (BuiltinTexts().count(key) == 0) { EXPECT_TRUE(zh.contains(key)) << "only in English: " << key; }
  }
  for (const auto& [key, value] : zh.items()) EXPECT_TRUE(en.contains(key)) << "only in Chinese: " << key;
}

TEST(TextTablesTest, EveryBuiltInTextHasAnEnglishFormWithItsPlaceholders) {
  const nlohmann::json& en = Tables().at("en.json");
  const nlohmann::json& zh = Tables().at("zh-Hans.json");
  ASSERT_TRUE(en.is_object() && zh.is_object());
  for (const auto& [key, chinese] : BuiltinTexts()) {
    // In Chinese the fixed text is shown as it stands; a Chinese table copy could only drift from it.
    EXPECT_FALSE(zh.contains(key)) << "the Chinese table holds the built-in " << key;
    // contains must come before en[key], since operator[] on a constant JSON object requires the
    // key to exist. The ASSERT also keeps the get below from throwing on a value that is no
    // string.
    ASSERT_TRUE(en.contains(key) && en[key].is_string()) << "no English form of " << key;
    bool balanced = true;
    EXPECT_EQ(ScanPlaceholders(en[key].get<std::string>(), &balanced), ScanPlaceholders(chinese, &balanced))
        << "placeholders of " << key;
    EXPECT_TRUE(balanced) << key;
  }
}

TEST(TextTablesTest, EnglishTextsAreWrittenInEnglish) {
  // The language's own name in the language chooser is the one Chinese text English players see.
  const nlohmann::json& en = Tables().at("en.json");
  ASSERT_TRUE(en.is_object());
  for (const auto& [key, value] : en.items()) {
    // Values of another type are skipped here because get<std::string> would throw on them; the
    // test of the table's form reports them.
    if (key == "Index.chinese" || !value.is_string()) continue;
    for (char32_t cp : CodePoints(value.get<std::string>())) {
      EXPECT_FALSE(IsChineseWriting(cp)) << key << " holds U+" << std::hex << static_cast<unsigned>(cp);
      // One report for each text is enough; without the break, a whole untranslated sentence would
      // fail once for every character.
      if (IsChineseWriting(cp)) break;
    }
  }
}

TEST(TextTablesTest, PlaceholdersAreBalancedAndMatchTheCallers) {
  const auto& expected = ExpectedPlaceholders();
  for (const auto& [name, table] : Tables()) {
    ASSERT_TRUE(table.is_object()) << name;
    for (const auto& [key, value] : table.items()) {
      if (!value.is_string()) continue;
      bool balanced = true;
      const Placeholders found = ScanPlaceholders(value.get<std::string>(), &balanced);
      EXPECT_TRUE(balanced) << name << ": unbalanced braces in " << key;
      const auto it = expected.find(key);
      // A key without a row wants the empty set, so a placeholder that no caller fills in is an
      // error, not something to ignore.
      Placeholders want = it == expected.end() ? Placeholders{} : it->second;
      // For a built-in key the Chinese text in the code decides, replacing whatever the table
      // above gave. The balance of the value itself has been checked by then, so the flag can be
      // used again.
      if (const auto b = BuiltinTexts().find(key); b != BuiltinTexts().end())
        want = ScanPlaceholders(b->second, &balanced);
      EXPECT_EQ(found, want) << name << ": placeholders of " << key;
    }
  }
}

TEST(TextTablesTest, PlaceholdersAgreeBetweenLanguages) {
  const nlohmann::json& en = Tables().at("en.json");
  const nlohmann::json& zh = Tables().at("zh-Hans.json");
  ASSERT_TRUE(en.is_object() && zh.is_object());
  for (const auto& [key, value] : en.items()) {
    // Keys found in one language only, and values that are not strings, are reported by other
    // tests; here they would only break the comparison.
    if (!zh.contains(key) || !value.is_string() || !zh[key].is_string()) continue;
    bool balanced = true;
    EXPECT_EQ(ScanPlaceholders(value.get<std::string>(), &balanced),
              ScanPlaceholders(zh[key].get<std::string>(), &balanced))
        << "placeholders differ between languages in " << key;
  }
}

// The quoted texts of one source file: every "…" on the lines that `select` picks.
std::vector<std::string> QuotedTexts(const std::string& path, const std::function<bool(const std::string&)>& select) {
  std::ifstream in(std::string(QF_SOURCE_DIR) + "/" + path);
  // An unreadable file is reported but does not stop the caller, which gets an empty list and then
  // fails on its expected counts too.
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<std::string> texts;
  for (std::string line; std::getline(in, line);) {
    if (!select(line)) continue;
    // Quotes are paired from left to right: a line with {"a", "b"} gives a and b. An escaped quote
    // would end a text early, so the selected lines must not contain one.
    for (std::size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open + 1)) {
      const std::size_t close = line.find('"', open + 1);
      if (close == std::string::npos) break;
      texts.push_back(line.substr(open + 1, close - open - 1));
      // Moves to the closing quote so that the next search begins behind it. Otherwise the ", "
      // between two texts would be taken for a text.
      open = close;
    }
  }
  return texts;
}

// Whatever the server may answer and the game may show has an English form: every refusal text of
// the server and every sample creative of its ad network.
TEST(TextTablesTest, EveryServerTextTheGameShowsIsKnownToTheGame) {
  // Collected by the Chinese wording and not by key, because the wording is what the server's
  // sources contain. A changed character there makes the text unknown.
  std::set<std::string> known;
  for (const qf::BuiltinText& t : qf::builtin::kServerReasons) known.emplace(t.zh);
  for (const qf::BuiltinText& t : qf::builtin::kAdCreatives) known.emplace(t.zh);
  // Reads the lines that declare a constant, so the quoted text must stand on the same line as its
  // name to be found.
  const std::vector<std::string> refusals = QuotedTexts("server/reply.h", [](const std::string& l) {
    return l.find("inline constexpr std::string_view k") != std::string::npos;
  });
  // Remembers between lines whether the reader is inside the table. The end mark is tested before
  // the return, so the closing line itself gives no texts.
  bool inCreatives = false;
  const std::vector<std::string> creatives = QuotedTexts("server/adnet_service.cpp", [&](const std::string& l) {
    if (l.find("kCreatives = {{") != std::string::npos) inCreatives = true;
    if (l.find("}};") != std::string::npos) inCreatives = false;
    return inCreatives && l.find("{\"") != std::string::npos;
  });
  const auto weakness = std::count_if(refusals.begin(), refusals.end(),
                                      [](const std::string& t) { return t.rfind("密码太弱了：", 0) == 0; });
  // The counts guard the loop below: if the layout of the server's sources changed and nothing
  // were picked, it would pass without checking a single text.
  EXPECT_GE(refusals.size(), 30u) << "the server's refusals were not found";
  EXPECT_GE(weakness, 5) << "the server's reasons for a weak password were not found";
  EXPECT_EQ(creatives.size(), 12u) << "the ad network's sample creatives were not found";
  for (const std::vector<std::string>* list : {&refusals, &creatives})
    for (const std::string& text : *list) EXPECT_TRUE(known.contains(text)) << "no English form of \"" << text << "\"";
}

TEST(TextTablesTest, ChineseMessageBodiesOpenEveryParagraphWithTheIndent) {
  const nlohmann::json& zh = Tables().at("zh-Hans.json");
  ASSERT_TRUE(zh.is_object());
  const std::string indent = "\u3000\u3000";
  for (const auto& [key, value] : zh.items()) {
    if (!IsDialogBody(key) || !value.is_string()) continue;
    const std::string text = value.get<std::string>();
    EXPECT_EQ(text.rfind(indent, 0), 0u) << key << " does not open with two ideographic spaces";
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', nl + 1)) {
      // Comparing at nl + 1 is valid even when the newline is the last character. The rest is then
      // empty, differs from the indent, and the trailing newline is reported.
      EXPECT_EQ(text.compare(nl + 1, indent.size(), indent), 0) << key << ": paragraph without indent";
    }
  }
}

TEST(TextScanTest, RecognisesPlaceholdersAndStrayBraces) {
  struct Case {
    const char* text;
    Placeholders found;
    bool balanced;
  };
  // The second case shows a repeated {0} counted once, the third that escaped braces hide their
  // contents. In the faulty ones nothing is found, since a broken placeholder gives no index.
  const Case cases[] = {
      {"plain", {}, true},         {"{0} and {1}, {0}", {0, 1}, true}, {"{{literal}} {2}", {2}, true},
      {"open { brace", {}, false}, {"close } brace", {}, false},       {"{x}", {}, false},
      {"{0", {}, false},
  };
  for (const Case& c : cases) {
    bool balanced = true;
    EXPECT_EQ(ScanPlaceholders(c.text, &balanced), c.found) << c.text;
    EXPECT_EQ(balanced, c.balanced) << c.text;
  }
}

}  // namespace
