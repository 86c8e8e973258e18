// Light painted widgets of the panels: choice and sort buttons, the date label, pictures, list areas.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPixmap>
#include <QWidget>
#include <functional>

class QFocusEvent;
class QPainter;
class QScrollArea;

namespace qf::panels {

// A rounded button painted with a fill of any opacity; no stylesheet, no graphics effect, so a
// row of them stays cheap. `marked` draws a check mark in the corner.
class FillButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit FillButton(QWidget* parent = nullptr);
  void SetFill(const QColor& fill);
  void SetTextColor(const QColor& color);
  void SetMarked(bool marked);
  void SetPixelSize(int px);
  QColor fill() const { return fill_; }
  QColor textColor() const { return textColor_; }
  bool marked() const { return marked_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Where and in what font the caption is drawn (wrapped at word boundaries within the room).
  QRect TextRoom() const;
  QFont DrawnFont() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QColor fill_;
  QColor textColor_;
  bool marked_ = false;
  int pixelSize_;
  bool keyboardFocus_ = false;
};

// A caption with a direction arrow that turns about its own axis when the order flips.
class SortButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SortButton(QWidget* parent = nullptr);
  // Turns the arrow by `degrees` (180 flips it).
  void Rotate(int degrees);
  // Points the arrow down (largest first) or up (smallest first).
  void SetDescending(bool descending);
  int rotation() const { return rotation_; }
  void SetActive(bool active);
  bool active() const { return active_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool keyboardFocus_ = false;
  int rotation_ = 0;
  bool active_ = false;
  QPixmap arrow_;
  qreal arrowDpr_ = 0;
};

// Text drawn in any colour with a dark outline, so even yellow stays legible on a light card.
class OutlinedLabel : public QWidget {
  Q_OBJECT
 public:
  // The outline: dark enough for 4.5:1 against the page whatever the text's colour.
  static const QColor kOutline;

  explicit OutlinedLabel(QWidget* parent = nullptr);
  void SetText(const QString& text);
  void SetColor(const QColor& color);
  QString text() const { return text_; }
  QColor color() const { return color_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The font the text is drawn in: smaller than the usual one when the label is given less room.
  QFont DrawnFont() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QRect TextRect() const;

  QString text_;
  QColor color_;
};

// A button its row paints: it lies over the painted one for the keyboard (Tab, Space, Enter) and
// for screen readers, lets the mouse through to the row and draws only its focus ring.
class RowAction : public QAbstractButton {
  Q_OBJECT
 public:
  explicit RowAction(QWidget* row);

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  bool keyboardFocus_ = false;
};

// The contrast ratio of two opaque colours as screen readers' guidelines define it (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);

// Whether a focus change came from the keyboard, so the ring shows for Tab and not for a tap;
// `before`: whether the widget's last focus did.
bool IsKeyboardFocus(const QFocusEvent* event, bool before);

// Draws the ring that shows which button has the keyboard focus.
void PaintFocusRing(QPainter& p, const QRectF& r);

// The content area of a scrolling list: calls `onResize` when its width changes so rows follow.
class ListContent : public QWidget {
  Q_OBJECT
 public:
  explicit ListContent(QWidget* parent = nullptr);
  std::function<void()> onResize;

 protected:
  void resizeEvent(QResizeEvent*) override;
};

// A dot at the corner of a button's picture saying that something new waits behind it (applicants
// not seen yet, unread news); screen readers hear `description` with the button's name. Drawing an
// unchanged badge again costs nothing.
void SetBadge(QAbstractButton* button, bool on, const QString& description);
bool HasBadge(const QAbstractButton* button);

// Puts the Tab stops of `row` (rows are made after the whole screen, so they would come last)
// right after `after`, in their own order; returns the last one, or `after` when there is none.
QWidget* ChainTabStops(QWidget* after, QWidget* row);

// A list row holding one card: fills `row` and returns the card's own vertical box.
QVBoxLayout* MakeCardRow(QWidget* row, QFrame** card);

// A rounded strip of segmented buttons in `color`; returns its horizontal box.
QHBoxLayout* MakeSegmentStrip(QWidget* parent, const QString& objectName, const QColor& color, QFrame** strip);

// A vertical scroll area whose content (a ListContent of a set height, or a page holding one) has
// the viewport's width; it scrolls by dragging and flicking.
QScrollArea* MakeListArea(QWidget* content, QWidget* parent);

}  // namespace qf::panels
