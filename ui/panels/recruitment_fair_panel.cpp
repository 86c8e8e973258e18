// The recruitment fair chooser.
#include "ui/panels/recruitment_fair_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "i18/format.h"
#include "ui/panels/panel_common.h"
#include "ui/panels/panel_widgets.h"
#include "ui/line_breaks.h"
#include "ui/theme.h"

namespace qf {

using panels::Q;
using panels::RawText;
using panels::Text;

// Builds a chooser for a fair's length and one of six levels, then turns the pick into a
// `cmd::OpenFair`. The arrow buttons change `length_` and redraw its label, while a level button
// goes to `LevelConfirm`, which checks the command and either closes with the refusal or asks the
// player to confirm the price. `InitText` has to follow construction: it holds the clock, stores
// the callback and fills the length label, which is created empty.
RecruitmentFairPanel::RecruitmentFairPanel(QWidget* layer) : PanelDialog(layer) {
  using namespace theme;
  body()->addWidget(MakeLabel(Text("Fair.title"), Role::Title, card(), false));
  QLabel* info = MakeLabel(ui::KeepTogether(Text("Fair.info")), Role::Muted, card(), true);
  body()->addWidget(info);

  auto* lengthRow = new QHBoxLayout;
  down_ = MakeButton(QStringLiteral("−"), Role::SecondaryButton, card());
  up_ = MakeButton(QStringLiteral("+"), Role::SecondaryButton, card());
  for (auto* b : {down_, up_}) {
    b->setFixedSize(kTouch + 8, kTouch);
    b->setStyleSheet(QStringLiteral("font-size: 22px; padding: 0;"));
  }
  lengthText_ = MakeLabel(QString(), Role::Subtitle, card(), false);
  lengthText_->setAlignment(Qt::AlignCenter);
  lengthRow->addWidget(down_);
  // The stretch of 1 gives the label all the spare width, so the two fixed-size buttons keep their
  // places as the text changes.
  lengthRow->addWidget(lengthText_, 1);
  lengthRow->addWidget(up_);
  body()->addLayout(lengthRow);

  auto* grid = new QGridLayout;
  grid->setSpacing(kSpaceS);
  for (int i = 0; i < 6; ++i) {
    // Money levels in green, ticket levels in orange. Painted buttons wrap a line that does not fit
    // the narrowest window rather than cut it at both ends.
    auto* b = new panels::FillButton(card());
    b->setText(Text("Fair.level" + std::to_string(i + 1)));
    b->SetFill(i < 3 ? kPrimary : kAccentDark);
    b->SetTextColor(kTextOnPrimary);
    b->SetPixelSize(kFontSmall + 1);
    b->setFocusPolicy(Qt::TabFocus);
    b->setMinimumHeight(58);
    // With the width hint ignored, a long caption cannot widen its column.
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Copied for the lambda, which runs long after the loop has ended. Levels count from 1 and
    // `levels_` from 0, so i = 3 is level 4, in row 1, column 1.
    const int level = i + 1;
    connect(b, &QAbstractButton::clicked, this, [this, level] { LevelConfirm(level); });
    levels_[std::size_t(i)] = b;
    grid->addWidget(b, i / 2, i % 2);
  }
  body()->addLayout(grid);
  cancel_ = MakeButton(Text("Fair.cancel"), Role::SecondaryButton, card());
  body()->addWidget(cancel_);

  connect(up_, &QPushButton::clicked, this, [this] { OnClickUpLength(); });
  connect(down_, &QPushButton::clicked, this, [this] { OnClickDownLength(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { CancelConfirm(); });
}

void RecruitmentFairPanel::InitText(std::function<void(const Outcome&)> callback) {
  HoldClock();
  callback_ = std::move(callback);
  DrawLength();
  // No one choice is the default here: each costs money or tickets, so Enter takes the one in focus.
  FocusOnOpen(levels_[0]);
}

void RecruitmentFairPanel::OnClickUpLength() {
  // Stops at `INT_MAX`, since one more step would overflow a signed int.
  if (length_ < INT_MAX) length_ += 1;
  DrawLength();
}

void RecruitmentFairPanel::OnClickDownLength() {
  // A fair lasts at least one month: from 1, max(1, 0) leaves 1.
  length_ = std::max(1, length_ - 1);
  DrawLength();
}

void RecruitmentFairPanel::DrawLength() { lengthText_->setText(Q(Format(RawText("Employee.keepLength"), length_))); }

void RecruitmentFairPanel::LevelConfirm(int level) {
  if (closed()) return;
  DataManager& dm = *DataManager::instance;
  SaveData* game = dm.save.get();
  const Company& c = *game->company;
  // `Check` tries the same command that would be executed. Without a `SupportManager` there is
  // nothing to ask through, so the command then runs without a question.
  if (dm.Check(cmd::OpenFair{length_, level}) || !SupportManager::instance) {
    if (!Close()) return;
    const Outcome refused = dm.Execute(cmd::OpenFair{length_, level});  // shows why not
    if (callback_) callback_(refused);
    return;
  }
  // What the fair takes is asked first; cancelling it leaves the chooser open for another choice.
  const int length = length_;
  const long long cost = Company::RecruitmentFairCost(length, level);
  const int tickets = Company::RecruitmentFairTickets(level);
  auto money = [](long long v) { return Format(RawText("moneyVal"), panels::ExactMoney(v)); };
  // Subtracted in 64 bits: 5000 in cash and a cost of 1200 leave 3800.
  const std::string cashLeft = money((long long)c.money - cost);
  const std::string info = tickets > 0 ? Format(RawText("Fair.askTickets"), level, length, tickets,
                                                game->recruitmentFair - tickets, cashLeft)
                                       : Format(RawText("Fair.askMoney"), level, length,
                                                money(Company::RecruitmentFairCost(1, level)), money(cost), cashLeft);
  QPointer<RecruitmentFairPanel> self(this);
  SupportManager::instance->SetConfirmForGame(RawText("Fair.askTitle"), info,
                                              [self, length, level](const DayContext& ctx) {
                                                // `Close` comes last in the test, so a missing owner
                                                // leaves the chooser open.
                                                if (!self || !ctx.owner || !self->Close()) return;
                                                const Outcome opened = ctx.owner->Execute(cmd::OpenFair{length, level});
                                                if (self->callback_) self->callback_(opened);
                                              });
}

// Closes without running the callback, so the caller hears only of chosen levels. Escape ends up
// here too.
void RecruitmentFairPanel::CancelConfirm() {
  if (!Close()) return;
}

}  // namespace qf
