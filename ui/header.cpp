// The top bar: company name and money, redrawn on "money", "company" and every day.
#include "ui/header.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <optional>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "i18/format.h"
#include "ui/elided_label.h"
#include "ui/panels/panel_widgets.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace qf::ui {

Header::Header(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("header"));
  theme::SetRole(this, theme::Role::Header);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Two rows: the mark, the company's name and the cash, then the speed control across the width,
  // where six buttons of a fingertip's size fit and a long name or a large sum never squeezes them.
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(theme::kSpaceM, 2, theme::kSpaceM, 2);
  rows->setSpacing(2);  // the speed buttons' own height sets them apart
  auto* row = new QHBoxLayout;
  row->setSpacing(theme::kSpaceS);
  rows->addLayout(row);

  mark_ = new QLabel(this);
  mark_->setFixedSize(34, 34);
  mark_->setPixmap(theme::SvgPixmap(QStringLiteral(":/images/app-icon.svg"), QSize(34, 34), devicePixelRatioF()));
  row->addWidget(mark_);

  // The company's name, whole: on two lines and in smaller type when it is long.
  companyText_ = new ElidedLabel(this);
  theme::SetRole(companyText_, theme::Role::OnPrimary);
  companyText_->setObjectName(QStringLiteral("companyText"));
  companyText_->setFixedHeight(36);  // one line in large type or two in small
  companyText_->SetFitting(2, theme::Font(theme::kFontLarge + 1, QFont::Bold), theme::kFontSmall);
  row->addWidget(companyText_, 1);
  // The speed control: pause, 1×, 2×, 4×, 8×, 16× (keys Space, 1 to 5).
  auto* speedRow = new QHBoxLayout;
  speedRow->setContentsMargins(0, 0, 0, 0);
  speedRow->setSpacing(theme::kTouchGap);
  static constexpr const char* kSpeedLabels[] = {"❚❚", "1×", "2×", "4×", "8×", "16×"};
  static constexpr const char* kSpeedNames[] = {"speedPause", "speed1", "speed2", "speed4", "speed8", "speed16"};
  for (int i = 0; i < kSpeedChoices; ++i) {
    auto* b = new panels::FillButton(this);
    b->setObjectName(QString::fromLatin1(kSpeedNames[i]));
    b->setText(QString::fromUtf8(kSpeedLabels[i]));
    b->SetPixelSize(theme::kFontBody);
    b->setFixedSize(theme::kTouch, theme::kTouch);
    b->setFocusPolicy(Qt::TabFocus);
    // On toggled, not clicked: a screen reader's one action on a checkable button toggles it
    // without a click. DrawSpeed sets the checks with the signals blocked.
    connect(b, &QAbstractButton::toggled, this, [i] {
      DataManager* dm = DataManager::instance;
      if (!dm) return;
      if (i == 0) dm->Execute(cmd::SetPaused{!dm->playerPaused()});
      else dm->Execute(cmd::SetSpeed{1 << (i - 1)});
    });
    speedButtons_[std::size_t(i)] = b;
    speedRow->addWidget(b);
  }
  speedRow->addStretch(1);
  const std::pair<QKeySequence, int> keys[] = {{QKeySequence(Qt::Key_Space), 0}, {QKeySequence(Qt::Key_1), 1},
                                               {QKeySequence(Qt::Key_2), 2},     {QKeySequence(Qt::Key_3), 3},
                                               {QKeySequence(Qt::Key_4), 4},     {QKeySequence(Qt::Key_5), 5}};
  for (const auto& [key, i] : keys) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, index = i] { speedButtons_[std::size_t(index)]->click(); });
  }

  auto* pill = new QFrame(this);
  pill->setObjectName(QStringLiteral("moneyPill"));
  pill->setStyleSheet(
      QStringLiteral("QFrame#moneyPill { background: %1; border-radius: 16px; }").arg(theme::Css(theme::kSurface)));
  pill->setMinimumHeight(32);  // the radius is half of it in either language's line height
  auto* pr = new QHBoxLayout(pill);
  pr->setContentsMargins(8, 2, 12, 2);  // low: every pixel of the header is one less for the lists
  pr->setSpacing(6);
  auto* coin = new QLabel(pill);
  coin->setFixedSize(20, 20);
  coin->setPixmap(theme::SvgPixmap(QStringLiteral(":/images/coin.svg"), QSize(20, 20), devicePixelRatioF()));
  pr->addWidget(coin);
  moneyText_ = theme::MakeLabel(QString(), theme::Role::Money, pill, false);
  moneyText_->setObjectName(QStringLiteral("moneyText"));
  moneyText_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::Css(theme::kAccentDark)));
  // Under the cash: the day's change and, while it is short, how many days the cash lasts.
  auto* cash = new QVBoxLayout;
  cash->setContentsMargins(0, 0, 0, 0);
  cash->setSpacing(0);
  cash->addWidget(moneyText_);
  auto* notes = new QHBoxLayout;
  notes->setContentsMargins(0, 0, 0, 0);
  notes->setSpacing(6);
  dayChangeText_ = theme::MakeLabel(QString(), theme::Role::Muted, pill, false);
  dayChangeText_->setObjectName(QStringLiteral("dayChangeText"));
  runwayText_ = theme::MakeLabel(QString(), theme::Role::Muted, pill, false);
  runwayText_->setObjectName(QStringLiteral("runwayText"));
  notes->addWidget(dayChangeText_);
  notes->addWidget(runwayText_);
  notes->addStretch(1);
  cash->addLayout(notes);
  pr->addLayout(cash);
  row->addWidget(pill, 0, Qt::AlignVCenter);
  rows->addLayout(speedRow);
}

void Header::Start() {
  SetDialogCanvas(parentWidget());  // the main screen's root: dialogs lie above every panel
  DataManager* dm = DataManager::instance;
  if (!dm) return;
  save_ = dm->save.get();
  i18_ = dm->i18;
  DrawMoney();
  DrawCompany();
  DrawSpeed();
  dm->RegisterRefreshEvent(
      "Header", [this](const std::string& key) { RefreshNow(key); }, life_);
  dm->RegisterDayEvent(
      "Header", [this] { RefreshDay(); }, life_);

  if (!save_ || !i18_ || !SupportManager::instance) return;
  dm->ShowTip("companySkillTip");
  if (dm->TipPending("employeeTip")) return;  // the employee hint comes first
  dm->ShowTip("systemTip");
}

void Header::DrawMoney() {
  if (!save_ || !save_->company || !i18_) return;
  const Company& c = *save_->company;
  moneyText_->setText(
      QString::fromStdString(Format(i18_->GetText("Main.MoneyText"), MoneyText(i18_->language, c.money))));
  // The day's change in the form of the cash beside it, signed; green up, red down.
  const int change = c.ledger.DayChange(c.money);
  const std::string amount =
      Format(i18_->GetText("moneySigned"), MoneyText(i18_->language, change < 0 ? -double(change) : double(change)));
  dayChangeText_->setText(QString::fromStdString((change < 0 ? "\u2212" : "+") + amount));
  dayChangeText_->setStyleSheet(
      QStringLiteral("color: %1;").arg(theme::Css(change < 0 ? theme::kDanger : theme::kSuccess)));
  dayChangeText_->setAccessibleName(QString::fromStdString(Format(
      i18_->GetText("Statistic.point"), i18_->GetText("Finance.dayChange"), dayChangeText_->text().toStdString())));
  const std::optional<int> runway = c.ledger.Runway(c.money);
  const bool shown = runway && *runway < kRunwayShownBelow;
  runwayText_->setVisible(shown);
  if (shown) {
    runwayText_->setText(QString::fromStdString(Format(i18_->GetText("Finance.runwayShort"), *runway)));
    runwayText_->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;")
                                   .arg(theme::Css(*runway < 30 ? theme::kDanger : theme::kAccentDark)));
    runwayText_->setAccessibleName(runwayText_->text());
  }
}

void Header::DrawCompany() {
  if (!save_ || !save_->company) return;
  // A long name takes two lines and smaller type; only a name too long even for that is shortened.
  companyText_->SetFullText(QString::fromStdString(save_->company->name));
}

// Redraws only the part the key names; an unknown key changes nothing.
void Header::RefreshNow(const std::string& key) {
  if (key == "money") {
    DrawMoney();
  } else if (key == "company") {
    DrawCompany();
  } else if (key == "speed") {
    DrawSpeed();
  }
}

void Header::DrawSpeed() {
  const DataManager* dm = DataManager::instance;
  if (!dm || !i18_) return;
  const bool paused = dm->playerPaused();
  int chosen = 1;
  while (chosen < kSpeedChoices - 1 && (1 << (chosen - 1)) < dm->speed()) ++chosen;
  if (paused) chosen = 0;
  static constexpr const char* kNames[] = {"Speed.pause",    "Speed.normal",    "Speed.double",
                                           "Speed.fourfold", "Speed.eightfold", "Speed.sixteenfold"};
  for (int i = 0; i < kSpeedChoices; ++i) {
    panels::FillButton* b = speedButtons_[std::size_t(i)];
    const bool on = i == chosen;
    b->SetFill(on ? theme::kSurface : QColor(255, 255, 255, 40));
    b->SetTextColor(on ? theme::kPrimaryDark : theme::kTextOnPrimary);
    const QString name = QString::fromStdString(i18_->GetText(kNames[i]));
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setCheckable(true);
    const QSignalBlocker quiet(b);
    b->setChecked(on);
  }
}

void Header::RefreshDay() { DrawMoney(); }

}  // namespace qf::ui
