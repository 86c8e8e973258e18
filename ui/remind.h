// Remind: a short notice that fades out by itself, counted in frames.
#pragma once

#include <QWidget>

#include "platform/qt/frame_object.h"

class QGraphicsOpacityEffect;
class QLabel;

namespace qf::ui {

class Remind final : public QWidget, public FrameObject {
  Q_OBJECT

 public:
  static constexpr float kFadeStep = 0.0016f;  ///< f grows by this every frame after the first
  static constexpr float kGoneBelow = 0.001f;  ///< the notice removes itself below this opacity

  explicit Remind(QWidget* canvas);

  // Sets the text and starts the fade: this is step 0, fully opaque.
  void InitText(const QString& infoText);

  // A notice that matters only for a moment (the back key's "press again") leaves after
  // `seconds` of frame time, however far the fade has come; 0 keeps the fade alone.
  void SetLifetime(float seconds) { lifetime_ = seconds; }

  void Update(float dt) override;

  float opacity() const { return opacity_; }
  int step() const { return step_; }
  bool finished() const { return finished_; }
  QLabel* info() const { return info_; }

  // The opacity after `step` frames (0 = the frame of InitText), as the fade computes it.
  static float OpacityAt(int step);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Place();

  QLabel* info_;
  QGraphicsOpacityEffect* effect_;
  float f_ = 0.0f;
  float opacity_ = 1.0f;
  int step_ = 0;
  bool finished_ = false;
  float lifetime_ = 0.0f;
  float shown_ = 0.0f;
};

}  // namespace qf::ui
