// The fill bar: value over maximum in floating point, drawn as a rounded track and fill.
#include "ui/progress_bar.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <limits>

#include "ui/theme.h"

namespace qf::ui {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent), color_(theme::kPrimary) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumHeight(8);
}

void ProgressBar::SetFill(double amount) {
  // Division by a maximum of 0 has no meaning: show an empty bar. Fills beyond the ends clamp.
  if (!std::isfinite(amount) || amount < 0.0) amount = 0.0;
  if (amount > 1.0) amount = 1.0;
  fill_ = float(amount);
  update();
}

void ProgressBar::SetValue(int val, int max) {
  if (max != -1) maxValue_ = max;
  value_ = val;
  SetFill(maxValue_ == 0 ? 0.0 : double(val) / double(maxValue_));
}

void ProgressBar::SetValue(float val, int max) {
  if (max != -1) maxValue_ = max;
  // Truncation toward zero, kept inside int's range so the conversion is defined.
  double whole = std::isfinite(val) ? std::trunc(double(val)) : 0.0;
  whole = std::clamp(whole, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()));
  value_ = int(whole);
  SetFill(maxValue_ == 0 ? 0.0 : double(val) / double(maxValue_));
}

void ProgressBar::SetColor(const QColor& color) {
  color_ = color;
  update();
}

void ProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const qreal radius = track.height() / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(theme::kDivider);
  p.drawRoundedRect(track, radius, radius);
  if (fill_ <= 0.0f) return;
  QPainterPath clip;
  clip.addRoundedRect(track, radius, radius);
  p.setClipPath(clip);
  p.setBrush(color_);
  QRectF bar = track;
  bar.setWidth(track.width() * double(fill_));
  p.drawRoundedRect(bar, radius, radius);
}

}  // namespace qf::ui
