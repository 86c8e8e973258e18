// Scene names to clips, the two channels' volumes, and the random effect pick.
#include "audio/sound_manager.h"

#include <cmath>

#include "core/data_manager.h"
#include "platform/log.h"
#include "platform/random.h"

namespace qf {

// Turns scene names into clips by their position in two lists and drives one channel for music and
// one for effects. The scene methods pick a clip and pass it to PlayMusic or PlaySound, which stop
// the channel, set clip and looping, then play. Volumes come from the DataManager's settings in
// FirstFrame, so that must exist by then. A second manager created while one is registered ignores
// playback and volume calls.
SoundManager* SoundManager::instance = nullptr;

namespace {
// Volumes come from a settings file the player may have edited: keep them within 0 to 1.
float Volume(float v) {
  // NaN fails both comparisons, so it needs its own test. Infinity also gives 0, while 1.5 gives
  // 1.
  if (!std::isfinite(v) || v < 0.0f) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}
}  // namespace

SoundManager::SoundManager(AudioChannel* musicSource, AudioChannel* soundSource,
                           std::vector<const AudioClip*> musicClips, std::vector<const AudioClip*> soundClips)
    : musicSource_(musicSource),
      soundSource_(soundSource),
      musicClips_(std::move(musicClips)),
      soundClips_(std::move(soundClips)) {
  if (instance == nullptr) {
    instance = this;
  } else {
    removed_ = true;  // the first service stays
  }
}

SoundManager::~SoundManager() {
  // An inert manager leaves the registered one in place when destroyed.
  if (instance == this) instance = nullptr;
}

void SoundManager::FirstFrame() {
  if (removed_ || !DataManager::instance) return;
  SetVolumes(DataManager::instance->config.music, DataManager::instance->config.sound);
}

void SoundManager::SetVolumes(float music, float sound) {
  if (removed_) return;
  musicVolume_ = Volume(music);
  soundVolume_ = Volume(sound);
  if (musicSource_) musicSource_->SetVolume(musicVolume_);
  if (soundSource_) soundSource_->SetVolume(soundVolume_);
}

const AudioClip* SoundManager::Clip(const std::vector<const AudioClip*>& clips, std::size_t index) const {
  // A list that is too short gives null, which plays as silence.
  return index < clips.size() ? clips[index] : nullptr;
}

void SoundManager::LogError(const std::string& text) const {
  if (DataManager::instance) DataManager::instance->log().Error(text);
}

void SoundManager::PlayMusicByScene(const std::string& scene) {
  if (scene == "City") {
    PlayMusic(Clip(musicClips_, 0), true);
  } else if (scene == "Fight") {
    PlayMusic(Clip(musicClips_, 1), true);
  } else {
    LogError("未知的场景");
    // An unknown scene still replaces the current music with silence.
    PlayMusic(nullptr, true);
  }
}

void SoundManager::PlaySoundByScene(const std::string& scene) {
  if (scene == "FightStart") {
    PlaySound(Clip(soundClips_, 0), false);
  } else if (scene == "FightEnd") {
    PlaySound(Clip(soundClips_, 1), false);
  } else if (scene == "FightFit") {
    PlaySound(Clip(soundClips_, 2), false);
  } else {
    LogError("未知的场景");
    PlaySound(nullptr, false);
  }
}

void SoundManager::PlayMusic(const AudioClip* clip, bool isLoop) {
  if (removed_ || !musicSource_) return;
  // Stopping first matters when the same clip is asked for again: QtAudioChannel's SetClip stops
  // only a different one.
  musicSource_->Stop();
  musicSource_->SetClip(clip);
  musicSource_->SetLoop(isLoop);
  musicSource_->Play();
}

void SoundManager::PlaySound(const AudioClip* clip, bool isLoop) {
  if (removed_ || !soundSource_) return;
  soundSource_->Stop();
  soundSource_->SetClip(clip);
  soundSource_->SetLoop(isLoop);
  soundSource_->Play();
}

void SoundManager::RandomizeSfx(const std::vector<const AudioClip*>& clips) {
  if (removed_ || !soundSource_ || clips.empty() || !DataManager::instance) return;
  // Three clips give Range(0, 3). The result is used as an index unchecked, so it must stay below
  // the upper argument.
  const int i = DataManager::instance->random().Range(0, int(clips.size()));
  soundSource_->SetClip(clips[std::size_t(i)]);
  soundSource_->Play();
}

}  // namespace qf
