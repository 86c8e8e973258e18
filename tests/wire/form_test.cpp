// Percent-coding and forms: what the game writes and how strictly the server reads it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "wire/form.h"
#include "wire/text.h"

namespace qf::wire {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Checks the encoder against fixed text, then decodes that text to get the original bytes back.
TEST(PercentTest, EscapesAllButUnreservedAndDecodesBack) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  // Escaping works on bytes, with upper-case hex: "é" is the two bytes C3 A9 and becomes two
  // escapes. The last text is given its length of 4, since a plain literal would end at its
  // leading NUL.
  const Case cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"!*'();:@&=+$,/?#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D"},
      {"100%", "100%25"},
      {"\"{}\\|^`<>", "%22%7B%7D%5C%7C%5E%60%3C%3E"},
      {"佚名", "%E4%BD%9A%E5%90%8D"},
      {"é😀", "%C3%A9%F0%9F%98%80"},
      {std::string("\0\n\x7F\xFF", 4), "%00%0A%7F%FF"},  // any bytes, valid UTF-8 or not
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PercentEncode(c.text), c.encoded) << c.text;
    // Both modes must agree here: the encoder writes a blank as %20 and a plus as %2B, so no bare
    // '+' is left for the flag to act on.
    for (const bool plus : {false, true}) EXPECT_EQ(PercentDecode(c.encoded, plus), c.text) << c.encoded;
  }
  // The bare '+' turns into a blank but the one from %2b stays a plus, so the replacement must not
  // run over text that is already decoded.
  EXPECT_EQ(PercentDecode("a+b%2b%c3%A9", true), "a b+é") << "'+' is a blank in forms; hex in either case";
  EXPECT_EQ(PercentDecode("a+b", false), "a+b");
  // A '%' needs two hex digits right after it. In "%%41" the second '%' is not one, although "%41"
  // alone would decode.
  for (const char* broken : {"%", "%4", "a%G0", "%%41", "%4g"}) EXPECT_FALSE(PercentDecode(broken, true)) << broken;
}

TEST(FormTest, WritesFieldsInOrderAndReadsThemBack) {
  struct Case {
    Fields fields;
    std::string encoded;
  };
  // Order is that of the AddField calls, not of the names: "z" goes out before "a". An empty value
  // still writes its '='.
  const Case cases[] = {
      {{{"email", "a@b.cn"}, {"password", "p w&d=1"}}, "email=a%40b.cn&password=p%20w%26d%3D1"},
      {{{"name", "佚名"}}, "name=%E4%BD%9A%E5%90%8D"},
      {{{"save", R"({"a":1.5,"b":"x+y"})"}}, "save=%7B%22a%22%3A1.5%2C%22b%22%3A%22x%2By%22%7D"},
      {{{"k~-._", "AZaz09~-._"}}, "k~-._=AZaz09~-._"},
      {{{"z", ""}, {"a", "1"}}, "z=&a=1"},
  };
  for (const Case& c : cases) {
    Form written;
    for (const auto& [name, value] : c.fields) written.AddField(name, value);
    EXPECT_EQ(written.Encode(), c.encoded);
    Form read;
    ASSERT_EQ(read.Parse(c.encoded), FormError::None) << c.encoded;
    EXPECT_EQ(read.fields(), c.fields) << c.encoded;
  }
  EXPECT_EQ(Form().Encode(), "");
  Form numbers;
  numbers.AddField("ver", 70);
  numbers.AddField("neg", -5);
  EXPECT_EQ(numbers.Encode(), "ver=70&neg=-5");
}

TEST(FormTest, ReadsEscapesPlusUtf8AndLooseSeparators) {
  Form f;
  // The text ends in two separators; the empty parts they make are skipped, while "bare" counts as
  // a field.
  ASSERT_EQ(f.Parse("name=%E4%BD%9A%E5%90%8D&email=a%40b.cn&note=a+b%2Bc&empty=&bare&&"), FormError::None);
  EXPECT_EQ(*f.Get("name"), "佚名");
  EXPECT_EQ(*f.Get("email"), "a@b.cn");
  EXPECT_EQ(*f.Get("note"), "a b+c");
  EXPECT_EQ(*f.Get("empty"), "");
  EXPECT_EQ(*f.Get("bare"), "") << "a name without '=' has the empty value";
  // Get returns a pointer, so a missing field (null) differs from an empty one (a pointer to "").
  // Take tells the two apart with an optional.
  EXPECT_EQ(f.Get("missing"), nullptr);
  EXPECT_EQ(f.Take("email"), "a@b.cn");
  EXPECT_EQ(f.Take("missing"), std::nullopt);
}

TEST(FormTest, RefusesMalformedInput) {
  // Names are compared after decoding: "a+" is "a" with a blank and differs from "a", so in the
  // longer duplicate case it is the final "a=" that repeats a name. A form without a single field
  // is an error too.
  const std::vector<std::pair<std::string, FormError>> cases = {
      {"a=%G0", FormError::BadEscape},
      {"a=%4", FormError::BadEscape},
      {"a=%", FormError::BadEscape},
      {"%zz=1", FormError::BadEscape},
      {"a=%FF", FormError::BadUtf8},
      {"a=%C0%AF", FormError::BadUtf8},        // overlong
      {"a=%ED%A0%80", FormError::BadUtf8},     // surrogate
      {"a=%F4%90%80%80", FormError::BadUtf8},  // above U+10FFFF
      {"a=%E4%BD", FormError::BadUtf8},        // cut short
      {"%FF=1", FormError::BadUtf8},
      {"a=1&a=2", FormError::Duplicate},
      {"a=1&b=2&a+=3&a=", FormError::Duplicate},
      {"", FormError::Empty},
      {"&&", FormError::Empty},
  };
  for (const auto& [text, expected] : cases) {
    Form f;
    EXPECT_EQ(f.Parse(text), expected) << text;
  }
}

TEST(FormTest, AFieldBombIsRefusedAtTheFirstFieldTooMany) {
  // 200,000 distinct names (1.6 MB) once took half a minute: each name was compared with all before it.
  std::string bomb;
  // All names differ, so Duplicate cannot be the reason for the refusal.
  for (int i = 0; i < 200000; ++i) bomb += "f" + std::to_string(i) + "=&";
  Form f;
  EXPECT_EQ(f.Parse(bomb), FormError::TooManyFields);
  // The fields read before the limit stay in the form, so a caller has to go by the returned error
  // and not by the fields.
  EXPECT_EQ(f.fields().size(), kMaxFormFields);
  std::string most;
  for (std::size_t i = 0; i < kMaxFormFields; ++i) most += "f" + std::to_string(i) + "=1&&";
  // Parses into the form that the bomb has just filled, which succeeds only if the old fields no
  // longer count.
  EXPECT_EQ(f.Parse(most), FormError::None) << "empty parts between fields do not count";
  EXPECT_EQ(f.Parse(most + "one=more"), FormError::TooManyFields);
}

TEST(FormTest, ParseDecimalRejectsSignsOverflowAndJunk) {
  EXPECT_EQ(ParseDecimal("70", 100), 70);
  EXPECT_EQ(ParseDecimal("2147483647", 2147483647), 2147483647);
  // The 20-digit number does not fit 64 bits either, so the bound has to hold while the digits are
  // read, not after.
  for (const char* bad : {"", "-1", "+1", "1.0", " 1", "2147483648", "99999999999999999999"}) {
    EXPECT_FALSE(ParseDecimal(bad, 2147483647)) << bad;
  }
  // The bound itself is taken and one past it is not, also for bounds below ten.
  for (const std::int64_t max : {std::int64_t{0}, std::int64_t{3}, std::int64_t{9}, std::int64_t{1000}}) {
    EXPECT_EQ(ParseDecimal(std::to_string(max), max), max);
    EXPECT_FALSE(ParseDecimal(std::to_string(max + 1), max)) << max;
  }
}

TEST(TextTest, CountsCodePointsAndFindsControls) {
  // Two Chinese characters, a blank, a letter and an emoji are 5 code points in 12 bytes.
  EXPECT_EQ(Utf8Length("佚名 a😀"), 5u);
  EXPECT_TRUE(IsValidUtf8("佚名 a😀"));
  // U+0080 to U+009F are controls as well, written in UTF-8 as C2 80 to C2 9F. C2 A0, the no-break
  // space just past them, is not, so the second byte has to be looked at.
  for (const char* control : {"a\tb", "\x7F", "\xC2\x85", "\xC2\x9F"}) EXPECT_TRUE(HasControl(control)) << control;
  for (const char* plain : {"", "佚名", "\xC2\xA0", "a b"}) EXPECT_FALSE(HasControl(plain)) << plain;
}

}  // namespace
}  // namespace qf::wire
