// One employee row.
#include "ui/panels/employee_prefab.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStringList>
#include <QPainter>
#include <algorithm>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "i18/format.h"
#include "platform/log.h"
#include "ui/panels/employee_confirm.h"
#include "ui/panels/panel_common.h"
#include "ui/panels/panel_dialog.h"
#include "ui/panels/panel_widgets.h"
#include "ui/theme.h"

namespace qf {

using panels::Q;
using panels::RawText;
using panels::Text;

namespace {
// The row's name for screen readers is read from the row when asked, so a redraw costs nothing.
class RowAccessible final : public QAccessibleWidget {
 public:
  explicit RowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::ListItem) {}
  // The cast holds because the factory below makes this object only for widgets whose class name
  // matches EmployeePrefab. Other kinds of text keep the base class's answer.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return static_cast<const EmployeePrefab*>(widget())->Describe();
    return QAccessibleWidget::text(t);
  }
};

// Qt asks the installed factories by class name, and a null answer lets it go on to the others.
// The name is a plain string with its namespace, so renaming or moving the class without changing
// it here would quietly lose the row's description.
QAccessibleInterface* RowAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("qf::EmployeePrefab") && object && object->isWidgetType())
    return new RowAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

// Fonts and their metrics, made once: building them in every paint showed up in list scrolling.
struct RowFonts {
  QFont chip = theme::Font(theme::kFontSmall, QFont::DemiBold);
  QFont name = theme::Font(theme::kFontBody + 1, QFont::Bold);
  QFont small = theme::Font(theme::kFontSmall);
  QFont figure = theme::Font(theme::kFontBody, QFont::Bold);
  QFont button = theme::Font(theme::kFontBody, QFont::DemiBold);
  QFontMetrics chipFm{chip};
  QFontMetrics nameFm{name};
  QFontMetrics smallFm{small};
  QFontMetrics figureFm{figure};
  QFontMetrics buttonFm{button};
};
// Built on the first call and not at program start, because fonts need the application object to
// exist.
const RowFonts& Fonts() {
  // Never destroyed: a font must not be torn down after the application has dropped its font data.
  static const RowFonts* fonts = new RowFonts;
  return *fonts;
}
}  // namespace

// The captions are read once, here, and UpdateTurn() does not renew them, so a change of language
// needs new rows.
EmployeePrefab::EmployeePrefab(QWidget* parent) : BasePrefab(parent) {
  captions_[0] = Text("Employee.colSalary");
  captions_[1] = Text("Employee.colSkill");
  captions_[2] = Text("Employee.colAge");
  // A local static runs its initialiser once, so the first row installs the factory for the whole
  // process and later rows add no duplicates.
  static const bool described = [] {
    QAccessible::installFactory(&RowAccessibleFactory);
    return true;
  }();
  (void)described;
}

void EmployeePrefab::EnsureActions() {
  // The two buttons are made together, so the first pointer answers for both.
  if (actions_[0]) return;
  for (int which = 1; which <= 2; ++which) {
    auto* action = new panels::RowAction(this);
    connect(action, &QAbstractButton::clicked, this, [this, which] {
      // Asked again at the click, since the person's state may have changed after the button was
      // last placed.
      if (!offersButton(which)) return;
      if (which == 1) OnClickOne();
      else OnClickTwo();
    });
    actions_[which - 1] = action;
  }
  // The row may have been drawn long before the buttons are made, so they take over the current
  // texts here; UpdateTurn() would return early for an unchanged person.
  actions_[0]->setText(button1Text_);
  actions_[1]->setText(button2Text_);
  PlaceActions();
}

QAbstractButton* EmployeePrefab::action(int which) {
  if (which != 1 && which != 2) return nullptr;
  EnsureActions();
  return actions_[which - 1];
}

QString EmployeePrefab::Describe() const {
  return QStringList{nameText_,
                     genderText_,
                     captions_[0] + QLatin1Char(' ') + payText_,
                     captions_[1] + QLatin1Char(' ') + skillText_,
                     captions_[2] + QLatin1Char(' ') + ageText_,
                     statusText_}
      .join(QStringLiteral(", "));
}

// A member of staff's buttons are offered while the game would take them. The row is repainted and
// hit-tested far more often than its person changes, so this is asked only when the drawn state does.
bool EmployeePrefab::GameTakes(int which) const {
  if (type_ != 1 || !employee_ || !DataManager::instance) return true;
  const Command press = which == 1 ? Command(cmd::Dismiss{employee_}) : Command(cmd::Raise{employee_});
  return !DataManager::instance->Check(press);
}

void EmployeePrefab::PlaceActions() {
  if (!actions_[0]) return;
  for (int which = 1; which <= 2; ++which) {
    panels::RowAction* a = actions_[which - 1];
    if (a->geometry() != ButtonRect(which)) a->setGeometry(ButtonRect(which));
    const bool offered = offersButton(which);
    // isHidden() tells the button's own state even while the row itself is off screen, where
    // isVisible() would be false. The two being equal means the state is wrong: hidden yet
    // offered, or shown yet withheld.
    if (a->isHidden() == offered) a->setVisible(offered);
  }
}

void EmployeePrefab::resizeEvent(QResizeEvent* e) {
  BasePrefab::resizeEvent(e);
  PlaceActions();
}

void EmployeePrefab::SetData(std::shared_ptr<Employee> employee, int type) {
  // Both fields are set before UpdateTurn(), which builds the texts from them. A null person is
  // allowed and ends in Drop() there.
  employee_ = std::move(employee);
  type_ = type;
  Take();
  UpdateTurn();
}

void EmployeePrefab::UpdateTurn() {
  // A person on the last day of notice is gone tomorrow; the row is free for the next one.
  if (!employee_ || employee_->quitting == 1) {
    Drop();
    return;
  }
  const Employee& e = *employee_;
  Drawn now{&e, type_, e.name, e.salary, e.skill, e.age, type_ == 2 ? e.enter : -1, int(e.gender), e.statusText};
  const Drawn& was = drawn_;
  if (now.who == was.who && now.type == was.type && now.name == was.name && now.salary == was.salary &&
      now.skill == was.skill && now.age == was.age && now.enter == was.enter && now.gender == was.gender &&
      now.statusKey == was.statusKey)
    return;

  nameText_ = panels::ShownName(e.name);
  payText_ = QString::number(e.salary);
  skillText_ = QString::number(e.skill);
  ageText_ = QString::number(e.age);
  // An applicant has no status of work yet; the row shows how long the person has been waiting.
  statusText_ = type_ == 2 ? Q(Format(RawText("Employee.day"), e.enter)) : Text(e.statusText);
  genderText_ = Text(e.gender == Employee::Gender::MAN ? "Employee.man" : "Employee.women");
  if (type_ == 2) {
    button1Text_ = Text("Employee.employ");
    button2Text_ = Text("Employee.reject");
  } else if (type_ == 1) {
    button1Text_ = Text("Employee.dismiss");
    button2Text_ = Text("Employee.raises");
  } else {
    DataManager::instance->log().Error("未知 Key");
  }
  drawn_ = std::move(now);
  offered_[0] = GameTakes(1);
  offered_[1] = GameTakes(2);
  if (!offered_[0]) button1Text_.clear();
  if (!offered_[1]) button2Text_.clear();
  if (QAccessible::isActive()) EnsureActions();  // a screen reader lists the buttons of every row
  if (actions_[0]) {
    actions_[0]->setText(button1Text_);
    actions_[1]->setText(button2Text_);
    PlaceActions();
  }
  UpdateIfOnScreen();
}

void EmployeePrefab::OnClickOne() {
  if (!employee_) return;
  if (type_ == 2) {
    auto* confirm = new EmployeeConfirm(panels::DialogLayerFor(this));
    confirm->InitText(employee_);
  } else if (type_ == 1) {
    AskToDismiss();
  }
}

// A dismissal cannot be taken back, so it is asked first, with the name and the salary; Cancel
// is the box's default. The answer may come after the row has been given to someone else, so it
// holds the person, not the row; it belongs to the game in play, and the stack drops it when another
// game has taken that one's place.
void EmployeePrefab::AskToDismiss() {
  if (!offersButton(1) || !SupportManager::instance) return;
  std::shared_ptr<Employee> person = employee_;
  const std::string salary = Format(RawText("moneyVal"), panels::ExactMoney(person->salary));
  const std::string name = panels::ShownName(person->name).toStdString();
  auto dismiss = [person](const DayContext& ctx) {
    if (ctx.owner) ctx.owner->Execute(cmd::Dismiss{person});
  };
  SupportManager::instance->SetDestructiveConfirmForGame(Format(RawText("Employee.dismissAskTitle"), name),
                                                         Format(RawText("Employee.dismissAskInfo"), name, salary),
                                                         RawText("Employee.dismiss"), std::move(dismiss));
}

void EmployeePrefab::OnClickTwo() {
  if (!employee_) return;
  DataManager& dm = *DataManager::instance;
  if (type_ == 2) {
    dm.Execute(cmd::Reject{employee_});
  } else if (type_ == 1 && dm.Execute(cmd::Raise{employee_}).applied()) {
    UpdateTurn();
  }
}

QRect EmployeePrefab::ButtonRect(int which) const {
  using namespace theme;
  // Each button as wide as its caption needs (never below a fingertip), on the right of the card.
  const RowFonts& f = Fonts();
  auto widthOf = [&](const QString& caption) {
    return std::clamp(f.buttonFm.horizontalAdvance(caption) + 2 * kSpaceS, kTouch + kSpaceS, 112);
  };
  const int right = width() - kSpaceM - 6;
  const int top = (height() - kTouch) / 2;
  const int w2 = widthOf(button2Text_);
  if (which == 2) return {right - w2, top, w2, kTouch};
  const int w1 = widthOf(button1Text_.isEmpty() ? button2Text_ : button1Text_);
  return {right - w2 - kTouchGap - w1, top, w1, kTouch};
}

int EmployeePrefab::HitButton(const QPoint& pos) const {
  if (offersButton(1) && ButtonRect(1).contains(pos)) return 1;
  if (offersButton(2) && ButtonRect(2).contains(pos)) return 2;
  return 0;
}

void EmployeePrefab::mousePressEvent(QMouseEvent* e) {
  pressed_ = e->button() == Qt::LeftButton ? HitButton(e->position().toPoint()) : 0;
  if (pressed_) update(ButtonRect(pressed_));
  e->accept();
}

void EmployeePrefab::mouseReleaseEvent(QMouseEvent* e) {
  const int was = pressed_;
  // Cleared before the click is handled, so the row no longer counts as pressed while a dialog
  // opens or the texts change.
  pressed_ = 0;
  if (was) update(ButtonRect(was));
  // A click needs press and release on the same button; sliding off before letting go cancels it.
  // HitButton() is asked afresh, so a button withdrawn in between does nothing.
  if (was && e->button() == Qt::LeftButton && HitButton(e->position().toPoint()) == was) {
    if (was == 1) OnClickOne();
    else OnClickTwo();
  }
  e->accept();
}

void EmployeePrefab::leaveEvent(QEvent*) {
  if (pressed_) {
    // The repaint is asked for first, because the rectangle depends on pressed_.
    update(ButtonRect(pressed_));
    pressed_ = 0;
  }
}

void EmployeePrefab::paintEvent(QPaintEvent*) {
  using namespace theme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(kSpaceM + 0.5, 1.5, -kSpaceM - 0.5, -1.5);
  p.setPen(QPen(kDivider, 1));
  p.setBrush(kSurface);
  p.drawRoundedRect(card, kRadiusM, kRadiusM);

  // Three short lines left of the buttons: name and gender; salary and skill; age and status.
  const RowFonts& f = Fonts();
  const int left = kSpaceM + kSpaceM;
  const int right = ButtonRect(1).left() - kSpaceS;
  const int room = std::max(0, right - left);
  const int top = (height() - kTouch) / 2;
  const int line1 = top - 1, line2 = top + 17, line3 = top + 33;

  const int genderW = f.smallFm.horizontalAdvance(genderText_);
  const int nameRoom = std::max(0, room - genderW - kSpaceS);
  const QString name = f.nameFm.elidedText(nameText_, Qt::ElideRight, nameRoom);
  p.setFont(f.name);
  p.setPen(kText);
  p.drawText(QRect(left, line1, nameRoom, 18), Qt::AlignLeft | Qt::AlignVCenter, name);
  p.setFont(f.small);
  p.setPen(kTextMuted);
  p.drawText(QRect(left + f.nameFm.horizontalAdvance(name) + kSpaceS, line1, genderW + 2, 18),
             Qt::AlignLeft | Qt::AlignVCenter, genderText_);

  // A caption in grey and its figure in bold; returns where the next one may start.
  auto figure = [&](int x, int y, const QString& caption, const QString& value, const QColor& color) {
    p.setFont(f.small);
    p.setPen(kTextMuted);
    const int cw = f.smallFm.horizontalAdvance(caption);
    p.drawText(QRect(x, y, cw + 1, 16), Qt::AlignLeft | Qt::AlignVCenter, caption);
    p.setFont(f.figure);
    p.setPen(color);
    const int vw = f.figureFm.horizontalAdvance(value);
    p.drawText(QRect(x + cw + kSpaceXS, y, vw + 1, 16), Qt::AlignLeft | Qt::AlignVCenter, value);
    return x + cw + kSpaceXS + vw + kSpaceM;
  };
  figure(figure(left, line2, captions_[0], payText_, kAccentDark), line2, captions_[1], skillText_, kText);
  const int statusX = figure(left, line3, captions_[2], ageText_, kText);

  // The status in the colour of what the person is doing.
  QColor statusColor = kPrimaryDark;
  if (type_ == 1 && employee_) {
    switch (employee_->status) {
      case Employee::Status::LEAVE: statusColor = kDanger; break;
      case Employee::Status::MARRIAGE_LEAVE:
      case Employee::Status::MATERNITY_LEAVE: statusColor = kAccentDark; break;
      default: break;
    }
  } else if (type_ == 2) {
    statusColor = kTextMuted;
  }
  const int statusRoom = std::max(0, right - statusX);
  p.setFont(f.chip);
  p.setPen(statusColor);
  p.drawText(QRect(statusX, line3, statusRoom, 16), Qt::AlignLeft | Qt::AlignVCenter,
             f.chipFm.elidedText(statusText_, Qt::ElideRight, statusRoom));

  // The two actions: the dismissive one light with red text, the other filled green.
  p.setFont(f.button);
  for (int which = 1; which <= 2; ++which) {
    if (!offersButton(which)) continue;
    const QRect r = ButtonRect(which);
    const bool negative = (type_ == 1 && which == 1) || (type_ == 2 && which == 2);
    QColor fill = negative ? kSurfaceAlt : kPrimary;
    if (pressed_ == which) fill = fill.darker(112);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(r), kRadiusS, kRadiusS);
    p.setPen(negative ? kDanger : kTextOnPrimary);
    p.drawText(r, Qt::AlignCenter, which == 1 ? button1Text_ : button2Text_);
  }
}

}  // namespace qf
