// Light painted widgets of the panels.
#include "ui/panels/panel_widgets.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "ui/flick.h"
#include "ui/line_breaks.h"
#include "ui/theme.h"

namespace qf::panels {

// Paints the panels' buttons, labels and badges by hand and builds their common list, card and
// strip layouts. The setters store a value and ask for a repaint, and the paint handlers draw from
// those stored values. The buttons share one focus rule: focusInEvent asks IsKeyboardFocus whether
// the focus came from the keyboard, and painting adds PaintFocusRing when it did. FillButton and
// SortButton also drop that flag on a mouse press. Badges hang on their button as named child
// widgets, so no separate list of them is kept.
FillButton::FillButton(QWidget* parent)
    : QAbstractButton(parent), fill_(theme::kPrimary), textColor_(theme::kTextOnPrimary), pixelSize_(theme::kFontBody) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(theme::kTouch);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// An unchanged colour returns early, so callers may set it as often as they like without causing a
// repaint.
void FillButton::SetFill(const QColor& fill) {
  if (fill_ == fill) return;
  fill_ = fill;
  update();
}

void FillButton::SetTextColor(const QColor& color) {
  if (textColor_ == color) return;
  textColor_ = color;
  update();
}

void FillButton::SetMarked(bool marked) {
  if (marked_ == marked) return;
  marked_ = marked;
  update();
}

// The size hint is measured with this font size, so the layout has to be told as well as the
// painter.
void FillButton::SetPixelSize(int px) {
  pixelSize_ = px;
  updateGeometry();
  update();
}

QSize FillButton::sizeHint() const {
  const QFontMetrics fm(theme::Font(pixelSize_, QFont::DemiBold));
  return {fm.horizontalAdvance(text()) + 2 * theme::kSpaceM, theme::kTouch};
}

// A layout may squeeze the button well below the width of its caption; DrawnFont and word wrapping
// then make the text fit.
QSize FillButton::minimumSizeHint() const { return {theme::kTouch, theme::kTouch}; }

void FillButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the smoothed edge of the rounded shape inside the widget, where it
  // isn't clipped.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = fill_;
  if (isDown()) fill = fill.darker(115);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r, theme::kRadiusS, theme::kRadiusS);
  if (marked_) {
    // A check in a filled circle in the corner: plain at a glance, also to colour-blind eyes.
    const QPointF c(r.right() - 9, r.top() + 9);
    p.setBrush(theme::kAccentDark);
    p.drawEllipse(c, 7, 7);
    QPen tick(theme::kTextOnPrimary, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    // Three offsets from the circle's centre, left end, low corner and right tip, all well inside
    // the radius of 7.
    const QPointF pts[] = {c + QPointF(-3.2, 0.2), c + QPointF(-0.9, 2.6), c + QPointF(3.4, -2.4)};
    p.drawPolyline(pts, 3);
    p.setPen(Qt::NoPen);
  }
  p.setPen(textColor_);
  p.setFont(DrawnFont());
  p.drawText(TextRoom(), Qt::AlignCenter | Qt::TextWordWrap, ui::KeepTogether(text()));
  if (hasFocus() && keyboardFocus_) PaintFocusRing(p, QRectF(rect()));
}

QRect FillButton::TextRoom() const { return rect().adjusted(4, 0, -4, 0); }

QFont FillButton::DrawnFont() const {
  // A caption a little too long for a narrow window steps down a size or two before it wraps, so a
  // label stays with its count and each line of a two-line caption stays one line.
  QFont font = theme::Font(pixelSize_, QFont::DemiBold);
  const int room = TextRoom().width();
  const QStringList lines = text().split(QLatin1Char('\n'));
  // Each line is measured by itself, since a caption with a line break needs only the room of its
  // longest line.
  auto widest = [&](const QFont& f) {
    const QFontMetrics fm(f);
    int w = 0;
    for (const QString& line : lines) w = std::max(w, fm.horizontalAdvance(line));
    return w;
  };
  // Tries at most three smaller sizes and stops at the first that fits, never below 11: from 16 it
  // may go to 15, 14 and 13, from 12 only to 11. If the last is still too wide, paintEvent wraps
  // the text.
  for (int px = pixelSize_ - 1; px >= std::max(11, pixelSize_ - 3) && widest(font) > room; --px) font.setPixelSize(px);
  return font;
}

void FillButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // QAbstractButton answers the space bar by itself but not Enter, so Enter is turned into a
    // click here.
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

SortButton::SortButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(theme::kTouch);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SortButton::Rotate(int degrees) {
  // Keeps the angle within 0 to 359. In C++ the remainder of a negative number is negative, hence
  // the added 360: from 0 by −90 gives −90, then 270.
  rotation_ = ((rotation_ + degrees) % 360 + 360) % 360;
  update();
}

void SortButton::SetDescending(bool descending) {
  const int wanted = descending ? 0 : 180;  // the picture points down
  // Rotate takes a relative turn, so the difference is passed: from 180 to 0 that is −180, which
  // ends at 0.
  if (rotation_ != wanted) Rotate(wanted - rotation_);
}

void SortButton::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  update();
}

QSize SortButton::sizeHint() const {
  const QFontMetrics fm(theme::Font(theme::kFontBody, QFont::DemiBold));
  // The 18 is the arrow's width and must match `arrow` in paintEvent; the three spaces are the
  // same ones paintEvent subtracts before it limits the text.
  return {fm.horizontalAdvance(text()) + 18 + 3 * theme::kSpaceS, theme::kTouch};
}

QSize SortButton::minimumSizeHint() const { return {theme::kTouch, theme::kTouch}; }

void SortButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  QColor fill = active_ ? theme::kPrimaryLight : theme::kSurfaceAlt;
  if (isDown()) fill = fill.darker(110);
  p.setBrush(fill);
  p.drawRoundedRect(r, theme::kRadiusS, theme::kRadiusS);

  const QFont font = theme::Font(theme::kFontBody, QFont::DemiBold);
  const QFontMetrics fm(font);
  const int arrow = 18;
  // The text gets its natural width or what the arrow and gaps leave over, whichever is less; in
  // the second case it is elided below.
  const int textWidth = std::min(fm.horizontalAdvance(text()) + 2, width() - arrow - 3 * theme::kSpaceS);
  const int total = textWidth + theme::kSpaceXS + arrow;
  // Text, gap and arrow are centred as one block, so the arrow stays beside the text however wide
  // the button is.
  const int x0 = (width() - total) / 2;
  p.setFont(font);
  p.setPen(active_ ? theme::kPrimaryDark : theme::kText);
  p.drawText(QRect(x0, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
             fm.elidedText(text(), Qt::ElideRight, textWidth));

  const qreal dpr = devicePixelRatioF();
  // The arrow is rendered from its SVG once and kept. A changed pixel ratio, as on moving to
  // another screen, needs a new picture or it would look blurred.
  if (arrow_.isNull() || arrowDpr_ != dpr) {
    arrow_ = theme::SvgPixmap(QStringLiteral(":/images/arrow-down.svg"), QSize(arrow, arrow), dpr);
    arrowDpr_ = dpr;
  }
  const QPointF centre(x0 + textWidth + theme::kSpaceXS + arrow / 2.0, height() / 2.0);
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // With the origin moved to the arrow's centre and the picture drawn from minus half its size,
  // the rotation turns it in place. The restore below keeps the turn and the fading away from the
  // focus ring.
  p.translate(centre);
  p.rotate(rotation_);
  if (!active_) p.setOpacity(0.55);
  p.drawPixmap(QPointF(-arrow / 2.0, -arrow / 2.0), arrow_);
  p.restore();
  if (hasFocus() && keyboardFocus_) PaintFocusRing(p, QRectF(rect()));
}

const QColor OutlinedLabel::kOutline = theme::kText;

// The contrast ratio of WCAG, from 1 for equal colours to 21: black and white give 1.05 / 0.05 =
// 21. The order of the two arguments doesn't matter.
double ContrastRatio(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    // Undoes the sRGB curve, as luminance is a weighted sum of linear light.
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

OutlinedLabel::OutlinedLabel(QWidget* parent) : QWidget(parent), color_(theme::kText) {
  // Takes the free width of its row and draws the text at its right end, so a new text never moves
  // the label or its neighbours.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OutlinedLabel::SetText(const QString& text) {
  if (text_ == text) return;
  // Has to be worked out before text_ is replaced, because sizeHint measures the old text. A
  // shorter text leaves the layout alone, which spares a relayout.
  const bool grows =
      sizeHint().width() < QFontMetrics(theme::Font(theme::kFontLarge, QFont::Bold)).horizontalAdvance(text) + 8;
  text_ = text;
  setAccessibleName(text);
  if (grows) updateGeometry();
  update();
}

void OutlinedLabel::SetColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  update();
}

QSize OutlinedLabel::sizeHint() const {
  const QFontMetrics fm(theme::Font(theme::kFontLarge, QFont::Bold));
  // The 8 extra pixels of width are the 4 that TextRect takes off at either side; the two must
  // change together.
  return {fm.horizontalAdvance(text_) + 8, fm.height() + 6};
}

// A row too narrow for the whole text (a long date in English on a phone) may give it less: the
// text is then drawn smaller rather than cut.
QSize OutlinedLabel::minimumSizeHint() const {
  const QSize full = sizeHint();
  return {full.width() * 2 / 3, full.height()};
}

QRect OutlinedLabel::TextRect() const { return rect().adjusted(4, 0, -4, 0); }

QFont OutlinedLabel::DrawnFont() const {
  QFont font = theme::Font(theme::kFontLarge, QFont::Bold);
  const int room = TextRect().width();
  const int advance = QFontMetrics(font).horizontalAdvance(text_);
  // Scales the font by room over needed width: 20 pixels with 90 of room for a text 120 wide gives
  // 15. The check on `room` skips a label that has no width yet, and the size never falls below 1.
  if (advance > room && room > 0) font.setPixelSize(std::max(1, font.pixelSize() * room / advance));
  return font;
}

void OutlinedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFont font = DrawnFont();
  const QRect r = TextRect();
  p.setFont(font);
  const int flags = Qt::AlignRight | Qt::AlignVCenter;
  // The outline is the text itself drawn around its place in a dark shade: glyphs come from the
  // glyph cache, where a stroked outline path would be rebuilt from the font on every new date.
  // It is opaque: a light colour of the cycle (yellow, cyan) is read by its dark edge.
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(kOutline);
  // The diagonal steps are 0.85 because that is about 1.2 divided by the square root of 2, so all
  // eight copies lie equally far from the centre.
  static constexpr QPointF kAround[] = {{-1.2, 0},      {1.2, 0},      {0, -1.2},     {0, 1.2},
                                        {-0.85, -0.85}, {0.85, -0.85}, {-0.85, 0.85}, {0.85, 0.85}};
  for (const QPointF& d : kAround) p.drawText(QRectF(r).translated(d), flags, text_);
  // The coloured text comes last and covers the middle of the dark copies, leaving just their rim
  // in view.
  p.setPen(color_);
  p.drawText(r, flags, text_);
}

// `before` is the widget's present flag. Qt's setFocus uses OtherFocusReason by default, so focus
// moved by code leaves the ring as it was; a mouse click gives false.
bool IsKeyboardFocus(const QFocusEvent* event, bool before) {
  // Focus given back (a closed box returns it) keeps the ring it had; a tap takes it away.
  if (event->reason() == Qt::OtherFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return before;
  return event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
         event->reason() == Qt::ShortcutFocusReason;
}

void PaintFocusRing(QPainter& p, const QRectF& r) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(theme::kText, 2));
  // The inset of 1 keeps the 2-pixel pen, which is centred on the line, wholly inside the
  // rectangle.
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), theme::kRadiusS, theme::kRadiusS);
  p.restore();
}

RowAction::RowAction(QWidget* row) : QAbstractButton(row) {
  setFocusPolicy(Qt::StrongFocus);
  // Mouse presses pass through to the row beneath, which paints the two buttons and handles their
  // taps. This widget serves the keyboard and screen readers.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void RowAction::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = IsKeyboardFocus(event, keyboardFocus_);
  QAbstractButton::focusInEvent(event);
}

void FillButton::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = IsKeyboardFocus(event, keyboardFocus_);
  QAbstractButton::focusInEvent(event);
}

void FillButton::mousePressEvent(QMouseEvent* event) {
  keyboardFocus_ = false;  // a tap hides the ring
  QAbstractButton::mousePressEvent(event);
}

void SortButton::mousePressEvent(QMouseEvent* event) {
  // Pressing a button that already has the focus brings no new focus event, so the flag must be
  // cleared here too.
  keyboardFocus_ = false;
  QAbstractButton::mousePressEvent(event);
}

void SortButton::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = IsKeyboardFocus(event, keyboardFocus_);
  QAbstractButton::focusInEvent(event);
}

void RowAction::paintEvent(QPaintEvent*) {
  // Without keyboard focus nothing is drawn, and the row's own picture of the button shows
  // through.
  if (!hasFocus() || !keyboardFocus_) return;
  QPainter p(this);
  PaintFocusRing(p, QRectF(rect()));
}

void RowAction::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

ListContent::ListContent(QWidget* parent) : QWidget(parent) {}

void ListContent::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Only a new width calls back. A handler that sets a new height causes another resize, but its
  // width is unchanged, so it doesn't come round again.
  if (e->oldSize().width() != e->size().width() && onResize) onResize();
}

namespace {
constexpr const char* kBadgeName = "badgeDot";

// The dot itself: painted in the danger red with a white ring, deaf to the mouse, kept at the
// corner of its button's picture when the button is resized.
class BadgeDot final : public QWidget {
 public:
  explicit BadgeDot(QAbstractButton* button) : QWidget(button), button_(button) {
    setObjectName(QString::fromLatin1(kBadgeName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(12, 12);
    button->installEventFilter(this);
    // Comes after setFixedSize because Place reckons with the dot's own size.
    Place();
  }
  void Place() {
    // The picture is centred across the button; under a tool button's picture lies its caption.
    const QSize icon = button_->icon().isNull() ? QSize(0, 0) : button_->iconSize();
    const bool captionUnder = button_->inherits("QToolButton");
    // On a plain button 48 by 48 with a 26-pixel picture, the 12-pixel dot goes to x = 24 + 13 − 6
    // = 31 and y = 11 − 4 = 7, over the picture's upper right corner. Without a picture it sits 4
    // pixels from the button's top and right edges.
    const int x =
        icon.isEmpty() ? button_->width() - width() - 4 : button_->width() / 2 + icon.width() / 2 - width() / 2;
    const int y = icon.isEmpty() ? 4 : captionUnder ? 2 : (button_->height() - icon.height()) / 2 - height() / 3;
    move(std::max(0, x), std::max(0, y));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == button_ && event->type() == QEvent::Resize) Place();
    // The resize is only watched, not consumed, so the button still handles it itself.
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::kSurface, 1.5));
    p.setBrush(theme::kDanger);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
  }

 private:
  QAbstractButton* button_;
};

BadgeDot* BadgeOf(const QAbstractButton* button) {
  // BadgeDot has no Q_OBJECT of its own, so the type alone would match any child widget. The
  // object name singles out the dot, and no other child of a button may use it.
  return button ? button->findChild<BadgeDot*>(QString::fromLatin1(kBadgeName), Qt::FindDirectChildrenOnly) : nullptr;
}
}  // namespace

void SetBadge(QAbstractButton* button, bool on, const QString& description) {
  if (!button) return;
  BadgeDot* dot = BadgeOf(button);
  if (!on) {
    // The description is cleared only when a dot was showing, so switching off a badge that was
    // never on leaves a description set elsewhere untouched.
    if (dot && !dot->isHidden()) {
      dot->hide();
      button->setAccessibleDescription(QString());
    }
    return;
  }
  // The dot is made on first need and belongs to the button, which deletes it; later calls hide
  // and show the same one.
  if (!dot) dot = new BadgeDot(button);
  if (dot->isHidden()) {
    // The button's picture may have changed while the dot was hidden, and the dot itself follows
    // only resizes.
    dot->Place();
    dot->show();
  }
  if (button->accessibleDescription() != description) button->setAccessibleDescription(description);
}

bool HasBadge(const QAbstractButton* button) {
  const BadgeDot* dot = BadgeOf(button);
  // Asks whether the dot was hidden on purpose, not whether it is on screen, so the answer also
  // holds while the button's page is out of sight.
  return dot && !dot->isHidden();
}

// Links the row's tab stops behind `after` and returns the last one, to be passed in for the next
// row. After A, a row holding B and C gives A, B, C and returns C; a row without stops returns A.
QWidget* ChainTabStops(QWidget* after, QWidget* row) {
  if (!after || !row) return after;
  for (QWidget* w : row->findChildren<QWidget*>()) {
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    QWidget::setTabOrder(after, w);
    after = w;
  }
  return after;
}

QScrollArea* MakeListArea(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  // No sideways scrolling: the content is resized to the viewport's width, so its rows have to fit
  // that width.
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setWidgetResizable(true);
  // The scroll area takes ownership of `content`.
  area->setWidget(content);
  area->verticalScrollBar()->setSingleStep(24);
  ui::MakeFlickable(area);
  return area;
}

// Nests a card inside the row's margins and returns the layout within the card, where the caller
// adds its widgets. `card` must not be null, as the new frame is handed back through it.
QVBoxLayout* MakeCardRow(QWidget* row, QFrame** card) {
  using namespace theme;
  auto* outer = new QVBoxLayout(row);
  outer->setContentsMargins(kSpaceM, kSpaceXS, kSpaceM, kSpaceXS);
  *card = MakeCard(row);
  outer->addWidget(*card);
  auto* box = new QVBoxLayout(*card);
  box->setContentsMargins(kSpaceM, kSpaceM, kSpaceM, kSpaceM);
  box->setSpacing(kSpaceXS);
  return box;
}

QHBoxLayout* MakeSegmentStrip(QWidget* parent, const QString& objectName, const QColor& color, QFrame** strip) {
  using namespace theme;
  *strip = new QFrame(parent);
  (*strip)->setObjectName(objectName);
  (*strip)->setStyleSheet(
      QStringLiteral("#%1 { background: %2; border-radius: %3px; }").arg(objectName, Css(color)).arg(kRadiusM));
  // The style sheet selects by object name, so the background stays on the strip and isn't
  // inherited by the buttons in it. The caller puts the strip into its own layout.
  auto* box = new QHBoxLayout(*strip);
  box->setContentsMargins(3, 3, 3, 3);
  box->setSpacing(kTouchGap);
  return box;
}

}  // namespace qf::panels
