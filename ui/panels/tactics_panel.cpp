// The tactics tab and its rows.
#include "ui/panels/tactics_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/data_manager.h"
#include "ui/panels/panel_common.h"
#include "ui/panels/panel_widgets.h"
#include "ui/line_breaks.h"
#include "ui/theme.h"

namespace qf {

using panels::Text;

namespace {
// Opacity of the white behind a choice that is not in force; DrawInForce raises the one in force
// to 1.0.
constexpr float kDimmed = 0.333f;
QColor White(float opacity) { return QColor::fromRgbF(1, 1, 1, opacity); }
}  // namespace

TacticPrefab::TacticPrefab(QWidget* parent) : QWidget(parent) {
  using namespace theme;
  QFrame* card = nullptr;
  auto* box = panels::MakeCardRow(this, &card);
  titleText_ = MakeLabel(QString(), Role::Subtitle, card, false);
  infoText_ = MakeLabel(QString(), Role::Body, card, true);
  infoText_->setStyleSheet(
      QStringLiteral("color: %1; font-size: %2px; line-height: 130%;").arg(Css(kTextMuted)).arg(kFontBody + 1));
  infoText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  box->addWidget(titleText_);
  box->addWidget(infoText_, 1);

  // The choices lie on a green strip so that their white backgrounds, dimmed or full, read clearly.
  auto* strip = new QFrame(card);
  strip->setObjectName(QStringLiteral("tacticStrip"));
  strip->setStyleSheet(
      QStringLiteral("#tacticStrip { background: %1; border-radius: %2px; }").arg(Css(kPrimary)).arg(kRadiusS + 2));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(kTouchGap);
  for (int i = 0; i < 4; ++i) {
    auto* b = new panels::FillButton(strip);
    b->SetPixelSize(kFontSmall + 1);
    b->SetFill(White(kDimmed));
    b->SetTextColor(kTextOnPrimary);
    // Buttons are stored from 0 but choices are numbered from 1, as in the text keys and the
    // command. The handler captures this copy by value, so each button keeps its own number after
    // the loop has moved on.
    const int level = i + 1;
    connect(b, &QAbstractButton::clicked, this, [this, level] { OnClickTactic(level); });
    buttons_[std::size_t(i)] = b;
    row->addWidget(b, 1);
  }
  box->addWidget(strip);
}

// Every text comes from the key: "greenPlan" reads Tactics.greenPlan for the title,
// Tactics.greenPlanInfo for the description and Tactics.greenPlanC1 to C4 for the buttons. Clicks
// and the marking use the stored key too, so this must run before the row can be used.
void TacticPrefab::SetData(const std::string& key) {
  key_ = key;
  titleText_->setText(Text("Tactics." + key));
  infoText_->setText(ui::KeepTogether(Text("Tactics." + key + "Info")));
  for (int i = 0; i < 4; ++i) buttons_[std::size_t(i)]->setText(Text("Tactics." + key + "C" + std::to_string(i + 1)));
  DrawInForce();
}

// The pressed button is not marked directly. The command goes out first, then the row reads the
// company again and marks whatever choice holds there.
void TacticPrefab::OnClickTactic(int level) {
  DataManager::instance->Execute(cmd::ChangeTactic{key_, level});
  DrawInForce();
}

// Maps the key to its company field by name. A tactic added to the panel's kKeys needs a branch
// here as well, otherwise it yields 0 and none of its buttons is marked.
int TacticPrefab::ChoiceInForce() const {
  const Company& c = *DataManager::instance->save->company;
  if (key_ == "holidayReturnPlan") return c.holidayReturnPlan;
  if (key_ == "newStarPlan") return c.newStarPlan;
  if (key_ == "greenPlan") return c.greenPlan;
  if (key_ == "normalSeparate") return c.normalSeparate;
  return 0;
}

float TacticPrefab::buttonOpacity(int level) const { return float(button(level)->fill().alphaF()); }

void TacticPrefab::DrawInForce() {
  // The option in force is full white with a check mark, whether it was pressed on this visit or
  // came with a loaded game; a refused press leaves the marking where it was.
  const int inForce = ChoiceInForce();
  for (int i = 0; i < 4; ++i) {
    panels::FillButton* b = buttons_[std::size_t(i)];
    const bool on = inForce == i + 1;
    b->SetFill(White(on ? 1.0f : kDimmed));
    b->SetTextColor(on ? theme::kPrimaryDark : theme::kTextOnPrimary);
    b->SetMarked(on);
    // Qt ignores setChecked on a button that is not checkable, so this comes first. A checkable
    // button also flips its own state when clicked, and setting it again here undoes that flip
    // after a refused press.
    b->setCheckable(true);
    b->setChecked(on);  // read out as "checked" by screen readers
  }
}

TacticsPanel::TacticsPanel(QWidget* parent) : QWidget(parent) {
  using namespace theme;
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, kSpaceS, 0, 0);
  box->setSpacing(kSpaceS);
  title_ = MakeLabel(QString(), Role::Title, this, false);
  title_->setContentsMargins(kSpaceL, 0, kSpaceL, 0);
  box->addWidget(title_);
  tacticContent_ = new panels::ListContent;
  tacticContent_->onResize = [this] { LayoutRows(); };
  listArea_ = panels::MakeListArea(tacticContent_, this);
  box->addWidget(listArea_, 1);
}

// Appends rows without clearing earlier ones, so a second call would stack four more below. Each
// ChainTabStops result is the starting point for the next row, which keeps the keyboard order
// running from the list area down through the rows.
void TacticsPanel::Start() {
  panels::SetText(title_, Text("Menu.tactics"));
  QWidget* tabStop = listArea_;
  for (const char* key : kKeys) {
    auto* row = new TacticPrefab(tacticContent_);
    tabStop = panels::ChainTabStops(tabStop, row);
    tacticList_.push_back(row);
    row->SetData(key);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    row->show();
  }
  tacticContent_->setFixedHeight(panels::kTacticRowHeight * int(tacticList_.size()));
  LayoutRows();
}

// Rows are placed by hand, not by a Qt layout: row i starts at i times the row height and takes
// the full width, so this runs again whenever the content is resized.
void TacticsPanel::LayoutRows() {
  const int w = tacticContent_->width();
  for (std::size_t i = 0; i < tacticList_.size(); ++i)
    tacticList_[i]->setGeometry(0, int(i) * panels::kTacticRowHeight, w, panels::kTacticRowHeight);
}

}  // namespace qf
