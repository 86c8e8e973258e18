// The finances view: statements side by side, runway, pay day and loans, from the company's books.
#include "ui/panels/finance_panel.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>

#include "core/data_manager.h"
#include "core/finances.h"
#include "core/ledger.h"
#include "i18/format.h"
#include "ui/panels/panel_common.h"
#include "ui/theme.h"

namespace qf {

using panels::Q;
using panels::RawText;
using panels::Text;

namespace {
// Builds one dialog card and fills it from the company's books in a single pass. The constructor
// lays out empty labels and an empty grid, stops the clock, calls Draw to write the texts and
// table cells, and then measures the filled grid to fix the height of the scroll area. Signed,
// Money and MonthName turn book entries into the strings Draw places. Draw adds new labels to the
// grid without clearing it, so it runs once per panel, and a new opening means a new panel.
constexpr int kTouchTarget = 48;  ///< a fingertip

// An amount in the money's form, its sign in front: "+¥1,200", "−¥300" ("−300 元" in Chinese).
QString Signed(std::int64_t v) {
  // The magnitude is formatted first and the sign put before the finished string, so it stands in
  // front of any currency mark the format adds. Zero gets no sign at all.
  const std::string amount = Format(RawText("moneyVal"), panels::Money(double(v < 0 ? -v : v)));
  return Q(amount).prepend(v < 0 ? QStringLiteral("\u2212") : v > 0 ? QStringLiteral("+") : QString());
}
// Balances differ from movements: a positive one has no plus sign, so 1200 is shown plain here and
// with "+" by Signed. Negative ones share Signed's minus.
QString Money(std::int64_t v) { return v < 0 ? Signed(v) : Q(Format(RawText("moneyVal"), panels::Money(double(v)))); }

QString MonthName(const MonthStatement& m, bool inProgress) {
  // The month over what it covers: "so far" for the month in progress, the day an older game's
  // books began.
  QString name = Q(Format(RawText("Finance.month"), m.year, m.month));
  // Both notes can apply to one month: the month in progress, if its books began on day 12, gets
  // the "so far" note and the day note, joined by a comma on a second line.
  QStringList notes;
  if (inProgress) notes << Text("Finance.monthSoFar");
  if (m.fromDay > 1) notes << Q(Format(RawText("Finance.fromDay"), m.fromDay));
  if (!notes.isEmpty()) name += QStringLiteral("\n") + notes.join(QStringLiteral(", "));
  return name;
}
}  // namespace

// The order at the end matters: the clock is held before the books are read, and the table is
// filled before it is measured.
FinancePanel::FinancePanel(QWidget* layer) : PanelDialog(layer) {
  using namespace theme;
  setObjectName(QStringLiteral("financePanel"));
  // The card takes the column's width, so the table has room to scroll sideways.
  if (layer) card()->setFixedWidth(std::min(layer->width() - 2 * kSpaceL, 540 - 2 * kSpaceL));
  QLabel* title = MakeLabel(Text("Finance.title"), Role::Title, card(), false);
  title->setObjectName(QStringLiteral("financeTitle"));
  body()->addWidget(title);

  runway_ = MakeLabel(QString(), Role::Body, card(), true);
  runway_->setObjectName(QStringLiteral("runwayLine"));
  payDay_ = MakeLabel(QString(), Role::Body, card(), true);
  payDay_->setObjectName(QStringLiteral("payDayLine"));
  body()->addWidget(runway_);
  body()->addWidget(payDay_);
  loansTitle_ = MakeLabel(Text("Finance.loans"), Role::Subtitle, card(), false);
  body()->addWidget(loansTitle_);
  // The two loan kinds at most; a line each, or one saying there is none.
  for (int i = 0; i < 2; ++i) {
    // The labels are made once, empty; Draw later sets, shows or hides them. The size of loans_ is
    // therefore also the largest number of loans that can be shown.
    QLabel* line = MakeLabel(QString(), Role::Body, card(), true);
    line->setObjectName(QStringLiteral("loanLine%1").arg(i));
    body()->addWidget(line);
    loans_.push_back(line);
  }

  QLabel* statements = MakeLabel(Text("Finance.statements"), Role::Subtitle, card(), false);
  body()->addWidget(statements);
  scroll_ = new QScrollArea(card());
  scroll_->setObjectName(QStringLiteral("financeTable"));
  scroll_->setFrameShape(QFrame::NoFrame);
  // The scroll area sizes the inner widget itself: it stretches to the viewport when there is
  // room, and scrolls once the grid's minimum is larger.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* inner = new QWidget(scroll_);
  table_ = new QGridLayout(inner);
  table_->setContentsMargins(0, 0, kSpaceS, kSpaceS);
  table_->setHorizontalSpacing(kSpaceM);
  table_->setVerticalSpacing(2);
  scroll_->setWidget(inner);
  // A layer 640 high allows 340 for the table, one 400 high still allows 180. With no layer the
  // maximum stays at Qt's default, so the height set below is simply the wanted one.
  if (layer) scroll_->setMaximumHeight(std::max(180, layer->height() - 300));
  body()->addWidget(scroll_, 1);

  close_ = MakeButton(Text("Alert.ok"), Role::PrimaryButton, card());
  close_->setObjectName(QStringLiteral("financeClose"));
  close_->ensurePolished();  // the style's smallest height would otherwise replace this one
  close_->setMinimumSize(kTouchTarget, kTouchTarget);
  connect(close_, &QPushButton::clicked, this, [this] { OnClickClose(); });
  body()->addWidget(close_);

  HoldClock();
  // Must come before the size hint is taken: an empty grid would report next to no height.
  Draw();
  // As tall as the table and its sideways scroll bar, as far as the window allows.
  const int wanted = inner->sizeHint().height() + scroll_->horizontalScrollBar()->sizeHint().height() + 2;
  // The minimum may not pass the maximum set above. With a layer 500 high the maximum is 200, so a
  // table wanting 320 gets 200 and scrolls vertically.
  scroll_->setMinimumHeight(std::min(wanted, scroll_->maximumHeight()));
  FocusOnOpen(close_);
}

void FinancePanel::OnClickClose() { Close(); }

// Gives null for a position without an item, or where the item isn't a label, so callers have to
// check.
QLabel* FinancePanel::cell(int row, int column) const {
  QLayoutItem* item = table_->itemAtPosition(row, column);
  return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

// The label's parent is the widget that carries the grid, which then owns it. `heading` just picks
// the text role; Draw also passes it for the opening and closing figures. Figures are
// right-aligned so that their digits line up down a column.
QLabel* FinancePanel::AddCell(const QString& text, int row, int column, bool heading) {
  using namespace theme;
  QLabel* label = MakeLabel(text, heading ? Role::Subtitle : Role::Body, table_->parentWidget(), false);
  label->setAlignment(column == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
  table_->addWidget(label, row, column);
  return label;
}

// Needs a loaded save with a company, as both are dereferenced unchecked;
// OverallPanel::OnClickFinances tests for them before it creates the panel.
void FinancePanel::Draw() {
  const SaveData& s = panels::Save();
  const Company& c = *s.company;
  const Ledger& books = c.ledger;

  // Runway at the rate of the last 30 days.
  const std::optional<int> runway = books.Runway(c.money);
  // A missing runway has two meanings, told apart by how many day openings the books hold: fewer
  // than Ledger::kDays is too little history to judge, while a full set means no end is in sight
  // at the present rate.
  if (runway) {
    runway_->setText(Q(Format(RawText("Finance.runwayLine"), *runway)));
  } else if (books.dayOpenings.size() < Ledger::kDays) {
    runway_->setText(Text("Finance.runwayUnknown"));
  } else {
    runway_->setText(Text("Finance.runwaySafe"));
  }
  runway_->setAccessibleName(
      Q(Format(RawText("Statistic.point"), RawText("Finance.runwayTitle"), runway_->text().toStdString())));

  const PayDayForecast pay = NextPayDay(s);
  const QString due = Q(Format(RawText("Finance.payDue"),
                               Q(Format(RawText("moneyVal"), panels::Money(double(pay.salaries)))).toStdString(),
                               Q(Format(RawText("moneyVal"), panels::Money(double(pay.fixedCost)))).toStdString()));
  // Both wordings name the last day of the current month, MONTH_DAYS, as the pay day. On that day
  // itself the count of days is left out.
  const QString when =
      pay.inDays == 0
          ? Q(Format(RawText("Finance.payDayToday"), Format(RawText("date"), s.year, s.month, SaveData::MONTH_DAYS)))
          : Q(Format(RawText("Finance.payDay"), Format(RawText("date"), s.year, s.month, SaveData::MONTH_DAYS),
                     pay.inDays));
  payDay_->setText(when + QStringLiteral("\n") + due);
  payDay_->setAccessibleName(payDay_->text());

  const std::vector<LoanInForce> loans = LoansInForce(s);
  for (std::size_t i = 0; i < loans_.size(); ++i) {
    QLabel* line = loans_[i];
    if (i < loans.size()) {
      const LoanInForce& l = loans[i];
      const std::string name = RawText(l.heart ? "Config.shop3" : "Config.shop4");
      const std::string date = Format(RawText("date"), l.year, l.month, l.day);
      const std::string owed = Format(RawText("moneyVal"), panels::Money(double(l.owed)));
      // A loan whose lent amount isn't above zero gets the shorter line, which leaves that figure
      // out and keeps what is owed and when.
      line->setText(l.lent > 0
                        ? Q(Format(RawText("Finance.loanLine"), name,
                                   Format(RawText("moneyVal"), panels::Money(double(l.lent))), owed, date, l.inDays))
                        : Q(Format(RawText("Finance.loanLineDueOnly"), name, owed, date, l.inDays)));
      line->show();
    } else if (i == 0) {
      line->setText(Text("Finance.noLoans"));
      line->show();
    } else {
      line->hide();
    }
    line->setAccessibleName(line->text());
  }

  // The statements, this month first, then the past months newest first.
  std::vector<const MonthStatement*> months;
  // The books keep the oldest month first, so walking backwards puts the newest in column 0, which
  // the code below treats as the month in progress. The pointers refer into the ledger and must
  // not outlive this call.
  for (auto it = books.months.rbegin(); it != books.months.rend(); ++it) months.push_back(&*it);
  // Only the kinds that moved money in one of the months shown, in the statement's order.
  std::array<bool, kMoneyKinds> used{};
  // One month with a movement is enough: a kind that moved −500 in a single past month gets a row
  // across all columns, with an unsigned zero in the others.
  for (const MonthStatement* m : months)
    for (std::size_t k = 0; k < kMoneyKinds; ++k) used[k] = used[k] || m->lines[k] != 0;

  struct Row {
    QString name;
    std::function<QString(const MonthStatement&, bool)> value;
  };
  std::vector<Row> rows;
  rows.push_back({Text("Finance.opening"), [](const MonthStatement& m, bool) { return Money(m.opening); }});
  for (std::size_t k = 0; k < kMoneyKinds; ++k) {
    if (!used[k]) continue;
    // `k` is captured by value because the function is called after this loop has ended.
    rows.push_back({Text("Finance.kind." + std::string(MoneyKindName(MoneyKind(k)))),
                    [k](const MonthStatement& m, bool) { return Signed(m.lines[k]); }});
  }
  rows.push_back({Text("Finance.income"), [](const MonthStatement& m, bool) { return Signed(m.Income()); }});
  rows.push_back({Text("Finance.spending"), [](const MonthStatement& m, bool) { return Signed(m.Spending()); }});
  // The closing sum is widened to 64 bits before the subtraction. Opening at 1000 and closing at
  // 700 gives −300.
  rows.push_back(
      {Text("Finance.net"), [](const MonthStatement& m, bool) { return Signed(std::int64_t(m.closing) - m.opening); }});
  // Has to stay the last row: the loop below recognises the closing row by its position, for its
  // heavier text and its spoken name.
  rows.push_back({Text("Finance.closing"), [](const MonthStatement& m, bool) { return Money(m.closing); }});
  const QString cashNow = Text("Finance.cashNow");

  // Fills the corner, so headings start at column 1 and line names at row 1; this is why the
  // indexes below are shifted by one.
  AddCell(QString(), 0, 0, true);
  for (std::size_t col = 0; col < months.size(); ++col) {
    QLabel* head = AddCell(MonthName(*months[col], col == 0), 0, int(col) + 1, true);
    head->setAccessibleName(head->text());
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const bool closingRow = r + 1 == rows.size();
    QLabel* name = AddCell(rows[r].name, int(r) + 1, 0, false);
    name->setAccessibleName(rows[r].name);
    for (std::size_t col = 0; col < months.size(); ++col) {
      const bool now = col == 0;
      QLabel* v = AddCell(rows[r].value(*months[col], now), int(r) + 1, int(col) + 1, closingRow || r == 0);
      // Read out whole: which line, which month, how much.
      const QString line = closingRow && now ? cashNow : rows[r].name;
      // The line break inside a month's name becomes a space here, so the cell is read as one
      // phrase.
      v->setAccessibleName(
          Q(Format(RawText("Finance.cellName"), line.toStdString(),
                   MonthName(*months[col], now).replace('\n', ' ').toStdString(), v->text().toStdString())));
    }
  }
}

}  // namespace qf
