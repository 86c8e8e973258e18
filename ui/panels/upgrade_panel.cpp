// The upgrade page and its rows.
#include "ui/panels/upgrade_panel.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/data_manager.h"
#include "core/safe_math.h"
#include "core/support_manager.h"
#include "i18/format.h"
#include "platform/log.h"
#include "ui/panels/panel_common.h"
#include "ui/panels/panel_widgets.h"
#include "ui/line_breaks.h"
#include "ui/theme.h"

namespace qf {

using panels::Q;
using panels::RawText;
using panels::Text;

// Shows a scrolling column of fixed-height rows, one per company upgrade, and turns a confirmed
// button press into a StartUpgrade command. The panel's Start makes the rows, and SetData binds
// each to an id. After that a row redraws by three routes: its own day event, the "money" refresh
// that the panel passes on, and its own applied purchase. Rows hold no game state but their id and
// read the company afresh on each redraw, so DataManager and its save must exist before Start.
const std::map<int, int> UpgradePrefab::upgradeValue = {{1, 20}, {2, 15}, {3, 25}, {4, 25}, {5, 40}};

namespace {
// An id absent from the company's map counts as level 0. The lookup uses find because operator[]
// would insert an entry and does not compile on a const map.
int LevelOf(const Company& c, int id) {
  auto it = c.upgrade.find(id);
  return it == c.upgrade.end() ? 0 : it->second;
}
}  // namespace

// Builds the widgets with empty texts; the row means nothing until SetData gives it an id.
UpgradePrefab::UpgradePrefab(QWidget* parent) : QWidget(parent) {
  using namespace theme;
  QFrame* card = nullptr;
  auto* box = panels::MakeCardRow(this, &card);

  auto* top = new QHBoxLayout;
  top->setSpacing(kSpaceM);
  icon_ = new QLabel(card);
  icon_->setFixedSize(56, 56);
  top->addWidget(icon_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = MakeLabel(QString(), Role::Subtitle, card, false);
  info_ = MakeLabel(QString(), Role::Body, card, true);
  info_->setStyleSheet(QStringLiteral("color: %1;").arg(Css(kTextMuted)));
  info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  texts->addWidget(title_);
  texts->addWidget(info_, 1);
  top->addLayout(texts, 1);
  box->addLayout(top, 1);

  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(kSpaceS);
  level_ = MakeLabel(QString(), Role::Body, card, false);
  level_->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(Css(kPrimaryDark)));
  bottom->addWidget(level_);
  cost_ = MakeLabel(QString(), Role::Muted, card, false);
  cost_->setObjectName(QStringLiteral("upgradeCost"));
  bottom->addWidget(cost_);
  toDoTimeBox_ = new QFrame(card);
  toDoTimeBox_->setObjectName(QStringLiteral("toDoTimeBox"));
  toDoTimeBox_->setStyleSheet(QStringLiteral("#toDoTimeBox { background: %1; border-radius: %2px; }")
                                  .arg(Css(QColor(0xFF, 0xEC, 0xD6)))
                                  .arg(kRadiusS));
  auto* todoBox = new QHBoxLayout(toDoTimeBox_);
  todoBox->setContentsMargins(kSpaceS, 3, kSpaceS, 3);
  toDoTime_ = MakeLabel(QString(), Role::Body, toDoTimeBox_, false);
  toDoTime_->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(Css(kAccentDark)));
  todoBox->addWidget(toDoTime_);
  toDoTimeBox_->hide();
  bottom->addWidget(toDoTimeBox_);
  bottom->addStretch(1);
  button_ = MakeButton(QString(), Role::PrimaryButton, card);
  SetButtonMinWidth(button_, 96);
  connect(button_, &QPushButton::clicked, this, [this] { OnClickUp(); });
  bottom->addWidget(button_);
  box->addLayout(bottom);
}

// id_ must be set before RefreshDay runs, since that compares it with the company's running
// upgrade.
void UpgradePrefab::SetData(int id) {
  id_ = id;
  const QString idText = QString::number(id);
  // Rendered for the sharpest screen: the row is made before it is first on one.
  icon_->setPixmap(theme::SvgPixmap(QStringLiteral(":/images/upgrade") + idText + QStringLiteral(".svg"), QSize(56, 56),
                                    qApp->devicePixelRatio()));
  title_->setText(Text("Upgrade.title" + std::to_string(id)));
  // Drawn once, with the level of this moment; it keeps that figure until the screen is rebuilt.
  const auto value = upgradeValue.find(id);
  // The figure in the info text is the step from upgradeValue times the current level: upgrade 3
  // at level 2 gives 25 * 2 = 50. Level 0, or an id without an entry in the map, gives 0.
  const long long amount = (value == upgradeValue.end() ? 0LL : value->second) *
                           (long long)LevelOf(*DataManager::instance->save->company, id);
  info_->setText(ui::KeepTogether(Q(Format(RawText("Upgrade.info" + std::to_string(id)), amount))));
  button_->setText(Text("Upgrade.button"));
  RefreshDay();
  // The id in the key tells the rows' listeners apart. The callback holds a bare this, so the
  // life_ token is handed over with it.
  DataManager::instance->RegisterDayEvent(
      "UpgradePrefab" + std::to_string(id), [this] { RefreshDay(); }, life_);
}

// The row has two faces: the running upgrade shows its days left and hides the price, any other
// shows its level and the price of the next one.
void UpgradePrefab::RefreshDay() {
  const Company& c = *DataManager::instance->save->company;
  if (c.upgradeID == id_) {
    // isHidden reads the widget's own flag, not whether it is on screen, so these switches also
    // work while the page is not showing.
    if (toDoTimeBox_->isHidden()) toDoTimeBox_->show();
    panels::SetText(toDoTime_, Q(Format(RawText("Upgrade.doneIn"), c.upgradeDay)));
    if (!cost_->isHidden()) cost_->hide();
  } else {
    if (!toDoTimeBox_->isHidden()) toDoTimeBox_->hide();
    const int level = LevelOf(c, id_);
    panels::SetText(level_, Q(Format(RawText("Upgrade.level"), level)));
    // What the next level takes, before the player presses the button.
    const long long price = (long long)Company::UpgradePrice(level);
    // The price is looked up by the level already reached, not by the one being bought.
    panels::SetText(cost_, Q(Format(RawText("Upgrade.cost"), panels::Money(double(price)), c.UpgradeDays(id_))));
    if (cost_->isHidden()) cost_->show();
  }
  // One upgrade at a time: while one runs, no row offers to start another.
  const bool offered = c.upgradeDay < 1;
  // A button starts out enabled with no description, so nothing is touched until the state really
  // changes. The description gives screen readers the reason for a disabled button.
  if (button_->isEnabled() != offered) {
    button_->setEnabled(offered);
    button_->setAccessibleDescription(offered ? QString() : Text("Upgrade.upgradeHas"));
  }
}

void UpgradePrefab::OnClickUp() {
  DataManager& dm = *DataManager::instance;
  dm.log().Debug("升级点击");
  const Company& c = *dm.save->company;
  // Two cases skip the question: Check objects, and Execute is run for the message it shows, or
  // there is no SupportManager to ask with, and the command runs unconfirmed.
  if (dm.Check(cmd::StartUpgrade{id_}) || !SupportManager::instance) {
    dm.Execute(cmd::StartUpgrade{id_});  // shows why not
    return;
  }
  // The price is asked first: what it costs in all, how long it takes and the cash it leaves.
  const int level = LevelOf(c, id_);
  const long long cost = TruncToInt(Company::UpgradePrice(level));
  // The title names the level to be reached, so a row at level 2 asks about level 3. The cash is
  // cast to a whole number before the cost is taken off.
  const std::string info = Format(RawText("Upgrade.askInfo"), RawText("Upgrade.title" + std::to_string(id_)), level + 1,
                                  c.UpgradeDays(id_), Format(RawText("moneyVal"), panels::ExactMoney(cost)),
                                  Format(RawText("moneyVal"), panels::ExactMoney((long long)c.money - cost)));
  std::weak_ptr<int> alive = life_;
  SupportManager::instance->SetConfirmForGame(RawText("Upgrade.askTitle"), info, [this, alive](const DayContext& ctx) {
    // The answer may come after the row is gone, so the token is tested before id_ or RefreshDay
    // is reached through this. Execute decides anew at that moment, and the row redraws only if
    // the command was applied.
    if (alive.expired() || !ctx.owner) return;
    // The price leaves the cash box: the header and the other rows are told at once.
    if (ctx.owner->Execute(cmd::StartUpgrade{id_}).applied()) RefreshDay();
  });
}

UpgradePanel::UpgradePanel(QWidget* parent) : QWidget(parent) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  upgradeContent_ = new panels::ListContent;
  upgradeContent_->onResize = [this] { LayoutRows(); };
  listArea_ = panels::MakeListArea(upgradeContent_, this);
  box->addWidget(listArea_);
}

// Ids run from 1 to the size of the company's map, which relies on its keys being consecutive from
// 1. A second call would append a second set of rows.
void UpgradePanel::Start() {
  const Company& c = *DataManager::instance->save->company;
  QWidget* tabStop = listArea_;
  for (int id = 1; id <= int(c.upgrade.size()); ++id) {
    auto* row = new UpgradePrefab(upgradeContent_);
    // The returned widget is the anchor for the next row, so Tab walks the rows from top to
    // bottom.
    tabStop = panels::ChainTabStops(tabStop, row);
    upgradeList_.push_back(row);
    row->SetData(id);
    row->show();
  }
  // The rows sit in no layout, so the scrolling height has to be set by hand. LayoutRows is then
  // called directly, as the content may already have its width and send no further resize.
  upgradeContent_->setFixedHeight(panels::kUpgradeRowHeight * int(upgradeList_.size()));
  LayoutRows();
  DataManager& dm = *DataManager::instance;
  dm.RegisterRefreshEvent(
      "UpgradePanel", [this](const std::string& item) { RefreshNow(item); }, life_);
  // The panel's own RefreshDay is empty; the rows redraw through the day listeners they registered
  // in SetData.
  dm.RegisterDayEvent(
      "UpgradePanel", [this] { RefreshDay(); }, life_);
}

void UpgradePanel::RefreshNow(const std::string& item) {
  // An upgrade started on one row changes what every row offers.
  if (item != "money") return;
  for (UpgradePrefab* row : upgradeList_) row->RefreshDay();
}

// Row i starts at i times the row height, so the third row lies two heights down. Before Start the
// list is empty and a resize does nothing.
void UpgradePanel::LayoutRows() {
  const int w = upgradeContent_->width();
  for (std::size_t i = 0; i < upgradeList_.size(); ++i)
    upgradeList_[i]->setGeometry(0, int(i) * panels::kUpgradeRowHeight, w, panels::kUpgradeRowHeight);
}

}  // namespace qf
