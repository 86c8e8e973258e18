// The sound service's channels and clips on Qt Multimedia (QSoundEffect), and the service built on them.
#pragma once

#include <QString>
#include <QUrl>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_manager.h"

class QSoundEffect;

namespace qf {

class Log;

class QtAudioClip final : public AudioClip {
 public:
  QtAudioClip(std::string name, QUrl url) : name_(std::move(name)), url_(std::move(url)) {}
  const std::string& name() const override { return name_; }
  const QUrl& url() const { return url_; }

 private:
  std::string name_;
  QUrl url_;
};

// Decodes each clip once, on its first play, and keeps it for the rest of the run. Without an
// audio device the effects report an error status and stay silent; nothing else changes.
class QtAudioChannel final : public AudioChannel {
 public:
  QtAudioChannel();
  ~QtAudioChannel() override;
  void Stop() override;
  void SetClip(const AudioClip* clip) override;
  void SetLoop(bool loop) override { loop_ = loop; }
  void Play() override;
  void SetVolume(float volume) override;

  // Until activated the channel keeps what it was asked to play and opens no audio device.
  void Activate();
  bool active() const { return active_; }
  bool pending() const { return pending_; }

  const QtAudioClip* clip() const { return clip_; }
  bool loop() const { return loop_; }
  // A clip of this channel is still being decoded.
  bool loading() const;
  float volume() const { return volume_; }

 private:
  QSoundEffect* Effect(const QtAudioClip* clip);

  std::map<const QtAudioClip*, std::unique_ptr<QSoundEffect>> effects_;
  const QtAudioClip* clip_ = nullptr;
  bool loop_ = false;
  float volume_ = 1.0f;
  bool active_ = false;
  bool pending_ = false;  ///< asked to play before activation
};

// Owns the five clips (from `clipFolder`: ":/audio" when bundled, or a folder on disk) and the two
// channels, and the SoundManager that uses them.
class QtSound {
 public:
  explicit QtSound(const QString& clipFolder = QStringLiteral(":/audio"));
  ~QtSound();
  SoundManager& manager() { return *manager_; }
  QtAudioChannel& musicChannel() { return music_; }
  QtAudioChannel& soundChannel() { return sound_; }
  // Opens the audio device and starts what was asked for so far. The game calls this once its
  // first frame is on screen, so the title appears without waiting for the audio system.
  void Activate();

  // Where the clips are: the bundled resource if it is there, else the folder the build wrote.
  static QString DefaultClipFolder();

  // Whether a clip is still being decoded.
  bool loading() const { return music_.loading() || sound_.loading(); }
  // Waits (handling events, at most `ms` milliseconds) until no clip is being decoded. Qt's sample
  // cache, at the end of the process, waits for its decoding thread while it holds the lock that
  // thread takes when a clip is done: a clip still decoding then hangs the exit for good. So the
  // program lets its clips finish before it ends.
  void FinishLoading(int ms);

 private:
  std::vector<std::unique_ptr<QtAudioClip>> clips_;
  QtAudioChannel music_;
  QtAudioChannel sound_;
  std::unique_ptr<SoundManager> manager_;
};

}  // namespace qf
