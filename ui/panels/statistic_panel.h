// The statistics page of the overview: a line chart of one history series and the key figures.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

class QCategoryAxis;
class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QScatterSeries;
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

  // The dates under the chart: each point's day, counted from year 1, month 1, day 1 (0), or for
  // the whole game its month, counted from the first month (0); the axis names a few of them.
  const std::vector<int>& drawnDates() const { return drawnDates_; }
  QCategoryAxis* dateAxis() const { return axisX_; }
  QChartView* chartView() const { return chartView_; }
  // The point nearest to a position in the chart's view (a press or the mouse over it), or -1.
  int PointAt(const QPoint& viewPosition) const;
  // Marks a point and reads out its date and value under the chart (-1: the hint again).
  void ShowPoint(int index);
  QLabel* pointText() const { return pointText_; }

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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DrawButtons();
  void DrawDates();
  std::vector<int> DatesOf(std::size_t count) const;
  QString DateText(int date, bool full) const;

  std::shared_ptr<int> life_ = std::make_shared<int>();
  std::string notChoiceHistory_ = "playerCount";
  bool wholeGame_ = false;
  std::array<panels::FillButton*, 2> rangeButtons_{};
  std::vector<int> drawnValues_;
  bool drawnOnce_ = false;
  QChart* chart_ = nullptr;
  QChartView* chartView_ = nullptr;
  QLineSeries* series_ = nullptr;
  QCategoryAxis* axisX_ = nullptr;
  std::vector<int> drawnDates_;
  QScatterSeries* marker_ = nullptr;
  QLabel* pointText_ = nullptr;
  int shownDate_ = -1;  ///< the date of the point read out, kept while the chart redraws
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
