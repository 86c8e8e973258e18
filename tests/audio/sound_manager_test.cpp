// The sound service: scene names to clips and channels, unknown names, volumes; Qt channels without a device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <limits>

#include "audio/qt_sound.h"
#include "audio/sound_manager.h"
#include "core/data_manager.h"
#include "core/support_manager.h"
#include "platform/testing/fakes.h"
#include "tests/audio/recording_channel.h"

namespace qf::testing {
namespace {

// Wires a real SoundManager to two recording channels, so the tests compare ordered call lists
// instead of real audio. The service is handed no random source, log or settings here; those come
// from the DataManager, which is therefore built first from the fakes.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Services s;
    s.random = &random;
    s.log = &log;
    dm = std::make_unique<DataManager>(s, "{}", "{}");
    sound = std::make_unique<SoundManager>(&music, &effects, std::vector<const AudioClip*>{&city, &fight},
                                           std::vector<const AudioClip*>{&start, &end, &fit});
  }
  ScriptedRandom random;
  CapturedLog log;
  std::unique_ptr<DataManager> dm;
  RecordingChannel music;
  RecordingChannel effects;
  NamedClip city{"City"}, fight{"Fight"}, start{"FightStart"}, end{"FightEnd"}, fit{"FightFit"};
  // Declared last and so destroyed first, while the channels and clips whose addresses it was
  // given still exist.
  std::unique_ptr<SoundManager> sound;
};

using Calls = std::vector<std::string>;

TEST_F(SoundTest, SceneNamesPickTheirClipsOnTheirChannel) {
  struct Case {
    bool isMusic;
    std::string scene;
    Calls music;
    Calls effects;
    bool error;
  };
  // A name must match exactly, including case, and within its own list: "city" misses "City", and
  // "Fight" is a music clip, so it is unknown as an effect. A miss still runs the full sequence
  // with a null clip, recorded as "Clip:none", so the previous clip does not stay on the channel.
  const Case cases[] = {
      {true, "City", {"Stop", "Clip:City", "Loop:on", "Play"}, {}, false},
      {true, "Fight", {"Stop", "Clip:Fight", "Loop:on", "Play"}, {}, false},
      {true, "city", {"Stop", "Clip:none", "Loop:on", "Play"}, {}, true},
      {true, "", {"Stop", "Clip:none", "Loop:on", "Play"}, {}, true},
      {false, "FightStart", {}, {"Stop", "Clip:FightStart", "Loop:off", "Play"}, false},
      {false, "FightEnd", {}, {"Stop", "Clip:FightEnd", "Loop:off", "Play"}, false},
      {false, "FightFit", {}, {"Stop", "Clip:FightFit", "Loop:off", "Play"}, false},
      {false, "Fight", {}, {"Stop", "Clip:none", "Loop:off", "Play"}, true},
  };
  for (const Case& c : cases) {
    // The rows share one service, so old traces must go; the empty expected list then shows that
    // the other channel was left alone.
    music.calls.clear();
    effects.calls.clear();
    log.Clear();
    if (c.isMusic) {
      sound->PlayMusicByScene(c.scene);
    } else {
      sound->PlaySoundByScene(c.scene);
    }
    EXPECT_EQ(music.calls, c.music) << "'" << c.scene << "'";
    EXPECT_EQ(effects.calls, c.effects) << "'" << c.scene << "'";
    EXPECT_EQ(log.HasError("未知的场景"), c.error) << "'" << c.scene << "'";
  }
}

TEST_F(SoundTest, VolumesComeFromTheSettingsBeforeTheFirstFrameAndFollowTheControls) {
  sound->FirstFrame();
  EXPECT_FLOAT_EQ(music.volume, 0.6f);
  EXPECT_FLOAT_EQ(effects.volume, 0.6f);
  sound->SetVolumes(0.25f, 1.0f);
  EXPECT_FLOAT_EQ(music.volume, 0.25f);
  EXPECT_FLOAT_EQ(effects.volume, 1.0f);
  // 7.0 is clamped to 1. NaN fails every ordered comparison and could slip through a plain clamp;
  // here it has to come out as 0.
  sound->SetVolumes(7.0f, std::numeric_limits<float>::quiet_NaN());  // an edited settings file
  EXPECT_FLOAT_EQ(music.volume, 1.0f);
  EXPECT_FLOAT_EQ(effects.volume, 0.0f);
}

TEST_F(SoundTest, RandomEffectUsesTheSharedSourceAndDoesNotStopTheChannel) {
  // The scripted 1 serves as an index and picks the second clip, FightEnd. The recorded request
  // {0, 3} runs from 0 to the number of clips.
  random.PushInt(1);
  sound->RandomizeSfx({&start, &end, &fit});
  EXPECT_EQ(effects.calls, (Calls{"Clip:FightEnd", "Play"}));
  ASSERT_EQ(random.IntCalls().size(), 1u);
  EXPECT_EQ(random.IntCalls()[0], (std::pair<int, int>{0, 3}));
}

TEST_F(SoundTest, SecondServiceStaysInert) {
  RecordingChannel other;
  SoundManager second(&other, &other, {}, {});
  // The fixture's service already holds the instance, so this one marks itself removed and ignores
  // play requests.
  EXPECT_TRUE(second.removed());
  EXPECT_EQ(SoundManager::instance, sound.get());
  second.PlayMusicByScene("City");
  EXPECT_TRUE(other.calls.empty());
}

TEST(QtSound, PlaysTheBundledClipsEvenWithoutAnAudioDevice) {
  ScriptedRandom random;
  CapturedLog log;
  Services s;
  s.random = &random;
  s.log = &log;
  DataManager dm(s, "{}", "{}");
  QtSound sound(QtSound::DefaultClipFolder());
  ASSERT_FALSE(sound.manager().removed());
  sound.manager().FirstFrame();
  EXPECT_FLOAT_EQ(sound.musicChannel().volume(), 0.6f);
  sound.manager().PlayMusicByScene("City");
  EXPECT_TRUE(sound.musicChannel().pending()) << "nothing opens the device before activation";
  sound.Activate();
  EXPECT_FALSE(sound.musicChannel().pending());
  sound.manager().PlaySoundByScene("FightFit");
  // Clips arrive asynchronously, so this runs the event loop for up to ten seconds. It must be an
  // ASSERT because the lines below dereference both clips.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return sound.musicChannel().clip() != nullptr && sound.soundChannel().clip() != nullptr; }, 10000));
  EXPECT_EQ(sound.musicChannel().clip()->name(), "City");
  EXPECT_TRUE(sound.musicChannel().loop());
  EXPECT_EQ(sound.soundChannel().clip()->name(), "FightFit");
  EXPECT_FALSE(sound.soundChannel().loop());
  sound.manager().PlayMusicByScene("Nowhere");
  EXPECT_EQ(sound.musicChannel().clip(), nullptr);
  // Decoding ends (with a device or without), so nothing is left for the process's end to wait on.
  sound.FinishLoading(30000);
  EXPECT_FALSE(sound.loading());
}

}  // namespace
}  // namespace qf::testing
