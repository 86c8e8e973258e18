// Laying out a scrolling alert's text in text units and turning its height into the area's height.
#include "ui/scroll_rule.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextDocument>
#include <QTextOption>
#include <cmath>

namespace qf::ui {

namespace {
// One layout for measuring and drawing: the font enlarged to text units, the width likewise.
void LayOut(QTextDocument& doc, const QString& text, const QFont& font, int width) {
  QFont big = font;
  // pixelSize() is -1 for a font set in points, so points are converted at 96 dpi: 12 pt becomes
  // 16 px, then 216 after scaling by 13.5.
  const qreal px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
  big.setPixelSize(std::max(1, int(std::lround(px * kTextScale))));
  // The default document margin would be counted in the measured height.
  doc.setDocumentMargin(0);
  doc.setDefaultFont(big);
  QTextOption wrap;
  wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  doc.setDefaultTextOption(wrap);
  // Setting the text rebuilds the document, so a pure width or font change skips it.
  if (doc.toPlainText() != text) doc.setPlainText(text);
  doc.setTextWidth(qreal(std::max(1, width)) * kTextScale);
}
}  // namespace

float PreferredTextHeight(const QString& text, const QFont& font, int width) {
  QTextDocument doc;
  LayOut(doc, text, font, width);
  return float(doc.documentLayout()->documentSize().height());
}

ScaledText::ScaledText(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Const because size queries need it; the document and its width are a mutable cache. Font changes
// that keep the family are caught by changeEvent, which resets the width to -1.
void ScaledText::Layout(int width) const {
  if (width == laidOutWidth_ && doc_.defaultFont().family() == font().family()) return;
  LayOut(doc_, text_, font(), width);
  laidOutWidth_ = width;
}

float ScaledText::PreferredHeight(int width) const {
  Layout(width);
  return float(doc_.documentLayout()->documentSize().height());
}

void ScaledText::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) laidOutWidth_ = -1;
  QWidget::changeEvent(event);
}

void ScaledText::paintEvent(QPaintEvent*) {
  Layout(width());
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(1.0 / kTextScale, 1.0 / kTextScale);
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette = palette();
  // The document layout draws in the Text colour, while a label-like widget takes its foreground
  // from WindowText.
  ctx.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
  doc_.documentLayout()->draw(&p, ctx);
}

// Rounds up so the last line is not cut: 271 text units / 13.5 = 20.07 gives 21 pixels. The cap
// keeps the conversion to int in range, and an empty or non-finite height gives 0.
int ScrollContentHeight(float preferredTextHeight) {
  if (!std::isfinite(preferredTextHeight) || preferredTextHeight <= 0.0f) return 0;
  const float h = std::ceil(preferredTextHeight / kTextScale);
  return h > 1e6f ? 1000000 : int(h);
}

}  // namespace qf::ui
