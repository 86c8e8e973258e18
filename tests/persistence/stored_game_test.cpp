// A game file kept in the repository, read member by member and written back byte for byte.
//
// fixtures/save.data is a game in mid-play: both loans running, an upgrade under way, a fair open,
// staff at work, on notice and on both kinds of leave, an applicant, a ranking and the history.
// To change it (for example when the record gains a member), decode it, edit the JSON so that it
// is what the writer produces, encode it again and add the member's check below:
//   build/ci/tools/save/qingfeng-save decode tests/persistence/fixtures/save.data > /tmp/game.json
//   build/ci/tools/save/qingfeng-save encode /tmp/game.json tests/persistence/fixtures/save.data
// On a byte mismatch this test prints the writer's text, which can be compared with the decoded file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "persistence/envelope.h"
#include "persistence/file_game_store.h"
#include "platform/testing/fakes.h"

namespace qf {
namespace {

// Binary mode keeps the bytes as they are on disk, which the byte comparison at the end depends
// on. A file that can't be opened gives an empty string, not an error.
std::string Fixture() {
  std::ifstream in(QF_FIXTURE_DIR "/save.data", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own store and its own freshly read game. A fatal failure in SetUp keeps the
// test body from running, so the tests can dereference `loaded.save` without checking it again.
class StoredGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes = Fixture();
    ASSERT_FALSE(bytes.empty()) << "missing " QF_FIXTURE_DIR "/save.data";
    // The store finds its file under the directory given to MemoryFiles, so this path has to begin
    // with the same "/data".
    files.files["/data/save.data"] = bytes;
    loaded = store.ReadSave();
    ASSERT_EQ(loaded.status, LoadStatus::Ok) << loaded.error;
    ASSERT_NE(loaded.save, nullptr);
  }
  std::string bytes;
  // The fakes stay above the store because members are built in declaration order and the store is
  // constructed from them.
  testing::MemoryFiles files{"/data"};
  testing::MemoryCredentialStore credentials;
  testing::CapturedLog log;
  FileGameStore store{files, credentials, log};
  SaveLoad loaded;
};

TEST_F(StoredGameTest, GameRecordMembers) {
  const SaveData& s = *loaded.save;
  // Floats are compared exactly here and in the company's checks: the text in the file must read
  // back as the very float the literal gives, with no tolerance.
  EXPECT_EQ(s.lifetime, 3.5f);
  EXPECT_EQ(s.ver, 70);
  EXPECT_EQ(s.ageInit, 20);
  EXPECT_EQ(s.age, 22);
  EXPECT_EQ(s.bornDay, 61);
  EXPECT_EQ(s.life, 77);
  EXPECT_EQ(s.deadCount, 1);
  EXPECT_EQ(s.day, 17);
  EXPECT_EQ(s.month, 6);
  EXPECT_EQ(s.year, 3);
  EXPECT_TRUE(s.medicine1);
  EXPECT_EQ(s.recruitmentFair, 2);
  EXPECT_EQ(s.commonLoanTurn, 40);
  EXPECT_EQ(s.commonLoan, 30000);
  EXPECT_EQ(s.heartLoanTurn, 12);
  EXPECT_EQ(s.heartLoan, 8000);
  ASSERT_TRUE(s.history.has_value());
  // Together with the four lookups below, the size shows that the history holds these series and
  // no others.
  EXPECT_EQ(s.history->size(), 4u);
  // The last economy and playerCount entries, 12345 and 16302, agree with the world's `economy`
  // and the company's `play` checked in the other tests. Keep them in step when editing the
  // fixture.
  const std::pair<const char*, std::vector<int>> series[] = {{"eCPM", {27, 28, 29}},
                                                             {"economy", {12400, 12380, 12345}},
                                                             {"moneyNew", {310, 298, 327}},
                                                             {"playerCount", {15900, 16100, 16302}}};
  for (const auto& [key, values] : series) {
    ASSERT_NE(s.history->Find(key), nullptr) << key;
    EXPECT_EQ(*s.history->Find(key), values) << key;
  }
  const std::pair<const char*, bool> tips[] = {{"companySkillTip", true},
                                               {"employeeTip", false},
                                               {"applicantTip", true},
                                               {"fireTip", false},
                                               {"systemTip", true}};
  EXPECT_EQ(s.tips.size(), 5u);
  for (const auto& [key, value] : tips) {
    // Find gives a pointer, so a hint stored as false is told apart from one that is absent; the
    // fatal check also guards the dereference that follows.
    ASSERT_NE(s.tips.Find(key), nullptr) << key;
    EXPECT_EQ(*s.tips.Find(key), value) << key;
  }
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(s.news.lines().size(), 2u);
  const NewsLine& hire = s.news.lines()[0];
  EXPECT_EQ(std::make_tuple(hire.year, hire.month, hire.day, hire.key),
            std::make_tuple(1, 5, 3, std::string("News.hire")));
  // The two arguments differ in form, a plain name and a key marked with "@". Both are expected
  // exactly as stored, with nothing translated on reading.
  EXPECT_EQ(hire.args, (std::vector<std::string>{"敖思", "@Employee.sectionSell"}));
  EXPECT_EQ(s.news.lines()[1].key, "News.fairEnd");
  EXPECT_TRUE(s.news.lines()[1].args.empty());
  ASSERT_TRUE(s.longHistory.has_value());
  const std::pair<const char*, std::vector<int>> months[] = {
      {"playerCount", {1200, 5400}}, {"moneyNew", {800, 3300}}, {"eCPM", {29, 30}}, {"economy", {13750, 13810}}};
  for (const auto& [key, values] : months) {
    ASSERT_NE(s.longHistory->Find(key), nullptr) << key;
    EXPECT_EQ(*s.longHistory->Find(key), values) << key;
  }
}

TEST_F(StoredGameTest, CompanyMembers) {
  ASSERT_NE(loaded.save->company, nullptr);
  const Company& c = *loaded.save->company;
  EXPECT_EQ(c.name, "晨光互动");
  EXPECT_EQ(c.money, 48213);
  EXPECT_EQ(c.price, 21060);
  EXPECT_EQ(c.cent, 55);
  EXPECT_EQ(c.playMax, 156000);
  EXPECT_EQ(c.salaryMax, 2600);
  EXPECT_EQ(c.salaryMin, 1200);
  EXPECT_EQ(c.playAdd, 4200);
  EXPECT_EQ(c.play, 16302);
  EXPECT_EQ(c.developer, 9.75f);
  EXPECT_EQ(c.eCPM, 28.5f);
  EXPECT_EQ(c.eCPMPercentage, 0.86f);
  EXPECT_EQ(c.moneyNew, 327.55f);
  EXPECT_EQ(c.monger, 22.25f);
  EXPECT_EQ(c.developerAdd, -1.5f);
  EXPECT_EQ(c.honor, 312.75f);
  EXPECT_EQ(c.constCost, 20000);
  EXPECT_EQ(c.salaryCount, 7800);
  EXPECT_EQ(c.recruitmentFairTime, 25);
  EXPECT_EQ(c.recruitmentFairRate, 6);
  EXPECT_EQ(c.recruitmentFairRate2, 2);
  EXPECT_EQ(c.recruitmentRate, 10);
  EXPECT_EQ(c.recruitmentRate2, 2);
  EXPECT_EQ(c.sellSkill, 50);  // the base 12 and the seller at work
  EXPECT_EQ(c.itSkill, 51);    // 30 and the one on notice, not the one on leave
  // Both service people, the applicant with 7 and the employee on maternity leave with 12, have
  // `skillAdd` false, so neither skill is part of this 15.
  EXPECT_EQ(c.serviceSkill, 15);
  // The whole map is compared, so the entries with level 0 have to be present as well: a map
  // without keys 3 and 5 would fail.
  EXPECT_EQ(c.upgrade, (std::map<int, int>{{1, 2}, {2, 1}, {3, 0}, {4, 3}, {5, 0}}));
  EXPECT_EQ(c.upgradeDay, 7);
  EXPECT_EQ(c.upgradeID, 4);
  EXPECT_EQ(c.holidayReturnPlan, 2);
  EXPECT_EQ(c.newStarPlan, 2);
  EXPECT_EQ(c.greenPlan, 3);
  EXPECT_EQ(c.normalSeparate, 1);
  EXPECT_EQ(c.honorChangeBase, 0.0011f);
  EXPECT_EQ(c.honorChangeFactor, 0.991f);
  EXPECT_EQ(c.mongerNewFactor, 1.089f);
  EXPECT_EQ(c.developerNewFactor, 1.09f);
  EXPECT_EQ(c.mongerLeakFactor, 0.06025f);
  EXPECT_EQ(c.developerLeakFactor, 0.05917f);
  // The books: a closed month and the one in progress, which closes with the money.
  ASSERT_EQ(c.ledger.months.size(), 2u);
  // Money going out is kept as a negative amount.
  EXPECT_EQ(c.ledger.months[0].line(MoneyKind::Fairs), -2500);
  // A month opens with what the one before it closed with, so changing one balance in the fixture
  // means changing its neighbour and, for the last month, the company's money.
  EXPECT_EQ(c.ledger.months[1].opening, c.ledger.months[0].closing);
  EXPECT_EQ(c.ledger.months[1].closing, c.money);
  EXPECT_EQ(c.ledger.dayOpenings.size(), 2u);
  EXPECT_EQ(c.ledger.commonLoanLent, 26315);
}

TEST_F(StoredGameTest, WorldRankingAndPeople) {
  const SaveData& s = *loaded.save;
  ASSERT_NE(s.world, nullptr);
  EXPECT_EQ(s.world->economy, 12345);
  EXPECT_EQ(s.world->economyTarget, World::EconomyTarget::Down);
  EXPECT_EQ(s.world->economyTurn, 9);

  struct Rival {
    const char* name;
    long long price, play;
    bool isSelf;
  };
  // The order counts, since entries are matched by index. The player's own entry comes last, and
  // its price and play repeat the company's 21060 and 16302.
  const Rival ranking[] = {
      {"风景企划", 1932590, 2915770, false}, {"Rival Media", 446951, 660295, false}, {"晨光互动", 21060, 16302, true}};
  ASSERT_EQ(s.companys.size(), std::size(ranking));
  for (std::size_t i = 0; i < std::size(ranking); ++i) {
    EXPECT_EQ(s.companys[i]->name, ranking[i].name) << i;
    EXPECT_EQ(s.companys[i]->price, ranking[i].price) << i;
    EXPECT_EQ(s.companys[i]->play, ranking[i].play) << i;
    EXPECT_EQ(s.companys[i]->isSelf, ranking[i].isSelf) << i;
  }

  using S = Employee::Status;
  using G = Employee::Gender;
  // The rows below are filled by position, so a new field needs a value in the same place in every
  // row. Two neighbours of the same type, such as `quitting` and `enter`, could be swapped without
  // a compile error.
  struct Person {
    const char* name;
    G gender;
    int age;
    S status;
    const char* statusText;
    Section section;
    int skill, salary;
    float quitRate;
    int quitting, enter, holiday;
    bool married, borne, skillAdd;
  };
  // The applicant comes first, then the employees in file order. The one on notice has `quitting`
  // 9 and still counts with `skillAdd` true, while the two with days of holiday left have it
  // false.
  const Person people[] = {
      {"韩梅", G::WOMAN, 23, S::UNEMPLOYED, "Employee.Status.Unemployed", Section::SERVICE, 7, 1300, 0.25f, -1, 4, 0,
       false, false, false},
      {"敖思", G::MAN, 26, S::WORKING, "Employee.Status.Working", Section::SELL, 38, 1500, 0.0207f, -1, 59, 0, true,
       true, true},
      {"Anna Berg", G::WOMAN, 31, S::LEAVE, "Employee.Status.Leave", Section::IT, 21, 2400, 1.5f, 9, 120, 0, false,
       false, true},
      {"陶建", G::MAN, 35, S::MARRIAGE_LEAVE, "Employee.Status.Marriage", Section::IT, 44, 1800, 0.0177f, -1, 88, 6,
       true, false, false},
      {"林晓雪", G::WOMAN, 29, S::MATERNITY_LEAVE, "Employee.Status.Maternity", Section::SERVICE, 12, 2100, 0.5f, -1,
       300, 98, true, true, false},
  };
  // These two sizes add up to the five rows of the table, which keeps the indexing in the loop
  // within bounds.
  ASSERT_EQ(s.applicant.size(), 1u);
  ASSERT_EQ(s.employees.size(), 4u);
  for (std::size_t i = 0; i < std::size(people); ++i) {
    // Row 0 is the applicant and rows 1 to 4 are employees 0 to 3, hence the shift by one.
    const Employee& e = i == 0 ? *s.applicant[0] : *s.employees[i - 1];
    const Person& p = people[i];
    EXPECT_EQ(e.name, p.name);
    EXPECT_EQ(e.gender, p.gender) << p.name;
    EXPECT_EQ(e.age, p.age) << p.name;
    EXPECT_EQ(e.status, p.status) << p.name;
    EXPECT_EQ(e.statusText, p.statusText) << p.name;
    EXPECT_EQ(e.section, p.section) << p.name;
    EXPECT_EQ(e.skill, p.skill) << p.name;
    EXPECT_EQ(e.salary, p.salary) << p.name;
    EXPECT_EQ(e.quitRate, p.quitRate) << p.name;
    EXPECT_EQ(e.quitting, p.quitting) << p.name;
    EXPECT_EQ(e.enter, p.enter) << p.name;
    EXPECT_EQ(e.holiday, p.holiday) << p.name;
    EXPECT_EQ(e.married, p.married) << p.name;
    EXPECT_EQ(e.borne, p.borne) << p.name;
    EXPECT_EQ(e.skillAdd, p.skillAdd) << p.name;
  }
}

// The first save of a game is written indented, as the fixture is.
TEST_F(StoredGameTest, WriterReproducesTheFileByteForByte) {
  // A second, empty set of files takes the output, so the comparison can't pass by finding the
  // fixture that SetUp put in `files`.
  testing::MemoryFiles out{"/data"};
  FileGameStore writer{out, credentials, log};
  std::string error;
  // The `true` marks a first save and selects the indented layout; a compact one would hold the
  // same game but fail the comparison.
  ASSERT_TRUE(writer.WriteSave(*loaded.save, true, &error)) << error;
  const std::string& written = out.files["/data/save.data"];
  // Comparing inside EXPECT_TRUE keeps the encoded bytes out of the failure message, which shows
  // the decoded text instead, or "?" if it can't be decoded.
  EXPECT_TRUE(written == bytes) << "the writer now gives:\n" << DecodeEnvelope(written, nullptr).value_or("?");
}

}  // namespace
}  // namespace qf
