// One row of the employee list: a person's figures and two actions, painted in one go.
#pragma once

#include <QString>

class QAbstractButton;
#include <memory>
#include <string>

#include "ui/panels/base_prefab.h"

namespace qf {

class Employee;

namespace panels {
class RowAction;
}

class EmployeePrefab : public BasePrefab {
  Q_OBJECT
 public:
  explicit EmployeePrefab(QWidget* parent = nullptr);
  // `type`: 1 staff, 2 applicants (the panel's showType).
  void SetData(std::shared_ptr<Employee> employee, int type);
  void UpdateTurn() override;
  void OnClickOne();  // staff: asks before the dismissal
  void OnClickTwo();

  int type() const { return type_; }
  const std::shared_ptr<Employee>& employee() const { return employee_; }
  const QString& nameText() const { return nameText_; }
  const QString& payText() const { return payText_; }
  const QString& skillText() const { return skillText_; }
  const QString& ageText() const { return ageText_; }
  const QString& statusText() const { return statusText_; }
  const QString& genderText() const { return genderText_; }
  const QString& button1Text() const { return button1Text_; }
  const QString& button2Text() const { return button2Text_; }
  // Where the two buttons are drawn, in row coordinates.
  QRect ButtonRect(int which) const;
  // Whether a button is offered: a person already leaving can be neither dismissed again nor kept
  // by a raise. Asked of the game whenever the row's person or status changes, and kept.
  bool offersButton(int which) const { return (which == 1 || which == 2) && offered_[which - 1]; }
  // The row's two buttons for the keyboard and screen readers (the row paints them). They are
  // made on first need (a screen reader, the Tab key), so a long list costs no extra widgets.
  QAbstractButton* action(int which);
  bool hasActions() const { return actions_[0] != nullptr; }
  // The row's texts as one line, in the order they are drawn: its name for screen readers.
  QString Describe() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void AskToDismiss();
  bool GameTakes(int which) const;
  int HitButton(const QPoint& pos) const;
  void PlaceActions();
  void EnsureActions();

  int type_ = 0;
  std::shared_ptr<Employee> employee_;
  QString nameText_, payText_, skillText_, ageText_, statusText_, genderText_;
  QString button1Text_, button2Text_;
  bool offered_[2] = {true, true};  ///< offersButton, as GameTakes said when the row was last drawn
  QString captions_[3];             ///< salary, skill, age headings, in the language of the screen
  // What the texts were drawn from, so an unchanged person costs a few comparisons a day.
  struct Drawn {
    const Employee* who = nullptr;
    int type = 0;
    std::string name;
    int salary = 0, skill = 0, age = 0, enter = -1, gender = -1;
    std::string statusKey;
  } drawn_;
  int pressed_ = 0;
  panels::RowAction* actions_[2] = {nullptr, nullptr};
};

}  // namespace qf
