// ProgressBar: a horizontal bar filled by value / maxValue.
#pragma once

#include <QColor>
#include <QWidget>

namespace qf::ui {

class ProgressBar final : public QWidget {
  Q_OBJECT

 public:
  explicit ProgressBar(QWidget* parent = nullptr);

  // `max` −1 keeps the current maximum. A bar whose maximum is 0 (never set) shows empty.
  void SetValue(int val, int max = -1);
  // As above; `value` keeps the whole part, the fill keeps the fraction.
  void SetValue(float val, int max);

  int maxValue() const { return maxValue_; }
  int value() const { return value_; }
  // The fill amount drawn, 0 (empty) to 1 (full).
  float fill() const { return fill_; }

  void SetColor(const QColor& color);
  QSize sizeHint() const override { return {160, 10}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void SetFill(double amount);

  int maxValue_ = 0;
  int value_ = 0;
  float fill_ = 0.0f;
  QColor color_;
};

}  // namespace qf::ui
