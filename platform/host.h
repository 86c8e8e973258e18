// The frame-driven host as the game sees it.
#pragma once

#include <string>

namespace qf {

class FrameHost {
 public:
  virtual ~FrameHost() = default;
  // The back (Escape) key went down since the last frame: one press, however long it is held.
  virtual bool BackKeyPressed() const = 0;
  // That press came from a keyboard's Escape key rather than a phone's back key.
  virtual bool BackKeyIsEscape() const { return false; }
  virtual void LoadScene(const std::string& name) = 0;
  virtual std::string ActiveScene() const = 0;
  virtual void Quit() = 0;
};

}  // namespace qf
