// The sound service: a music channel and an effects channel, clips chosen by scene name.
#pragma once

#include <string>
#include <vector>

namespace qf {

// A loaded piece of audio; what it holds is up to the backend.
class AudioClip {
 public:
  virtual ~AudioClip() = default;
  virtual const std::string& name() const = 0;
};

// One channel plays one clip at a time.
class AudioChannel {
 public:
  virtual ~AudioChannel() = default;
  virtual void Stop() = 0;
  virtual void SetClip(const AudioClip* clip) = 0;  ///< null: no clip (playing then gives silence)
  virtual void SetLoop(bool loop) = 0;
  virtual void Play() = 0;
  virtual void SetVolume(float volume) = 0;  ///< 0 silent to 1 full
};

class SoundManager {
 public:
  static SoundManager* instance;

  // Music by position: 0 "City", 1 "Fight". Effects: 0 "FightStart", 1 "FightEnd", 2 "FightFit".
  // The first object becomes the instance; a later one stays inert. Channels and clips are not owned.
  SoundManager(AudioChannel* musicSource, AudioChannel* soundSource, std::vector<const AudioClip*> musicClips,
               std::vector<const AudioClip*> soundClips);
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;
  bool removed() const { return removed_; }

  // Before the first frame: the volumes from the settings (DataManager::instance->config).
  void FirstFrame();
  // The settings panel's volume controls apply at once through this.
  void SetVolumes(float music, float sound);

  void PlayMusicByScene(const std::string& scene);
  void PlaySoundByScene(const std::string& scene);
  void PlayMusic(const AudioClip* clip, bool isLoop = true);
  void PlaySound(const AudioClip* clip, bool isLoop = false);
  // One of `clips` at random on the effects channel, without stopping it or changing its looping.
  void RandomizeSfx(const std::vector<const AudioClip*>& clips);

  float musicVolume() const { return musicVolume_; }
  float soundVolume() const { return soundVolume_; }

 private:
  const AudioClip* Clip(const std::vector<const AudioClip*>& clips, std::size_t index) const;
  void LogError(const std::string& text) const;

  bool removed_ = false;
  AudioChannel* musicSource_;
  AudioChannel* soundSource_;
  std::vector<const AudioClip*> musicClips_;
  std::vector<const AudioClip*> soundClips_;
  float musicVolume_ = 0.6f;
  float soundVolume_ = 0.6f;
};

}  // namespace qf
