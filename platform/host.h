// The frame-driven host as the game sees it.
#pragma once

#include <string>

namespace qf {

class FrameHost {
 public:
  virtual ~FrameHost() = default;
  virtual bool BackKeyHeld() const = 0;             // the back (Escape) key is down this frame
  virtual void LoadScene(const std::string& name) = 0;
  virtual std::string ActiveScene() const = 0;
  virtual void Quit() = 0;
};

}  // namespace qf
