// The founder's life: bankruptcy, birthdays, old age and the loop of endings.
#include "i18/story_texts.h"
#include "i18/format.h"
#include "tests/core/fixture.h"

namespace qf::testing {
namespace {

// Starts each test with 5000 in cash, so the death check finds no bankruptcy unless a test makes
// the money negative.
class LifeTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    NewGame();
    company().money = 5000;
  }
};

// The check looks at the counter before adding to it: entering with 359 only counts up to 360, and
// the next call opens the box and starts again from 0.
TEST_F(LifeTest, BirthdayComesAfter360Days) {
  save().bornDay = 359;
  save().DeadCheck(ctx());
  EXPECT_EQ(sm->Top(), nullptr);
  EXPECT_EQ(save().bornDay, 360);
  save().DeadCheck(ctx());
  ASSERT_NE(sm->Top(), nullptr);
  EXPECT_EQ(sm->Top()->title, "生日快乐");
  EXPECT_EQ(save().bornDay, 0);
}

TEST_F(LifeTest, BirthdayGifts) {
  struct Case {
    int ageAfter;
    bool gift;
  };
  for (Case c : {Case{22, true}, Case{24, true}, Case{25, false}, Case{26, true}, Case{37, true}, Case{38, false},
                 Case{39, false}, Case{60, false}, Case{61, false}}) {
    CloseAll();
    // Set one year short, because the birthday itself brings the founder to the age in the table.
    save().age = c.ageAfter - 1;
    // A distant end of life keeps the ending out, so the box on top is the birthday's.
    save().life = 100;
    save().bornDay = 360;
    company().money = 5000;
    save().DeadCheck(ctx());
    EXPECT_EQ(company().money, c.gift ? 6000 : 5000) << "age " << c.ageAfter;
    ASSERT_NE(sm->Top(), nullptr);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(sm->Top()->info.rfind("　　生日到了，", 0), 0u);
  }
}

TEST_F(LifeTest, OldAgeOpensTheEndingBelowTheBirthday) {
  save().age = 69;
  save().life = 70;
  save().bornDay = 360;
  save().DeadCheck(ctx());
  // The ending lies at the bottom and the birthday above it, so the player reads the birthday
  // first. Closing the ending after it leads back to the index scene with the game paused.
  ASSERT_EQ(sm->Dialogs().size(), 2u);
  EXPECT_EQ(sm->Dialogs()[0]->title, "故事尾声");
  EXPECT_EQ(sm->Top()->title, "生日快乐");
  sm->CloseAlert(sm->Top()->id);
  sm->CloseAlert(sm->Top()->id);
  EXPECT_EQ(host.scene, "Index");
  EXPECT_EQ(dm->pause(), 1);
}

TEST_F(LifeTest, EndingLoop) {
  struct Case {
    int before, after;
    int ending;
  };
  // The cases sit on both sides of each change: a count of 4 still gives ending 2, 5 gives ending
  // 3, 11 gives ending 4, and the step after 11 wraps to 1 with ending 5.
  for (Case c : {Case{0, 1, 2}, Case{3, 4, 2}, Case{4, 5, 3}, Case{10, 11, 4}, Case{11, 1, 5}}) {
    dm->LoadScene("Main");
    save().deadCount = c.before;
    save().age = 69;
    save().life = 70;
    save().bornDay = 360;
    // Cleared so that the ending recorded by the previous case cannot pass for this one's.
    save().lastDay = {};
    save().DeadCheck(ctx());
    EXPECT_EQ(save().deadCount, c.after) << "from " << c.before;
    EXPECT_EQ(save().lastDay.ending, c.ending) << "from " << c.before;
  }
}

TEST_F(LifeTest, BankruptcyEndingTexts) {
  company().money = -1;
  company().name = "Acme";
  save().DeadCheck(ctx());
  ASSERT_NE(sm->Top(), nullptr);
  EXPECT_EQ(sm->Top()->title, "故事尾声");
  EXPECT_EQ(sm->Top()->info.rfind("　　故事结束了，尽管你积极改变现状", 0), 0u);
  EXPECT_NE(sm->Top()->info.find("但Acme公司仍未改变破产的命运"), std::string::npos);
  // Unlike old age, a bankruptcy does not advance the count of endings.
  EXPECT_EQ(save().deadCount, 0);
}

// A name that already says 公司 or 集团 is not given a second 公司, in the bankruptcy and the old age.
TEST_F(LifeTest, TheEndingNamesTheCompanyOnce) {
  struct Case {
    const char* name;
    const char* bankruptcy;  // what the bankruptcy passage reads around the name
    const char* oldAge;      // and the old-age passage
  };
  for (const Case c : {Case{"枫叶互动广告有限公司", "但枫叶互动广告有限公司仍未", "枫叶互动广告有限公司最终估值为"},
                       Case{"青枫集团", "但青枫集团仍未", "青枫集团最终估值为"},
                       Case{"青枫广告", "但青枫广告公司仍未", "青枫广告公司最终估值为"}}) {
    for (const bool bankrupt : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (bankrupt ? ", bankrupt" : ", old age"));
      CloseAll();
      dm->LoadScene("Main");
      company().name = c.name;
      // Each pass allows just one cause: the bankrupt founder is 30 with a life of 100, and the
      // old one has cash but turns 70 at a life of 70.
      company().money = bankrupt ? -1 : 5000;
      save().age = bankrupt ? 30 : 69;
      save().life = bankrupt ? 100 : 70;
      save().bornDay = bankrupt ? 0 : 360;
      save().deadCount = 0;
      save().DeadCheck(ctx());
      ASSERT_FALSE(sm->Dialogs().empty());
      // The bottom box is read, not the top one, because in old age the birthday covers the
      // ending.
      const std::string& text = sm->Dialogs()[0]->info;
      EXPECT_NE(text.find(bankrupt ? c.bankruptcy : c.oldAge), std::string::npos) << text;
      EXPECT_EQ(text.find("公司公司"), std::string::npos) << text;
    }
  }
}

TEST_F(LifeTest, EndingsAndBirthdaysSpeakTheTableLanguage) {
  // Destroyed before its successor is built; assigning alone would have both managers alive for a
  // moment.
  dm.reset();
  dm =
      std::make_unique<DataManager>(ServicesWith(&store),
                                    R"({"Story.endingTitle":"Epilogue","Story.bankruptcy":"{0} ends at {1} after {2}",)"
                                    R"("Story.birthdayTitle":"Happy Birthday","Story.birthdayLater":"Cake."})",
                                    "");
  NewGame();
  company().money = -1;
  company().name = "Acme";
  const float price = company().GetPrice();
  save().age = 50;
  // Bankruptcy and birthday fall in the same check, so both boxes must take their words from the
  // table.
  save().bornDay = 360;
  const int years = save().age - save().ageInit + 1;  // counted before the birthday
  save().DeadCheck(ctx());
  ASSERT_NE(sm->Top(), nullptr);
  EXPECT_EQ(sm->Top()->title, "Happy Birthday");
  EXPECT_EQ(sm->Top()->info, "Cake.");
  sm->CloseAlert(sm->Top()->id);
  ASSERT_NE(sm->Top(), nullptr);
  EXPECT_EQ(sm->Top()->title, "Epilogue");
  EXPECT_EQ(sm->Top()->info, "Acme ends at " + MoneyText(1, price) + " after " + std::to_string(years));
}

TEST_F(LifeTest, EnglishShortScale) {
  struct Case {
    double v;
    const char* text;
  };
  // The unit is chosen after rounding: 999949 stays 999.9K, but 999950 would read 1000K and so
  // becomes 1M. Thousands keep one decimal, larger units two, trailing zeros are dropped, and
  // below 20000 the number is written out.
  for (Case c : {Case{0, "0"}, Case{19999.4, "19999"}, Case{20000, "20K"}, Case{419449, "419.4K"},
                 Case{999949, "999.9K"}, Case{999950, "1M"}, Case{2714999, "2.71M"}, Case{12345678, "12.35M"},
                 Case{999995000, "1B"}, Case{3.2e12, "3.2T"}, Case{-45600, "-45.6K"}}) {
    EXPECT_EQ(ShortScaleText(c.v), c.text) << c.v;
  }
}

TEST_F(LifeTest, EnglishMoneyHasItsSignFirstAndOneGroupingAndShortForm) {
  struct Case {
    double v;
    int decimals;
    const char* english;
    const char* chinese;
  };
  // The first argument of MoneyText picks the language, 1 for English and 2 for Chinese. English
  // groups digits up to 999,999 and shortens from a million on; Chinese does neither. An amount
  // that rounds to zero, such as -0.2, loses its sign.
  for (Case c : {Case{0, 0, "¥0", "0"}, Case{1000, 0, "¥1,000", "1000"}, Case{-868774, 0, "−¥868,774", "-868774"},
                 Case{-1829340, 0, "−¥1.83M", "-1829340"}, Case{327.55, 1, "¥327.6", "327.6"},
                 Case{999999, 0, "¥999,999", "999999"}, Case{2784999, 0, "¥2.78M", "2784999"}, Case{-0.2, 0, "¥0", "0"},
                 Case{12345.5, 1, "¥12,345.5", "12345.5"}}) {
    EXPECT_EQ(MoneyText(1, c.v, c.decimals), c.english) << c.v;
    EXPECT_EQ(MoneyText(2, c.v, c.decimals), c.chinese) << c.v;
  }
}

TEST_F(LifeTest, WordsAgreeWithTheirCount) {
  struct Case {
    const char* format;
    std::vector<std::string> args;
    const char* text;
  };
  // Only "1" takes the first form, so zero is plural. A placeholder with no argument, a single
  // form or a nested brace stays in the text as written.
  for (const Case& c :
       {Case{"{0} {0|day|days}", {"1"}, "1 day"}, Case{"{0} {0|day|days}", {"2"}, "2 days"},
        Case{"{0} {0|day|days}", {"0"}, "0 days"}, Case{"for {1} {1|month|months}", {"x", "1"}, "for 1 month"},
        Case{"{0|a|b}", {}, "{0|a|b}"}, Case{"{0|a}", {"1"}, "{0|a}"}, Case{"{0|{1}|b}", {"1"}, "{0|{1}|b}"}}) {
    EXPECT_EQ(FormatText(c.format, c.args), c.text) << c.format;
  }
}

TEST_F(LifeTest, ValuationFormat) {
  struct Case {
    float v;
    const char* text;
  };
  // Seven significant digits are kept: 1234567.5 rounds to 1234568, while 12345678 has eight
  // digits before the point and switches to the exponent form.
  for (Case c : {Case{1234567.5f, "1234568"}, Case{12345678.0f, "1.234568E+07"}, Case{950000.4f, "950000.4"},
                 Case{0.0f, "0"}, Case{6000.0f, "6000"}}) {
    EXPECT_EQ(GeneralText7(c.v), c.text);
  }
}

}  // namespace
}  // namespace qf::testing
