// Tab 1 of the main screen: the date, the statistics and upgrade pages and the rival ranking.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "ui/panels/statistic_panel.h"
#include "ui/panels/top_panel.h"
#include "ui/panels/upgrade_panel.h"

class QAbstractButton;
class QLabel;

namespace qf {

namespace panels {
class FillButton;
class OutlinedLabel;
}  // namespace panels

class OverallPanel : public QWidget {
  Q_OBJECT
 public:
  explicit OverallPanel(QWidget* parent = nullptr);
  // Starts the three pages, draws the date and registers "OverallPanel"; call once before showing.
  void Start();

  void OnClickStatistic();
  void OnClickUpgrade();
  void OnClickTopPanel();
  void RefreshDay();

  StatisticPanel* statistic() const { return statistic_; }
  TopPanel* topPanel() const { return topPanel_; }
  UpgradePanel* upgrade() const { return upgrade_; }
  QLabel* headerTitle() const { return headerTitle_; }
  panels::OutlinedLabel* timeText() const { return timeText_; }
  panels::FillButton* button1() const { return button1_; }
  panels::FillButton* button2() const { return button2_; }
  panels::FillButton* topButton() const { return topButton_; }
  QAbstractButton* newsButton() const { return newsButton_; }
  // The news log, newest first, in a scrolling box.
  void OnClickNews();
  QAbstractButton* financeButton() const { return financeButton_; }
  // The finances view, above the screen until closed.
  void OnClickFinances();
  float r() const { return r_; }
  float g() const { return g_; }
  float b() const { return b_; }
  const std::string& nowChangeRGB() const { return nowChangeRGB_; }

 private:
  void StepColour();
  void DrawTopButton();
  void CloseRanking();

  std::shared_ptr<int> life_ = std::make_shared<int>();
  QLabel* headerTitle_ = nullptr;
  panels::OutlinedLabel* timeText_ = nullptr;
  panels::FillButton* button1_ = nullptr;
  panels::FillButton* button2_ = nullptr;
  panels::FillButton* topButton_ = nullptr;
  QAbstractButton* newsButton_ = nullptr;
  QAbstractButton* financeButton_ = nullptr;
  StatisticPanel* statistic_ = nullptr;
  TopPanel* topPanel_ = nullptr;
  UpgradePanel* upgrade_ = nullptr;
  float r_ = 0.0f;
  float g_ = 0.0f;
  float b_ = 1.0f;
  std::string nowChangeRGB_ = "g+";
};

}  // namespace qf
