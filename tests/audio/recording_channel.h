// An audio channel that records what the sound service asks of it, and clips that are only names.
#pragma once

#include <string>
#include <vector>

#include "audio/sound_manager.h"

namespace qf::testing {

// Records what the sound service asks of a channel.
class RecordingChannel final : public AudioChannel {
 public:
  void Stop() override { calls.push_back("Stop"); }
  void SetClip(const AudioClip* clip) override {
    calls.push_back("Clip:" + (clip ? clip->name() : std::string("none")));
  }
  void SetLoop(bool loop) override { calls.push_back(loop ? "Loop:on" : "Loop:off"); }
  void Play() override { calls.push_back("Play"); }
  void SetVolume(float v) override {
    volume = v;
    calls.push_back("Volume");
  }
  std::vector<std::string> calls;
  float volume = -1.0f;
};

class NamedClip final : public AudioClip {
 public:
  explicit NamedClip(std::string n) : name_(std::move(n)) {}
  const std::string& name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace qf::testing
