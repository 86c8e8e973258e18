// Tab 4 of the main screen: staff and applicants by section, sorting, salary range and job fairs.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/section.h"
#include "ui/panels/employee_confirm.h"
#include "ui/panels/employee_prefab.h"
#include "ui/panels/recruitment_fair_panel.h"

class QLabel;
class QScrollArea;

namespace qf {

class Employee;

namespace panels {
class FillButton;
class ListContent;
class SortButton;
}  // namespace panels

class EmployPanel : public QWidget {
  Q_OBJECT
 public:
  explicit EmployPanel(QWidget* parent = nullptr);
  // The set-up: texts, first list, listeners "EmployPanel", and the staff hint.
  void Start();

  void RefreshDay();
  void RefreshNow(const std::string& item);
  void ChangeType();
  void ChangeSection(int index);
  void RefreshEmployee(int type);
  void UpgradePay(bool isMax);
  void OpenRecruitmentFair();
  EmployeePrefab* GetEmployeePrefab();

  int showType() const { return showType_; }
  int orderType() const { return orderType_; }
  Section showSection() const { return showSection_; }
  // The game list on show: the very staff or applicant list of the saved game.
  std::vector<std::shared_ptr<Employee>>& listsOrigin() const;
  const std::vector<std::shared_ptr<Employee>>& lists() const { return lists_; }
  const std::vector<EmployeePrefab*>& employeePool() const { return employeePool_; }
  const std::vector<EmployeePrefab*>& employeeList() const { return employeeList_; }
  // Rows on show, top first.
  std::vector<EmployeePrefab*> ShownRows() const;
  panels::ListContent* employeeContent() const { return employeeContent_; }
  // The line shown in place of the rows when the list on show is empty.
  QLabel* emptyText() const { return emptyText_; }
  QScrollArea* listArea() const { return listArea_; }

  QLabel* titleText() const { return titleText_; }
  panels::FillButton* wantButton() const { return wantButton_; }
  panels::FillButton* timeButton() const { return timeButton_; }
  panels::FillButton* payMaxButton() const { return payMaxButton_; }
  panels::FillButton* payMinButton() const { return payMinButton_; }
  panels::FillButton* tab(int index) const { return tabs_[std::size_t(index - 1)]; }
  panels::SortButton* orderTarget(int index) const { return orderTargets_[std::size_t(index - 1)]; }

 private:
  void Filter();
  void Rebuild();
  void LayoutRows();
  void DrawTabs(int selected);
  void DrawTabCounts();
  void DrawSortButtons();
  void DrawFairButton();
  void DrawPayButtons();
  void ShowFirstTip();

 protected:
  void showEvent(QShowEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  bool tipPending_ = false;

  std::shared_ptr<int> life_ = std::make_shared<int>();
  int showType_ = 1;
  int orderType_ = 1;
  Section showSection_ = Section::SELL;
  std::vector<std::shared_ptr<Employee>> lists_;
  std::vector<EmployeePrefab*> employeePool_;
  std::vector<EmployeePrefab*> employeeList_;
  std::size_t freeHint_ = 0;  ///< no free row lies before this pool index
  unsigned layoutStamp_ = 0;

  QLabel* titleText_ = nullptr;
  panels::FillButton* wantButton_ = nullptr;
  panels::FillButton* timeButton_ = nullptr;
  panels::FillButton* payMaxButton_ = nullptr;
  panels::FillButton* payMinButton_ = nullptr;
  std::array<panels::FillButton*, 3> tabs_{};
  std::array<panels::SortButton*, 3> orderTargets_{};
  panels::ListContent* employeeContent_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QScrollArea* listArea_ = nullptr;
};

}  // namespace qf
