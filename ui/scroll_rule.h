// The height of a scrolling alert's content area, from the preferred height of its laid-out text.
#pragma once

#include <QFont>
#include <QString>
#include <QTextDocument>
#include <QWidget>

namespace qf::ui {

// The info text of a scrolling alert is laid out at kTextScale times the size it is shown at (its
// "text units"); its preferred height in those units divided by kTextScale is the content area's
// height in logical pixels, so the area holds the whole text and scrolls to its last line.
inline constexpr float kTextScale = 13.5f;

// Preferred height, in text units, of `text` laid out in `font` within `width` logical pixels.
float PreferredTextHeight(const QString& text, const QFont& font, int width);
// The rule itself: preferred height / 13.5, rounded up to whole pixels.
int ScrollContentHeight(float preferredTextHeight);

}  // namespace qf::ui

namespace qf::ui {

// The info text of a scrolling alert, drawn exactly as it is measured: laid out in text units
// (13.5 times the shown size) and painted scaled down by 13.5, so its height is the rule's height.
class ScaledText final : public QWidget {
  Q_OBJECT

 public:
  explicit ScaledText(const QString& text, QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  // Preferred height in text units at `width` logical pixels.
  float PreferredHeight(int width) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return ScrollContentHeight(PreferredHeight(width)); }
  QSize sizeHint() const override { return {200, heightForWidth(200)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Layout(int width) const;

  QString text_;
  mutable QTextDocument doc_;
  mutable int laidOutWidth_ = -1;
};

}  // namespace qf::ui
