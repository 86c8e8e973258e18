// Fitting on every resize, so the label follows the window's width.
#include "ui/elided_label.h"

#include <QResizeEvent>
#include <QTextLayout>
#include <algorithm>

namespace qf::ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  // The text's own width stays out of the layout, so a long text can neither widen the window nor
  // stop the label from shrinking.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::SetFullText(const QString& text) {
  full_ = text;
  setToolTip(text);
  setAccessibleName(text);
  Elide();
}

void ElidedLabel::SetFitting(int maxLines, const QFont& font, int smallestPx) {
  maxLines_ = std::max(1, maxLines);
  font_ = font;
  smallestPx_ = smallestPx;
  setFont(font);
  updateGeometry();
  Elide();
}

QSize ElidedLabel::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

QStringList ElidedLabel::Lines(const QString& text, const QFont& font, int width) const {
  QStringList lines;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

void ElidedLabel::Elide() {
  const int room = width() - contentsMargins().left() - contentsMargins().right();
  if (room <= 0) {
    setText(full_);
    return;
  }
  if (maxLines_ <= 1) {
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, room);
    whole_ = shown == full_;
    setText(shown);
    return;
  }
  // The largest type at which the whole name fits the lines and the label's height; the lines are
  // set by hand, so the label draws exactly the breaks measured here.
  QFont f = font_;
  const int largest = f.pixelSize() > 0 ? f.pixelSize() : 16;
  const int tall = height() - contentsMargins().top() - contentsMargins().bottom();
  for (int px = largest; px >= std::min(largest, smallestPx_); --px) {
    f.setPixelSize(px);
    const QStringList lines = Lines(full_, f, room);
    const bool fits = lines.size() <= maxLines_ && lines.size() * QFontMetrics(f).lineSpacing() <= tall + 1;
    if (fits || px <= smallestPx_) {
      QStringList shown = lines.mid(0, maxLines_);
      whole_ = lines.size() <= maxLines_;
      setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      if (!whole_) {
        // Not even the smallest type holds it: the last line ends in an ellipsis.
        const QString rest = QStringList(lines.mid(maxLines_ - 1)).join(QLatin1Char(' '));
        shown.back() = QFontMetrics(f).elidedText(rest, Qt::ElideRight, room);
      }
      if (font() != f) setFont(f);
      setText(shown.join(QLatin1Char('\n')));
      return;
    }
  }
}

}  // namespace qf::ui
