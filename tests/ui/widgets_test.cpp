// The fading notice counted in frames, the fill bar, the label filler, and where wrapped texts break.
#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QTextLayout>

#include "tests/ui/screen_fixture.h"
#include "ui/line_breaks.h"
#include "ui/progress_bar.h"
#include "ui/remind.h"
#include "ui/text_prefab.h"

namespace qf::testing {
namespace {

using Widgets = ScreenTest;

// Counts frames by hand instead of waiting on a clock: 624 frames leave a notice that is still
// just visible, and the next one removes it.
TEST_F(Widgets, NoticeIsOpaqueInItsFirstFrameAndGoneAfter625More) {
  // QPointer goes null when the object it watches is destroyed. The notice deletes itself, so a
  // raw pointer would dangle at the last checks.
  QPointer<ui::Remind> remind = new ui::Remind(ui::DialogCanvas());
  remind->InitText(QStringLiteral("saved"));
  host->Attach(remind);
  EXPECT_FLOAT_EQ(remind->opacity(), 1.0f);
  EXPECT_TRUE(remind->isVisible());
  for (int step = 1; step <= 624; ++step) Frame();
  // ASSERT, not EXPECT, because the next lines dereference the pointer and must not run if the
  // notice went early.
  ASSERT_FALSE(remind.isNull());
  EXPECT_EQ(remind->step(), 624);
  EXPECT_GT(remind->opacity(), 0.001f);
  EXPECT_NEAR(remind->opacity(), 0.0032f, 0.0002f);
  // Read before the last frame, so the comparison below also covers the notice's removal.
  const int pause = dm->pause();
  Frame();
  EXPECT_TRUE(remind.isNull()) << "the notice removes itself at step 625";
  EXPECT_EQ(dm->pause(), pause) << "a notice never touches the pause count";
  // Asked by step number because the notice itself is gone by now. The limit is 0.001: step 624 is
  // still at or above it and step 625 is below, where a value slightly under zero is accepted.
  EXPECT_GE(ui::Remind::OpacityAt(625), -0.01f);
  EXPECT_LT(ui::Remind::OpacityAt(625), 0.001f);
  EXPECT_GE(ui::Remind::OpacityAt(624), 0.001f);
}

TEST_F(Widgets, ProgressBarFillsValueOverMaximum) {
  struct Case {
    const char* name;
    // A function rather than a plain value, since one case needs two calls in a fixed order.
    std::function<void(ui::ProgressBar&)> set;
    int value;
    int max;
    float fill;
  };
  // The stored value is whole while the fill keeps the fraction: 2.7 of 3 reads back as 2 but
  // fills 0.9. A maximum of 0 gives an empty bar instead of a division by zero, and 12 of 10 keeps
  // the value 12 with the fill held at 1.
  const Case cases[] = {
      {"5 of 10", [](ui::ProgressBar& b) { b.SetValue(5, 10); }, 5, 10, 0.5f},
      {"then 8, maximum kept",
       [](ui::ProgressBar& b) {
         b.SetValue(5, 10);
         // Without a second argument the maximum of 10 stays, so the fill becomes 8 / 10 = 0.8.
         b.SetValue(8);
       },
       8, 10, 0.8f},
      {"float 2.7 of 3", [](ui::ProgressBar& b) { b.SetValue(2.7f, 3); }, 2, 3, 0.9f},
      {"maximum never set", [](ui::ProgressBar& b) { b.SetValue(4); }, 4, 0, 0.0f},
      {"maximum set to 0", [](ui::ProgressBar& b) { b.SetValue(3.5f, 0); }, 3, 0, 0.0f},
      {"beyond full", [](ui::ProgressBar& b) { b.SetValue(12, 10); }, 12, 10, 1.0f},
  };
  for (const Case& c : cases) {
    // A new bar for every case: "maximum never set" would otherwise inherit the 10 or 3 of an
    // earlier row.
    ui::ProgressBar bar;
    c.set(bar);
    EXPECT_EQ(bar.value(), c.value) << c.name;
    EXPECT_EQ(bar.maxValue(), c.max) << c.name;
    EXPECT_FLOAT_EQ(bar.fill(), c.fill) << c.name;
  }
}

TEST_F(Widgets, EnglishPunctuationIsDrawnAtLatinWidth) {
  // Curly quotes, apostrophes and the middle dot: about as wide as a letter in English, a full
  // em in Chinese (where the same marks belong to the Chinese text).
  if (!theme::RegisterFonts()) GTEST_SKIP() << "the game's font is not installed";
  if (theme::FontFamiliesFor(1).size() < 2) GTEST_SKIP() << "the Latin face is not installed";
  const QString marks = QString::fromUtf8("“‘’”·×");
  for (int language : {1, 2}) {
    QFont font = theme::Font(theme::kFontBody);
    font.setFamilies(theme::FontFamiliesFor(language));
    const QFontMetricsF m(font);
    // The mean over the six marks. Each is a single UTF-16 unit, so size() is also their number.
    const qreal width = m.horizontalAdvance(marks) / qreal(marks.size());
    // The languages have opposite bounds: the English mean must stay below the width of an M in
    // the same font, the Chinese one must reach 95% of the body size.
    if (language == 1) EXPECT_LT(width, m.horizontalAdvance(QStringLiteral("M"))) << "English marks are full width";
    else EXPECT_GE(width, theme::kFontBody * 0.95) << "Chinese marks lost their full width";
  }
}

TEST_F(Widgets, TextPrefabFillsFromItsKeyOnlyInAKnownLanguage) {
  struct Case {
    int language;
    std::string key;
    QString expected;
  };
  // The language is set before InitI18 so that Text gives the Chinese wording. Taking the expected
  // text from there keeps the test valid when the wording changes.
  dm->config.language = 2;
  dm->InitI18();
  const QString chinese = QString::fromStdString(Text("Index.newGame"));
  const Case cases[] = {
      {2, "Index.newGame", chinese},
      {2, "", QStringLiteral("layout text")},  // empty key: the layout's own text stays
      {7, "Index.newGame", QStringLiteral("layout text")},
  };
  for (const Case& c : cases) {
    // Only the configured number changes between cases; InitI18 is not run again.
    dm->config.language = c.language;
    QLabel label(QStringLiteral("layout text"));
    // Starts from a family the theme would not choose, so a change of font can be seen.
    label.setFont(QFont(QStringLiteral("Serif")));
    ui::ApplyTextPrefab(&label, c.key);
    EXPECT_EQ(label.text(), c.expected) << "language " << c.language << " key '" << c.key << "'";
    // Compares two truths: language 2 must get its family and language 7 must not. The row with
    // the empty key thus shows that the font is set even where the text is left alone.
    EXPECT_EQ(label.font().family() == theme::FontFamilyFor(2), c.language == 2) << "language " << c.language;
  }
}

}  // namespace
}  // namespace qf::testing

namespace qf::testing {
namespace {

TEST(LineBreaks, ANumberKeepsItsUnitAndADashTheWordBeforeIt) {
  struct Case {
    QString text;
    QString drawn;
  };
  // U+00A0 takes the place of a blank and forbids a break there. U+2060 has no width and is
  // inserted where there is no blank to replace, as before the dash in the sixth case.
  const QString nb(QChar(0x00A0)), wj(QChar(0x2060));
  // Only the blank after a number is bound; the one before it, as in "Year 1", may still break.
  // "1," ends in a comma and binds nothing, and a blank at the very end has no unit to hold.
  const Case cases[] = {
      {QStringLiteral("利润 17.4万 元"), QStringLiteral("利润 17.4万") + nb + QStringLiteral("元")},
      {QStringLiteral("额外玩家 42770 人"), QStringLiteral("额外玩家 42770") + nb + QStringLiteral("人")},
      {QStringLiteral("已上线功能：0 项"), QStringLiteral("已上线功能：0") + nb + QStringLiteral("项")},
      {QStringLiteral("Waiting 3 days, 2.7M players"),
       QStringLiteral("Waiting 3") + nb + QStringLiteral("days, 2.7M") + nb + QStringLiteral("players")},
      {QStringLiteral("15% more"), QStringLiteral("15%") + nb + QStringLiteral("more")},
      {QStringLiteral("他说——走吧"), QStringLiteral("他说") + wj + QStringLiteral("——走吧")},
      {QStringLiteral("Year 1, Month 4 — done"), QStringLiteral("Year 1, Month 4") + nb + QStringLiteral("— done")},
      {QStringLiteral("no numbers here"), QStringLiteral("no numbers here")},
      {QStringLiteral("ends with 5 "), QStringLiteral("ends with 5 ")},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::KeepTogether(c.text), c.drawn) << c.text.toStdString();
  // Uses the dash case by its index, 5, because a joiner is inserted rather than swapped for a
  // blank and could pile up on a second pass. Keep the index in step when rows are added above it.
  EXPECT_EQ(ui::KeepTogether(ui::KeepTogether(cases[5].text)), cases[5].drawn) << "a second pass adds nothing";
}

// Lays `text` out as a wrapping label does, in `width` pixels; the lines in order.
QStringList WrappedLines(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  // Each line needs its width before the next is created, since the width decides how much text it
  // takes. An invalid line means the text is used up.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    lines << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}

TEST(LineBreaks, WrappedChineseFollowsTheRulesAtEveryWidth) {
  // A plain TEST has no ScreenTest fixture, so resources and theme are set up here; qApp must
  // already exist.
  ui::InitResources();
  theme::Apply(*qApp);
  // Sentences of the kind the game shows, with the marks that may not start or end a line.
  const QString text = QStringLiteral(
      "　　公司本月利润 17.4万 元，额外玩家 42770 人（来自“爆款”活动）。SDK 已上线功能：0 项！"
      "媒体报道——消费热潮来了……请在《员工》页录用求职者，已等待 12 天。");
  static const QString kNoStart = QStringLiteral("，。、；：？！）」』》】”…—%");
  static const QString kNoEnd = QStringLiteral("（「『《【“");
  static const QString kUnits = QStringLiteral("元人项天");
  for (int language : {2, 1}) {
    theme::UseLanguage(language);
    const QFont font = theme::Font(theme::kFontBody);
    // 81 widths for each language, 3 pixels apart, so that the breaks move through the text.
    for (int width = 90; width <= 330; width += 3) {
      const QStringList lines = WrappedLines(ui::KeepTogether(text), font, width);
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString start = lines[i].trimmed();
        const QString before = lines[i - 1].trimmed();
        // A line of blanks alone is empty after trimming, and front() or back() must not be called
        // on an empty string.
        if (start.isEmpty() || before.isEmpty()) continue;
        const std::string where =
            "width " + std::to_string(width) + ": '" + before.toStdString() + "' / '" + start.toStdString() + "'";
        EXPECT_FALSE(kNoStart.contains(start.front())) << where;
        EXPECT_FALSE(kNoEnd.contains(before.back())) << where;
        // U+4E07 is the 万 of "17.4万 元", which counts as the end of a number just as a digit does.
        // A unit character after other text may start a line.
        EXPECT_FALSE(kUnits.contains(start.front()) && (before.back().isDigit() || before.back() == QChar(0x4E07)))
            << "a number apart from its unit at " << where;
      }
    }
  }
  // The chosen language outlives this test, so it is put back to 2 for those that follow.
  theme::UseLanguage(2);
}

}  // namespace
}  // namespace qf::testing
