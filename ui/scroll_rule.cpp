// Laying out a scrolling alert's text in text units and turning its height into the area's height.
#include "ui/scroll_rule.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextOption>
#include <cmath>

namespace qf::ui {

float PreferredTextHeight(const QString& text, const QFont& font, int width) {
  QFont big = font;
  const qreal px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
  big.setPixelSize(std::max(1, int(std::lround(px * kTextScale))));
  QTextDocument doc;
  doc.setDocumentMargin(0);
  doc.setDefaultFont(big);
  QTextOption wrap;
  wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  doc.setDefaultTextOption(wrap);
  doc.setPlainText(text);
  doc.setTextWidth(qreal(width) * kTextScale);
  return float(doc.documentLayout()->documentSize().height());
}

int ScrollContentHeight(float preferredTextHeight) {
  if (!std::isfinite(preferredTextHeight) || preferredTextHeight <= 0.0f) return 0;
  const float h = std::ceil(preferredTextHeight / kTextScale);
  return h > 1e6f ? 1000000 : int(h);
}

}  // namespace qf::ui
