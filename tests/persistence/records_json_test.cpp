// JSON mapping of the records: member order and layouts, exact round trips, missing members, refusals.
#include "persistence/records_json.h"

#include <gtest/gtest.h>

#include <deque>
#include <tuple>

#include "tests/persistence/sample_game.h"

namespace qf {
namespace {

// Checks the mapping between the game's records and JSON text in both directions: what is written
// is compared as text, what is read is compared field by field. Most tests read a handwritten JSON
// snippet or write a record and read it back; refusals are checked by a piece of the error
// message. This helper serves the cases that must succeed: it reports the reason with the start of
// the text, but still returns null on failure, so callers assert on the result before using it.
std::unique_ptr<SaveData> Read(const std::string& json) {
  std::string error;
  auto s = SaveDataFromJson(json, &error);
  EXPECT_TRUE(s) << error << "\nin: " << json.substr(0, 200);
  return s;
}

TEST(RecordsJsonTest, FullGameRoundTripsInBothLayouts) {
  auto game = testing::SampleGame();
  const std::string indented = SaveDataToJson(*game, JsonLayout::Indented);
  const std::string compact = SaveDataToJson(*game, JsonLayout::Compact);
  // Each layout is read on its own, then written in the compact form; the compact copy is also
  // written indented, so the layouts are checked across each other.
  auto fromIndented = Read(indented);
  auto fromCompact = Read(compact);
  ASSERT_TRUE(fromIndented && fromCompact);
  // Written again, both give the very same texts: nothing is lost or changed on the way.
  EXPECT_EQ(SaveDataToJson(*fromIndented, JsonLayout::Compact), compact);
  EXPECT_EQ(SaveDataToJson(*fromCompact, JsonLayout::Compact), compact);
  EXPECT_EQ(SaveDataToJson(*fromCompact, JsonLayout::Indented), indented);
  EXPECT_EQ(fromCompact->world->economy, 13456) << "the stored economy must not gain a fresh draw";
  EXPECT_EQ(fromCompact->company->eCPMPercentage, 0.65f);
  // The series has to come back at its full length, not shortened by the reading.
  EXPECT_EQ(fromCompact->history->Find("eCPM")->size(), 128u);
}

TEST(RecordsJsonTest, MembersInDeclarationOrderAndLayouts) {
  ConfigData c;
  c.siteURL = "https://127.0.0.1:8443/";
  c.userToken = "sealed:v1:abc";
  c.username = "玩家 One";
  // Larger than a 32-bit integer can hold, so a narrowed field would show in the text.
  c.notice = 5000000000;
  // The whole text is compared, which pins the order of the members and the default of each field
  // not set above. Moving or adding a member changes this string.
  EXPECT_EQ(
      ConfigDataToJson(c, JsonLayout::Compact),
      "{\"music\":0.6,\"sound\":0.6,\"language\":0,\"siteURL\":\"https://127.0.0.1:8443/\","
      "\"userToken\":\"sealed:v1:abc\",\"username\":\"玩家 One\",\"email\":\"\",\"adLimit\":0,\"point\":0,\"userID\":0,"
      "\"notice\":5000000000,\"tipsActive\":true,\"adTip\":true,\"lifetime\":0.0,\"speed\":1,\"eventPopUp\":0,"
      "\"uiScale\":1.0}");
  EXPECT_EQ(ConfigDataToJson(c, JsonLayout::Indented),
            "{\n  \"music\": 0.6,\n  \"sound\": 0.6,\n  \"language\": 0,\n  \"siteURL\": \"https://127.0.0.1:8443/\",\n"
            "  \"userToken\": \"sealed:v1:abc\",\n  \"username\": \"玩家 One\",\n  \"email\": \"\",\n  \"adLimit\": "
            "0,\n  \"point\": 0,\n"
            "  \"userID\": 0,\n  \"notice\": 5000000000,\n  \"tipsActive\": true,\n  \"adTip\": true,\n"
            "  \"lifetime\": 0.0,\n  \"speed\": 1,\n  \"eventPopUp\": 0,\n  \"uiScale\": 1.0\n}");
}

TEST(RecordsJsonTest, NestedLayoutOfAFreshRecord) {
  SaveData s;
  // One hint makes the map non-empty, so that the indentation of a nested object can be seen.
  s.tips.Set("systemTip", true);
  // The Restored constructor takes the economy as given, which lets the text below name an exact
  // 13000.
  s.world = std::make_unique<World>(World::Restored{}, 13000);
  const std::string text = SaveDataToJson(s, JsonLayout::Indented);
  // rfind with position 0 can match only at the start, so this is a test for a prefix. Empty lists
  // are written as [] on one line.
  EXPECT_EQ(text.rfind("{\n  \"lifetime\": 0.0,\n  \"ver\": 0,\n  \"applicant\": [],\n  \"employees\": [],\n"
                       "  \"companys\": [],\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("\"company\": null,\n  \"world\": {\n    \"economy\": 13000,\n    \"economyTarget\": 0,\n"
                      "    \"economyTurn\": 0\n  },\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"history\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"tips\": {\n    \"systemTip\": true\n  },\n  \"news\": [],\n  \"longHistory\": null\n}"),
            std::string::npos)
      << text;
  // Works as a test for the layout because no string in this record contains a space or a line
  // break.
  EXPECT_EQ(SaveDataToJson(s, JsonLayout::Compact).find_first_of(" \n"), std::string::npos);
}

TEST(RecordsJsonTest, CompanyNameWithSpacesAndUtf8AsItself) {
  auto game = testing::SampleGame(2);
  game->company->name = "Blue Sky Ads";
  // Mixes text outside ASCII with a tab and quotes: the first must stay as it is, the others must
  // be escaped.
  game->employees[0]->name = "张 伟\t\"Zhang\"";
  const std::string compact = SaveDataToJson(*game, JsonLayout::Compact);
  EXPECT_NE(compact.find("\"name\":\"Blue Sky Ads\""), std::string::npos);
  EXPECT_NE(compact.find("\"name\":\"张 伟\\t\\\"Zhang\\\"\""), std::string::npos);
  EXPECT_EQ(compact.find("\\u"), std::string::npos) << "non-ASCII text must be written as itself";
  auto back = Read(compact);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->company->name, "Blue Sky Ads");
  EXPECT_EQ(back->employees[0]->name, "张 伟\t\"Zhang\"");
}

TEST(RecordsJsonTest, BrokenUtf8InANameIsMendedSoTheFileStaysReadable) {
  auto game = testing::SampleGame(0);
  // The byte C3 opens a two-byte UTF-8 sequence, but "(" cannot continue it. The lone byte is
  // replaced by U+FFFD, in UTF-8 EF BF BD, and the "(" stays.
  game->company->name = "Bad\xC3(";
  auto back = Read(SaveDataToJson(*game, JsonLayout::Compact));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->company->name, "Bad\xEF\xBF\xBD(");
}

TEST(RecordsJsonTest, UpgradeMapHasDecimalNamesAndMergesKeyByKey) {
  auto game = testing::SampleGame(0);
  EXPECT_NE(SaveDataToJson(*game, JsonLayout::Compact).find("\"upgrade\":{\"1\":0,\"2\":3,\"3\":0,\"4\":0,\"5\":1}"),
            std::string::npos);
  // The file names only some keys. Key 3 is overwritten with 4, keys 7 and -2 are added, and 1, 2,
  // 4 and 5 keep the zeros the constructor gave them.
  auto back = Read(R"({"company":{"name":"A","money":5,"upgrade":{"3":4,"7":1,"-2":9}}})");
  ASSERT_TRUE(back && back->company);
  const std::map<int, int> expected{{-2, 9}, {1, 0}, {2, 0}, {3, 4}, {4, 0}, {5, 0}, {7, 1}};
  EXPECT_EQ(back->company->upgrade, expected);
  EXPECT_EQ(back->company->name, "A");
  EXPECT_EQ(back->company->money, 5);
}

TEST(RecordsJsonTest, MissingMembersKeepConstructorValuesUnknownOnesIgnored) {
  // Stands for an older file with few members and for a newer one with an unknown member. Unknown
  // members are skipped whatever they hold, here an object with an array inside.
  auto s = Read(R"({"ver":12,"futureMember":{"x":[1,2]},"company":{"name":"Old Ads"},
                   "world":{"economy":9000},"employees":[{"name":"A"}]})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ver, 12);
  EXPECT_TRUE(s->tips.empty()) << "a missing \"tips\" gives an empty hint map";
  // The default is -1 and not 0, so a reader that zeroed missing members would fail here.
  EXPECT_EQ(s->commonLoanTurn, -1);
  EXPECT_EQ(s->heartLoanTurn, -1);
  EXPECT_FALSE(s->history.has_value());
  EXPECT_EQ(s->company->money, 0);
  EXPECT_EQ(s->company->price, 3000);
  EXPECT_EQ(s->company->eCPMPercentage, 0.7f);
  EXPECT_EQ(s->company->upgrade.size(), 5u);
  EXPECT_EQ(s->world->economy, 9000);
  EXPECT_EQ(s->world->economyTarget, World::EconomyTarget::UNKNOW);
  ASSERT_EQ(s->employees.size(), 1u);
  // Defaults also apply inside the elements of a list, not just at the top level.
  EXPECT_EQ(s->employees[0]->statusText, "Employee.Status.Working");
  EXPECT_EQ(s->employees[0]->quitting, -1);

  std::string error;
  // The settings record follows the same rule: one known member is taken, one unknown is skipped,
  // the rest keep their defaults.
  auto c = ConfigDataFromJson(R"({"language":2,"somethingNew":true})", &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->language, 2);
  EXPECT_EQ(c->music, 0.6f);
  EXPECT_TRUE(c->tipsActive);
  EXPECT_EQ(c->userToken, "");
}

TEST(RecordsJsonTest, TipsAndHistoryKeepTheirOrderAndNullsMeanAbsent) {
  // The names are deliberately not in alphabetical order, so a container that sorts its keys would
  // be caught.
  auto s = Read(R"({"tips":{"zeta":true,"alpha":false,"mid":true},"history":{"playerCount":[3],"eCPM":[1,2]},
                   "company":null,"world":null,"applicant":null,"companys":[]})");
  ASSERT_TRUE(s);
  std::vector<std::string> keys;
  for (auto& [k, v] : s->tips) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
  ASSERT_TRUE(s->history);
  // History keeps the order of the file as well; sorted, "eCPM" would come first.
  EXPECT_EQ(s->history->begin()->first, "playerCount");
  EXPECT_EQ(*s->history->Find("eCPM"), (std::vector<int>{1, 2}));
  // A null record reads as no record, while a null list such as "applicant" is accepted too and
  // does not fail the load.
  EXPECT_FALSE(s->company);
  EXPECT_FALSE(s->world);
  EXPECT_NE(SaveDataToJson(*s, JsonLayout::Compact).find("\"tips\":{\"zeta\":true,\"alpha\":false,\"mid\":true}"),
            std::string::npos);
}

TEST(RecordsJsonTest, RepeatedNamesLetTheLastOneCount) {
  auto s = Read(R"({"ver":1,"ver":2,"tips":{"a":true,"b":true,"a":false},"company":{"money":1,"money":9}})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ver, 2);
  EXPECT_EQ(s->company->money, 9);
  // The repeated "a" makes no second entry: it keeps its first place, before "b", and takes the
  // last value, false.
  ASSERT_EQ(s->tips.size(), 2u);
  EXPECT_EQ(s->tips.begin()->first, "a");
  EXPECT_FALSE(*s->tips.Find("a"));
}

TEST(RecordsJsonTest, ValuesTheFieldsCannotHoldAreRefused) {
  struct Case {
    const char* json;
    const char* reason;
  };
  // The reasons name the path to the value, with list positions counted from 0: employees[1] is
  // the second person. The 32-bit checks use values just outside or far outside the range, such as
  // -2147483649, one below the minimum. A literal like 1e39 fails earlier, in the parser, since no
  // float can hold it.
  const Case cases[] = {
      {"{", "not valid JSON: parse error at line 1, column 2"},
      {"{\"ver\":70} x", "not valid JSON"},
      {"[]", "not the JSON object of a game record (it is an array)"},
      {"\"text\"", "not the JSON object"},
      {R"({"company":{"money":"x"}})", "member 'money' of company: expected an integer, got a string"},
      {R"({"company":{"price":1.5}})", "member 'price' of company: expected an integer, got a real number"},
      {R"({"ver":5000000000})", "member 'ver' of the game record: 5000000000 does not fit in a 32-bit integer"},
      {R"({"ver":-2147483649})", "does not fit in a 32-bit integer"},
      {R"({"employees":[{"name":"A"},{"gender":2}]})",
       "member 'gender' of employees[1]: 2 is not one of the values 0 to 1"},
      {R"({"applicant":[{"status":-1}]})", "member 'status' of applicant[0]: -1 is not one of the values 0 to 4"},
      {R"({"employees":[{"section":4}]})", "member 'section' of employees[0]: 4 is not one of the values 0 to 3"},
      {R"({"world":{"economyTarget":3}})", "member 'economyTarget' of world: 3 is not one of"},
      {R"({"company":{"honor":1e39}})", "not valid JSON: number overflow parsing '1e39'"},
      {R"({"lifetime":"1"})", "member 'lifetime' of the game record: expected a number, got a string"},
      {R"({"medicine1":1})", "member 'medicine1' of the game record: expected true or false, got an integer"},
      {R"({"company":{"name":5}})", "member 'name' of company: expected a string"},
      {R"({"employees":{}})", "member 'employees' of the game record: expected an array, got an object"},
      {R"({"companys":[1]})", "element 0 of member 'companys' of the game record: expected an object"},
      {R"({"company":[]})", "member 'company' of the game record: expected an object or null"},
      {R"({"tips":{"a":1}})", "member 'a' of tips: expected true or false"},
      {R"({"tips":[]})", "member 'tips' of the game record: expected an object"},
      {R"({"history":{"eCPM":[1,"x"]}})", "element 1 of member 'eCPM' of history: expected an integer"},
      {R"({"history":{"eCPM":null}})", "member 'eCPM' of history: expected an array"},
      {R"({"company":{"upgrade":{"one":1}}})", "member 'upgrade' of company: 'one' is not a decimal integer key"},
      {R"({"company":{"upgrade":{"+1":1}}})", "'+1' is not a decimal integer key"},
      {R"({"company":{"upgrade":{"1":true}}})", "member '1' of company.upgrade: expected an integer"},
  };
  for (const Case& c : cases) {
    std::string error;
    // A refused file gives no partly filled record, only null and the reason.
    EXPECT_EQ(SaveDataFromJson(c.json, &error), nullptr) << c.json;
    // The reason needs only to be contained in the message, so most cases give just the part that
    // matters.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << "\n  got: " << error;
  }
}

TEST(RecordsJsonTest, SettingsValuesAreCheckedToo) {
  struct Case {
    const char* json;
    const char* reason;
  };
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds; 2147483648 is 2^31,
  // one more than a 32-bit one holds. Empty text counts as invalid JSON, not as empty settings.
  const Case cases[] = {
      {R"({"notice":9223372036854775808})",
       "member 'notice' of the settings record: 9223372036854775808 does not fit in a 64-bit integer"},
      {R"({"userID":2147483648})",
       "member 'userID' of the settings record: 2147483648 does not fit in a 32-bit integer"},
      {R"({"music":-1e39})", "number overflow parsing '-1e39'"},
      {R"({"userToken":7})", "member 'userToken' of the settings record: expected a string, got an integer"},
      {"", "not valid JSON"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ConfigDataFromJson(c.json, &error)) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << "\n  got: " << error;
  }
  std::string error;
  // The accepted side of the same limits: -2^63 still fits, an integer literal is good enough for
  // a real member, and a null string is not refused.
  auto big = ConfigDataFromJson(R"({"notice":-9223372036854775808,"music":1,"siteURL":null})", &error);
  ASSERT_TRUE(big) << error;
  EXPECT_EQ(big->notice, INT64_MIN);
  EXPECT_EQ(big->music, 1.0f);
}

TEST(RecordsJsonTest, RealsReadBackAsTheSameSinglePrecisionValue) {
  // Members read through the parser's single-precision path: no double rounding on the way.
  const float values[] = {0.6f, 0.061f, 1e20f, 1e-10f, 0.0001f, 3.4028235e38f, 1e-45f, 16777217.0f, 0.1f};
  for (float v : values) {
    ConfigData c;
    c.music = v;
    std::string error;
    auto back = ConfigDataFromJson(ConfigDataToJson(c, JsonLayout::Compact), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->music, v);
  }
}

TEST(RecordsJsonTest, SkillFlagsFollowEachPersonsState) {
  // None of these people has "skillAdd", so the flag has to be worked out. Status 1 gives true and
  // status 3 false; status 2 gives true with holiday 0 and false with holiday 4; an applicant gets
  // false.
  auto s = Read(R"({"employees":[{"status":1,"section":1},{"status":3,"section":2},{"status":2,"section":3,"holiday":0},
                   {"status":2,"section":3,"holiday":4}],"applicant":[{"status":0,"section":1}]})");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->employees[0]->skillAdd);
  EXPECT_FALSE(s->employees[1]->skillAdd);
  EXPECT_TRUE(s->employees[2]->skillAdd);
  EXPECT_FALSE(s->employees[3]->skillAdd);
  EXPECT_FALSE(s->applicant[0]->skillAdd);
}

TEST(RecordsJsonTest, NewsAndTheWholeGameSeriesRoundTripAndOlderFilesLackThem) {
  SaveData s;
  s.world = std::make_unique<World>(World::Restored{}, 13000);
  // The first line carries arguments and the second none, so both forms go through the file. The
  // numbers are year, month and day, as the comparison below shows.
  s.news.Add(2, 5, 7, "News.hire", {"李雷", "@Employee.sectionIt"});
  s.news.Add(2, 5, 8, "News.fairEnd");
  s.longHistory.emplace();
  s.longHistory->Set("economy", {13000, 13020});
  std::string error;
  auto back = SaveDataFromJson(SaveDataToJson(s, JsonLayout::Compact), &error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->news.lines().size(), 2u);
  const NewsLine& l = back->news.lines()[0];
  EXPECT_EQ(
      std::make_tuple(l.year, l.month, l.day, l.key, l.args),
      std::make_tuple(2, 5, 7, std::string("News.hire"), std::vector<std::string>{"李雷", "@Employee.sectionIt"}));
  EXPECT_EQ(*back->longHistory->Find("economy"), (std::vector<int>{13000, 13020}));

  // A file written before the log existed loads with no lines and no whole-game series.
  auto old = SaveDataFromJson(R"({"ver":70,"world":{"economy":13000}})", &error);
  ASSERT_TRUE(old) << error;
  EXPECT_TRUE(old->news.lines().empty());
  EXPECT_FALSE(old->longHistory.has_value());

  // A longer list than the cap (a file edited by hand) keeps its latest lines.
  std::string many = R"({"news":[)";
  // Builds 310 lines whose arguments run from "0" to "309", with a comma before each line but the
  // first.
  for (int i = 0; i < 310; ++i)
    many += (i ? "," : "") + std::string(R"({"key":"k","args":[")") + std::to_string(i) + "\"]}";
  many += "]}";
  auto trimmed = SaveDataFromJson(many, &error);
  ASSERT_TRUE(trimmed) << error;
  ASSERT_EQ(trimmed->news.lines().size(), NewsLog::kCap);
  // The oldest lines go: when "10" is in front, ten were dropped and 300 remain.
  EXPECT_EQ(trimmed->news.lines().front().args[0], "10");
  // A key of the wrong type refuses the whole file; the line is not simply skipped.
  EXPECT_FALSE(SaveDataFromJson(R"({"news":[{"key":5}]})", &error));
  EXPECT_NE(error.find("key"), std::string::npos) << error;
}

TEST(RecordsJsonTest, PastLivesRoundTripAndRefuseWrongTypes) {
  // Two entries, so that their order is checked along with their values.
  const std::vector<PastLife> lives{{"青枫广告", 1, 3, 420000, 1700000000}, {"Acme", 5, 60, 9000000, 1800000000}};
  std::string error;
  auto back = PastLivesFromJson(PastLivesToJson(lives, JsonLayout::Compact), &error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[1].company, "Acme");
  EXPECT_EQ((*back)[1].endedAt, 1800000000);
  EXPECT_EQ((*back)[0].valuation, 420000);
  // "lives" has to be an array, and the numbers in its entries have to be numbers; either mistake
  // refuses the whole list.
  EXPECT_FALSE(PastLivesFromJson(R"({"lives":{}})", &error));
  EXPECT_FALSE(PastLivesFromJson(R"({"lives":[{"years":"x"}]})", &error));
}

// {"a":[[[…]]],"b":1}: the root object and `arrays` levels of arrays.
std::string Nested(std::size_t arrays) {
  // The root object counts as a level itself, so the depth of the text is `arrays` + 1. The last
  // member "b" puts something after the deep value.
  return "{\"a\":" + std::string(arrays, '[') + std::string(arrays, ']') + ",\"b\":1}";
}

TEST(RecordsJsonTest, DeepNestingIsRefusedWithAReasonNotAStackOverflow) {
  struct Case {
    std::size_t arrays;
    bool readable;
  };
  // 127 arrays and the root make 128 levels, the most allowed; 128 arrays make 129 and are
  // refused. The last case is deep enough to exhaust the stack of a reader that recursed without a
  // limit.
  const Case cases[] = {{127, true}, {128, false}, {130'000, false} /* 260 kB */};
  for (const Case& c : cases) {
    const std::string text = Nested(c.arrays);
    std::string error;
    EXPECT_EQ(SaveDataFromJson(text, &error) != nullptr, c.readable) << c.arrays << ": " << error;
    if (!c.readable) {
      EXPECT_NE(error.find("nests objects and arrays deeper than 128 levels"), std::string::npos) << error;
    }
    // Cleared so that the message printed for the settings record cannot be the one left by the
    // game record.
    error.clear();
    EXPECT_EQ(ConfigDataFromJson(text, &error).has_value(), c.readable) << c.arrays << ": " << error;
  }
  // Many members each holding a deep value: built once, never copied member by member.
  std::string wide = "{";
  for (int i = 0; i < 3000; ++i)
    wide += "\"m" + std::to_string(i) + "\":" + std::string(120, '[') + std::string(120, ']') + ",";
  // Each member above ends with a comma, so this one closes the object properly. With 120 arrays
  // and the root the depth is 121, within the limit; the members are unknown and are skipped, and
  // "ver" after them must still be found.
  wide += "\"ver\":7}";
  auto s = Read(wide);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ver, 7);
}

TEST(RecordsJsonTest, IntegersTooLargeForSixtyFourBitsAreReportedAsSuch) {
  struct Case {
    const char* json;
    const char* reason;
  };
  // These literals do not fit even an unsigned 64-bit integer; 18446744073709551616 is exactly
  // 2^64. The messages must quote the digits as written or say that the integer is too large.
  const Case cases[] = {
      {R"({"ver":99999999999999999999})",
       "member 'ver' of the game record: 99999999999999999999 is too large for any integer the game keeps"},
      {R"({"age":-99999999999999999999})", "-99999999999999999999 is too large for any integer"},
      {R"({"employees":[{"gender":18446744073709551616}]})",
       "member 'gender' of employees[0]: 18446744073709551616 is not one of the values 0 to 1"},
      {R"({"company":{"name":123456789012345678901234}})", "expected a string, got an integer too large for 64 bits"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(SaveDataFromJson(c.json, &error), nullptr) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << "\n  got: " << error;
    // A parser may hand over such a literal as a floating-point value; the player's file holds an
    // integer, so the message must not speak of a real number.
    EXPECT_EQ(error.find("real number"), std::string::npos) << error;
  }
  // A real member reads such a literal as the number it spells, as before.
  auto s = Read(R"({"lifetime":100000000000000000000})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->lifetime, 1e20f);
}

TEST(RecordsJsonTest, CountersOutsideWhatTheGameKeepsAreSaturated) {
  // Nearly all values are the ends of the 32-bit range. They fit the type, so the file is not
  // refused; each is moved to the nearest bound its member allows.
  auto s = Read(R"({"ageInit":-5,"age":2147483647,"bornDay":2147483647,"life":-2147483648,"deadCount":2147483647,
                   "day":2147483647,"month":-1,"year":2147483647,"commonLoanTurn":-2147483648,
                   "heartLoanTurn":2147483647,"world":{"economyTurn":-2147483648},
                   "company":{"upgrade":{"2":2147483647,"3":-4}},
                   "employees":[{"age":-2147483648,"holiday":-2147483648,"quitting":2147483647}]})");
  ASSERT_TRUE(s);
  struct Case {
    const char* member;
    int value;
    int expected;
  };
  // The bounds differ by kind: ages, years and upgrade levels stop at 0 and a million, days at 30,
  // the birthday at 360, and the turn counters at a thousand million either way, since they may be
  // negative.
  const Case cases[] = {
      {"ageInit", s->ageInit, 0},
      {"age", s->age, 1'000'000},
      {"bornDay", s->bornDay, 360},
      {"life", s->life, 0},
      {"deadCount", s->deadCount, 1'000'000},
      {"day", s->day, 30},
      {"month", s->month, 0},
      {"year", s->year, 1'000'000},
      {"commonLoanTurn", s->commonLoanTurn, -1'000'000'000},
      {"heartLoanTurn", s->heartLoanTurn, 1'000'000'000},
      {"economyTurn", s->world->economyTurn, -1'000'000'000},
      {"upgrade 2", s->company->upgrade.at(2), 1'000'000},
      {"upgrade 3", s->company->upgrade.at(3), 0},
      {"employee age", s->employees[0]->age, 0},
      {"holiday", s->employees[0]->holiday, -1'000'000'000},
      {"quitting", s->employees[0]->quitting, 1'000'000'000},
  };
  // The member's name is printed because the two numbers alone would not tell which case failed.
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.member;
  // Values within the bounds are read as they stand; money and the like are not counters.
  auto t = Read(R"({"age":54,"day":30,"month":12,"commonLoanTurn":-3,"company":{"money":-2147483648}})");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->age, 54);
  EXPECT_EQ(t->day, 30);
  EXPECT_EQ(t->month, 12);
  EXPECT_EQ(t->commonLoanTurn, -3);
  // Money keeps even the lowest 32-bit value, so the bounds must not be extended to every integer.
  EXPECT_EQ(t->company->money, INT32_MIN);
}

TEST(RecordsJsonTest, SkillFlagIsStoredWithEachPersonAfterTheOlderMembers) {
  auto game = testing::SampleGame(4);
  // The flag that no state would give back: dismissed while on wedding leave, then kept on.
  game->employees[2]->status = Employee::Status::WORKING;
  game->employees[2]->holiday = 5;
  // Reading must take this stored value as it stands and not work the flag out from status and
  // holiday, as it does for files that lack the member.
  game->employees[2]->skillAdd = false;
  game->employees[0]->skillAdd = true;
  const std::string text = SaveDataToJson(*game, JsonLayout::Compact);
  // The closing brace in the pattern proves that the flag is the last member of a person.
  EXPECT_NE(text.find("\"married\":true,\"borne\":false,\"skillAdd\":true}"), std::string::npos) << text.substr(0, 400);
  auto back = Read(text);
  ASSERT_TRUE(back);
  for (std::size_t i = 0; i < game->employees.size(); ++i)
    EXPECT_EQ(back->employees[i]->skillAdd, game->employees[i]->skillAdd) << i;
  EXPECT_EQ(SaveDataToJson(*back, JsonLayout::Compact), text);
  // An applicant is in no section's total whatever the file says.
  auto applicant = Read(R"({"applicant":[{"status":0,"section":1,"skillAdd":true}]})");
  // For applicants the stored value does not count: true in the file still reads as false.
  ASSERT_TRUE(applicant);
  EXPECT_FALSE(applicant->applicant[0]->skillAdd);
}

TEST(RecordsJsonTest, TheBooksRoundTripAndAnOlderGameBeginsThemWhereItStands) {
  auto game = testing::SampleGame();
  std::string error;
  auto back = SaveDataFromJson(SaveDataToJson(*game, JsonLayout::Compact), &error);
  ASSERT_TRUE(back) << error;
  const Ledger& books = back->company->ledger;
  ASSERT_EQ(books.months.size(), 2u);
  // Money paid out is kept as a negative amount, here and in the fine below.
  EXPECT_EQ(books.months[0].line(MoneyKind::Salaries), -6500);
  // The months form a chain: one begins with the amount the one before ended with.
  EXPECT_EQ(books.months[0].closing, books.months[1].opening);
  EXPECT_EQ(books.months[1].line(MoneyKind::EventFine), -500);
  // A deque whose order matters; the comparison fails if the openings come back reversed.
  EXPECT_EQ(books.dayOpenings, (std::deque<int>{18000, 17600, 17000}));
  EXPECT_EQ(books.heartLoanLent, 13300);

  // Before the books were kept: they begin with the month in progress, from the day the game is at.
  auto old = SaveDataFromJson(R"({"day":12,"month":7,"year":3,"company":{"name":"Old","money":54321},)"
                              R"("world":{"economy":13000}})",
                              &error);
  ASSERT_TRUE(old) << error;
  const MonthStatement* m = old->company->ledger.current();
  ASSERT_NE(m, nullptr);
  // With no "ledger" in the file, one statement is made from the date and the money: year 3, month
  // 7, from day 12, opening and closing both at 54321. No earlier movement is invented.
  EXPECT_EQ(std::make_tuple(m->year, m->month, m->fromDay, m->opening, m->closing),
            std::make_tuple(3, 7, 12, 54321, 54321));
  EXPECT_TRUE(old->company->ledger.dayOpenings.empty());

  // A kind this build does not know is passed over; a line that is not a number is refused.
  auto unknown = SaveDataFromJson(
      R"({"company":{"name":"A","money":5,"ledger":{"months":[{"year":1,"month":4,"opening":0,"closing":5,)"
      R"("lines":{"earnings":5,"lottery":7}}]}}})",
      &error);
  ASSERT_TRUE(unknown) << error;
  // The known line keeps its 5 although "lottery" beside it was passed over, so one unknown kind
  // does not cost the month.
  EXPECT_EQ(unknown->company->ledger.current()->line(MoneyKind::Earnings), 5);
  EXPECT_FALSE(SaveDataFromJson(
      R"({"company":{"name":"A","money":5,"ledger":{"months":[{"lines":{"earnings":"5"}}]}}})", &error));
  // The message has to name the line at fault, not just the ledger.
  EXPECT_NE(error.find("earnings"), std::string::npos) << error;
}

}  // namespace
}  // namespace qf
