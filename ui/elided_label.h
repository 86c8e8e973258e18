// A label that fits its text to its width: on up to a set number of lines, in smaller type when the
// text is long, and only as a last resort shortened with an ellipsis, keeping the full text.
#pragma once

#include <QFont>
#include <QLabel>

namespace qf::ui {

class ElidedLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void SetFullText(const QString& text);
  const QString& fullText() const { return full_; }
  // Lets the text take up to `maxLines` lines within the label's height and step down from `font`
  // to `smallestPx` pixels before it is shortened. Without it the label keeps one line in its font.
  void SetFitting(int maxLines, const QFont& font, int smallestPx);
  // Whether the whole text is shown (not shortened) at the present width.
  bool whole() const { return whole_; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Elide();
  // The lines of `text` in `font` within `width`; more than maxLines_ when it does not fit.
  QStringList Lines(const QString& text, const QFont& font, int width) const;

  QString full_;
  int maxLines_ = 1;
  QFont font_;
  int smallestPx_ = 0;
  bool whole_ = true;
};

}  // namespace qf::ui
