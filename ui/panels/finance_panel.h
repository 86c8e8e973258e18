// The finances view: the month in progress beside the past months, line by kind with totals; the
// runway, the next pay day and the loans in force. Opened from the overview; holds the day clock.
#pragma once

#include <QString>
#include <vector>

#include "ui/panels/panel_dialog.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace qf {

class FinancePanel : public panels::PanelDialog {
  Q_OBJECT
 public:
  explicit FinancePanel(QWidget* layer);
  void OnEscape() override { OnClickClose(); }
  void OnEnter() override { OnClickClose(); }
  void OnClickClose();

  QLabel* runwayText() const { return runway_; }
  QLabel* payDayText() const { return payDay_; }
  const std::vector<QLabel*>& loanTexts() const { return loans_; }
  // The statement table: row 0 holds the months (this month first), column 0 the line names.
  QGridLayout* table() const { return table_; }
  QLabel* cell(int row, int column) const;
  QPushButton* closeButton() const { return close_; }

 private:
  void Draw();
  QLabel* AddCell(const QString& text, int row, int column, bool heading);

  QLabel* runway_ = nullptr;
  QLabel* payDay_ = nullptr;
  QLabel* loansTitle_ = nullptr;
  std::vector<QLabel*> loans_;
  QScrollArea* scroll_ = nullptr;
  QGridLayout* table_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace qf
