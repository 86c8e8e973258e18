// Something on screen that the frame host starts once before its first frame and steps every frame.
#pragma once

namespace qf {

class QtFrameHost;

class FrameObject {
 public:
  FrameObject() = default;
  virtual ~FrameObject();
  FrameObject(const FrameObject&) = delete;
  FrameObject& operator=(const FrameObject&) = delete;

  // Once, in the first frame after the object was attached, before any Update.
  virtual void Start() {}
  // Every frame from then on, with the frame's duration in seconds.
  virtual void Update(float /*dt*/) {}

  bool started() const { return started_; }

 private:
  friend class QtFrameHost;
  QtFrameHost* host_ = nullptr;  ///< the host this object is attached to; it detaches on destruction
  bool started_ = false;
};

}  // namespace qf
