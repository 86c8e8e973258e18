// The statistics page: chart of one history series and the company's key figures.
#include "ui/panels/statistic_panel.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>
#include <QLineSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/data_manager.h"
#include "i18/format.h"
#include "platform/log.h"
#include "ui/flick.h"
#include "ui/panels/panel_common.h"
#include "ui/panels/panel_widgets.h"
#include "ui/theme.h"

namespace qf {

using panels::Q;
using panels::RawText;
using panels::Text;

FigureCell::FigureCell(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Paints its own corners in the page colour, so a new value never repaints what lies beneath.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void FigureCell::SetCaption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Describe();
  update();
}

void FigureCell::SetValue(const QString& value) {
  if (value_ == value) return;
  value_ = value;
  Describe();
  update();
}

void FigureCell::Describe() {
  setAccessibleName(value_.isEmpty() ? caption_ : caption_ + QStringLiteral(": ") + value_);
}

QSize FigureCell::sizeHint() const { return {110, 50}; }
QSize FigureCell::minimumSizeHint() const { return {60, 50}; }

void FigureCell::paintEvent(QPaintEvent*) {
  using namespace theme;
  QPainter p(this);
  // The cell promises to cover every pixel it owns. At a fractional interface size its edges fall
  // inside device pixels, which an antialiased fill would cover only in part and leave showing
  // whatever was drawn there before (stray lines between the cards): the page colour goes down
  // unsmoothed and past the edges, where the painter clips it to the cell.
  p.fillRect(rect().adjusted(-1, -1, 1, 1), kBackground);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
  p.setPen(Qt::NoPen);
  p.setBrush(kSurface);
  p.drawRoundedRect(r, kRadiusS, kRadiusS);
  const QRect inner = rect().adjusted(kSpaceS + 2, 5, -kSpaceS, -5);
  const QFont capFont = Font(kFontSmall);
  p.setFont(capFont);
  p.setPen(kTextMuted);
  p.drawText(QRect(inner.left(), inner.top(), inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(capFont).elidedText(caption_, Qt::ElideRight, inner.width()));
  // A long value (the limit notice) steps down one size before it is cut.
  QFont valueFont = Font(kFontLarge, QFont::Bold);
  if (QFontMetrics(valueFont).horizontalAdvance(value_) > inner.width()) valueFont = Font(kFontBody, QFont::Bold);
  p.setFont(valueFont);
  p.setPen(kText);
  p.drawText(QRect(inner.left(), inner.top() + 18, inner.width(), inner.height() - 18),
             Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(valueFont).elidedText(value_, Qt::ElideRight, inner.width()));
}

NiceRange NiceRangeOf(double lo, double hi) {
  // Whole-number steps of 1, 2 or 5 times a power of ten: the smallest that needs at most five
  // intervals, so the labels of a 180-pixel chart never crowd (Qt drops a label that would touch
  // the one before it).
  if (!(hi > lo)) hi = lo + 1;
  const double target = (hi - lo) / 5;
  double base = 1;
  double step = 1;
  while (step < target) {
    if (2 * base >= target) step = 2 * base;
    else if (5 * base >= target) step = 5 * base;
    else step = 10 * base;
    base *= 10;
  }
  NiceRange r;
  r.lo = std::floor(lo / step) * step;
  r.hi = std::ceil(hi / step) * step;
  if (r.hi <= r.lo) r.hi = r.lo + step;
  r.ticks = int(std::lround((r.hi - r.lo) / step)) + 1;
  return r;
}

StatisticPanel::StatisticPanel(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  ui::MakeFlickable(scroll);
  outer->addWidget(scroll);
  auto* page = new QWidget;
  scroll->setWidget(page);
  auto* box = new QVBoxLayout(page);
  box->setContentsMargins(theme::kSpaceM, theme::kSpaceS, theme::kSpaceM, theme::kSpaceM);
  box->setSpacing(theme::kSpaceS);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(theme::kTouchGap);
  for (std::size_t i = 0; i < kChartKeys.size(); ++i) {
    auto* b = new panels::FillButton(page);
    b->SetPixelSize(theme::kFontSmall + 1);
    const std::string key = kChartKeys[i];
    connect(b, &QAbstractButton::clicked, this, [this, key] { ChangeChart(key); });
    chartButtons_[i] = b;
    buttons->addWidget(b, 1);
  }
  box->addLayout(buttons);

  auto* ranges = new QHBoxLayout;
  ranges->setSpacing(theme::kTouchGap);
  ranges->addStretch(1);
  for (int i = 0; i < 2; ++i) {
    auto* b = new panels::FillButton(page);
    b->setObjectName(i == 0 ? QStringLiteral("rangeDays") : QStringLiteral("rangeWhole"));
    b->SetPixelSize(theme::kFontSmall + 1);
    b->setFixedHeight(theme::kTouch);
    connect(b, &QAbstractButton::clicked, this, [this, i] { SetWholeGame(i == 1); });
    rangeButtons_[std::size_t(i)] = b;
    ranges->addWidget(b);
  }
  box->addLayout(ranges);

  chart_ = new QChart;
  chart_->setAnimationOptions(QChart::NoAnimation);
  chart_->legend()->hide();
  chart_->setBackgroundRoundness(theme::kRadiusM);
  chart_->setBackgroundBrush(theme::kSurface);
  chart_->setBackgroundPen(QPen(theme::kDivider));
  chart_->setMargins(QMargins(4, 2, 8, 2));
  chart_->setTitleFont(theme::Font(theme::kFontBody, QFont::Bold));
  chart_->setTitleBrush(theme::kText);
  // Straight segments: a curve through the days would swing past a sudden rise or fall and show
  // figures (below zero, above the peak) the company never had.
  series_ = new QLineSeries;
  series_->setPointsVisible(false);
  series_->setPen(QPen(theme::kPrimary, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  chart_->addSeries(series_);
  // Dates under the line: a few of the points' days (months for the whole game), each label on its
  // point.
  axisX_ = new QCategoryAxis;
  axisX_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axisX_->setStartValue(-1);
  axisX_->setLabelsFont(theme::Font(theme::kFontSmall - 1));
  axisX_->setLabelsBrush(theme::kTextMuted);
  axisX_->setGridLineVisible(false);
  axisX_->setLinePen(QPen(theme::kDivider));
  axisX_->setTruncateLabels(false);
  axisY_ = new QValueAxis;
  axisY_->setLabelFormat(QStringLiteral("%.0f"));
  axisY_->setLabelsFont(theme::Font(theme::kFontSmall - 1));
  axisY_->setLabelsBrush(theme::kTextMuted);
  axisY_->setGridLinePen(QPen(theme::kDivider, 1));
  axisY_->setLinePen(QPen(Qt::NoPen));
  axisY_->setTickCount(4);
  // A label is drawn whole even when the chart's own layout thinks it has no room for it: a
  // cut figure ("1…") tells the player nothing.
  axisY_->setTruncateLabels(false);
  chart_->addAxis(axisX_, Qt::AlignBottom);
  chart_->addAxis(axisY_, Qt::AlignLeft);
  series_->attachAxis(axisX_);
  series_->attachAxis(axisY_);
  // The point read out: a dot on the line.
  marker_ = new QScatterSeries;
  marker_->setMarkerSize(10);
  marker_->setColor(theme::kAccent);
  marker_->setBorderColor(theme::kSurface);
  chart_->addSeries(marker_);
  marker_->attachAxis(axisX_);
  marker_->attachAxis(axisY_);
  chartView_ = new QChartView(chart_, page);
  chartView_->setRenderHint(QPainter::Antialiasing);
  chartView_->setFixedHeight(180);
  chartView_->setFrameShape(QFrame::NoFrame);
  // An opaque view: the day's new line repaints the chart alone, not the page layers beneath it.
  chartView_->setBackgroundBrush(theme::kBackground);
  chartView_->setAttribute(Qt::WA_OpaquePaintEvent);
  chartView_->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // A press, or the mouse over the chart, reads out the point under it.
  chartView_->viewport()->setMouseTracking(true);
  chartView_->viewport()->installEventFilter(this);
  box->addWidget(chartView_);
  pointText_ = theme::MakeLabel(QString(), theme::Role::Muted, page, true);
  pointText_->setObjectName(QStringLiteral("chartPointText"));
  pointText_->setAlignment(Qt::AlignCenter);
  box->addWidget(pointText_);

  auto* grid = new QGridLayout;
  grid->setSpacing(theme::kSpaceXS);
  auto cell = [&](const char* key, int row, int col, int span = 1) {
    auto* c = new FigureCell(page);
    c->SetCaption(Text(key));
    grid->addWidget(c, row, col, 1, span);
    return c;
  };
  countText_ = cell("Statistic.count", 0, 0, 2);
  ecpmText_ = cell("Statistic.ecpm", 0, 2);
  profitText_ = cell("Statistic.profit", 1, 0);
  profitSelfText_ = cell("Statistic.profitSelf", 1, 1);
  economyText_ = cell("Statistic.economy", 1, 2);
  mongerText_ = cell("Statistic.monger", 2, 0);
  developerText_ = cell("Statistic.developer", 2, 1);
  honorText_ = cell("Statistic.honor", 2, 2);
  constCostText_ = cell("Statistic.constCost", 3, 0);
  salaryCountText_ = cell("Statistic.salaryCount", 3, 1);
  sellSkillText_ = cell("Statistic.sellSkill", 3, 2);
  itSkillText_ = cell("Statistic.itSkill", 4, 0);
  serviceSkillText_ = cell("Statistic.serviceSkill", 4, 1);
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  box->addLayout(grid);
  box->addStretch(1);
}

StatisticPanel::~StatisticPanel() = default;

void StatisticPanel::Start() {
  for (std::size_t i = 0; i < kChartKeys.size(); ++i)
    panels::SetText(chartButtons_[i], Text(std::string("Statistic.chart.") + kChartKeys[i]));
  panels::SetText(rangeButtons_[0], Text("Statistic.rangeDays"));
  panels::SetText(rangeButtons_[1], Text("Statistic.rangeWhole"));
  ShowPoint(-1);
  RefreshDay();
  DataManager::instance->RegisterDayEvent(
      "StatisticPanel", [this] { RefreshDay(); }, life_);
}

void StatisticPanel::RefreshDay() {
  ChangeChart(notChoiceHistory_);
  const SaveData& s = *DataManager::instance->save;
  if (!s.company) return;
  const Company& c = *s.company;
  const int players = c.GetPlayer();

  std::string count = panels::BigNumber(players);
  if (double(players) * 1.03 > double(c.playMax)) count = Format(RawText("Overall.showIsMax"), count);
  countText_->SetValue(Q(count));
  ecpmText_->SetValue(Q(FixedText(c.eCPM, 2)));
  economyText_->SetValue(QString::number(s.world ? s.world->economy : 0));
  // Written through FixedText so a huge or odd product never goes through an integer conversion.
  const float profit = std::floor(c.eCPM * float(players) / 1000);
  profitText_->SetValue(Q(Format(RawText("moneyVal"), panels::Money(std::isfinite(profit) ? profit : 0.0))));
  profitSelfText_->SetValue(Q(Format(RawText("moneyVal"), panels::Money(c.moneyNew, 1))));
  mongerText_->SetValue(Q(FixedText(c.monger, 0)));
  developerText_->SetValue(Q(FixedText(c.GetDeveloper(), 0)));
  honorText_->SetValue(Q(FixedText(c.honor, 0)));
  constCostText_->SetValue(QString::number(c.constCost));
  salaryCountText_->SetValue(QString::number(c.salaryCount));
  sellSkillText_->SetValue(QString::number(c.sellSkill));
  itSkillText_->SetValue(QString::number(c.itSkill));
  serviceSkillText_->SetValue(QString::number(c.serviceSkill));
}

void StatisticPanel::SetWholeGame(bool wholeGame) {
  if (wholeGame_ == wholeGame) return;
  wholeGame_ = wholeGame;
  drawnOnce_ = false;  // another series: draw it even if its values happen to match
  ChangeChart(notChoiceHistory_);
}

void StatisticPanel::ChangeChart(const std::string& key) {
  DataManager& dm = *DataManager::instance;
  // The whole-game series fills in one point a month; before the first month (or in a game from
  // before it existed) it is simply empty.
  const auto& history = wholeGame_ ? dm.save->longHistory : dm.save->history;
  const std::vector<int>* values = history ? history->Find(key) : nullptr;
  if (!wholeGame_ && key != notChoiceHistory_ && values == nullptr) {
    dm.log().Error("缺少 Key：" + key);
    return;
  }
  const bool keyChanged = key != notChoiceHistory_ || !drawnOnce_;
  notChoiceHistory_ = key;
  const QString title = wholeGame_ && (!values || values->empty()) ? Text("Statistic.wholeEmpty")
                                                                   : Text(key + (wholeGame_ ? "LongChart" : "Chart"));
  if (chart_->title() != title) {
    chart_->setTitle(title);
    chartView_->setAccessibleName(title);
  }
  DrawButtons();

  static const std::vector<int> kNone;
  const std::vector<int>& v = values ? *values : kNone;
  if (!keyChanged && v == drawnValues_ && DatesOf(v.size()) == drawnDates_) return;
  drawnOnce_ = true;
  drawnValues_ = v;
  drawnDates_ = DatesOf(v.size());
  // One series for the life of the page; its points are replaced in one call, so the chart redraws
  // once instead of rebuilding its items.
  QList<QPointF> points;
  points.reserve(qsizetype(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) points.append(QPointF(double(i), double(v[i])));
  series_->replace(points);
  double lo = 0, hi = 0;
  if (!v.empty()) {
    const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
    lo = *mn;
    hi = *mx;
  }
  // Counts never go below zero, so the axis starts at zero unless the series does. The range is
  // widened to round steps and set only when it changes, so most days leave the axes alone.
  if (lo >= 0) lo = 0;
  const NiceRange nice = NiceRangeOf(lo, hi);
  if (axisY_->min() != nice.lo || axisY_->max() != nice.hi || axisY_->tickCount() != nice.ticks) {
    axisY_->setTickCount(nice.ticks);
    axisY_->setRange(nice.lo, nice.hi);
  }
  const double xMax = std::max<double>(1, double(v.size()) - 1);
  if (axisX_->max() != xMax || axisX_->min() != 0) axisX_->setRange(0, xMax);
  DrawDates();
  // The point read out stays on its date while the line moves on; gone, the hint is back.
  const auto at = std::find(drawnDates_.begin(), drawnDates_.end(), shownDate_);
  ShowPoint(shownDate_ >= 0 && at != drawnDates_.end() ? int(at - drawnDates_.begin()) : -1);
}

std::vector<int> StatisticPanel::DatesOf(std::size_t count) const {
  std::vector<int> dates(count);
  if (count == 0) return dates;
  const SaveData& s = *DataManager::instance->save;
  int last = 0;
  int step = 1;
  if (wholeGame_) {
    // Sampled as a month ends: the last point is the month before the one in progress.
    last = (s.year - 1) * 12 + (s.month - 1) - 1;
  } else {
    // The day a day step ends is the day before the date it leads to. "eCPM" and "economy" take a
    // value every second day: on the last day step when its two-day counter has just gone back to 0.
    const int today = (s.year - 1) * 360 + (s.month - 1) * SaveData::MONTH_DAYS + (s.day - 1);
    last = today - 1;
    if (notChoiceHistory_ == "eCPM" || notChoiceHistory_ == "economy") {
      step = 2;
      const int cool = notChoiceHistory_ == "eCPM" ? (s.company ? s.company->cool : 0) : (s.world ? s.world->cool : 0);
      if (cool != 0) last -= 1;
    }
  }
  for (std::size_t i = 0; i < count; ++i) dates[i] = last - int(count - 1 - i) * step;
  return dates;
}

QString StatisticPanel::DateText(int date, bool full) const {
  if (wholeGame_) {
    const int year = date / 12 + 1;
    const int month = date % 12 + 1;
    return Q(Format(RawText(full ? "Finance.month" : "Statistic.monthShort"), year, month));
  }
  const int year = date / 360 + 1;
  const int month = date % 360 / SaveData::MONTH_DAYS + 1;
  const int day = date % SaveData::MONTH_DAYS + 1;
  return full ? Q(Format(RawText("date"), year, month, day)) : Q(Format(RawText("Statistic.dayShort"), month, day));
}

void StatisticPanel::DrawDates() {
  for (const QString& label : axisX_->categoriesLabels()) axisX_->remove(label);
  const std::size_t n = drawnDates_.size();
  if (n == 0) return;
  // The first, the last and two between: four labels fit the narrowest chart.
  std::vector<std::size_t> at = {0, n / 3, 2 * n / 3, n - 1};
  at.erase(std::unique(at.begin(), at.end()), at.end());
  for (std::size_t i : at) axisX_->append(DateText(drawnDates_[i], false), double(i));
}

int StatisticPanel::PointAt(const QPoint& viewPosition) const {
  if (drawnValues_.empty()) return -1;
  const QPointF inChart = chart_->mapFromScene(chartView_->mapToScene(viewPosition));
  if (!chart_->plotArea().adjusted(-12, -12, 12, 12).contains(inChart)) return -1;
  const double x = chart_->mapToValue(inChart, series_).x();
  const long index = std::lround(std::clamp(x, 0.0, double(drawnValues_.size() - 1)));
  return int(index);
}

void StatisticPanel::ShowPoint(int index) {
  if (index < 0 || std::size_t(index) >= drawnValues_.size()) {
    shownDate_ = -1;
    if (marker_->count()) marker_->clear();
    panels::SetText(pointText_, drawnValues_.empty() ? QString() : Text("Statistic.pointHint"));
    pointText_->setAccessibleName(pointText_->text());
    return;
  }
  const int value = drawnValues_[std::size_t(index)];
  shownDate_ = drawnDates_[std::size_t(index)];
  marker_->replace(QList<QPointF>{QPointF(double(index), double(value))});
  const std::string figure =
      notChoiceHistory_ == "moneyNew" ? Format(RawText("moneyVal"), panels::Money(value)) : std::to_string(value);
  panels::SetText(pointText_, Q(Format(RawText("Statistic.point"), DateText(shownDate_, true).toStdString(), figure)));
  pointText_->setAccessibleName(pointText_->text());
}

bool StatisticPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == chartView_->viewport() &&
      (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress)) {
    const int index = PointAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (index >= 0) ShowPoint(index);
  }
  return QWidget::eventFilter(watched, event);
}

void StatisticPanel::DrawButtons() {
  for (std::size_t i = 0; i < kChartKeys.size(); ++i) {
    const bool on = notChoiceHistory_ == kChartKeys[i];
    chartButtons_[i]->SetFill(on ? theme::kPrimary : theme::kPrimaryLight);
    chartButtons_[i]->SetTextColor(on ? theme::kTextOnPrimary : theme::kPrimaryDark);
  }
  for (int i = 0; i < 2; ++i) {
    const bool on = wholeGame_ == (i == 1);
    rangeButtons_[std::size_t(i)]->SetFill(on ? theme::kPrimaryDark : theme::kPrimaryLight);
    rangeButtons_[std::size_t(i)]->SetTextColor(on ? theme::kTextOnPrimary : theme::kPrimaryDark);
  }
}

}  // namespace qf
