// QSoundEffect-backed audio channels and the game's five clips.
#include "audio/qt_sound.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSoundEffect>

namespace qf {

// Gives each channel one cached QSoundEffect per clip and wires two channels and five clips into a
// SoundManager. Requests reach a channel as SetClip, SetLoop and Play; before Activate, Play only
// records that something is wanted, and Activate then replays it. Effects are created in Play
// alone, so a channel that was never activated has none to stop, adjust or wait for.
QtAudioChannel::QtAudioChannel() = default;
QtAudioChannel::~QtAudioChannel() = default;

QSoundEffect* QtAudioChannel::Effect(const QtAudioClip* clip) {
  auto it = effects_.find(clip);
  if (it != effects_.end()) return it->second.get();
  auto effect = std::make_unique<QSoundEffect>();
  effect->setSource(clip->url());
  effect->setVolume(volume_);
  return effects_.emplace(clip, std::move(effect)).first->second.get();
}

void QtAudioChannel::Activate() {
  if (active_) return;
  active_ = true;
  if (pending_) Play();
}

void QtAudioChannel::Stop() {
  // Also cancels a request made before activation, so Activate will not start it.
  pending_ = false;
  if (!clip_) return;
  auto it = effects_.find(clip_);
  if (it != effects_.end()) it->second->stop();
}

void QtAudioChannel::SetClip(const AudioClip* clip) {
  // A channel sounds one clip at a time: giving it another silences the one it had.
  const auto* next = dynamic_cast<const QtAudioClip*>(clip);
  // Setting the same clip again leaves it sounding; a different one needs a new Play, even before
  // activation.
  if (next != clip_) Stop();
  clip_ = next;
}

void QtAudioChannel::Play() {
  if (!active_) {
    pending_ = clip_ != nullptr;
    return;
  }
  pending_ = false;
  if (!clip_) return;  // no clip: the channel stays silent
  QSoundEffect* effect = Effect(clip_);
  // Looping is handed over only here, so SetLoop affects the next Play, not a sound already
  // running.
  effect->setLoopCount(loop_ ? QSoundEffect::Infinite : 1);
  effect->setVolume(volume_);
  effect->play();
}

bool QtAudioChannel::loading() const {
  for (const auto& [clip, effect] : effects_)
    if (effect->status() == QSoundEffect::Loading) return true;
  return false;
}

void QtAudioChannel::SetVolume(float volume) {
  volume_ = volume;
  for (auto& [clip, effect] : effects_) effect->setVolume(volume_);
}

QString QtSound::DefaultClipFolder() {
  if (QFile::exists(QStringLiteral(":/audio/City.wav"))) return QStringLiteral(":/audio");
  return QStringLiteral(QF_AUDIO_BUILD_DIR);
}

QtSound::QtSound(const QString& clipFolder) {
  auto url = [&](const char* name) {
    const QString path = clipFolder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".wav");
    // Resource paths need a URL scheme: ":/audio/City.wav" becomes "qrc:/audio/City.wav".
    if (path.startsWith(QLatin1Char(':'))) return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(QDir::cleanPath(path));
  };
  std::vector<const AudioClip*> music;
  std::vector<const AudioClip*> sound;
  // The order here and below sets the positions SoundManager picks clips by.
  for (const char* name : {"City", "Fight"}) {
    clips_.push_back(std::make_unique<QtAudioClip>(name, url(name)));
    music.push_back(clips_.back().get());
  }
  for (const char* name : {"FightStart", "FightEnd", "FightFit"}) {
    clips_.push_back(std::make_unique<QtAudioClip>(name, url(name)));
    sound.push_back(clips_.back().get());
  }
  manager_ = std::make_unique<SoundManager>(&music_, &sound_, std::move(music), std::move(sound));
}

void QtSound::Activate() {
  music_.Activate();
  sound_.Activate();
}

void QtSound::FinishLoading(int ms) {
  // Zero returns at once; user input stays queued during the wait.
  const QDeadlineTimer deadline(ms);
  while (loading() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
}

// The manager goes first, while the channels and clips it points to still exist.
QtSound::~QtSound() { manager_.reset(); }

}  // namespace qf
