// The recruitment fair chooser: a length in months and one of six levels. Holds the day clock.
#pragma once

#include <array>
#include <functional>

#include "core/commands.h"
#include "ui/panels/panel_dialog.h"

class QLabel;
class QPushButton;

namespace qf {

namespace panels {
class FillButton;
}

class RecruitmentFairPanel : public panels::PanelDialog {
  Q_OBJECT
 public:
  explicit RecruitmentFairPanel(QWidget* layer);
  // Holds the clock until a button closes the chooser; `callback` runs after a level was chosen,
  // with what the opening of the fair came to (refused or applied).
  void InitText(std::function<void(const Outcome&)> callback);
  void OnClickUpLength();
  void OnClickDownLength();
  void LevelConfirm(int level);
  void CancelConfirm();
  void OnEscape() override { CancelConfirm(); }

  int length() const { return length_; }
  QLabel* lengthText() const { return lengthText_; }
  panels::FillButton* levelButton(int level) const { return levels_[std::size_t(level - 1)]; }
  QPushButton* upButton() const { return up_; }
  QPushButton* downButton() const { return down_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  void DrawLength();

  std::function<void(const Outcome&)> callback_;
  int length_ = 1;
  QLabel* lengthText_ = nullptr;
  QPushButton* up_ = nullptr;
  QPushButton* down_ = nullptr;
  std::array<panels::FillButton*, 6> levels_{};
  QPushButton* cancel_ = nullptr;
};

}  // namespace qf
