// The overview tab: date in its colour cycle, page switching and the ranking toggle.
#include "ui/panels/overall_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/data_manager.h"
#include "core/news.h"
#include "core/support_manager.h"
#include "i18/format.h"
#include "ui/panels/finance_panel.h"
#include "ui/panels/panel_common.h"
#include "ui/panels/panel_widgets.h"
#include "ui/theme.h"

namespace qf {

using panels::Q;
using panels::RawText;
using panels::Text;

OverallPanel::OverallPanel(QWidget* parent) : QWidget(parent) {
  using namespace theme;
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, kSpaceS, 0, 0);
  box->setSpacing(kSpaceS);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(kSpaceM, 0, kSpaceM, 0);
  top->setSpacing(kSpaceXS);  // the title, the date and two picture buttons share the narrowest row
  headerTitle_ = MakeLabel(QString(), Role::Title, this, false);
  top->addWidget(headerTitle_);
  timeText_ = new panels::OutlinedLabel(this);
  top->addWidget(timeText_, 1);
  // The news log: a picture button, so the title row still fits the narrowest window.
  auto* news = MakeButton(QString(), Role::FlatButton, this);
  news->setObjectName(QStringLiteral("newsButton"));
  news->setIcon(SvgIcon(QStringLiteral(":/images/news.svg")));
  news->setIconSize(QSize(26, 26));
  news->setFixedSize(kTouch, kTouch);
  news->setStyleSheet(QStringLiteral("padding: 0;"));
  newsButton_ = news;
  connect(newsButton_, &QAbstractButton::clicked, this, [this] { OnClickNews(); });
  top->addWidget(newsButton_);
  top->addSpacing(kTouchGap - kSpaceXS);  // two fingertip buttons side by side keep their gap
  // The finances view: month statements, runway, pay day and loans.
  auto* finances = MakeButton(QString(), Role::FlatButton, this);
  finances->setObjectName(QStringLiteral("financeButton"));
  finances->setIcon(SvgIcon(QStringLiteral(":/images/finances.svg")));
  finances->setIconSize(QSize(30, 30));
  finances->ensurePolished();  // the style's smallest height would otherwise replace this one
  finances->setFixedSize(48, 48);
  financeButton_ = finances;
  connect(financeButton_, &QAbstractButton::clicked, this, [this] { OnClickFinances(); });
  top->addWidget(financeButton_);
  box->addLayout(top);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(kSpaceM, 0, kSpaceM, 0);
  bar->setSpacing(kSpaceS);
  QFrame* pages = nullptr;
  auto* pagesBox = panels::MakeSegmentStrip(this, QStringLiteral("overallPages"), kPrimary, &pages);
  button1_ = new panels::FillButton(pages);
  button2_ = new panels::FillButton(pages);
  for (auto* b : {button1_, button2_}) {
    b->setFixedHeight(kTouch);
    pagesBox->addWidget(b, 1);
  }
  connect(button1_, &QAbstractButton::clicked, this, [this] { OnClickStatistic(); });
  connect(button2_, &QAbstractButton::clicked, this, [this] { OnClickUpgrade(); });
  bar->addWidget(pages, 1);
  topButton_ = new panels::FillButton(this);
  topButton_->setFixedHeight(kTouch);
  connect(topButton_, &QAbstractButton::clicked, this, [this] { OnClickTopPanel(); });
  bar->addWidget(topButton_);
  box->addLayout(bar);

  // The ranking lies over the pages in the same grid cell, so showing it never moves them.
  auto* stack = new QGridLayout;
  stack->setContentsMargins(0, 0, 0, 0);
  statistic_ = new StatisticPanel(this);
  upgrade_ = new UpgradePanel(this);
  upgrade_->hide();
  stack->addWidget(statistic_, 0, 0);
  stack->addWidget(upgrade_, 0, 0);
  topPanel_ = new TopPanel(this);
  topPanel_->hide();
  auto* topHolder = new QVBoxLayout;
  topHolder->setContentsMargins(0, 0, 0, 0);
  topHolder->addWidget(topPanel_);
  stack->addLayout(topHolder, 0, 0);
  topPanel_->raise();
  box->addLayout(stack, 1);
}

void OverallPanel::Start() {
  panels::SetText(button1_, Text("Overall.button1"));
  panels::SetText(button2_, Text("Overall.button2"));
  panels::SetText(topButton_, Text("Overall.ranking"));
  newsButton_->setAccessibleName(Text("News.button"));
  newsButton_->setToolTip(Text("News.button"));
  financeButton_->setAccessibleName(Text("Finance.button"));
  financeButton_->setToolTip(Text("Finance.button"));
  statistic_->Start();
  topPanel_->Start();
  upgrade_->Start();
  RefreshDay();
  DataManager::instance->RegisterDayEvent(
      "OverallPanel", [this] { RefreshDay(); }, life_);
  OnClickStatistic();
  DrawTopButton();
}

void OverallPanel::CloseRanking() {
  // A page pressed while the ranking lies over the pages is the page the player wants to see.
  if (topPanel_->isHidden()) return;
  topPanel_->hide();
  DrawTopButton();
}

void OverallPanel::OnClickStatistic() {
  CloseRanking();
  upgrade_->hide();
  statistic_->show();
  button1_->SetTextColor(QColor(255, 255, 255, 255));
  button2_->SetTextColor(QColor::fromRgbF(1, 1, 1, 0.6f));
  button1_->SetFill(theme::kPrimaryDark);
  button2_->SetFill(Qt::transparent);
  panels::SetText(headerTitle_, Text("Menu.overall"));
  statistic_->RefreshDay();
}

void OverallPanel::OnClickUpgrade() {
  CloseRanking();
  statistic_->hide();
  upgrade_->show();
  button1_->SetTextColor(QColor::fromRgbF(1, 1, 1, 0.6f));
  button2_->SetTextColor(QColor(255, 255, 255, 255));
  button1_->SetFill(Qt::transparent);
  button2_->SetFill(theme::kPrimaryDark);
  panels::SetText(headerTitle_, Text("Menu.platform"));
  upgrade_->RefreshDay();
}

void OverallPanel::OnClickTopPanel() {
  // isHidden() reports whether the ranking itself was switched off, even when the whole tab is out
  // of sight; isVisible() would then be false for an open ranking too.
  if (!topPanel_->isHidden()) {
    topPanel_->hide();
  } else {
    topPanel_->show();
    topPanel_->raise();
    topPanel_->RefreshDay();
  }
  DrawTopButton();
}

void OverallPanel::OnClickNews() {
  DataManager* dm = DataManager::instance;
  // Without a loaded game or a support manager the click does nothing.
  if (!dm || !dm->save || !SupportManager::instance) return;
  SupportManager::instance->SetScrollAlert(dm->i18->GetText("News.title"), NewsListText(*dm->i18, dm->save->news));
}

void OverallPanel::OnClickFinances() {
  DataManager* dm = DataManager::instance;
  if (!dm || !dm->save || !dm->save->company) return;
  new FinancePanel(panels::DialogLayerFor(this));
}

// Reads the state from the ranking panel itself, so there is no second flag to keep in step. Call
// it after each show or hide.
void OverallPanel::DrawTopButton() {
  const bool shown = !topPanel_->isHidden();
  topButton_->SetFill(shown ? theme::kAccentDark : theme::kAccent);
  topButton_->SetMarked(false);
}

// More than a redraw: each call also moves the colour on by one step, so calling it more than once
// a day speeds up the cycle.
void OverallPanel::RefreshDay() {
  const SaveData& s = *DataManager::instance->save;
  timeText_->SetText(Q(Format(RawText("date"), s.year, s.month, s.day)));
  StepColour();
  // The cycle may carry a part a hair past 0 or 1; it is drawn at the nearest end.
  auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  timeText_->SetColor(QColor::fromRgbF(clamp(r_), clamp(g_), clamp(b_), 1.0f));
}

// From blue the walk goes through cyan, green, yellow, red and magenta back to blue. Each move
// takes about 100 calls, so a full round is about 600 days.
void OverallPanel::StepColour() {
  // Six moves, one colour part at a time, walking round the edge of the colour cube.
  const std::string& s = nowChangeRGB_;
  // `s` refers to nowChangeRGB_ itself, so the chain must stay else-if: with separate ifs, a move
  // that has just ended could start the next one in the same call.
  if (s == "r+") {
    r_ += 0.01f;
    // Adding 0.01f collects rounding errors and may never hit 1 exactly, hence the test for
    // reaching or passing the end.
    if (r_ >= 1) nowChangeRGB_ = "g-";
  } else if (s == "g-") {
    g_ -= 0.01f;
    if (g_ <= 0) nowChangeRGB_ = "b+";
  } else if (s == "b+") {
    b_ += 0.01f;
    if (b_ >= 1) nowChangeRGB_ = "r-";
  } else if (s == "r-") {
    r_ -= 0.01f;
    if (r_ <= 0) nowChangeRGB_ = "g+";
  } else if (s == "g+") {
    g_ += 0.01f;
    if (g_ >= 1) nowChangeRGB_ = "b-";
  } else if (s == "b-") {
    b_ -= 0.01f;
    if (b_ <= 0) nowChangeRGB_ = "r+";
  }
}

}  // namespace qf
