// The four tabs: a tab already shown does nothing; showing the overview always opens its statistics.
#include "ui/menu.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include "ui/text_prefab.h"
#include "ui/theme.h"

namespace qf::ui {

namespace {
constexpr int kIcon = 22;  ///< with the caption beneath, the tab is one fingertip high

// Builds the row of tab buttons and switches between the four panels. The constructor makes the
// buttons from a table, SetPanels hands over the panels and the statistics callback, and Start
// hides the panels and opens tab 1, so SetPanels has to come before Start. A click goes through
// OnClickMenu, which shows the new panel, hides the old one and keeps the tab number in choice_,
// from which the checked states are set again.
struct TabInfo {
  int index;
  const char* picture;
  const char* key;
};
// Left to right: overview, tactics, employees, settings (settings last, as players expect).
constexpr TabInfo kTabs[] = {
    {1, ":/images/tab-overall.svg", "Menu.overall"},
    {3, ":/images/tab-tactics.svg", "Menu.tactics"},
    {4, ":/images/tab-employee.svg", "Menu.employee"},
    {2, ":/images/tab-config.svg", "Menu.config"},
};

// The tab pictures are drawn in the primary green; an unselected tab shows them faded.
QIcon TabIcon(const QString& picture, qreal dpr) {
  const QPixmap on = theme::SvgPixmap(picture, QSize(kIcon, kIcon), dpr);
  QPixmap off(on.size());
  off.setDevicePixelRatio(dpr);
  off.fill(Qt::transparent);
  {
    QPainter p(&off);
    p.setOpacity(0.42);
    p.drawPixmap(0, 0, on);
  }
  QIcon icon;
  icon.addPixmap(off, QIcon::Normal, QIcon::Off);
  icon.addPixmap(on, QIcon::Normal, QIcon::On);
  icon.addPixmap(on, QIcon::Active, QIcon::On);
  return icon;
}
}  // namespace

Menu::Menu(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("menu"));
  theme::SetRole(this, theme::Role::NavBar);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  // Clear of the last row of a list that scrolls above it.
  row->setContentsMargins(theme::kSpaceXS, theme::kTouchGap, theme::kSpaceXS, 0);
  row->setSpacing(theme::kTouchGap);
  for (const TabInfo& tab : kTabs) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("menuTab%1").arg(tab.index));
    theme::SetRole(b, theme::Role::TabButton);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setCheckable(true);
    b->setAutoExclusive(false);  // the checked state follows `choice`, not the press
    b->setIcon(TabIcon(QString::fromLatin1(tab.picture), devicePixelRatioF()));
    b->setIconSize(QSize(kIcon, kIcon));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Exactly a fingertip high: every pixel the bar does not take goes to the lists above it.
    b->setFixedHeight(theme::kTouch);
    b->setStyleSheet(QStringLiteral("padding: 2px 2px;"));
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("textKey", QString::fromLatin1(tab.key));
    const int index = tab.index;
    connect(b, &QToolButton::clicked, this, [this, index] { OnClickMenu(index); });
    buttons_[std::size_t(index - 1)] = b;
    row->addWidget(b, 1);
  }
}

void Menu::SetPanels(QWidget* overallPanel, QWidget* configPanel, QWidget* tacticsPanel, QWidget* employPanel,
                     std::function<void()> onStatistic) {
  panels_ = {overallPanel, configPanel, tacticsPanel, employPanel};
  onStatistic_ = std::move(onStatistic);
}

QWidget* Menu::panel(int index) const { return index >= 1 && index <= 4 ? panels_[std::size_t(index - 1)] : nullptr; }

QToolButton* Menu::button(int index) const {
  return index >= 1 && index <= 4 ? buttons_[std::size_t(index - 1)] : nullptr;
}

void Menu::Start() {
  for (QToolButton* b : buttons_) ApplyTextPrefab(b, b->property("textKey").toString().toStdString());
  for (QWidget* p : panels_)
    if (p) p->hide();
  // choice_ is still 0 on the one expected call, so tab 1 counts as a change and is really opened.
  OnClickMenu(1);
}

void Menu::OnClickMenu(int index) {
  if (index == choice_) {
    if (QToolButton* b = button(index)) b->setChecked(true);  // a press must not uncheck the tab shown
    return;
  }
  if (QWidget* next = panel(index)) {
    next->show();
    if (index == 1 && onStatistic_) onStatistic_();
  }
  // The old panel is found through choice_, so it must be hidden before choice_ is overwritten.
  if (QWidget* old = panel(choice_)) old->hide();
  choice_ = index;
  // The buttons are not exclusive by themselves, so the three others are unchecked here.
  for (int i = 1; i <= 4; ++i) button(i)->setChecked(i == choice_);
}

}  // namespace qf::ui
