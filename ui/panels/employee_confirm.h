// The applicant detail dialog: the person's particulars, hire or go back. Holds the day clock.
#pragma once

#include <memory>

#include "ui/panels/panel_dialog.h"

class QLabel;
class QPushButton;

namespace qf {

class Employee;

// Used in two steps: the constructor takes the layer the dialog lies on, then InitText() supplies
// the person, as the row's OnClickOne() does.
class EmployeeConfirm : public panels::PanelDialog {
  Q_OBJECT
 public:
  explicit EmployeeConfirm(QWidget* layer);
  // Fills the texts and holds the clock until a button closes the dialog.
  void InitText(std::shared_ptr<Employee> employee);
  void SureConfirm();
  void RejectConfirm();
  void CancelConfirm();
  void OnEnter() override { SureConfirm(); }
  // Escape is tied to CancelConfirm() and not to RejectConfirm(), so keep the two apart when
  // changing either.
  void OnEscape() override { CancelConfirm(); }

  // This refers to the member itself; copy the pointer if the person is needed after the dialog is
  // gone.
  const std::shared_ptr<Employee>& employee() const { return employee_; }
  QLabel* nameText() const { return nameText_; }
  QLabel* payText() const { return payText_; }
  QLabel* skillText() const { return skillText_; }
  QLabel* ageText() const { return ageText_; }
  QLabel* replyTimeText() const { return replyTimeText_; }
  QLabel* genderText() const { return genderText_; }
  QLabel* marriedText() const { return marriedText_; }
  QLabel* borneText() const { return borneText_; }
  QPushButton* cancel() const { return cancel_; }
  QPushButton* sure() const { return sure_; }
  QPushButton* closeButton() const { return close_; }

 private:
  // Shared, so a person held here stays alive even if the other holders let go meanwhile.
  std::shared_ptr<Employee> employee_;
  // The widget pointers start null and the getters above return them unchecked.
  QLabel* title_ = nullptr;
  QLabel* nameText_ = nullptr;
  QLabel* payText_ = nullptr;
  QLabel* skillText_ = nullptr;
  QLabel* ageText_ = nullptr;
  QLabel* replyTimeText_ = nullptr;
  QLabel* genderText_ = nullptr;
  QLabel* marriedText_ = nullptr;
  QLabel* borneText_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* sure_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace qf
