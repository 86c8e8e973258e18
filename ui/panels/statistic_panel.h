// The statistics page of the overview: a line chart of one history series and the key figures.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

namespace qf {

namespace panels {
class FillButton;
}

// One figure: a grey caption over a bold value, painted in one go so a new value costs one repaint
// and no relayout.
class FigureCell : public QWidget {
  Q_OBJECT
 public:
  explicit FigureCell(QWidget* parent = nullptr);
  void SetCaption(const QString& caption);
  void SetValue(const QString& value);
  const QString& caption() const { return caption_; }
  const QString& value() const { return value_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void Describe();

  QString caption_;
  QString value_;
};

// A value axis range on round steps: lo, hi and the number of ticks between them, ends included.
struct NiceRange {
  double lo = 0;
  double hi = 1;
  int ticks = 2;
};
NiceRange NiceRangeOf(double lo, double hi);

class StatisticPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::array<const char*, 4> kChartKeys = {"playerCount", "eCPM", "moneyNew", "economy"};

  explicit StatisticPanel(QWidget* parent = nullptr);
  ~StatisticPanel() override;
  // First redraw and the day listener "StatisticPanel".
  void Start();
  void RefreshDay();
  void ChangeChart(const std::string& key);
  // The chart's range: the recent days (false) or one point a month for the whole game (true).
  void SetWholeGame(bool wholeGame);
  bool wholeGame() const { return wholeGame_; }
  panels::FillButton* rangeButton(int i) const { return rangeButtons_[std::size_t(i)]; }

  const std::string& notChoiceHistory() const { return notChoiceHistory_; }
  QChart* lineChart() const { return chart_; }
  QLineSeries* series() const { return series_; }
  panels::FillButton* chartButton(int i) const { return chartButtons_[std::size_t(i)]; }
  FigureCell* countText() const { return countText_; }
  FigureCell* economyText() const { return economyText_; }
  FigureCell* ecpmText() const { return ecpmText_; }
  FigureCell* profitText() const { return profitText_; }
  FigureCell* profitSelfText() const { return profitSelfText_; }
  FigureCell* mongerText() const { return mongerText_; }
  FigureCell* developerText() const { return developerText_; }
  FigureCell* honorText() const { return honorText_; }
  FigureCell* constCostText() const { return constCostText_; }
  FigureCell* salaryCountText() const { return salaryCountText_; }
  FigureCell* sellSkillText() const { return sellSkillText_; }
  FigureCell* itSkillText() const { return itSkillText_; }
  FigureCell* serviceSkillText() const { return serviceSkillText_; }

 private:
  void DrawButtons();

  std::shared_ptr<int> life_ = std::make_shared<int>();
  std::string notChoiceHistory_ = "playerCount";
  bool wholeGame_ = false;
  std::array<panels::FillButton*, 2> rangeButtons_{};
  std::vector<int> drawnValues_;
  bool drawnOnce_ = false;
  QChart* chart_ = nullptr;
  QChartView* chartView_ = nullptr;
  QLineSeries* series_ = nullptr;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  std::array<panels::FillButton*, 4> chartButtons_{};
  FigureCell* countText_ = nullptr;
  FigureCell* economyText_ = nullptr;
  FigureCell* ecpmText_ = nullptr;
  FigureCell* profitText_ = nullptr;
  FigureCell* profitSelfText_ = nullptr;
  FigureCell* mongerText_ = nullptr;
  FigureCell* developerText_ = nullptr;
  FigureCell* honorText_ = nullptr;
  FigureCell* constCostText_ = nullptr;
  FigureCell* salaryCountText_ = nullptr;
  FigureCell* sellSkillText_ = nullptr;
  FigureCell* itSkillText_ = nullptr;
  FigureCell* serviceSkillText_ = nullptr;
};

}  // namespace qf
