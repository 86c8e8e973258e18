// The applicant detail dialog.
#include "ui/panels/employee_confirm.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/data_manager.h"
#include "i18/format.h"
#include "ui/panels/panel_common.h"
#include "ui/theme.h"

namespace qf {

using panels::Q;
using panels::RawText;
using panels::Text;

// Builds the whole dialog once with empty value labels and buttons; InitText later fills in one
// applicant. The captions of the four figures are set here, the rest of the wording there. The
// three buttons only lead to the handlers below, and of these SureConfirm alone sends a command to
// the game.
EmployeeConfirm::EmployeeConfirm(QWidget* layer) : PanelDialog(layer) {
  using namespace theme;
  auto* head = new QHBoxLayout;
  title_ = MakeLabel(QString(), Role::Muted, card(), false);
  head->addWidget(title_, 1);
  // Closing by the corner leaves the applicant waiting, like the cancel button.
  close_ = MakeButton(QStringLiteral("✕"), Role::FlatButton, card());
  close_->setFixedSize(kTouch, kTouch);
  close_->setStyleSheet(QStringLiteral("padding: 0; color: %1;").arg(Css(kTextMuted)));
  head->addWidget(close_);
  body()->addLayout(head);
  nameText_ = MakeLabel(QString(), Role::Title, card(), false);
  body()->addWidget(nameText_);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(kSpaceM);
  grid->setVerticalSpacing(kSpaceXS);
  int row = 0;
  // Captures row by reference, so the order of the calls below is the order on screen: salary
  // takes row 0, skill row 1, age row 2, gender row 3.
  auto line = [&](const QString& caption) {
    grid->addWidget(MakeLabel(caption, Role::Muted, card(), false), row, 0);
    QLabel* value = MakeLabel(QString(), Role::Body, card(), false);
    value->setStyleSheet(QStringLiteral("font-weight: 700;"));
    grid->addWidget(value, row, 1);
    ++row;
    return value;
  };
  payText_ = line(Text("Employee.colSalary"));
  skillText_ = line(Text("Employee.colSkill"));
  ageText_ = line(Text("Employee.colAge"));
  genderText_ = line(Text("Employee.colGender"));
  grid->setColumnStretch(1, 1);
  body()->addLayout(grid);

  // Waiting time, then marriage and children, as small chips: two lines, so that a long wait
  // ("Waiting 14 days") is never cut in the narrowest window.
  auto* waiting = new QHBoxLayout;
  auto* family = new QHBoxLayout;
  for (QHBoxLayout* chipLine : {waiting, family}) chipLine->setSpacing(kSpaceS);
  auto chip = [&](QHBoxLayout* into) {
    QLabel* l = MakeLabel(QString(), Role::Body, card(), false);
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 11px; padding: 2px 10px;")
                         .arg(Css(kPrimaryLight), Css(kPrimaryDark)));
    into->addWidget(l);
    return l;
  };
  replyTimeText_ = chip(waiting);
  marriedText_ = chip(family);
  borneText_ = chip(family);
  // The stretch has to follow the chips: it takes up the spare width on the right and keeps them
  // at their own size on the left.
  for (QHBoxLayout* chipLine : {waiting, family}) {
    chipLine->addStretch(1);
    body()->addLayout(chipLine);
  }

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(kSpaceS);
  cancel_ = MakeButton(QString(), Role::SecondaryButton, card());
  sure_ = MakeButton(QString(), Role::PrimaryButton, card());
  buttons->addWidget(cancel_, 1);
  buttons->addWidget(sure_, 1);
  body()->addSpacing(kSpaceS);
  body()->addLayout(buttons);

  connect(sure_, &QPushButton::clicked, this, [this] { SureConfirm(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { CancelConfirm(); });
  connect(close_, &QPushButton::clicked, this, [this] { RejectConfirm(); });
}

// Needs a real person, since the pointer is dereferenced unchecked; the row's OnClickOne returns
// early when it has none. The dialog shares ownership, so the applicant stays valid here even if
// the row is given to someone else.
void EmployeeConfirm::InitText(std::shared_ptr<Employee> employee) {
  employee_ = std::move(employee);
  HoldClock();
  const Employee& e = *employee_;
  title_->setText(Text("Employee.detailTitle"));
  nameText_->setText(panels::ShownName(e.name));
  payText_->setText(QString::number(e.salary));
  skillText_->setText(QString::number(e.skill));
  ageText_->setText(QString::number(e.age));
  replyTimeText_->setText(Q(Format(RawText("Employee.day"), e.enter)));
  genderText_->setText(Text(e.gender == Employee::Gender::MAN ? "Employee.man" : "Employee.women"));
  marriedText_->setText(Text(e.married ? "Employee.marriedYes" : "Employee.marriedNo"));
  borneText_->setText(Text(e.borne ? "has" : "lack"));
  cancel_->setText(Text("Main.cancelButton"));
  sure_->setText(Text("Employee.hireSure"));
  // The button shows only a cross, so screen readers get the cancel caption instead. This must
  // come after cancel_ has its text, or the name would be empty.
  close_->setAccessibleName(cancel_->text());
  FocusOnOpen(sure_);
}

// Closes first and hires second; if Close() returns false, no command is sent. employee_ is read
// after the close, so the dialog object must outlive that call.
void EmployeeConfirm::SureConfirm() {
  if (!Close()) return;
  if (employee_ && DataManager::instance) DataManager::instance->Execute(cmd::Hire{employee_});
}

// Despite the name, nobody is turned down here: cmd::Reject is sent by the row's second button.
void EmployeeConfirm::RejectConfirm() {
  if (!Close()) return;
}

void EmployeeConfirm::CancelConfirm() {
  if (!Close()) return;
}

}  // namespace qf
