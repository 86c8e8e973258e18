// Checks that the story passages keep their fixed openings, closings, placeholders and paragraphs.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "i18/story_texts.h"

namespace {

// Two ideographic spaces of three bytes each in UTF-8, so kIndent.size() is 6. Sizes and positions
// in these tests are bytes, not characters.
constexpr std::string_view kIndent = "\u3000\u3000";
constexpr std::string_view kOldAgeOpening = "　　故事结束了，你的生命走到了尽头";
constexpr std::string_view kClosing = "{0}公司最终估值为{1}，你作为它的创始人，陪伴它度过了{2}个春秋。";
constexpr std::string_view kBirthdayPrefix = "　　生日到了，";
constexpr std::string_view kGiftText =
    "　　生日到了，虽然父母已经年迈，但还是给你提前寄来了一个生日红包和一些家乡特产，"
    "这份心意令你感到温暖。（收到 1000 元现金）";

// substr shortens the count to what the text holds, so a text shorter than head compares unequal
// instead of throwing.
bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

bool EndsWith(std::string_view text, std::string_view tail) {
  // The size check has to come first: with a longer tail the subtraction would wrap round and
  // substr would throw.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Splits at each '\n' and keeps empty pieces: "a\n" gives "a" and "", and an empty text gives one
// empty paragraph. The result therefore has at least one element. The views point into the
// caller's text, which must outlive them.
std::vector<std::string_view> Paragraphs(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) return out;
    start = nl + 1;
  }
}

// Every paragraph opens with the indent and holds more than the indent.
void ExpectParagraphForm(std::string_view text, const std::string& what) {
  // Paragraphs splits at '\n' alone, so a '\r' from a Windows line ending would stay unnoticed at
  // the end of a paragraph.
  EXPECT_EQ(text.find('\r'), std::string_view::npos) << what;
  for (std::string_view p : Paragraphs(text)) {
    EXPECT_TRUE(StartsWith(p, kIndent)) << what << ": paragraph without indent: " << p;
    // A paragraph of the indent alone passes the check above with its 6 bytes; this one demands at
    // least a seventh.
    EXPECT_GT(p.size(), kIndent.size()) << what << ": empty paragraph";
  }
}

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The ending texts carry each placeholder exactly once and no other braces.
void ExpectEndingPlaceholders(std::string_view text, const std::string& what) {
  EXPECT_EQ(Count(text, "{0}"), 1u) << what;
  EXPECT_EQ(Count(text, "{1}"), 1u) << what;
  EXPECT_EQ(Count(text, "{2}"), 1u) << what;
  // With each placeholder found once, a total of three opening and three closing braces leaves no
  // room for a "{3}" or a stray brace.
  EXPECT_EQ(Count(text, "{"), 3u) << what;
  EXPECT_EQ(Count(text, "}"), 3u) << what;
}

TEST(StoryTextsTest, BankruptcyIsOneSentenceWithItsFixedEnds) {
  const std::string_view text = qf::story::Bankruptcy().zh;
  EXPECT_TRUE(StartsWith(text, "　　故事结束了，尽管你积极改变现状"));
  EXPECT_TRUE(
      EndsWith(text, "但{0}公司仍未改变破产的命运，最终，它估值为{1}，你作为它的创始人，陪伴它度过了{2}个春秋。"));
  EXPECT_EQ(Paragraphs(text).size(), 1u);
  // The closing checked above already ends in this full stop, so a count of one means that none
  // stands earlier in the text.
  EXPECT_EQ(Count(text, "。"), 1u) << "the bankruptcy ending is a single sentence";
  ExpectParagraphForm(text, "bankruptcy");
  ExpectEndingPlaceholders(text, "bankruptcy");
}

TEST(StoryTextsTest, OldAgeEndingsAreDistinctSingleParagraphs) {
  for (int which = 1; which <= 3; ++which) {
    const std::string what = "old age " + std::to_string(which);
    const std::string_view text = qf::story::OldAge(which).zh;
    EXPECT_TRUE(StartsWith(text, kOldAgeOpening)) << what;
    EXPECT_TRUE(EndsWith(text, kClosing)) << what;
    EXPECT_EQ(Paragraphs(text).size(), 1u) << what;
    ExpectParagraphForm(text, what);
    ExpectEndingPlaceholders(text, what);
  }
  // All three pairs are compared, because 1 differing from 2 and 2 from 3 would still allow 1 to
  // equal 3.
  EXPECT_NE(qf::story::OldAge(1).zh, qf::story::OldAge(2).zh);
  EXPECT_NE(qf::story::OldAge(2).zh, qf::story::OldAge(3).zh);
  EXPECT_NE(qf::story::OldAge(1).zh, qf::story::OldAge(3).zh);
}

TEST(StoryTextsTest, OldAgeOutOfRangeFallsToTheNearestEnding) {
  EXPECT_EQ(qf::story::OldAge(0).zh, qf::story::OldAge(1).zh);
  EXPECT_EQ(qf::story::OldAge(4).zh, qf::story::OldAge(3).zh);
}

TEST(StoryTextsTest, EscapeHasFourParagraphsAndTheFixedLastOne) {
  const std::string_view text = qf::story::Escape().zh;
  EXPECT_TRUE(StartsWith(text, "　　今天你忽然感觉自己大限将至"));
  const std::vector<std::string_view> paragraphs = Paragraphs(text);
  // An ASSERT, because paragraphs[3] below would read past the end of a shorter list.
  ASSERT_EQ(paragraphs.size(), 4u);
  // kClosing has no indent of its own, so it is added here. Equality also rules out extra words
  // before the closing, which EndsWith would let through.
  EXPECT_EQ(paragraphs[3], "　　" + std::string(kClosing));
  ExpectParagraphForm(text, "escape");
  ExpectEndingPlaceholders(text, "escape");
}

TEST(StoryTextsTest, TitlesAreFixed) {
  EXPECT_EQ(qf::story::kEndingTitle.zh, "故事尾声");
  EXPECT_EQ(qf::story::kBirthdayTitle.zh, "生日快乐");
}

TEST(StoryTextsTest, BirthdayRowsAreChosenInOrder) {
  enum Row { kSixty, kLater, kThirtyEight, kTwentyFive, kGift };
  // The order matters: 60 also satisfies the test for 39 and over, so it must be picked first.
  // Ages 20 to 24 and 26 to 37 reach the last line and get the gift.
  const auto expectedRow = [](int age) {
    if (age == 60) return kSixty;
    if (age >= 39) return kLater;
    if (age == 38) return kThirtyEight;
    if (age == 25) return kTwentyFive;
    return kGift;
  };
  for (int age = 20; age <= 100; ++age) {
    const std::string what = "age " + std::to_string(age);
    // Even ages start with true and odd ones with false. So 60 shows that true is cleared, and 21
    // shows that false is set.
    bool gift = age % 2 == 0;  // a stale value either way must be overwritten
    const std::string_view text = qf::story::Birthday(age, &gift).zh;
    EXPECT_TRUE(StartsWith(text, kBirthdayPrefix)) << what;
    ExpectParagraphForm(text, what);
    EXPECT_EQ(text.find('{'), std::string_view::npos) << what;
    const Row row = expectedRow(age);
    EXPECT_EQ(gift, row == kGift) << what;
    switch (row) {
      case kSixty:
        EXPECT_EQ(Paragraphs(text)[0], "　　生日到了，又老了一岁。") << what;
        EXPECT_EQ(Paragraphs(text).size(), 3u) << what;
        break;
      case kLater: EXPECT_EQ(text, "　　生日到了，祝自己生日快乐吧。") << what; break;
      case kThirtyEight:
        EXPECT_EQ(Paragraphs(text)[0], "　　生日到了，生活还在继续。") << what;
        EXPECT_EQ(Paragraphs(text).size(), 3u) << what;
        break;
      case kTwentyFive:
        EXPECT_EQ(Paragraphs(text)[0], "　　生日到了，又长大了一岁。") << what;
        EXPECT_EQ(Paragraphs(text).size(), 3u) << what;
        break;
      case kGift: EXPECT_EQ(text, kGiftText) << what; break;
    }
  }
}

TEST(StoryTextsTest, BirthdayClearsAnEarlierGiftFlagAndAcceptsNoFlag) {
  bool gift = true;
  qf::story::Birthday(45, &gift);
  EXPECT_FALSE(gift);
  // The flag is optional: with a null pointer the gift passage for age 22 still comes back.
  EXPECT_EQ(qf::story::Birthday(22, nullptr).zh, kGiftText);
}

}  // namespace
