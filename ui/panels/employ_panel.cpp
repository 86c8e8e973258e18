// The employee tab: list of one section's staff or applicants, sorting, salary range, job fairs.
#include "ui/panels/employ_panel.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "i18/builtin_texts.h"
#include "i18/format.h"
#include "ui/panels/employee_order.h"
#include "ui/panels/panel_common.h"
#include "ui/panels/panel_dialog.h"
#include "ui/panels/panel_widgets.h"
#include "ui/theme.h"

namespace qf {

using panels::Q;
using panels::RawText;
using panels::Text;

namespace {
// Shows one section's staff or applicants in pooled rows and handles sorting, salary limits and
// job fairs. A new day, an "employee" refresh event and a change of list or section take the same
// path: Filter copies the matching people from the saved game into lists_, RefreshEmployee sorts
// them, and Rebuild gives them rows that LayoutRows places. RefreshEmployee works on whatever
// lists_ holds, so Filter has to run first when the people have changed. Start needs a loaded
// save, and callbacks given to dialogs check life_ before they touch the panel.
DataManager& DM() { return *DataManager::instance; }
}  // namespace

EmployPanel::EmployPanel(QWidget* parent) : QWidget(parent) {
  using namespace theme;
  // On a phone five people must fit below the controls: the title has its line alone, close to the
  // section tabs, and the switch between staff and applicants sits beside the tabs.
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(kTouchGap);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(kSpaceL, 0, kSpaceM, 0);
  titleText_ = MakeLabel(QString(), Role::Title, this, false);
  top->addWidget(titleText_, 1);
  box->addLayout(top);
  box->addSpacing(kSpaceXS - kTouchGap);  // the title is not pressed: it may lie closer
  wantButton_ = new panels::FillButton(this);
  wantButton_->SetFill(kPrimaryLight);
  wantButton_->SetTextColor(kPrimaryDark);
  connect(wantButton_, &QAbstractButton::clicked, this, [this] { ChangeType(); });

  QFrame* tabsFrame = nullptr;
  auto* tabsBox = panels::MakeSegmentStrip(this, QStringLiteral("sectionTabs"), kSurfaceAlt, &tabsFrame);
  tabsBox->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    auto* b = new panels::FillButton(tabsFrame);
    b->setFixedHeight(kTouch);
    const int index = i + 1;
    connect(b, &QAbstractButton::clicked, this, [this, index] { ChangeSection(index); });
    tabs_[std::size_t(i)] = b;
    tabsBox->addWidget(b, 1);
  }
  QWidget::setTabOrder(tabs_[2], wantButton_);  // drawn after the tabs
  auto* tabsRow = new QHBoxLayout;
  tabsRow->setContentsMargins(kSpaceM, 0, kSpaceM, 0);
  tabsRow->setSpacing(kTouchGap);
  tabsRow->addWidget(tabsFrame, 1);
  tabsRow->addWidget(wantButton_, 0, Qt::AlignVCenter);
  box->addLayout(tabsRow);

  auto* sortRow = new QHBoxLayout;
  sortRow->setContentsMargins(kSpaceM, 0, kSpaceM, 0);
  sortRow->setSpacing(kSpaceS);
  const char* sortKeys[] = {"Employee.sortSalary", "Employee.sortSkill", "Employee.sortAge"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new panels::SortButton(this);
    b->setText(Text(sortKeys[i]));
    const int type = i + 1;
    connect(b, &QAbstractButton::clicked, this, [this, type] { RefreshEmployee(type); });
    orderTargets_[std::size_t(i)] = b;
    sortRow->addWidget(b, 1);
  }
  box->addLayout(sortRow);

  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(kSpaceM, 0, kSpaceM, 0);
  actions->setSpacing(kSpaceS);
  payMaxButton_ = new panels::FillButton(this);
  payMinButton_ = new panels::FillButton(this);
  for (auto* b : {payMaxButton_, payMinButton_}) {
    b->SetFill(kPrimaryLight);
    b->SetTextColor(kPrimaryDark);
    actions->addWidget(b, 1);
  }
  connect(payMaxButton_, &QAbstractButton::clicked, this, [this] { UpgradePay(true); });
  connect(payMinButton_, &QAbstractButton::clicked, this, [this] { UpgradePay(false); });
  timeButton_ = new panels::FillButton(this);
  timeButton_->SetFill(kAccentDark);
  timeButton_->SetTextColor(kTextOnPrimary);
  connect(timeButton_, &QAbstractButton::clicked, this, [this] { OpenRecruitmentFair(); });
  actions->addWidget(timeButton_, 1);
  box->addLayout(actions);

  employeeContent_ = new panels::ListContent;
  employeeContent_->setFixedHeight(0);
  employeeContent_->onResize = [this] { LayoutRows(); };
  listArea_ = panels::MakeListArea(employeeContent_, this);
  emptyText_ = MakeLabel(QString(), Role::Muted, this, true);
  emptyText_->setObjectName(QStringLiteral("employeeEmpty"));
  emptyText_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  emptyText_->setContentsMargins(kSpaceL, kSpaceXL, kSpaceL, 0);
  emptyText_->hide();
  box->addWidget(emptyText_);
  box->addWidget(listArea_, 1);
}

// Returns a reference into the saved game, not a copy, so it must not be kept beyond that save. A
// showType_ of 2 selects the applicants, any other value the staff.
std::vector<std::shared_ptr<Employee>>& EmployPanel::listsOrigin() const {
  SaveData& s = *DM().save;
  return showType_ == 2 ? s.applicant : s.employees;
}

void EmployPanel::Start() {
  wantButton_->setText(Text("Employee.wantButton"));
  DrawPayButtons();
  Filter();
  DrawTabs(1);
  titleText_->setText(Text("Menu.employee") + QStringLiteral(" | ") + Text("Employee.has"));
  RefreshEmployee(0);
  DrawFairButton();
  DM().RegisterRefreshEvent(
      "EmployPanel", [this](const std::string& item) { RefreshNow(item); }, life_);
  DM().RegisterDayEvent(
      "EmployPanel", [this] { RefreshDay(); }, life_);
  // The staff hint belongs to the first sight of the tab, which may come long after the set-up.
  tipPending_ = true;
  if (isVisible()) ShowFirstTip();
}

void EmployPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // tipPending_ stays false until Start, so a show before the set-up does not reach for the saved
  // game.
  if (tipPending_) ShowFirstTip();
}

void EmployPanel::ShowFirstTip() {
  tipPending_ = false;
  DM().ShowTip("employeeTip");
}

void EmployPanel::RefreshDay() {
  Filter();
  RefreshEmployee(0);
  DrawFairButton();
}

void EmployPanel::RefreshNow(const std::string& item) {
  // Other items are ignored, among them the "money" event that AfterFair raises itself.
  if (item != "employee") return;
  Filter();
  RefreshEmployee(0);
}

void EmployPanel::ChangeType() {
  if (showType_ == 1) {
    showType_ = 2;
    titleText_->setText(Text("Menu.employee") + QStringLiteral(" | ") + Text("Employee.new"));
    wantButton_->setText(Text("Employee.employeeButton"));
    DM().ShowTip("applicantTip");
  } else {
    showType_ = 1;
    titleText_->setText(Text("Menu.employee") + QStringLiteral(" | ") + Text("Employee.has"));
    wantButton_->setText(Text("Employee.wantButton"));
  }
  Filter();
  RefreshEmployee(0);
  listArea_->verticalScrollBar()->setValue(0);
}

void EmployPanel::ChangeSection(int index) {
  // The order must match the tabs from left to right and the table in DrawTabCounts: index 2 is IT
  // in both.
  static constexpr Section kSections[] = {Section::SELL, Section::IT, Section::SERVICE};
  if (index >= 1 && index <= 3) {
    DrawTabs(index);
    showSection_ = kSections[index - 1];
  }
  Filter();
  RefreshEmployee(0);
  listArea_->verticalScrollBar()->setValue(0);
}

// Shares the Employee objects with the save, so rows work on the real people. Someone on the last
// day of notice still gets into lists_; the row is given up later, during Rebuild.
void EmployPanel::Filter() {
  lists_.clear();
  for (const auto& person : listsOrigin())
    if (person && person->section == showSection_) lists_.push_back(person);
  DrawTabCounts();
}

void EmployPanel::DrawTabCounts() {
  // Each tab says how many people of the list on show it holds; one on the last day of notice
  // has no row any more and is not counted.
  static constexpr Section kSections[] = {Section::SELL, Section::IT, Section::SERVICE};
  static constexpr const char* kTabKeys[] = {"Employee.sectionSell", "Employee.sectionIt", "Employee.sectionService"};
  int counts[3] = {0, 0, 0};
  for (const auto& person : listsOrigin()) {
    if (!person || person->quitting == 1) continue;
    for (int i = 0; i < 3; ++i)
      if (person->section == kSections[i]) ++counts[i];
  }
  for (int i = 0; i < 3; ++i)
    panels::SetText(tabs_[std::size_t(i)],
                    Q(Format(RawText("Employee.sectionCount"), RawText(kTabKeys[i]), counts[i])));
}

void EmployPanel::RefreshEmployee(int type) {
  // Each sort button goes to its ascending order from its own descending one and to its descending
  // order from anything else.
  switch (type) {
    case 1: orderType_ = orderType_ == 1 ? 2 : 1; break;
    case 2: orderType_ = orderType_ == 5 ? 6 : 5; break;
    case 3: orderType_ = orderType_ == 3 ? 4 : 3; break;
    default: break;
  }
  panels::SortEmployees(lists_, orderType_);
  DrawSortButtons();
  Rebuild();
}

// Returns a free row without taking it: it stays free until its Take is called. The search begins
// at freeHint_, which saves walking over the used rows for each person.
EmployeePrefab* EmployPanel::GetEmployeePrefab() {
  for (std::size_t i = freeHint_; i < employeePool_.size(); ++i) {
    if (employeePool_[i]->free()) {
      freeHint_ = i;
      return employeePool_[i];
    }
  }
  for (int i = 0; i < 10; ++i) {
    auto* row = new EmployeePrefab(employeeContent_);
    // An explicit hide keeps spare rows from appearing together with the content widget when the
    // tab is shown.
    row->hide();
    // Equals the row's place in employeePool_, which lets Rebuild move freeHint_ back to it.
    row->poolIndex = employeePool_.size();
    employeePool_.push_back(row);
  }
  // With 20 rows in use, the batch gets indices 20 to 29; row 29 is returned and the hint is set
  // to 20, the first one still free.
  freeHint_ = employeePool_.size() - 10;  // the first nine of the batch are still free
  return employeePool_.back();
}

void EmployPanel::Rebuild() {
  // Rows are released without hiding them and only those left over are hidden at the end, so a
  // person who keeps a row costs no show, hide or repaint. Updates stay on: turning them off and
  // on again repaints the whole visible list, which costs more than the few rows that changed.
  for (auto it = employeeList_.rbegin(); it != employeeList_.rend(); ++it) (*it)->Release();
  employeeList_.clear();
  freeHint_ = 0;
  for (const auto& person : lists_) {
    EmployeePrefab* row = GetEmployeePrefab();
    employeeList_.push_back(row);
    row->SetData(person, showType_);
    if (row->free()) freeHint_ = std::min(freeHint_, row->poolIndex);
  }
  for (EmployeePrefab* row : employeePool_) row->Settle();
  const int height = panels::kEmployeeRowHeight * int(lists_.size());
  if (employeeContent_->minimumHeight() != height || employeeContent_->maximumHeight() != height)
    employeeContent_->setFixedHeight(height);
  LayoutRows();
  const bool empty =
      std::none_of(employeeList_.begin(), employeeList_.end(), [](EmployeePrefab* r) { return !r->free(); });
  if (empty) panels::SetText(emptyText_, Text(showType_ == 2 ? "Employee.noApplicants" : "Employee.noStaff"));
  if (emptyText_->isHidden() == empty) emptyText_->setVisible(empty);
}

std::vector<EmployeePrefab*> EmployPanel::ShownRows() const {
  std::vector<EmployeePrefab*> shown;
  for (EmployeePrefab* row : employeeList_)
    if (!row->free() && std::find(shown.begin(), shown.end(), row) == shown.end()) shown.push_back(row);
  return shown;
}

void EmployPanel::LayoutRows() {
  // A row given up during the rebuild (last day of notice) takes no place; the others close up.
  const int w = employeeContent_->width();
  // A fresh number for each pass marks placed rows without clearing old marks. The first pass is
  // 1, so a new row's 0 does not count as placed.
  const unsigned stamp = ++layoutStamp_;
  int slot = 0;
  for (EmployeePrefab* row : employeeList_) {
    if (row->free() || row->layoutStamp == stamp) continue;
    row->layoutStamp = stamp;
    // Slots count placed rows only: if the second of three rows is free, the third gets slot 1 and
    // starts one row height down.
    const QRect g(0, slot * panels::kEmployeeRowHeight, w, panels::kEmployeeRowHeight);
    if (row->geometry() != g) row->setGeometry(g);
    ++slot;
  }
}

bool EmployPanel::focusNextPrevChild(bool next) {
  // The rows are made long after the panel, so their buttons would come last of the whole window
  // in Tab order; Tab runs from the job fair button through the rows on show and then out.
  std::vector<QAbstractButton*> stops;
  // Collects the buttons on offer, row by row from the top, which is the order Tab follows.
  for (EmployeePrefab* row : ShownRows())
    for (int which = 1; which <= 2; ++which)
      if (row->offersButton(which)) stops.push_back(row->action(which));
  QWidget* now = QApplication::focusWidget();
  const auto at = std::find(stops.begin(), stops.end(), now);
  QWidget* target = nullptr;
  if (now == timeButton_ && next && !stops.empty()) {
    target = stops.front();
  } else if (at != stops.end()) {
    // With three stops, going back from the first gives -1 and leads to the job fair button; going
    // on from the last gives 3 and leaves the list.
    const std::ptrdiff_t i = at - stops.begin() + (next ? 1 : -1);
    if (i < 0) {
      target = timeButton_;
    } else if (i < std::ptrdiff_t(stops.size())) {
      target = stops[std::size_t(i)];
    } else {
      // Out of the list: the first control after it (the bottom navigation).
      for (QWidget* w = listArea_->nextInFocusChain(); w && w != listArea_; w = w->nextInFocusChain()) {
        // Skips the panel's own widgets and whatever Tab cannot reach. The focus chain is a ring,
        // so the loop ends when it is back at listArea_.
        if (!isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
          target = w;
          break;
        }
      }
    }
  }
  // Focus elsewhere in the panel, or no control found after the list, is left to Qt's usual order.
  if (!target) return QWidget::focusNextPrevChild(next);
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  if (isAncestorOf(target)) listArea_->ensureWidgetVisible(target);
  return true;
}

void EmployPanel::DrawTabs(int selected) {
  for (int i = 0; i < 3; ++i) {
    const bool on = i + 1 == selected;
    tabs_[std::size_t(i)]->SetFill(on ? theme::kSurface : QColor(Qt::transparent));
    tabs_[std::size_t(i)]->SetTextColor(QColor::fromRgbF(0, 0, 0, on ? 1.0f : 0.6f));
  }
}

// The arrows tell the truth: the button of the order in force points the way the list runs; the
// others point down, the way their press sorts.
void EmployPanel::DrawSortButtons() {
  const int active = orderType_ <= 2 ? 0 : orderType_ <= 4 ? 2 : 1;
  const bool descending = orderType_ % 2 == 1;
  for (int i = 0; i < 3; ++i) {
    const bool on = orderType_ >= 1 && orderType_ <= 6 && i == active;
    panels::SortButton* b = orderTargets_[std::size_t(i)];
    b->SetActive(on);
    b->SetDescending(!on || descending);
    const QString way = Text(!on          ? "Employee.sortIdle"
                             : descending ? "Employee.sortDescending"
                                          : "Employee.sortAscending");
    if (b->accessibleDescription() != way) b->setAccessibleDescription(way);
  }
}

void EmployPanel::DrawFairButton() {
  const Company& c = *DM().save->company;
  if (c.recruitmentFairTime <= 0) panels::SetText(timeButton_, Text("Employee.RecruitmentFairButton"));
  else panels::SetText(timeButton_, Q(Format(RawText("Employee.dayHas"), c.recruitmentFairTime)));
}

void EmployPanel::DrawPayButtons() {
  const Company& c = *DM().save->company;
  panels::SetText(payMaxButton_, Q(Format(RawText("Employee.PayMaxButton"), panels::Money(c.salaryMax))));
  panels::SetText(payMinButton_, Q(Format(RawText("Employee.PayMinButton"), panels::Money(c.salaryMin))));
}

void EmployPanel::UpgradePay(bool isMax) {
  const std::string k = isMax ? "Employee.PayMaxChange" : "Employee.PayMinChange";
  std::weak_ptr<int> alive = life_;
  // The answer belongs to the game in play: the stack drops it when another game has taken its place.
  SupportManager::instance->SetInputConfirmForGame(
      RawText(k + "Title"), RawText(k + "Info"),
      [this, alive, isMax](const DayContext& ctx, const std::string& typed) {
        if (alive.expired() || !ctx.owner) return;
        const std::optional<int> a = panels::ParseSalary(typed);
        if (!a && panels::IsNegativeNumber(typed)) {
          ctx.dialogs.SetAlert(ctx.Text(builtin::kRefusalTitle), RawText("Employee.PayNegative"));
          return;
        }
        if (!a) {
          ctx.dialogs.SetAlert(ctx.Text(builtin::kRefusalTitle), RawText("Employee.PayNotNumber"));
          return;
        }
        const Command set = isMax ? Command(cmd::SetSalaryMax{*a}) : Command(cmd::SetSalaryMin{*a});
        if (ctx.owner->Execute(set).applied()) DrawPayButtons();
      },
      {});
}

void EmployPanel::OpenRecruitmentFair() {
  if (DM().save->company->recruitmentFairTime > 0) return;
  auto* chooser = new RecruitmentFairPanel(panels::DialogLayerFor(this));
  std::weak_ptr<int> alive = life_;
  chooser->InitText([this, alive](const Outcome& opened) {
    if (!alive.expired() && opened.applied()) DrawFairButton();
  });
}

}  // namespace qf
