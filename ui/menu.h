// Menu: the bottom navigation of the main screen, switching between the four panels.
#pragma once

#include <QFrame>
#include <array>
#include <functional>

class QToolButton;

namespace qf::ui {

class Menu final : public QFrame {
  Q_OBJECT

 public:
  explicit Menu(QWidget* parent);

  // The panels of tabs 1 (overview), 2 (settings), 3 (tactics), 4 (employees); `onStatistic` is the
  // overview's OnClickStatistic, run whenever tab 1 is shown.
  void SetPanels(QWidget* overallPanel, QWidget* configPanel, QWidget* tacticsPanel, QWidget* employPanel,
                 std::function<void()> onStatistic);

  // Once before the main screen's first frame: every panel hidden, then the overview.
  void Start();
  void OnClickMenu(int index);

  int choice() const { return choice_; }
  QWidget* panel(int index) const;
  QToolButton* button(int index) const;

 private:
  std::array<QWidget*, 4> panels_{};
  std::array<QToolButton*, 4> buttons_{};
  std::function<void()> onStatistic_;
  int choice_ = 0;
};

}  // namespace qf::ui
