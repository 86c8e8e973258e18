// The fading notice counted in frames, the fill bar, and the label filler.
#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>

#include "tests/ui/screen_fixture.h"
#include "ui/progress_bar.h"
#include "ui/remind.h"
#include "ui/text_prefab.h"

namespace qf::testing {
namespace {

using Widgets = ScreenTest;

TEST_F(Widgets, NoticeIsOpaqueInItsFirstFrameAndGoneAfter625More) {
  // The canvas is the parent and the notice deletes itself, so the test holds a QPointer, which
  // turns null when the object is gone.
  QPointer<ui::Remind> remind = new ui::Remind(ui::DialogCanvas());
  remind->InitText(QStringLiteral("saved"));
  host->Attach(remind);
  EXPECT_FLOAT_EQ(remind->opacity(), 1.0f);
  EXPECT_TRUE(remind->isVisible());
  // Stops one step short of the end, to show that the notice is still there, faint but above the
  // limit.
  for (int step = 1; step <= 624; ++step) Frame();
  ASSERT_FALSE(remind.isNull());
  EXPECT_EQ(remind->step(), 624);
  EXPECT_GT(remind->opacity(), 0.001f);
  EXPECT_NEAR(remind->opacity(), 0.0032f, 0.0002f);
  // Taken just before the last frame, so the comparison covers the removal of the notice.
  const int pause = dm->pause();
  Frame();
  EXPECT_TRUE(remind.isNull()) << "the notice removes itself at step 625";
  EXPECT_EQ(dm->pause(), pause) << "a notice never touches the pause count";
  EXPECT_GE(ui::Remind::OpacityAt(625), -0.01f);
  // Step 625 is the first with an opacity below 0.001, and this is what ends the notice; step 624
  // is still at or above that limit.
  EXPECT_LT(ui::Remind::OpacityAt(625), 0.001f);
  EXPECT_GE(ui::Remind::OpacityAt(624), 0.001f);
}

TEST_F(Widgets, ProgressBarFillsValueOverMaximum) {
  struct Case {
    const char* name;
    std::function<void(ui::ProgressBar&)> set;
    int value;
    int max;
    float fill;
  };
  // value() drops the fraction while the fill keeps it: 2.7 of 3 reads 2 but fills 0.9. A maximum
  // of 0, set or left unset, gives an empty bar instead of a division by zero. 12 of 10 keeps its
  // value and the fill stops at 1.
  const Case cases[] = {
      {"5 of 10", [](ui::ProgressBar& b) { b.SetValue(5, 10); }, 5, 10, 0.5f},
      {"then 8, maximum kept", [](ui::ProgressBar& b) { b.SetValue(5, 10); b.SetValue(8); }, 8, 10, 0.8f},
      {"float 2.7 of 3", [](ui::ProgressBar& b) { b.SetValue(2.7f, 3); }, 2, 3, 0.9f},
      {"maximum never set", [](ui::ProgressBar& b) { b.SetValue(4); }, 4, 0, 0.0f},
      {"maximum set to 0", [](ui::ProgressBar& b) { b.SetValue(3.5f, 0); }, 3, 0, 0.0f},
      {"beyond full", [](ui::ProgressBar& b) { b.SetValue(12, 10); }, 12, 10, 1.0f},
  };
  for (const Case& c : cases) {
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
    // The mean over the six marks, so the test judges them together and not one by one.
    const qreal width = m.horizontalAdvance(marks) / marks.size();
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
  // The table is loaded once, in Chinese. The cases then change the language number alone, so for
  // language 7 a text could be found but must not be used.
  dm->config.language = 2;
  dm->InitI18();
  const QString chinese = QString::fromStdString(Text("Index.newGame"));
  const Case cases[] = {
      {2, "Index.newGame", chinese},
      {2, "", QStringLiteral("layout text")},  // empty key: the layout's own text stays
      {7, "Index.newGame", QStringLiteral("layout text")},
  };
  for (const Case& c : cases) {
    dm->config.language = c.language;
    QLabel label(QStringLiteral("layout text"));
    // A font that the filler would not choose, so that a change can be seen.
    label.setFont(QFont(QStringLiteral("Serif")));
    ui::ApplyTextPrefab(&label, c.key);
    EXPECT_EQ(label.text(), c.expected) << "language " << c.language << " key '" << c.key << "'";
    // The font depends on the language and not on the key: language 2 with an empty key keeps its
    // text but still gets the game's font.
    EXPECT_EQ(label.font().family() == theme::FontFamilyFor(2), c.language == 2) << "language " << c.language;
  }
}

}  // namespace
}  // namespace qf::testing
