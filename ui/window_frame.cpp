// The window's backdrop and its centred screen column.
#include "ui/window_frame.h"

#include <QHBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/theme.h"

namespace qf::ui {

QWidget* MakeScreenColumn(QWidget* window) {
  window->setObjectName(window->objectName().isEmpty() ? QStringLiteral("gameWindow") : window->objectName());
  window->setAttribute(Qt::WA_StyledBackground);
  window->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(window->objectName(), theme::Css(theme::kDivider)));
  window->setMinimumSize(kMinWindowWidth, kMinWindowHeight);
  auto* row = new QHBoxLayout(window);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* column = new QWidget(window);
  column->setObjectName(QStringLiteral("screenColumn"));
  column->setMaximumWidth(kMaxColumnWidth);
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The column takes all the width up to its maximum; only what is left goes to the two sides.
  row->addStretch(1);
  row->addWidget(column, 10000);
  row->addStretch(1);
  return column;
}

float NextUiScale(float current, int step) {
  constexpr int kLowest = 8, kHighest = 20;  // in tenths
  if (step == 0 || !std::isfinite(current)) return 1.0f;
  const int tenths = std::clamp(int(std::lround(current * 10.0f)), kLowest, kHighest);
  return float(std::clamp(tenths + (step > 0 ? 1 : -1), kLowest, kHighest)) / 10.0f;
}

}  // namespace qf::ui
