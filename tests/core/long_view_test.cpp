// Game speed, the news log with its cap and dating, the monthly whole-game series and past lives.
#include "core/news.h"
#include "core/past_lives.h"
#include "i18/i18.h"
#include "tests/core/fixture.h"

namespace qf::testing {
namespace {

// Plays a game through its frame clock and checks what it leaves behind over time: the day count
// per speed, dated news lines, monthly samples and records of ended games. The fixture starts a
// named game, then counts day events in `days`, which the loops use to tell when a day has passed.
// Since an open box holds the clock, boxes are closed between frames. News and past lives are also
// rendered from small text tables in both languages. The last tests script the random draws to see
// which events open a box and which become notices.
class LongViewTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    NewGame();
    // Registered only after NewGame, because starting a game sends a day event of its own that
    // would otherwise be counted. `days` thus begins at 0 for the test.
    dm->RegisterDayEvent(
        "Counter", [this] { ++days; }, token);
  }
  // Runs frames of `dt` until `n` days have passed, closing every box as it opens.
  void PlayDays(int n, float dt = 1.4f) {
    // The target is counted from the present `days`, so calls add up. The default `dt` is one
    // whole day at normal speed. The loop ends only if the clock can run, so the player's pause
    // must be off.
    for (int target = days + n; days < target;) {
      dm->FrameStep(dt);
      CloseAll();
    }
  }
  std::shared_ptr<int> token = std::make_shared<int>(0);
  int days = 0;
};

TEST_F(LongViewTest, SpeedSetsHowManyFramesADayTakes) {
  struct Case {
    int speed;
    int framesPerDay;  // frames of 0.2 s; a day is 1.4 s at normal speed
  };
  // 8× and 16× pass a day in every frame of 0.2 s: never more than one.
  for (Case c : {Case{1, 7}, Case{2, 4}, Case{4, 2}, Case{8, 1}, Case{16, 1}, Case{3, 7}, Case{32, 7}, Case{0, 7}}) {
    dm->Execute(cmd::SetSpeed{c.speed});
    // Each case starts its day from nothing; time left over from the speed before would shorten
    // the count.
    dm->turn = 0;
    int frames = 0;
    for (int before = days; days == before; ++frames) {
      dm->FrameStep(0.2f);
      CloseAll();
    }
    EXPECT_EQ(frames, c.framesPerDay) << "speed " << c.speed << " (kept as " << dm->config.speed << ")";
  }
  // The last case asked for speed 0, so this reads what an unknown speed was turned into.
  EXPECT_EQ(dm->config.speed, 1) << "an unknown speed is kept as normal speed";
}

TEST_F(LongViewTest, FourfoldStillRunsAtMostOneDayAFrameAndStopsUnderDialogs) {
  dm->Execute(cmd::SetSpeed{4});
  // Ten seconds at fourfold speed are worth 40 s, more than 28 days, yet one frame may pass only
  // one.
  dm->FrameStep(10.0f);
  EXPECT_EQ(days, 1);
  EXPECT_EQ(store.lastConfig.speed, 4) << "the speed is kept in the settings";
  sm->SetAlert("t", "i");
  dm->FrameStep(10.0f);
  EXPECT_EQ(days, 1) << "an open dialog holds the clock at any speed";
  CloseAll();
  dm->Execute(cmd::SetPaused{true});
  dm->FrameStep(10.0f);
  EXPECT_EQ(days, 1) << "the player's pause holds the clock";
  dm->Execute(cmd::SetSpeed{2});
  EXPECT_FALSE(dm->playerPaused()) << "choosing a speed resumes";
  dm->FrameStep(10.0f);
  EXPECT_EQ(days, 2);
}

TEST_F(LongViewTest, NewsKeepsTheLatestLines) {
  // The sizes lie around the cap and far beyond it, to catch an error of one line at the edge.
  for (std::size_t n : {std::size_t(299), std::size_t(300), std::size_t(301), std::size_t(1000)}) {
    NewsLog log;
    for (std::size_t i = 0; i < n; ++i) log.Add(1, 4, 1, "News.rivalIn", {std::to_string(i)});
    ASSERT_EQ(log.lines().size(), std::min<std::size_t>(n, NewsLog::kCap)) << n << " lines";
    EXPECT_EQ(log.lines().back().args[0], std::to_string(n - 1)) << "the newest line stays";
    // Each line carries its own index, so the oldest one kept is n minus the lines kept: 0 while
    // nothing has been dropped, and 1000 - kCap after a thousand lines.
    EXPECT_EQ(log.lines().front().args[0], std::to_string(n - log.lines().size())) << "the oldest go first";
  }
}

TEST_F(LongViewTest, NewsRendersInTheLanguageOfTheTexts) {
  const std::string en =
      R"j({"News.hire":"Hired {0} ({1})","Employee.sectionIt":"IT","date":"Year {0}, Month {1}, Day {2}",)j"
      R"j("News.loanTaken":"Took {0}; {1} due","News.fairStart":"Fair for {0} {0|month|months}"})j";
  const std::string zh =
      R"j({"News.hire":"录用了{0}（{1}）","Employee.sectionIt":"技术部","date":"第{0}年{1}月{2}日",)j"
      R"j("News.loanTaken":"借款 {0} 元，需还 {1} 元","News.fairStart":"为期 {0} 个月"})j";
  // The line stores a key and arguments, not finished text. NewsKeyArg marks an argument that is
  // itself a text key, so the section is looked up in the reader's language.
  const NewsLine line{2, 5, 7, "News.hire", {"李雷", NewsKeyArg("Employee.sectionIt")}};
  const I18 english = I18::Build(1, en, zh, nullptr);
  const I18 chinese = I18::Build(2, en, zh, nullptr);
  EXPECT_EQ(RenderNews(english, line), "Hired 李雷 (IT)");
  EXPECT_EQ(RenderNews(chinese, line), "录用了李雷（技术部）");
  EXPECT_EQ(RenderNewsDate(chinese, line), "第2年5月7日");
  const NewsLine generated{2, 5, 7, "News.hire", {"王伟", NewsKeyArg("Employee.sectionIt")}};
  EXPECT_EQ(RenderNews(english, generated), "Hired Wang Wei (IT)") << "a generated name reads in pinyin";
  EXPECT_EQ(RenderNews(chinese, generated), "录用了王伟（技术部）");
  // Amounts are stored as plain digits. English groups or shortens them when rendering, while
  // Chinese puts them in unchanged.
  const NewsLine loan{2, 5, 7, "News.loanTaken", {"13000", "-1829340"}};
  EXPECT_EQ(RenderNews(english, loan), "Took ¥13,000; −¥1.83M due") << "money as English writes it";
  EXPECT_EQ(RenderNews(chinese, loan), "借款 13000 元，需还 -1829340 元");
  EXPECT_EQ(RenderNews(english, NewsLine{2, 5, 7, "News.fairStart", {"1"}}), "Fair for 1 month");
  EXPECT_EQ(RenderNews(english, NewsLine{2, 5, 7, "News.fairStart", {"3"}}), "Fair for 3 months");
}

TEST_F(LongViewTest, AHireIsDatedTodayAndADayStepsLinesTheDayItLeadsTo) {
  Hire(Section::IT, 10);
  ASSERT_FALSE(save().news.lines().empty());
  const NewsLine hire = save().news.lines().back();
  EXPECT_EQ(hire.key, "News.hire");
  EXPECT_EQ(std::make_tuple(hire.year, hire.month, hire.day), std::make_tuple(save().year, save().month, save().day));
  // A rival that joins during the step is dated with the step's new date.
  save().companys.resize(5);
  bool found = false;
  // A rival joins by chance, so up to 400 frames of one day each are tried, stopping at the first
  // arrival.
  for (int d = 0; d < 400 && !found; ++d) {
    // Taken after the boxes of the previous frame were closed, so only lines written by the step
    // itself are examined, not those a closing box logs.
    const std::size_t before = save().news.lines().size();
    dm->FrameStep(1.4f);
    for (std::size_t i = before; i < save().news.lines().size(); ++i) {
      const NewsLine& l = save().news.lines()[i];
      if (l.key != "News.rivalIn") continue;
      found = true;
      EXPECT_EQ(std::make_tuple(l.year, l.month, l.day), std::make_tuple(save().year, save().month, save().day));
    }
    CloseAll();
  }
  EXPECT_TRUE(found) << "a rival entering the ranking is news";
}

TEST_F(LongViewTest, OneSamplePerMonthForTheWholeGame) {
  EXPECT_FALSE(save().longHistory.has_value()) << "a new game has no month behind it";
  // Ninety days cross three month ends, hence three samples in each series.
  PlayDays(3 * 30);
  ASSERT_TRUE(save().longHistory.has_value());
  for (const char* key : {"playerCount", "moneyNew", "eCPM", "economy"}) {
    const std::vector<int>* series = save().longHistory->Find(key);
    ASSERT_NE(series, nullptr) << key;
    EXPECT_EQ(series->size(), 3u) << key;
  }
  EXPECT_EQ(save().longHistory->Find("economy")->back(), save().world->economy);
}

TEST_F(LongViewTest, AnEndedStoryIsRecordedOnceAndSurvivesANewGame) {
  // A debt this deep ends the story at the next day step, with ending 1.
  company().money = -1000000;
  PlayDays(1);
  ASSERT_EQ(store.pastLives.size(), 1u);
  EXPECT_EQ(store.pastLives[0].company, "Acme");
  EXPECT_EQ(store.pastLives[0].ending, 1);
  EXPECT_EQ(store.pastLives[0].years, 1);
  EXPECT_EQ(store.pastLives[0].endedAt, clock.now);
  EXPECT_EQ(std::make_tuple(store.pastLives[0].year, store.pastLives[0].month, store.pastLives[0].day),
            std::make_tuple(save().year, save().month, save().day))
      << "the record keeps the game's date of the end";
  NewGame("Second");
  EXPECT_EQ(store.pastLives.size(), 1u) << "a new game keeps the record of past lives";
  // The fields are company, ending, years, valuation and end time. "b" leads with 30; "a" and "c"
  // tie at 10, and "c" ended later (7 against 5).
  std::vector<PastLife> lives{{"a", 1, 1, 10, 5}, {"b", 1, 1, 30, 1}, {"c", 2, 9, 10, 7}};
  SortPastLives(lives);
  EXPECT_EQ(lives[0].company + lives[1].company + lives[2].company, "bca") << "best valuation first, then the latest";
}

TEST_F(LongViewTest, PastLivesGiveTheGameDateOfTheirEnd) {
  const std::string zh =
      R"j({"PastLives.line":"{0}. {1}：{2}，{3} 年，估值 {4} 元，结束于{5}","PastLives.ending1":"破产",)j"
      R"j("date":"第{0}年{1}月{2}日"})j";
  const I18 chinese = I18::Build(2, "{}", zh, nullptr);
  PastLife life{"青枫", 1, 5, 1000, 1700000000};
  life.year = 5;
  life.month = 7;
  life.day = 1;
  auto number = [](long long v) { return std::to_string(v); };
  EXPECT_EQ(PastLivesText(chinese, {life}, number), "1. 青枫：破产，5 年，估值 1000 元，结束于第5年7月1日");
  life.year = 0;  // a record written before the game's date was kept
  // Only the game-date text contains 第, so its absence shows that the year 0 record did not use
  // it.
  EXPECT_EQ(PastLivesText(chinese, {life}, number).find("第"), std::string::npos)
      << "an older record keeps its real date";
}

TEST_F(LongViewTest, EventsThatChangeNeitherMoneyNorStaffNeedNotPopUp) {
  struct Case {
    int setting;
    int kind;  // 1 company, 2 staff, 3 market
    int number;
    bool popsUp;
  };
  // Staff events need someone on the payroll to happen to.
  Hire(Section::SELL, 10);
  // 2: only those that change money (the fine, the accident's pay); 3: none, news and notices only.
  for (Case c :
       {Case{0, 3, 1, true}, Case{1, 3, 1, false}, Case{1, 1, 1, false}, Case{1, 1, 2, true}, Case{1, 2, 3, false},
        Case{1, 2, 4, true}, Case{2, 1, 2, true}, Case{2, 2, 4, false}, Case{2, 1, 5, false}, Case{2, 3, 2, false},
        Case{2, 2, 1, true}, Case{3, 1, 2, false}, Case{3, 3, 3, false}, Case{3, 2, 1, false}, Case{7, 1, 1, true}}) {
    CloseAll();
    dm->config.eventPopUp = c.setting;
    const std::size_t notices = sm->notices().size();
    const std::size_t lines = save().news.lines().size();
    // The next scripted draw picks which event of the kind happens.
    rng.PushInt(c.number);
    if (c.kind == 1) save().RandomCompanyEvent(ctx());
    if (c.kind == 2) {
      rng.PushInt(0);  // the person it happens to
      save().RandomEmployEvent(ctx());
    }
    if (c.kind == 3) save().RandomWorldEvent(ctx());
    const std::string what =
        "setting " + std::to_string(c.setting) + ", event " + std::to_string(c.kind) + "." + std::to_string(c.number);
    EXPECT_EQ(sm->Top() != nullptr, c.popsUp) << what;
    EXPECT_EQ(dm->pause() > 0, c.popsUp) << what << ": only a box holds the clock";
    EXPECT_EQ(sm->notices().size(), notices + (c.popsUp ? 0 : 1)) << what;
    EXPECT_EQ(save().news.lines().size(), lines + (c.popsUp ? 0 : 1)) << what << ": applied at once, and logged";
    CloseAll();
    // Both ways end with exactly one new line: a notice has logged it already, a box only now.
    EXPECT_EQ(save().news.lines().size(), lines + 1) << what << ": a box applies and logs the event when it closes";
  }
}

// Most boxes of a busy game were resignations: kept to money events or to none, a resignation is
// its news line in a notice.
TEST_F(LongViewTest, ResignationsAreNoticesUnderTheQuieterSettings) {
  for (int setting : {0, 1, 2, 3}) {
    CloseAll();
    dm->config.eventPopUp = setting;
    auto e = Hire(Section::IT, 10);
    e->quitRate = 1000;  // resigns at the next day
    const std::size_t notices = sm->notices().size();
    e->NewTurn(ctx());
    // A resignation changes the staff, so settings 0 and 1 still show it in a box.
    const bool box = setting < 2;
    EXPECT_EQ(sm->Top() != nullptr, box) << "setting " << setting;
    ASSERT_EQ(sm->notices().size(), notices + (box ? 0 : 1)) << "setting " << setting;
    // Unlike a random event, a resignation is logged at once, even while its box is still open.
    EXPECT_EQ(save().news.lines().back().key, "News.resign");
    if (!box) { EXPECT_EQ(sm->notices().back(), RenderNews(*dm->i18, save().news.lines().back())); }
  }
}

}  // namespace
}  // namespace qf::testing
