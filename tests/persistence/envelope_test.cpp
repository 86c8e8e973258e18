// The one-string MS-NRBF envelope: exact bytes written, and every damaged form refused with a reason.
#include "persistence/envelope.h"

#include <gtest/gtest.h>

#include <string>

namespace qf {
namespace {

// Checks the envelope around a save text byte by byte, in both directions. Encoding is compared
// with hand-written bytes and with sizes at the points where the length field grows; decoding is
// given those results back, then copies with one part damaged. In the 26-byte file for "{}", the
// header fills bytes 0 to 16, the string record type is byte 17, its object id bytes 18 to 21, the
// length byte 22, the text bytes 23 and 24, and the end record byte 25. The offsets used in the
// tests rest on this layout.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

TEST(EnvelopeTest, EmptyObjectIsTheTwentySixByteFile) {
  const std::string expected = Bytes({0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x00, 0x00, 0x00, 0x02, 0x7B, 0x7D, 0x0B});
  EXPECT_EQ(EncodeEnvelope("{}"), expected);
  std::string error;
  auto text = DecodeEnvelope(expected, &error);
  ASSERT_TRUE(text) << error;
  EXPECT_EQ(*text, "{}");
}

TEST(EnvelopeTest, ThreeHundredBytesHaveLengthAC02) {
  const std::string text(300, 'x');
  const std::string file = EncodeEnvelope(text);
  // The length is stored seven bits at a time, lowest first, with the top bit set while more bytes
  // follow. For 300 the low seven bits are 0x2C, written as 0xAC, and 300 >> 7 leaves 0x02.
  ASSERT_EQ(file.size(), 22u + 2 + 300 + 1);
  EXPECT_EQ(static_cast<unsigned char>(file[22]), 0xAC);
  EXPECT_EQ(static_cast<unsigned char>(file[23]), 0x02);
  EXPECT_EQ(DecodeEnvelope(file, nullptr).value_or(""), text);
}

TEST(EnvelopeTest, LengthTakesOneToFourBytesAtTheBoundaries) {
  struct Case {
    std::size_t length;
    std::size_t lengthBytes;
  };
  // Each pair straddles a power of 128: 127 is the last length that fits in seven bits, 16383 in
  // fourteen and 2097151 in twenty-one.
  for (Case c : {Case{0, 1}, {127, 1}, {128, 2}, {16383, 2}, {16384, 3}, {2097151, 3}, {2097152, 4}}) {
    const std::string text(c.length, 'a');
    const std::string file = EncodeEnvelope(text);
    EXPECT_EQ(file.size(), 22 + c.lengthBytes + c.length + 1) << "length " << c.length;
    EXPECT_EQ(file.back(), '\x0B');
    std::string error;
    auto back = DecodeEnvelope(file, &error);
    ASSERT_TRUE(back) << "length " << c.length << ": " << error;
    EXPECT_EQ(back->size(), c.length);
  }
}

TEST(EnvelopeTest, FiveByteLengthIsRead) {
  // A 5-byte length (as written for texts of 256 MiB and more) spelled for the two bytes "{}".
  std::string file = EncodeEnvelope("{}");
  // 0x82 carries the value 2 plus the continuation bit, and the following bytes add zeros, so the
  // reader must accept a length that is longer than it needs to be.
  file.replace(22, 1, Bytes({0x82, 0x80, 0x80, 0x80, 0x00}));
  std::string error;
  auto text = DecodeEnvelope(file, &error);
  ASSERT_TRUE(text) << error;
  EXPECT_EQ(*text, "{}");
  // The largest 5-byte length (2^31 - 1) is well-formed but runs past the end.
  file = EncodeEnvelope("{}");
  // Four bytes of 0xFF give 28 set bits and 0x07 adds three more, which makes 2147483647.
  file.replace(22, 1, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x07}));
  EXPECT_FALSE(DecodeEnvelope(file, &error));
  EXPECT_NE(error.find("2147483647 bytes"), std::string::npos) << error;
}

TEST(EnvelopeTest, MultiByteUtf8IsKept) {
  const std::string text = "{\"name\":\"青枫广告 🍁\"}";
  EXPECT_EQ(DecodeEnvelope(EncodeEnvelope(text), nullptr).value_or(""), text);
}

TEST(EnvelopeTest, DamagedFilesAreRefusedWithAReason) {
  const std::string good = EncodeEnvelope("{}");
  // Overwrites bytes in place, so the file keeps its size and the damage stays at the chosen
  // offset.
  auto with = [&](std::size_t at, const std::string& bytes) {
    std::string f = good;
    f.replace(at, bytes.size(), bytes);
    return f;
  };
  auto text = [](const std::string& t) { return EncodeEnvelope(t); };
  struct Case {
    const char* name;
    std::string file;
    const char* reason;
  };
  // The encoder passes invalid UTF-8 through, which lets text() build files that only the decoder
  // refuses. Reported positions count from the start of the text, not of the file: in the bad
  // continuation case six characters come before 0xC3, hence byte 6.
  const Case cases[] = {
      {"empty", "", "empty"},
      {"plain JSON", "{\"ver\":70}", "serialization header (first byte 0x7B)"},
      {"truncated header", good.substr(0, 10), "truncated inside the serialization header"},
      {"header only", good.substr(0, 17), "truncated after the serialization header"},
      {"version 2.0", with(9, Bytes({0x02})), "version 2.0"},
      {"class record as root", with(17, Bytes({0x05})), "root object is not a string (record type 0x05"},
      {"library record", with(17, Bytes({0x0C})), "root object is not a string (record type 0x0C"},
      {"truncated string record", good.substr(0, 20), "truncated inside the string record"},
      {"string is not the root", with(18, Bytes({0x02})), "header names object 1, the string is object 2"},
      {"object id zero", with(1, Bytes({0x00})).replace(18, 1, Bytes({0x00})), "root object is not a string"},
      {"truncated length", good.substr(0, 22) + Bytes({0x80}), "truncated inside the text length"},
      {"length sixth byte", good.substr(0, 22) + Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), "7-bit"},
      {"length past the end", with(22, Bytes({0x05})), "runs past the end"},
      {"message end missing", good.substr(0, 25), "message end record is missing"},
      {"other record after string", with(25, Bytes({0x06})), "unexpected record type 0x06"},
      {"trailing bytes", good + "xy", "2 unexpected bytes after the message end"},
      {"bad continuation", text("{\"a\":\"\xC3\x28\"}"), "not valid UTF-8 (at byte 6"},
      {"overlong slash", text("\xC0\xAF"), "not valid UTF-8"},
      {"surrogate", text("\xED\xA0\x80"), "not valid UTF-8"},
      {"beyond U+10FFFF", text("\xF4\x90\x80\x80"), "not valid UTF-8"},
      {"cut-off sequence", text("ab\xE4\xB8"), "not valid UTF-8 (at byte 2"},
  };
  for (const Case& c : cases) {
    // A new string for each case keeps the reason of an earlier one from satisfying the search.
    std::string error;
    EXPECT_FALSE(DecodeEnvelope(c.file, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": got \"" << error << "\"";
  }
}

}  // namespace
}  // namespace qf
