// Checks the clips the synthesizer rendered for the build: valid WAV, lengths, headroom, seamless loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// ReadWav appends to samples and sets rate before its last checks, so pass it a fresh Wav and use
// the contents only after success.
struct Wav {
  std::uint32_t rate = 0;
  std::vector<std::int16_t> samples;
};

// Reads an unsigned little-endian number by walking from its highest byte down: bytes 22 56 (hex)
// give 0x5622, which is 22050. The caller must make sure that at + width stays within b, and width
// may be at most 4.
std::uint32_t Le(const std::string& b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) {
    // Without the unsigned cast, a byte of 0x80 or more could sign-extend and fill the upper bits
    // of v.
    v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  }
  return v;
}

// Reads the plain 44-byte-header form the synthesizer writes; any other layout is a failure here.
::testing::AssertionResult ReadWav(const std::string& path, Wav& wav) {
  std::ifstream file(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as an empty string and ends here. This check also keeps the
  // fixed offsets below in bounds and the size subtractions from wrapping.
  if (b.size() < 44) return ::testing::AssertionFailure() << path << ": missing or shorter than a header";
  if (b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0 || b.compare(36, 4, "data") != 0) {
    return ::testing::AssertionFailure() << path << ": not a RIFF/WAVE file with fmt and data chunks";
  }
  // The RIFF size leaves out its own first 8 bytes: 1000 samples make a 2044-byte file, with 2036
  // stored here and 2000 as the data size.
  if (Le(b, 4, 4) != b.size() - 8) return ::testing::AssertionFailure() << path << ": RIFF size is wrong";
  if (Le(b, 16, 4) != 16 || Le(b, 20, 2) != 1 || Le(b, 22, 2) != 1 || Le(b, 34, 2) != 16) {
    return ::testing::AssertionFailure() << path << ": not 16-bit mono PCM";
  }
  wav.rate = Le(b, 24, 4);
  if (Le(b, 28, 4) != wav.rate * 2 || Le(b, 32, 2) != 2) {
    return ::testing::AssertionFailure() << path << ": byte rate or block size does not match";
  }
  if (Le(b, 40, 4) != b.size() - 44) return ::testing::AssertionFailure() << path << ": data size is wrong";
  for (std::size_t at = 44; at + 1 < b.size(); at += 2) {
    // Going through 16 unsigned bits restores the sign: 0xFFFF becomes -1.
    wav.samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(Le(b, at, 2))));
  }
  return ::testing::AssertionSuccess();
}

// Both length bounds are inclusive; loop picks which check the clip's two ends get.
struct ClipCase {
  const char* name;
  double minSeconds;
  double maxSeconds;
  bool loop;
};

class ClipTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipTest, IsWellFormed) {
  const ClipCase& c = GetParam();
  Wav wav;
  ASSERT_TRUE(ReadWav(std::string(QF_AUDIO_DIR) + "/" + c.name, wav));
  // These two assertions end the test early because the code below divides by the rate and the
  // sample count and reads the first and last samples.
  ASSERT_TRUE(wav.rate == 22050 || wav.rate == 44100) << "unexpected sample rate " << wav.rate;
  ASSERT_FALSE(wav.samples.empty());

  const double seconds = static_cast<double>(wav.samples.size()) / wav.rate;
  EXPECT_GE(seconds, c.minSeconds);
  EXPECT_LE(seconds, c.maxSeconds);

  int peak = 0;
  double sum = 0.0;
  for (std::int16_t s : wav.samples) {
    peak = std::max(peak, std::abs(static_cast<int>(s)));
    sum += s;
  }
  // About -1 dBFS: loud enough to be heard at the player's volume, never touching full scale.
  EXPECT_LT(peak, 32000) << "clip reaches full scale";
  // With full scale at 32768, 26000 is about -2 dBFS, so accepted peaks run from 26001 to 31999.
  EXPECT_GT(peak, 26000) << "clip is not normalised";
  EXPECT_LT(std::abs(sum / static_cast<double>(wav.samples.size())), 30.0) << "DC offset";

  const int first = wav.samples.front();
  const int last = wav.samples.back();
  if (c.loop) {
    // Played on repeat the last sample is followed by the first: a jump here is a click.
    EXPECT_LT(std::abs(last - first), 800) << "loop point jumps from " << last << " to " << first;
  } else {
    EXPECT_LT(std::abs(first), 100) << "effect does not start from silence";
    EXPECT_LT(std::abs(last), 100) << "effect does not fade out";
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, ClipTest,
                         ::testing::Values(ClipCase{"City.wav", 24.0, 40.0, true},
                                           ClipCase{"Fight.wav", 16.0, 30.0, true},
                                           ClipCase{"FightStart.wav", 0.2, 1.0, false},
                                           ClipCase{"FightEnd.wav", 0.3, 1.5, false},
                                           ClipCase{"FightFit.wav", 0.1, 0.6, false}),
                         [](const ::testing::TestParamInfo<ClipCase>& param) {
                           // Test names may not contain a dot, so "City.wav" becomes "City"; the
                           // part before the dot must be unique among the clips.
                           std::string n = param.param.name;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
