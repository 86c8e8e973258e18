// The overview: date colour cycle, figures and their number forms, the chart, the ranking.
#include <cmath>

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QPushButton>
#include <QLineSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QTest>
#include <QCoreApplication>
#include <QFontMetrics>

#include "tests/ui/panels/panel_fixture.h"
#include "ui/panels/finance_panel.h"
#include "ui/panels/panel_common.h"
#include "ui/panels/overall_panel.h"
#include "ui/panels/panel_common.h"
#include "ui/panels/panel_widgets.h"
#include "ui/theme.h"

namespace qf::testing {
namespace {

// Mounts and starts the panel before a test body runs. Start() already counts as one step of the
// date colour and one call of the ranking, so tests count from there.
class OverallPanelTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    panel = Mount<OverallPanel>();
    panel->Start();
    w().window->show();
  }
  // Not deleted here. A test that replaces the world must mount a new panel and point this at it.
  OverallPanel* panel = nullptr;
};

// Green climbs by 0.01 a step while red stays 0 and blue stays 1. The field itself may pass 1, as
// only the drawn colour is held to the range.
TEST_F(OverallPanelTest, DateColourStartsItsCycleAndSwitchesOnTheHundredAndFirstStep) {
  // Start() drew the date once: one step from (0, 0, 1).
  EXPECT_FLOAT_EQ(panel->r(), 0.0f);
  EXPECT_FLOAT_EQ(panel->g(), 0.01f);
  EXPECT_FLOAT_EQ(panel->b(), 1.0f);
  EXPECT_EQ(panel->nowChangeRGB(), "g+");
  EXPECT_EQ(panel->timeText()->text(), QStringLiteral("Year 1, Month 4, Day 1"));
  // Start() made step 1, so this loop brings the total to 100. Adding 0.01f a hundred times gives
  // slightly less than 1, which is why the phase has not changed yet.
  for (int step = 2; step <= 100; ++step) panel->RefreshDay();
  EXPECT_EQ(panel->nowChangeRGB(), "g+") << "green is still below 1 after 100 single-precision steps";
  EXPECT_LT(panel->g(), 1.0f);
  // Step 101 takes green to about 1.01, past 1, and so begins the phase in which blue falls.
  panel->RefreshDay();
  EXPECT_EQ(panel->nowChangeRGB(), "b-");
  EXPECT_GT(panel->g(), 1.0f);
  // Drawn at the nearest end of the range.
  EXPECT_EQ(panel->timeText()->color(), QColor::fromRgbF(0, 1, 1));
}

// Goes to the upgrades and back, so each page is seen both shown and hidden. The caption of the
// page not on show fades to 0.6 opacity; the tolerance allows for QColor storing alpha as an
// integer.
TEST_F(OverallPanelTest, PageButtonsSwitchPagesTitlesAndCaptionOpacity) {
  panel->OnClickUpgrade();
  EXPECT_TRUE(panel->statistic()->isHidden());
  EXPECT_FALSE(panel->upgrade()->isHidden());
  EXPECT_EQ(panel->headerTitle()->text(), QStringLiteral("Upgrades"));
  EXPECT_NEAR(panel->button1()->textColor().alphaF(), 0.6, 0.01);
  EXPECT_EQ(panel->button2()->textColor(), QColor(Qt::white));
  panel->OnClickStatistic();
  EXPECT_FALSE(panel->statistic()->isHidden());
  EXPECT_TRUE(panel->upgrade()->isHidden());
  EXPECT_EQ(panel->headerTitle()->text(), QStringLiteral("Overview"));
  EXPECT_EQ(panel->button1()->textColor(), QColor(Qt::white));
  EXPECT_NEAR(panel->button2()->textColor().alphaF(), 0.6, 0.01);
}

// Language 1 is English and 2 is Chinese. The expected text is UTF-8, so it has to go through
// QString::fromUtf8 before it is compared.
struct PlayerCase {
  int language;
  int players;
  const char* shown;
};

class PlayerCountTest : public OverallPanelTest, public ::testing::WithParamInterface<PlayerCase> {};

// Short forms start at 20000 in both languages. English drops a trailing zero (20000 is 20K),
// rounds 25050 to 25.1K and moves up a unit when rounding reaches a thousand, so 999960 is 1M and
// not 1000K. Chinese keeps one decimal: 29999 is 2.9999 ten-thousands, shown as 3.0万.
TEST_P(PlayerCountTest, BigNumberForm) {
  w().dm->config.language = GetParam().language;
  // Changing the language number alone does not load the texts; InitI18 has to follow it.
  w().dm->InitI18();
  // Far above the largest case, 2,713,000, so the near-cap notice cannot join the expected text.
  w().company().playMax = 10'000'000;
  w().company().play = GetParam().players;
  w().company().playAdd = 0;
  panel->statistic()->RefreshDay();
  EXPECT_EQ(panel->statistic()->countText()->value(), QString::fromUtf8(GetParam().shown));
}

// English reads thousands and millions; Chinese keeps its ten-thousands.
INSTANTIATE_TEST_SUITE_P(Forms, PlayerCountTest,
                         ::testing::Values(PlayerCase{1, 19999, "19999"}, PlayerCase{1, 20000, "20K"},
                                           PlayerCase{1, 25050, "25.1K"}, PlayerCase{1, 419400, "419.4K"},
                                           PlayerCase{1, 999960, "1M"}, PlayerCase{1, 2713000, "2.71M"},
                                           PlayerCase{2, 19999, "19999"}, PlayerCase{2, 20000, "2.0万"},
                                           PlayerCase{2, 29999, "3.0万"}, PlayerCase{2, 2713000, "271.3万"}));

struct LimitCase {
  int playMax;
  const char* shown;
};

class LimitNoticeTest : public OverallPanelTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitNoticeTest, ShownOnlyAboveThePlayerCeiling) {
  w().company().play = 1000;
  w().company().playAdd = 0;
  w().company().playMax = GetParam().playMax;
  panel->statistic()->RefreshDay();
  EXPECT_EQ(panel->statistic()->countText()->value(), QString::fromUtf8(GetParam().shown));
}

// The two cases pin the boundary to a single player: with 1000 players the notice is absent at a
// maximum of 1030, which is 3% above the count, and present at 1029.
INSTANTIATE_TEST_SUITE_P(Ceiling, LimitNoticeTest,
                         ::testing::Values(LimitCase{1030, "1000"}, LimitCase{1029, "1000 (near cap)"}));

TEST_F(OverallPanelTest, FiguresUseTheirFormats) {
  Company& c = w().company();
  c.play = 1000;
  c.playAdd = 0;
  c.eCPM = 12.345f;
  c.moneyNew = 123.96f;
  c.monger = 7.6f;
  c.honor = 10.4f;
  c.constCost = 20000;
  // Every figure of the page a different value, so no row can show another's.
  c.developer = 41.5f;
  c.developerAdd = 2;
  c.salaryCount = 45678;
  c.sellSkill = 101;
  c.itSkill = 202;
  c.serviceSkill = 303;
  // The economy figure belongs to the world and not to the company, so it is set separately.
  w().save().world->economy = 13579;
  panel->statistic()->RefreshDay();
  StatisticPanel* s = panel->statistic();
  // The inputs are picked so that rounding and cutting off differ: 12.345 gives 12.35, 123.96
  // gives 124.0 and 7.6 gives 8. Honor at 10.4 gives 10, which rules out rounding up.
  EXPECT_EQ(s->ecpmText()->value(), QStringLiteral("12.35"));
  EXPECT_EQ(s->profitText()->value(), QStringLiteral("¥12"));
  EXPECT_EQ(s->profitSelfText()->value(), QStringLiteral("¥124.0"));
  EXPECT_EQ(s->mongerText()->value(), QStringLiteral("8"));
  EXPECT_EQ(s->honorText()->value(), QStringLiteral("10"));
  EXPECT_EQ(s->constCostText()->value(), QStringLiteral("20000"));
  // 43.5 is exact in binary and rounds to 44, where cutting off would leave 43.
  EXPECT_EQ(s->developerText()->value(), QStringLiteral("44")) << "41.5 + 2 with no decimals";
  EXPECT_EQ(s->economyText()->value(), QStringLiteral("13579"));
  EXPECT_EQ(s->salaryCountText()->value(), QStringLiteral("45678"));
  EXPECT_EQ(s->sellSkillText()->value(), QStringLiteral("101"));
  EXPECT_EQ(s->itSkillText()->value(), QStringLiteral("202"));
  EXPECT_EQ(s->serviceSkillText()->value(), QStringLiteral("303"));
}

TEST_F(OverallPanelTest, ChartKeepsItsSeriesAndRefusesAMissingKey) {
  auto& history = *w().save().history;
  // The two series differ in length, so a count of 3 can only come from the economy series and not
  // from the player counts.
  history["economy"] = {13100, 13200, 13050};
  history["playerCount"] = {1, 2};
  StatisticPanel* s = panel->statistic();
  EXPECT_EQ(s->lineChart()->title(), QStringLiteral("Players per day"));
  s->ChangeChart("economy");
  s->RefreshDay();
  EXPECT_EQ(s->notChoiceHistory(), "economy");
  EXPECT_EQ(s->series()->count(), 3);
  // The x value is the place in the history, counted from 0, and the y value is the history entry
  // itself.
  EXPECT_EQ(s->series()->at(1), QPointF(1, 13200));
  EXPECT_EQ(s->lineChart()->title(), QStringLiteral("Market economy index"));
  EXPECT_FALSE(s->series()->pointsVisible());
  EXPECT_EQ(s->lineChart()->animationOptions(), QChart::NoAnimation);

  // An unknown key is logged as an error and changes nothing: the chosen key and the points drawn
  // stay as they were.
  s->ChangeChart("noSuchSeries");
  EXPECT_TRUE(w().log.HasError("缺少 Key：noSuchSeries"));
  EXPECT_EQ(s->notChoiceHistory(), "economy");
  EXPECT_EQ(s->series()->count(), 3);
  // The chart holds one line (and the dot of the point read out) for its whole life; a new day
  // replaces the line's points.
  history["economy"].push_back(13300);
  s->RefreshDay();
  EXPECT_EQ(s->lineChart()->series().size(), 2);
  // Comparing pointers shows that the same series object was refilled, so a pointer taken from
  // series() still holds after the day's refresh.
  EXPECT_EQ(s->lineChart()->series().front(), s->series());
  EXPECT_EQ(s->series()->count(), 4);
}

TEST_F(OverallPanelTest, WholeGameRangeDrawsTheMonthlySeries) {
  StatisticPanel* s = panel->statistic();
  // With no monthly history the chart empties and its title explains why. That state is expected
  // early in a game, so it must not be logged like an unknown key.
  s->SetWholeGame(true);
  EXPECT_EQ(s->series()->count(), 0) << "no month has passed yet";
  EXPECT_EQ(s->lineChart()->title(), QStringLiteral("The whole-game chart fills in one point a month."));
  EXPECT_FALSE(w().log.HasError("缺少 Key：playerCount")) << "an empty whole-game series is no fault";
  // The monthly history does not exist until emplace() creates it, so this must come before Set()
  // reaches through it.
  w().save().longHistory.emplace();
  w().save().longHistory->Set("playerCount", {10, 20, 40});
  // The chosen range is kept between refreshes; this call alone draws the three monthly points.
  s->RefreshDay();
  EXPECT_EQ(s->series()->count(), 3);
  EXPECT_EQ(s->lineChart()->title(), QStringLiteral("Players per month"));
  EXPECT_EQ(s->rangeButton(1)->fill(), theme::kPrimaryDark);
  s->SetWholeGame(false);
  EXPECT_EQ(s->lineChart()->title(), QStringLiteral("Players per day"));
  // Compared with the history's own size, because the number of daily entries in a new game is not
  // fixed by this test.
  EXPECT_EQ(s->series()->count(), int(w().save().history->Find("playerCount")->size()));
}

TEST_F(OverallPanelTest, NewsOpensTheLogNewestFirst) {
  // Empties the log first, so that the dialog text can be compared whole. The items are then added
  // oldest first, the reverse of the order expected on show.
  w().save().news.Clear();
  w().save().news.Add(1, 4, 2, "News.fairEnd");
  w().save().news.Add(1, 4, 3, "News.rivalIn", {"Rival Co"});
  // The pause is a count, so the test compares it with its starting value: opening adds one hold
  // and closing takes that one back.
  const int pause = w().dm->pause();
  panel->newsButton()->click();
  Dialog* d = w().sm->Top();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->kind, DialogKind::ScrollAlert);
  EXPECT_EQ(d->title, "News");
  EXPECT_EQ(d->info,
            "Year 1, Month 4, Day 3  Rival Co entered the ranking\nYear 1, Month 4, Day 2  The job fair closed");
  EXPECT_EQ(w().dm->pause(), pause + 1) << "reading the news holds the clock";
  w().CloseAll();
  EXPECT_EQ(w().dm->pause(), pause) << "and closing it lets it go";
}

TEST_F(OverallPanelTest, ChartButtonsCoverAllFourSeries) {
  StatisticPanel* s = panel->statistic();
  for (int i = 0; i < 4; ++i) {
    s->chartButton(i)->click();
    // Button i and key i must stay in the same order, as nothing else ties a button to its series
    // here.
    EXPECT_EQ(s->notChoiceHistory(), StatisticPanel::kChartKeys[std::size_t(i)]);
  }
}

TEST_F(OverallPanelTest, TheDateIsNamedAndItsOutlineReadsOnThePage) {
  EXPECT_EQ(panel->timeText()->accessibleName(), panel->timeText()->text());
  // 4.5 to 1 is the WCAG AA minimum contrast for normal text. The outline has to reach it on both
  // backgrounds, since the fill colour changes daily.
  EXPECT_GE(panels::ContrastRatio(panels::OutlinedLabel::kOutline, theme::kBackground), 4.5);
  EXPECT_GE(panels::ContrastRatio(panels::OutlinedLabel::kOutline, theme::kSurface), 4.5);
  // The lightest colours of the cycle alone would not read; their outline does.
  EXPECT_LT(panels::ContrastRatio(QColor(255, 255, 0), theme::kBackground), 4.5);
}

TEST_F(OverallPanelTest, TheLongestDateIsDrawnWholeInTheNarrowestWindow) {
  // Two digits in each number make the date long. The save is changed directly, so the panel shows
  // it only after RefreshDay.
  w().save().year = 12;
  w().save().month = 12;
  w().save().day = 30;
  panel->resize(360, 640);
  panel->RefreshDay();
  // Lets the pending layout run; the widths below would otherwise be those from before the resize.
  QCoreApplication::processEvents();
  const panels::OutlinedLabel* date = panel->timeText();
  ASSERT_EQ(date->text(), QStringLiteral("Year 12, Month 12, Day 30"));
  // Measured in the font the label really draws with, leaving 8 pixels of its width free.
  EXPECT_LE(QFontMetrics(date->DrawnFont()).horizontalAdvance(date->text()), date->width() - 8);
  // The label's right edge is mapped into the panel's coordinates, as a label wide enough for its
  // text could still stick out of the panel.
  EXPECT_LE(date->mapTo(panel, QPoint(date->width(), 0)).x(), panel->width());
}

TEST_F(OverallPanelTest, ChartLabelsAreNeverCutShort) {
  {
    const char* table = "en";  // the labels are digits in one font family in either language
    std::vector<int>* series = w().save().history->Find("playerCount");
    ASSERT_NE(series, nullptr);
    series->clear();
    // The values run from 9000 to 11360, so the axis is rounded up to 15000 and has five-digit
    // labels to fit.
    for (int i = 0; i < 60; ++i) series->push_back(9000 + 40 * i);
    for (int width : {360, 405, 800}) {
      panel->resize(width, 720);
      // The history and the width were changed behind the chart's back. Going by way of another
      // series makes the return to playerCount a real change that draws both anew.
      panel->statistic()->ChangeChart("eCPM");
      panel->statistic()->ChangeChart("playerCount");
      QApplication::processEvents();
      QStringList labels;
      // The axis labels are text items in the chart's scene, so the scene is searched for what is
      // really drawn.
      for (QGraphicsItem* item : panel->statistic()->lineChart()->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
          labels << text->toPlainText();
      EXPECT_TRUE(labels.contains(QStringLiteral("15000")))
          << table << " " << width << ": " << labels.join(' ').toStdString();
      // A shortened label would hold either the single ellipsis character or three dots, so both
      // are looked for.
      for (const QString& l : labels)
        EXPECT_FALSE(l.contains(QChar(0x2026)) || l.contains(QStringLiteral("...")))
            << table << " " << width << ": " << l.toStdString();
    }
  }
}

class RankingTest : public OverallPanelTest {
 protected:
  // Replaces the ranking by `rivals` rivals of distinct positive valuations plus the player.
  void Companies(int rivals) {
    // The list must already hold the player's company. It is picked out before the list is
    // cleared, and the shared pointer keeps it alive until it is added back.
    auto& list = w().save().companys;
    std::shared_ptr<TopCompany> self;
    for (auto& c : list)
      if (c->isSelf) self = c;
    list.clear();
    for (int i = 0; i < rivals; ++i) {
      auto c = std::make_shared<TopCompany>();
      c->name = "Rival " + std::to_string(i);
      c->price = 200000 + 10000 * i;
      c->play = 300000;
      list.push_back(c);
    }
    // Only Rival 0, at 200000, is worth less, so with two or more rivals the player ranks second
    // from last: 13th of 14 with 13 rivals. Being added at the end, it is also out of rank order
    // until the ranking sorts.
    self->price = 205000;
    list.push_back(self);
  }
  TopPanel* top() { return panel->topPanel(); }
};

TEST_F(RankingTest, TenRowsAtMostAndAFixedContentHeight) {
  struct Case {
    int companies;
    std::size_t rows;
  };
  // The larger ranking comes first, so the second case also shows that surplus rows and the
  // player's extra row are put away again.
  for (const Case c : {Case{14, 10}, Case{6, 6}}) {
    Companies(c.companies - 1);
    while (top()->cool() > 0) top()->RefreshDay();
    // The countdown is now at 0, so this call sorts and rebuilds. Without running it down first,
    // the rows could still be those of the companies just replaced.
    top()->RefreshDay();
    const auto rows = top()->ShownRows();
    EXPECT_EQ(rows.size(), c.rows) << c.companies << " companies";
    // Beyond the ten, the player's company (13th of 14 here) follows them with its own rank.
    const bool selfBelow = c.companies > 10;
    TopCompanyPrefab* self = top()->selfRow();
    // The extra row may not exist or may be marked free; both count as not shown.
    EXPECT_EQ(self && !self->free(), selfBelow) << c.companies << " companies";
    if (selfBelow && self) {
      EXPECT_TRUE(self->isSelfImageShown());
      EXPECT_EQ(self->rank(), 13);
      EXPECT_GE(self->y(), rows.back()->geometry().bottom());
      EXPECT_TRUE(self->accessibleName().startsWith(QStringLiteral("13. "))) << self->accessibleName().toStdString();
    }
    // The height stays at 850 even with six rows, and the player's row below the ten makes it 850
    // + 85 + 12 = 947.
    EXPECT_EQ(top()->listContent()->height(), selfBelow ? 850 + 85 + 12 : 850);
    for (std::size_t i = 1; i < rows.size(); ++i)
      EXPECT_GE(rows[i - 1]->topCompany()->price, rows[i]->topCompany()->price) << "rank order at " << i;
    // Ten in both cases, so the player's extra row is not part of the pool.
    EXPECT_EQ(top()->pool().size(), 10u) << "rows are pooled, never made afresh";
  }
}

TEST_F(RankingTest, EveryRowShowsItsOwnCompany) {
  Companies(6);
  auto& list = w().save().companys;
  // Gives each company its own player count, so a row that shows another company's figures is
  // caught.
  for (std::size_t i = 0; i < list.size(); ++i) list[i]->play = 310000 + 1000 * int(i);
  while (top()->cool() > 0) top()->RefreshDay();
  top()->RefreshDay();
  const auto rows = top()->ShownRows();
  // Stops the test here if the sizes differ, as the loop uses one index for both lists.
  ASSERT_EQ(rows.size(), list.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TopCompany& c = *list[i];  // the list itself is in rank order now
    EXPECT_EQ(rows[i]->topCompany().get(), &c) << "row " << i;
    EXPECT_EQ(rows[i]->rank(), int(i) + 1);
    EXPECT_EQ(rows[i]->nameText().toStdString(), c.name) << "row " << i;
    // The expected text comes from the shared formatter, so this checks which company's value
    // reaches the row and not the number form.
    EXPECT_EQ(rows[i]->priceText().toStdString(), panels::BigNumber(c.price)) << "row " << i;
    EXPECT_EQ(rows[i]->playText().toStdString(), panels::BigNumber(c.play)) << "row " << i;
  }
}

TEST_F(RankingTest, SelfMarkerOnlyOnThePlayersRow) {
  Companies(5);
  while (top()->cool() > 0) top()->RefreshDay();
  top()->RefreshDay();
  int marked = 0;
  for (auto* row : top()->ShownRows()) {
    EXPECT_EQ(row->isSelfImageShown(), row->topCompany()->isSelf);
    // A bool adds 0 or 1. The total catches a ranking in which the player's row is missing
    // altogether, which the comparison above would let pass.
    marked += row->isSelfImageShown();
  }
  EXPECT_EQ(marked, 1);
}

TEST_F(RankingTest, ResortsOnTheFirstAndEveryFourthCall) {
  // Call 1 was made by Start(); build a fresh ranking to watch calls 1 to 5 of a new panel.
  auto* fresh = new TopPanel(w().window.get());
  Companies(8);
  auto& list = w().save().companys;
  fresh->RefreshDay();  // call 1: rebuild
  ASSERT_EQ(list.front()->name, "Rival 7");
  // The first call sorted the save's own list, so the last entry is the cheapest, Rival 0 at
  // 200000. Its new price shows in the order only after the next sort.
  list.back()->price = 9'000'000;  // whoever is last jumps to the top
  const std::string jumper = list.back()->name;
  for (int call = 2; call <= 4; ++call) {
    fresh->RefreshDay();
    EXPECT_NE(list.front()->name, jumper) << "call " << call << " only redraws";
    // The countdown reads 2, 1 and 0 after calls 2, 3 and 4; call 5 finds it at 0 and sorts.
    EXPECT_EQ(fresh->cool(), 4 - call);
  }
  fresh->RefreshDay();  // call 5: rebuild
  EXPECT_EQ(list.front()->name, jumper);
  EXPECT_EQ(fresh->ShownRows().front()->topCompany()->name, jumper);
}

TEST_F(RankingTest, ACompanyWithoutValuationGetsNoRow) {
  Companies(4);
  // Keeps the company itself and not its index, because the refresh reorders the list.
  const auto unvalued = w().save().companys[1];
  unvalued->price = 0;
  while (top()->cool() > 0) top()->RefreshDay();
  top()->RefreshDay();
  EXPECT_EQ(top()->ShownRows().size(), 4u);
  for (auto* row : top()->ShownRows()) EXPECT_NE(row->topCompany(), unvalued) << "the company without valuation";
}

TEST_F(RankingTest, TopButtonTogglesTheRankingAndRedrawsOnShow) {
  EXPECT_TRUE(top()->isHidden());
  const int coolBefore = top()->cool();
  panel->OnClickTopPanel();
  EXPECT_FALSE(top()->isHidden());
  // Each refresh moves the countdown, so a changed value shows that opening the ranking also
  // refreshed it.
  EXPECT_NE(top()->cool(), coolBefore);
  panel->OnClickTopPanel();
  EXPECT_TRUE(top()->isHidden());
}

// The ranking lies over the pages; a press on either page's button shows that page.
TEST_F(RankingTest, APageButtonClosesTheRanking) {
  for (auto* page : {panel->button1(), panel->button2()}) {
    panel->OnClickTopPanel();
    ASSERT_FALSE(top()->isHidden());
    // A real click, so the button's connection is tested along with its handler.
    page->click();
    EXPECT_TRUE(top()->isHidden());
    EXPECT_EQ(panel->topButton()->fill(), theme::kAccent) << "the ranking button no longer shows it open";
    // The cast gives both branches the common type QWidget*, which the conditional operator needs
    // for two different page classes.
    EXPECT_TRUE(
        (page == panel->button1() ? static_cast<QWidget*>(panel->statistic()) : panel->upgrade())->isVisibleTo(panel));
  }
}

TEST_F(OverallPanelTest, EveryPanelListensToTheDay) {
  // Whole hundredths keep single-precision error out of the comparison.
  const int g = int(std::lround(panel->g() * 100));
  const int coolBefore = panel->topPanel()->cool();
  w().dm->RaiseDayEvent();
  // Exactly one step more: a handler registered twice would have moved green by two.
  EXPECT_EQ(int(std::lround(panel->g() * 100)), g + 1);
  EXPECT_NE(panel->topPanel()->cool(), coolBefore);
  EXPECT_FALSE(w().log.HasError("事件重复注册！"));
}

}  // namespace
}  // namespace qf::testing

namespace qf::testing {
namespace {

TEST(NiceRangeTest, RoundStepsWithDistinctTicks) {
  struct Case {
    double lo, hi;
    double wantLo, wantHi;
    int ticks;
  };
  // The tick count includes both ends: 0 to 41790 becomes 0 to 50000 in steps of 10000, so 6
  // ticks. An empty span, 0 to 0, is widened to 0 to 1 so that the axis has a height. A range need
  // not start at 0: 12950 to 13600 starts at 12800 in steps of 200.
  for (const Case c :
       {Case{0, 0, 0, 1, 2}, Case{0, 3, 0, 3, 4}, Case{0, 41790, 0, 50000, 6}, Case{12950, 13600, 12800, 13600, 5},
        Case{-120, 80, -150, 100, 6}, Case{0, 1400, 0, 1500, 4}, Case{0, 1445, 0, 1500, 4}}) {
    const NiceRange r = NiceRangeOf(c.lo, c.hi);
    EXPECT_EQ(r.lo, c.wantLo) << c.lo << ".." << c.hi;
    EXPECT_EQ(r.hi, c.wantHi) << c.lo << ".." << c.hi;
    EXPECT_EQ(r.ticks, c.ticks) << c.lo << ".." << c.hi;
  }
}

// The books of two months: April closed (earnings and salaries), May in progress (a fine).
void KeepTwoMonths(SaveData& s) {
  Company& c = *s.company;
  c.money = 16000;
  // Starts with empty books, so that entries from setting up the game cannot add rows to the
  // table.
  c.ledger = Ledger{};
  c.ledger.Open(1, 4, 1, c.money);
  c.AddMoney(MoneyKind::Earnings, 3000);
  c.AddMoney(MoneyKind::Salaries, -1500);
  s.month = 5;
  // Entries go to the month that is open, so the turn must come after April's two amounts and
  // before the fine.
  c.ledger.TurnMonth(1, 5, c.money);
  c.AddMoney(MoneyKind::EventFine, -700);
}

// The row of the table whose name is `name`, or -1.
int RowNamed(FinancePanel* view, const QString& name) {
  // Row 0 holds the month headings, so the search starts at 1. A cell without a label is passed
  // over, and the first match wins.
  for (int r = 1; r < view->table()->rowCount(); ++r)
    if (QLabel* l = view->cell(r, 0); l && l->text() == name) return r;
  return -1;
}

TEST_F(OverallPanelTest, FinancesShowTheMonthsSideBySideInBothLanguages) {
  struct Case {
    int language;
    const char* month;     ///< the heading of the month in progress
    const char* earnings;  ///< April's earnings line, as a screen reader is told it
    const char* net;       ///< May's change so far
  };
  const Case cases[] = {
      {1, "Year 1, Month 5\nso far", "Earnings, Year 1, Month 4: +¥3,000", "\u2212¥700"},
      {2, "第1年5月\n至今", "公司收入，第1年4月：+3000 元", "\u2212700 元"},
  };
  for (const Case& c : cases) {
    if (c.language == 2) {
      // The old world is destroyed before the new one is built, so two never exist at once. The
      // old panel pointer is no use after this, hence the new mount.
      world.reset();
      world = std::make_unique<GameWorld>(2);
      panel = Mount<OverallPanel>();
      panel->Start();
      w().window->show();
    }
    KeepTwoMonths(w().save());
    EXPECT_GE(panel->financeButton()->width(), 48);
    EXPECT_GE(panel->financeButton()->height(), 48);
    EXPECT_EQ(panel->financeButton()->accessibleName(), panels::Text("Finance.button"));
    panel->financeButton()->click();
    auto* view = w().window->findChild<FinancePanel*>();
    ASSERT_NE(view, nullptr) << c.language;
    EXPECT_GT(w().dm->pause(), 0) << "reading the books holds the clock";
    ASSERT_NE(view->cell(0, 1), nullptr);
    // Column 0 names the rows, column 1 is the month in progress and column 2 the month before it.
    EXPECT_EQ(view->cell(0, 1)->text(), QString::fromUtf8(c.month));
    const int earnings = RowNamed(view, panels::Text("Finance.kind.earnings"));
    // Stops on -1 for a missing row, and on 0, which is the heading, before the row is used as an
    // index.
    ASSERT_GT(earnings, 0);
    EXPECT_EQ(view->cell(earnings, 2)->accessibleName(), QString::fromUtf8(c.earnings));
    // April's earnings bring the row into the table, so May has to show a zero amount there and
    // not a blank.
    EXPECT_EQ(view->cell(earnings, 1)->text(),
              panels::Text("moneyVal").replace(QStringLiteral("{0}"), panels::Q(panels::Money(0))))
        << "no earnings yet this month";
    const int net = RowNamed(view, panels::Text("Finance.net"));
    ASSERT_GT(net, 0);
    const QString expectedNet = QString::fromUtf8(c.net);
    EXPECT_EQ(view->cell(net, 1)->text(), expectedNet);
    EXPECT_EQ(RowNamed(view, panels::Text("Finance.kind.upgrades")), -1) << "only the kinds that moved money";
    EXPECT_EQ(view->loanTexts()[0]->text(), panels::Text("Finance.noLoans"));
    EXPECT_GE(view->closeButton()->height(), 48);
    view->closeButton()->click();
    EXPECT_EQ(w().dm->pause(), 0) << "closing gives the clock back";
  }
}

// Where the chart's view shows the point `index` of the series on show.
QPoint PointInView(StatisticPanel* s, int index) {
  // The point passes from series value to chart, to scene, to view coordinates, which are those of
  // the viewport the mouse events go to. The chart must have been laid out first.
  const QPointF value = s->series()->at(index);
  const QPointF inChart = s->lineChart()->mapToPosition(value, s->series());
  return s->chartView()->mapFromScene(s->lineChart()->mapToScene(inChart));
}

TEST_F(OverallPanelTest, TheChartShowsDatesAndReadsThePointPressedOrHovered) {
  StatisticPanel* s = panel->statistic();
  SaveData& game = w().save();
  game.year = 1, game.month = 5, game.day = 11;
  std::vector<int>& players = *game.history->Find("playerCount");
  // The last daily value belongs to yesterday. With the date at day 11, ten values reach back to
  // day 1.
  players = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};  // days 1 to 10 of month 5
  s->ChangeChart("playerCount");
  s->RefreshDay();
  // The chart needs its layout before points can be mapped to places on the screen.
  QCoreApplication::processEvents();
  EXPECT_EQ(s->drawnDates().back() - s->drawnDates().front(), 9);
  const QStringList labels = s->dateAxis()->categoriesLabels();
  ASSERT_GE(labels.size(), 2);
  EXPECT_EQ(labels.front(), QStringLiteral("5/1"));
  EXPECT_EQ(labels.back(), QStringLiteral("5/10"));
  EXPECT_EQ(s->pointText()->text(), panels::Text("Statistic.pointHint"));
  QTest::mousePress(s->chartView()->viewport(), Qt::LeftButton, {}, PointInView(s, 9));
  EXPECT_EQ(s->pointText()->text(), QStringLiteral("Year 1, Month 5, Day 10: 1000"));
  EXPECT_EQ(s->pointText()->accessibleName(), s->pointText()->text());
  QTest::mouseMove(s->chartView()->viewport(), PointInView(s, 2));
  EXPECT_EQ(s->pointText()->text(), QStringLiteral("Year 1, Month 5, Day 3: 300"));
  // The next day moves the line on; the point read out keeps its date.
  players.erase(players.begin());
  // Still ten points, now for days 2 to 11. Day 3 has moved from index 2 to index 1, so a readout
  // that kept the index would show day 4 with 400.
  players.push_back(1100);
  game.day = 12;
  s->RefreshDay();
  EXPECT_EQ(s->pointText()->text(), QStringLiteral("Year 1, Month 5, Day 3: 300"));

  // Every second day for eCPM: the last value is from the day before yesterday while the company's
  // two-day counter stands at 1.
  *game.history->Find("eCPM") = {20, 22, 24};
  // On day 12 yesterday is day 11, and a counter of 1 puts the last value a day earlier, on day
  // 10. Going back two days a point gives days 6, 8 and 10.
  game.company->cool = 1;
  s->ChangeChart("eCPM");
  EXPECT_EQ(s->dateAxis()->categoriesLabels().back(), QStringLiteral("5/10"));
  EXPECT_EQ(s->dateAxis()->categoriesLabels().front(), QStringLiteral("5/6"));

  // The whole game: a point a month, the last for the month just ended.
  game.year = 2, game.month = 1, game.day = 5;
  // In month 1 of year 2 the last month ended is month 12 of year 1, so the three values stand for
  // months 10, 11 and 12, across the turn of the year.
  game.longHistory.emplace();
  game.longHistory->Set("eCPM", {30, 31, 32});
  s->SetWholeGame(true);
  EXPECT_EQ(s->dateAxis()->categoriesLabels().front(), QStringLiteral("Y1 M10"));
  EXPECT_EQ(s->dateAxis()->categoriesLabels().back(), QStringLiteral("Y1 M12"));
  // Index 1 is the middle point, month 11; a monthly readout names no day.
  QTest::mouseMove(s->chartView()->viewport(), PointInView(s, 1));
  EXPECT_EQ(s->pointText()->text(), QStringLiteral("Year 1, Month 11: 31"));
}

}  // namespace
}  // namespace qf::testing
