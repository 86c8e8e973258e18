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
  window->setStyleSheet(
      QStringLiteral("#%1 { background: %2; }").arg(window->objectName(), theme::Css(theme::kDivider)));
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

namespace {
// In tenths. Nothing below the designed size: Qt draws widgets badly at factors under 1.
constexpr int kLowestTenths = 10, kHighestTenths = 20;
int TenthsInRange(float scale) {
  if (!std::isfinite(scale)) return kLowestTenths;
  return std::clamp(int(std::lround(std::clamp(scale, 0.0f, 100.0f) * 10.0f)), kLowestTenths, kHighestTenths);
}
}  // namespace

float UiScaleInRange(float scale) { return float(TenthsInRange(scale)) / 10.0f; }

float NextUiScale(float current, int step) {
  if (step == 0 || !std::isfinite(current)) return 1.0f;
  const int tenths = TenthsInRange(current) + (step > 0 ? 1 : -1);
  return float(std::clamp(tenths, kLowestTenths, kHighestTenths)) / 10.0f;
}

}  // namespace qf::ui
