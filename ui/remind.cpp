// The fading notice: opacity 1 − f² with f growing by 0.0016 a frame, gone below 0.001 (frame 625).
#include "ui/remind.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>

#include "ui/theme.h"

namespace qf::ui {

// Shows a short text over its parent canvas and fades it a fixed step per Update call until it
// hides and schedules its own deletion. InitText resets the fade, sizes the notice and shows it.
// Update then advances the opacity by frame count, whereas the optional lifetime adds up dt. Place
// also runs when the canvas resizes, through the event filter installed here.
Remind::Remind(QWidget* canvas) : QWidget(canvas) {
  setObjectName(QStringLiteral("remind"));
  setAttribute(Qt::WA_TransparentForMouseEvents);  // a notice never takes a tap
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#remind { background: %1; border-radius: %2px; }")
                    .arg(theme::Css(QColor(0x1D, 0x2B, 0x27, 0xE6)))
                    .arg(theme::kRadiusL));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(theme::kSpaceL, theme::kSpaceS + 2, theme::kSpaceL, theme::kSpaceS + 2);
  info_ = theme::MakeLabel(QString(), theme::Role::OnPrimary, this);
  info_->setAlignment(Qt::AlignCenter);
  layout->addWidget(info_);
  effect_ = new QGraphicsOpacityEffect(this);
  effect_->setOpacity(1.0);
  setGraphicsEffect(effect_);
  if (canvas) canvas->installEventFilter(this);
}

void Remind::InitText(const QString& infoText) {
  info_->setText(infoText);
  f_ = 0.0f;
  step_ = 0;
  shown_ = 0.0f;
  opacity_ = 1.0f;
  finished_ = false;
  effect_->setOpacity(1.0);
  Place();
  show();
  raise();
}

// Repeats Update's additions rather than multiplying, so float rounding matches the running fade.
// There is no clamp: step 700 gives f = 1.12 and about -0.25.
float Remind::OpacityAt(int step) {
  float f = 0.0f;
  float opacity = 1.0f;
  for (int i = 0; i < step; ++i) {
    f += kFadeStep;
    opacity = 1.0f - f * f;
  }
  return opacity;
}

void Remind::Update(float dt) {
  if (finished_) return;
  ++step_;
  f_ += kFadeStep;
  opacity_ = 1.0f - f_ * f_;
  shown_ += dt;
  // A lifetime of 0 switches the time test off, leaving the opacity as the only way to end.
  if (opacity_ < kGoneBelow || (lifetime_ > 0 && shown_ >= lifetime_)) {
    finished_ = true;
    hide();
    // Deletion waits for the event loop, so the caller of Update can finish its frame; finished_
    // makes further calls return at once.
    deleteLater();
    return;
  }
  effect_->setOpacity(double(opacity_));
}

void Remind::Place() {
  QWidget* canvas = parentWidget();
  if (!canvas) return;
  const int maxWidth = std::max(120, canvas->width() - 2 * theme::kSpaceXL);
  info_->setMaximumWidth(maxWidth - 2 * theme::kSpaceL);
  // A short notice stays on one line: a wrapping label would otherwise take a narrow column.
  const int natural = info_->fontMetrics().horizontalAdvance(info_->text()) + 2;
  info_->setMinimumWidth(std::min(natural, maxWidth - 2 * theme::kSpaceL));
  adjustSize();
  const int w = std::min(width(), maxWidth);
  // Narrowing may wrap the text onto more lines, so the height is asked again for the final width.
  resize(w, heightForWidth(w) > 0 ? heightForWidth(w) : height());
  // Low on the screen, above the bottom navigation.
  move((canvas->width() - width()) / 2, int(canvas->height() * 0.78) - height() / 2);
}

bool Remind::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) Place();
  return QWidget::eventFilter(watched, event);
}

}  // namespace qf::ui
