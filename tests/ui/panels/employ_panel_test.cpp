// The employee tab: lists, sorting, pooled rows, row actions, salary range and job fairs.
#include <QAccessible>
#include <QLabel>
#include <set>
#include <QPushButton>
#include <QTest>

#include "i18/format.h"
#include "tests/ui/panels/panel_fixture.h"
#include "ui/panels/employ_panel.h"
#include "ui/panels/employee_order.h"
#include "ui/panels/panel_common.h"
#include "ui/panels/panel_widgets.h"

namespace qf::testing {
namespace {

// Drives the employee tab through a mounted EmployPanel and checks what a player would read or
// press. Tests put people straight into the save, start the panel, then look at the shown rows,
// the buttons and the top box of the dialog manager. The panel reads the save when it is started,
// refreshed, told of a new day or switched to another list, so people added later need one of
// those steps before they show. Dialogs that hold the clock are checked through the pause count.
// The salary and fair fixtures further down build on this one.
class EmployPanelTest : public PanelTest {
 protected:
  // The base set-up runs first because Mount and w() belong to it. The window is shown so that
  // clicks, focus and hide or show act as they do in play.
  void SetUp() override {
    PanelTest::SetUp();
    panel = Mount<EmployPanel>();
    w().window->show();
  }
  // Closes the hints that starting the panel opens, so a later look at the top dialog finds only
  // what the test itself caused. Tests about the hints call panel->Start() directly instead.
  void Start() {
    panel->Start();
    w().CloseAll();
  }
  // Gives the first dialog of type T that is not closed, or null. A closed dialog can linger as a
  // child of the window until its deferred deletion runs, so without the closed() check a second
  // opening could hand back the old one.
  template <typename T>
  T* Find() {
    auto all = w().window->findChildren<T*>();
    for (T* d : all)
      if (!d->closed()) return d;
    return nullptr;
  }
  // Reads one field from the shown rows, top to bottom. Comparing the result with a whole vector
  // checks the filter and the order at once.
  std::vector<int> Shown(int Employee::*field) {
    std::vector<int> v;
    for (auto* row : panel->ShownRows()) v.push_back((*row->employee()).*field);
    return v;
  }
  EmployPanel* panel = nullptr;
};

// The IT person earns 9000 and would head the list if the section filter failed. The 1800 is added
// last but belongs in the middle, so insertion order cannot pass for sorting.
TEST_F(EmployPanelTest, OpensOnStaffOfSalesSortedBySalaryDescending) {
  w().Staff(Section::SELL, 1500, 30, 25);
  w().Staff(Section::IT, 9000, 30, 25);
  w().Staff(Section::SELL, 2500, 30, 25);
  w().Staff(Section::SELL, 1800, 30, 25);
  Start();
  EXPECT_EQ(panel->showType(), 1);
  EXPECT_EQ(panel->showSection(), Section::SELL);
  EXPECT_EQ(&panel->listsOrigin(), &w().save().employees) << "the very game list, not a copy";
  EXPECT_EQ(Shown(&Employee::salary), (std::vector<int>{2500, 1800, 1500}));
  EXPECT_EQ(panel->titleText()->text(), QStringLiteral("Staff | On payroll"));
  EXPECT_EQ(panel->tab(1)->textColor(), QColor(Qt::black));
  // Tabs not chosen keep their colour but are dimmed to 60 percent opacity; the margin allows for
  // rounding of the stored alpha.
  EXPECT_NEAR(panel->tab(2)->textColor().alphaF(), 0.6, 0.01);
  EXPECT_EQ(panel->timeButton()->text(), QStringLiteral("Job Fair"));
  EXPECT_EQ(panel->payMaxButton()->text(), QStringLiteral("Max ¥2,000"));
}

// Uses the panel's own Start, since the fixture's would close the hint before it could be read.
// The two last switches visit both lists again, and neither may bring its hint back.
TEST_F(EmployPanelTest, TheStaffHintComesOnceThroughGetTip) {
  panel->Start();
  ASSERT_NE(w().sm->Top(), nullptr);
  EXPECT_EQ(w().sm->Top()->title, w().dm->i18->GetText("employeeTitle"));
  w().CloseAll();
  panel->ChangeType();
  ASSERT_NE(w().sm->Top(), nullptr);
  EXPECT_EQ(w().sm->Top()->title, w().dm->i18->GetText("applicantTitle"));
  w().CloseAll();
  panel->ChangeType();
  panel->ChangeType();
  EXPECT_EQ(w().sm->Top(), nullptr) << "each hint only once";
}

// Starting a hidden panel must only put the hint off, not lose it. The hint is expected as soon as
// show() returns, without running the event loop.
TEST_F(EmployPanelTest, TheStaffHintWaitsUntilTheTabIsFirstShown) {
  panel->hide();
  panel->Start();
  EXPECT_EQ(w().sm->Top(), nullptr);
  panel->show();
  ASSERT_NE(w().sm->Top(), nullptr);
  EXPECT_EQ(w().sm->Top()->title, w().dm->i18->GetText("employeeTitle"));
}

TEST_F(EmployPanelTest, RowButtonsAnswerTaps) {
  auto e = w().Staff(Section::SELL, 2000, 20, 30);
  Start();
  // Lets pending show and layout events run, so that ButtonRect gives the place where the row
  // really lies when the mouse clicks there.
  QApplication::processEvents();
  EmployeePrefab* row = panel->ShownRows().front();
  QTest::mouseClick(row, Qt::LeftButton, {}, row->ButtonRect(2).center());
  EXPECT_EQ(e->salary, 2200) << "the second button raises";
  w().CloseAll();
  // A press that slides off the button before release does nothing.
  QTest::mousePress(row, Qt::LeftButton, {}, row->ButtonRect(1).center());
  QTest::mouseRelease(row, Qt::LeftButton, {}, row->ButtonRect(2).center());
  EXPECT_EQ(e->status, Employee::Status::WORKING);
}

// Three people whose skill runs against their salary, so sorting by the wrong one of these two
// fields reverses the list and is noticed.
TEST_F(EmployPanelTest, SortButtonSequences) {
  w().Staff(Section::SELL, 3000, 10, 40);
  w().Staff(Section::SELL, 1000, 30, 20);
  w().Staff(Section::SELL, 2000, 20, 30);
  Start();
  struct Step {
    // Buttons count salary, skill, age, but the orders count salary 1 and 2, age 3 and 4, skill 5
    // and 6. Pressing button 2 therefore leads to order 5, not 3.
    int press;  // 1 salary, 2 skill, 3 age
    int orderType;
    // Indexed by button number less one: salary, skill, age.
    std::array<int, 3> rotations;
    std::vector<int> shown;  // of the field the order sorts by
    int Employee::*field;
  };
  // Each arrow shows the truth: down (0) for largest first, up (180) for smallest first; the
  // buttons not in force point down, the order their press gives.
  const Step steps[] = {
      {1, 2, {180, 0, 0}, {1000, 2000, 3000}, &Employee::salary},
      {1, 1, {0, 0, 0}, {3000, 2000, 1000}, &Employee::salary},
      {3, 3, {0, 0, 0}, {40, 30, 20}, &Employee::age},
      {3, 4, {0, 0, 180}, {20, 30, 40}, &Employee::age},
      {2, 5, {0, 0, 0}, {30, 20, 10}, &Employee::skill},
      {2, 6, {0, 180, 0}, {10, 20, 30}, &Employee::skill},
      {1, 1, {0, 0, 0}, {3000, 2000, 1000}, &Employee::salary},
      {1, 2, {180, 0, 0}, {1000, 2000, 3000}, &Employee::salary},
  };
  int n = 0;
  // The steps form one chain, each starting from the state the last one left. Pressing the button
  // in force flips its direction; pressing another starts at largest first. Step 7 shows that no
  // direction is remembered: salary was left at order 1, and coming back gives order 1 again, not
  // 2.
  for (const Step& s : steps) {
    panel->orderTarget(s.press)->click();
    ++n;
    EXPECT_EQ(panel->orderType(), s.orderType) << "after press " << n;
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(panel->orderTarget(i)->rotation(), s.rotations[std::size_t(i - 1)])
          << "arrow " << i << " after press " << n;
    EXPECT_EQ(Shown(s.field), s.shown) << "after press " << n;
    // Even orders run upwards and odd ones downwards, for all three fields.
    const bool ascending = s.orderType % 2 == 0;
    EXPECT_EQ(panel->orderTarget(s.press)->accessibleDescription().toStdString(),
              ascending ? "smallest first" : "largest first")
        << "after press " << n;
  }
}

// std::sort needs a comparison that is false for equal elements; one written with "greater or
// equal" would make each of two equals come before the other, which is undefined behaviour in the
// sort. Equal people are therefore tried both ways round in all six orders.
TEST_F(EmployPanelTest, DescendingOrdersAreStrictWeakOrderings) {
  Employee a, b;
  a.salary = b.salary = 2000;
  a.age = b.age = 30;
  a.skill = b.skill = 40;
  for (int order = 1; order <= 6; ++order) {
    EXPECT_FALSE(panels::EmployeeBefore(a, a, order)) << "irreflexive, order " << order;
    EXPECT_FALSE(panels::EmployeeBefore(a, b, order) || panels::EmployeeBefore(b, a, order))
        << "equal people compare equal, order " << order;
  }
  // With 2100 against 2000, order 1 puts b first and order 2 puts a first, so the comparison is
  // not simply false throughout.
  b.salary = 2100;
  EXPECT_TRUE(panels::EmployeeBefore(b, a, 1));
  EXPECT_TRUE(panels::EmployeeBefore(a, b, 2));
}

// Rows are made in batches of ten: 25 people need three batches, so the pool holds 30 rows, of
// which 25 show. The IT person is on the payroll but takes no row in the sales section.
TEST_F(EmployPanelTest, RowsArePooledTenAtATime) {
  for (int i = 0; i < 25; ++i) w().Staff(Section::SELL, 1000 + 50 * i, 20, 30);
  w().Staff(Section::IT, 5000, 20, 30);
  Start();
  EXPECT_EQ(panel->employeePool().size(), 30u);
  EXPECT_EQ(panel->ShownRows().size(), 25u);
  EXPECT_EQ(panel->employeeContent()->height(), 25 * panels::kEmployeeRowHeight);
  // The daily rebuild keeps every row: nothing made afresh, nothing lost.
  w().dm->RaiseDayEvent();
  EXPECT_EQ(panel->employeePool().size(), 30u);
  EXPECT_EQ(panel->ShownRows().size(), 25u);
  // Going down to one person hides the spare rows instead of deleting them, so the pool stays at
  // 30 while the content shrinks to the height of one row.
  panel->ChangeSection(2);
  EXPECT_EQ(panel->ShownRows().size(), 1u);
  EXPECT_EQ(panel->employeeContent()->height(), panels::kEmployeeRowHeight);
  EXPECT_EQ(panel->employeePool().size(), 30u);
}

// Twelve people exceed one batch of ten, so the pool has to grow while the tab is hidden.
// Collecting the people in a set catches a row that repeats someone, which a plain count of rows
// would miss.
TEST_F(EmployPanelTest, AHiddenTabStillGetsEveryPersonARow) {
  Start();
  panel->hide();
  for (int i = 0; i < 12; ++i) w().Staff(Section::SELL, 1000 + i, 20, 30);
  w().dm->RaiseDayEvent();
  panel->show();
  std::set<const Employee*> people;
  for (auto* row : panel->ShownRows()) people.insert(row->employee().get());
  EXPECT_EQ(people.size(), 12u);
}

// The person on the last day has the higher salary and would stand first if still shown. The row
// goes away, but the content height is still worked out for two.
TEST_F(EmployPanelTest, LastNoticeDayIsHidden) {
  w().Staff(Section::SELL, 1500, 20, 30);
  auto leaving = w().Staff(Section::SELL, 2500, 20, 30);
  leaving->quitting = 1;
  Start();
  ASSERT_EQ(panel->ShownRows().size(), 1u);
  EXPECT_NE(panel->ShownRows().front()->employee(), leaving);
  EXPECT_EQ(panel->employeeContent()->height(), 2 * panels::kEmployeeRowHeight)
      << "the content still counts every listed person";
}

TEST_F(EmployPanelTest, AnEmptyListSaysSoAndTheTabsCountTheirPeople) {
  Start();
  EXPECT_TRUE(panel->ShownRows().empty());
  // isVisibleTo asks whether the text would show if the panel did, so the answer does not depend
  // on the state of the window around it.
  EXPECT_TRUE(panel->emptyText()->isVisibleTo(panel));
  EXPECT_EQ(panel->emptyText()->text(), QStringLiteral("No staff in this section right now."));
  EXPECT_EQ(panel->tab(1)->text(), QStringLiteral("Sales 0"));

  w().Staff(Section::SELL, 1500, 20, 30);
  w().Staff(Section::SELL, 1600, 20, 30);
  w().Staff(Section::IT, 1700, 20, 30)->quitting = 1;  // gone tomorrow: no row, no count
  w().Applicant(Section::SERVICE, 1800, 20, 30);
  // The people above went straight into the save without any event, so the panel has to be told to
  // read it again.
  panel->RefreshNow("employee");
  EXPECT_FALSE(panel->emptyText()->isVisibleTo(panel));
  EXPECT_EQ(panel->tab(1)->text(), QStringLiteral("Sales 2"));
  EXPECT_EQ(panel->tab(2)->text(), QStringLiteral("IT 0"));
  EXPECT_EQ(panel->tab(3)->text(), QStringLiteral("Service 0"));

  // The first visit to the applicants opens their hint, which is closed before the counts are
  // read. The section stays at sales, where nobody applies, so the empty text shows although
  // Service has one applicant.
  panel->ChangeType();
  w().CloseAll();
  EXPECT_EQ(panel->tab(1)->text(), QStringLiteral("Sales 0")) << "the counts follow the list on show";
  EXPECT_EQ(panel->tab(3)->text(), QStringLiteral("Service 1"));
  EXPECT_TRUE(panel->emptyText()->isVisibleTo(panel));
  EXPECT_EQ(panel->emptyText()->text(), QStringLiteral("No applicants right now."));
  panel->ChangeSection(3);
  EXPECT_FALSE(panel->emptyText()->isVisibleTo(panel));
}

// Goes through a real dismissal first, then tries each way of pressing the two buttons again: a
// click on the row where the button was, the keyboard button, the handler and, for the raise, the
// command itself.
TEST_F(EmployPanelTest, APersonAlreadyLeavingIsNotOfferedForDismissal) {
  auto e = w().Staff(Section::SELL, 2000, 20, 30);
  Start();
  QApplication::processEvents();
  EmployeePrefab* row = panel->ShownRows().front();
  EXPECT_TRUE(row->offersButton(1));
  row->OnClickOne();
  ASSERT_NE(w().sm->Top(), nullptr);
  w().sm->SureConfirm(w().sm->Top()->id);
  w().CloseAll();
  ASSERT_EQ(e->status, Employee::Status::LEAVE);
  row = panel->ShownRows().front();  // the list was drawn again at once
  // Set by hand, so that the check after the clicks has a known number to compare with.
  e->quitting = 9;
  EXPECT_FALSE(row->offersButton(1));
  EXPECT_TRUE(row->action(1)->isHidden());
  EXPECT_TRUE(row->button1Text().isEmpty());
  QTest::mouseClick(row, Qt::LeftButton, {}, row->ButtonRect(1).center());
  // QAbstractButton::click() works on a hidden button as long as it is enabled, so hiding the
  // button is not enough: its handler has to refuse as well.
  row->action(1)->click();
  EXPECT_EQ(e->quitting, 9) << "the notice is not started over";
  EXPECT_EQ(w().sm->Top(), nullptr);
  // Nor is a raise offered: it would raise the pay of someone who leaves all the same.
  const int salary = e->salary;
  EXPECT_FALSE(row->offersButton(2));
  EXPECT_TRUE(row->action(2)->isHidden());
  EXPECT_TRUE(row->button2Text().isEmpty());
  QTest::mouseClick(row, Qt::LeftButton, {}, row->ButtonRect(2).center());
  row->action(2)->click();
  row->OnClickTwo();
  // The command refuses on its own, so the rule does not hang on the row leaving out the button.
  EXPECT_TRUE(w().dm->Execute(cmd::Raise{e}).refused);
  EXPECT_EQ(e->salary, salary);
  EXPECT_EQ(w().sm->Top(), nullptr) << "no text promising that the person stays";
}

// The row draws its texts itself, so a screen reader depends on the accessible name, and the
// keyboard on real child buttons laid over the drawn ones.
TEST_F(EmployPanelTest, RowsReadOutTheirTextsAndTheirButtonsTakeTheKeyboard) {
  auto e = w().Staff(Section::SELL, 2000, 20, 30);
  e->name = "Ada Lin";
  Start();
  QApplication::processEvents();
  EmployeePrefab* row = panel->ShownRows().front();
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(row);
  ASSERT_NE(a11y, nullptr);
  const QString said = a11y->text(QAccessible::Name);
  for (const char* part : {"Ada Lin", "Salary 2000", "Skill 20", "Age 30", "Working"})
    EXPECT_TRUE(said.contains(QString::fromUtf8(part))) << said.toStdString() << " lacks " << part;
  row->action(1);  // made on first need: by a screen reader or the Tab key
  QStringList buttons;
  // Other children may be present, so only those with the button role are collected. Asking for
  // the first action was enough to make both, and they come in the order they are read: Dismiss,
  // then Raise.
  for (int i = 0; i < a11y->childCount(); ++i)
    if (a11y->child(i)->role() == QAccessible::Button) buttons << a11y->child(i)->text(QAccessible::Name);
  EXPECT_EQ(buttons, (QStringList{QStringLiteral("Dismiss"), QStringLiteral("Raise")}));
  // The focus frame and a screen reader's pointer follow the child's geometry, so it has to match
  // the drawn button exactly.
  EXPECT_EQ(row->action(2)->geometry(), row->ButtonRect(2));
  // Tab goes on from the job fair button into the rows.
  w().window->activateWindow();
  // Qt gives keyboard focus only inside the active window; without the wait, focusWidget() could
  // be null and the key presses below would have no target.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w().window.get()));
  panel->timeButton()->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> stops;
  for (int i = 0; i < 2; ++i) {
    // The target is looked up afresh for each press, because every Tab moves the focus on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    stops.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(stops, (std::vector<QWidget*>{row->action(1), row->action(2)}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), row->action(1));
  QTest::keyClick(row->action(2), Qt::Key_Space);
  EXPECT_EQ(e->salary, 2200) << "Space on the focused button raises";
}

// The raise comes first and takes the pay from 2000 to 2200, so the question that follows has to
// quote the new pay and not the one the row began with.
TEST_F(EmployPanelTest, StaffRowRaisesAtOnceAndAsksBeforeADismissal) {
  auto e = w().Staff(Section::SELL, 2000, 20, 30);
  e->name = "Ada Lin";
  Start();
  EmployeePrefab* row = panel->ShownRows().front();
  EXPECT_EQ(row->button1Text(), QStringLiteral("Dismiss"));
  EXPECT_EQ(row->button2Text(), QStringLiteral("Raise"));
  row->OnClickTwo();
  EXPECT_EQ(e->salary, 2200);
  EXPECT_EQ(row->payText(), QStringLiteral("2200"));
  w().CloseAll();
  // The question names the person and the pay, says it cannot be undone, and Cancel is its default.
  for (const bool sure : {false, true}) {
    row->OnClickOne();
    Dialog* ask = w().sm->Top();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->kind, DialogKind::Confirm);
    EXPECT_TRUE(ask->destructive);
    EXPECT_EQ(ask->title, "Dismiss Ada Lin?");
    EXPECT_NE(ask->info.find("¥2,200"), std::string::npos) << ask->info;
    EXPECT_NE(ask->info.find("cannot be undone"), std::string::npos) << ask->info;
    EXPECT_EQ(ask->sure, "Dismiss");
    EXPECT_EQ(e->status, Employee::Status::WORKING) << "nothing happens before the answer";
    if (sure) w().sm->SureConfirm(ask->id);
    else w().sm->CancelConfirm(ask->id);
    EXPECT_EQ(e->status, sure ? Employee::Status::LEAVE : Employee::Status::WORKING);
  }
  // Fetched afresh, because the dismissal redraws the list and the earlier row need not be the one
  // that shows this person now.
  EXPECT_EQ(panel->ShownRows().front()->statusText(), QStringLiteral("Leaving")) << "the row shows it at once";
  EXPECT_EQ(w().sm->Top(), nullptr) << "no plea at this pay";
}

// At 4000 the confirmed dismissal is followed by a second question, while at 2200 in the test
// above it is final at once. Both boxes are of the Confirm kind, so the title is what tells the
// plea from the first question.
TEST_F(EmployPanelTest, AWellPaidPersonPleadsThroughTheCore) {
  auto e = w().Staff(Section::SELL, 4000, 20, 30);
  Start();
  panel->ShownRows().front()->OnClickOne();
  ASSERT_NE(w().sm->Top(), nullptr);
  w().sm->SureConfirm(w().sm->Top()->id);  // the dismissal is asked first
  ASSERT_NE(w().sm->Top(), nullptr);
  EXPECT_EQ(w().sm->Top()->kind, DialogKind::Confirm);
  EXPECT_EQ(w().sm->Top()->title, "A Private Word");
  EXPECT_EQ(w().sm->Top()->sure, "Let Them Stay") << "the plea's buttons say what they do";
  EXPECT_EQ(w().sm->Top()->cancel, "Dismiss Anyway");
}

TEST_F(EmployPanelTest, ApplicantDetailHoldsTheClockAndHires) {
  auto a = w().Applicant(Section::SELL, 1800, 25, 28);
  a->enter = 5;
  a->married = true;
  Start();
  panel->ChangeType();
  w().CloseAll();
  EmployeePrefab* row = panel->ShownRows().front();
  EXPECT_EQ(row->button1Text(), QStringLiteral("Hire"));
  // The pause is a count of holders, so tests compare it with its value beforehand: opening the
  // dialog adds one and closing it must take exactly one away.
  const int pause = w().dm->pause();
  row->OnClickOne();
  auto* confirm = Find<EmployeeConfirm>();
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(w().dm->pause(), pause + 1);
  // Every line the hire is decided by, each with a value of its own.
  EXPECT_EQ(confirm->nameText()->text(), QStringLiteral("求职者1"));
  EXPECT_EQ(confirm->payText()->text(), QStringLiteral("1800"));
  EXPECT_EQ(confirm->skillText()->text(), QStringLiteral("25"));
  EXPECT_EQ(confirm->ageText()->text(), QStringLiteral("28"));
  EXPECT_EQ(confirm->replyTimeText()->text(), QStringLiteral("Waiting 5 days"));
  EXPECT_EQ(confirm->genderText()->text(), QStringLiteral("Male"));
  EXPECT_EQ(confirm->marriedText()->text(), QStringLiteral("Married"));
  EXPECT_EQ(confirm->borneText()->text(), QStringLiteral("No kids"));
  EXPECT_EQ(confirm->sure()->text(), QStringLiteral("Hire")) << "the button says what it does";
  confirm->SureConfirm();
  // The pointer is still good here because a closed dialog is deleted later, not at once. If the
  // second call were acted on, the clock would be released twice or the person hired twice, which
  // the two checks below would show.
  confirm->SureConfirm();  // a second tap on a closing dialog changes nothing
  EXPECT_EQ(w().dm->pause(), pause);
  ASSERT_EQ(w().save().employees.size(), 1u);
  // The very object from the applicant list moves to the payroll; no copy is made.
  EXPECT_EQ(w().save().employees.front(), a);
  EXPECT_TRUE(panel->ShownRows().empty()) << "the applicant list is redrawn at once";
}

TEST_F(EmployPanelTest, ApplicantDetailAnswersTheKeyboard) {
  struct Case {
    Qt::Key key;
    bool focusCancel;
    bool hired;
  };
  w().window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w().window.get()));
  // Escape goes back, Enter on the focused Cancel goes back too, and Enter sent to the dialog
  // itself hires. All three rounds use the same panel, hence the check of the list type before
  // switching.
  for (const Case c :
       {Case{Qt::Key_Escape, false, false}, Case{Qt::Key_Return, true, false}, Case{Qt::Key_Return, false, true}}) {
    auto a = w().Applicant(Section::SELL, 1800, 25, 28);
    Start();
    if (panel->showType() != 2) panel->ChangeType();
    w().CloseAll();
    const int pause = w().dm->pause();
    panel->ShownRows().front()->OnClickOne();
    auto* confirm = Find<EmployeeConfirm>();
    ASSERT_NE(confirm, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), confirm->sure()) << "the main button waits for Enter";
    // Enter presses the button in focus; with none, it confirms. Escape goes back.
    QWidget* target = c.focusCancel ? static_cast<QWidget*>(confirm->cancel()) : confirm;
    if (c.focusCancel) confirm->cancel()->setFocus();
    QTest::keyClick(target, c.key);
    EXPECT_TRUE(confirm->closed());
    EXPECT_EQ(w().dm->pause(), pause);
    const bool hired =
        std::find(w().save().employees.begin(), w().save().employees.end(), a) != w().save().employees.end();
    EXPECT_EQ(hired, c.hired) << "key " << c.key;
    // Empties both lists so that the next round's front row is its own applicant, even after the
    // round that hired.
    w().save().applicant.clear();
    w().save().employees.clear();
    // processEvents() does not carry out deferred deletions when no event loop is running, so they
    // are sent by hand here. Otherwise closed dialogs would pile up from round to round.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Both ways out of the dialog, RejectConfirm included, keep the applicant and release the clock.
// Only the row's own second button removes the person, and it does so without asking.
TEST_F(EmployPanelTest, ApplicantDetailCancelAndCloseLeaveTheApplicant) {
  w().Applicant(Section::SELL, 1800, 25, 28);
  Start();
  panel->ChangeType();
  w().CloseAll();
  const int pause = w().dm->pause();
  for (int way = 0; way < 2; ++way) {
    panel->ShownRows().front()->OnClickOne();
    auto* confirm = Find<EmployeeConfirm>();
    ASSERT_NE(confirm, nullptr);
    if (way == 0) confirm->CancelConfirm();
    else confirm->RejectConfirm();
    EXPECT_EQ(w().dm->pause(), pause);
    EXPECT_EQ(w().save().applicant.size(), 1u);
  }
  panel->ShownRows().front()->OnClickTwo();
  EXPECT_TRUE(w().save().applicant.empty()) << "the row's second button rejects";
}

// The rows know type 1 for staff and type 2 for applicants; a third type has to leave an error in
// the log.
TEST_F(EmployPanelTest, UnknownRowTypeIsLogged) {
  auto e = w().Staff(Section::SELL, 1500, 20, 30);
  Start();
  panel->ShownRows().front()->SetData(e, 3);
  EXPECT_TRUE(w().log.HasError("未知 Key"));
}

// One typed text and the state it must lead to. Both limits are given even though only one is
// edited, so a change that spills over to the other is caught.
struct PayCase {
  bool isMax;
  std::string typed;
  int salaryMax, salaryMin;  // after
  const char* refusalKey;    // nullptr: accepted
};

class SalaryRangeTest : public EmployPanelTest, public ::testing::WithParamInterface<PayCase> {};

// Each case starts from a range of 1000 to 2000. A refusal must leave both limits alone and open a
// box with its reason; an accepted value must open nothing and show on the buttons at once.
TEST_P(SalaryRangeTest, TypedSalaryLimits) {
  const PayCase& c = GetParam();
  Start();
  panel->UpgradePay(c.isMax);
  Dialog* input = w().sm->Top();
  ASSERT_NE(input, nullptr);
  ASSERT_EQ(input->kind, DialogKind::InputConfirm);
  EXPECT_EQ(input->title, w().dm->i18->GetText(c.isMax ? "Employee.PayMaxChangeTitle" : "Employee.PayMinChangeTitle"));
  w().sm->SureInput(input->id, c.typed);
  EXPECT_EQ(w().company().salaryMax, c.salaryMax);
  EXPECT_EQ(w().company().salaryMin, c.salaryMin);
  if (c.refusalKey) {
    ASSERT_NE(w().sm->Top(), nullptr) << "'" << c.typed << "' should be refused";
    EXPECT_EQ(w().sm->Top()->title, "Hold On");
    EXPECT_EQ(w().sm->Top()->info, w().dm->i18->GetText(c.refusalKey));
  } else {
    EXPECT_EQ(w().sm->Top(), nullptr) << "'" << c.typed << "' should be accepted";
    // The 1 asks MoneyText for the English form, the language the panel runs in here.
    EXPECT_EQ(panel->payMaxButton()->text(), QString::fromStdString("Max " + MoneyText(1, c.salaryMax)));
    EXPECT_EQ(panel->payMinButton()->text(), QString::fromStdString("Min " + MoneyText(1, c.salaryMin)));
  }
}

// Shared by texts that are no plain whole number and by whole numbers too large for an int.
constexpr const char* kNotNumber = "Employee.PayNotNumber";
// The cases sit on the edges. A maximum equal to the minimum of 1000 is accepted and 999 is not; a
// minimum equal to the maximum of 2000 is accepted and 2001 is not. 2147483647 is the largest int,
// and one more is refused as no number. A minus sign gets its own message only if the rest is a
// number, so "-5" and "-5x" are refused for different reasons. Blanks around the number are
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Limits, SalaryRangeTest,
    ::testing::Values(
        PayCase{true, "1000", 1000, 1000, nullptr}, PayCase{true, "999", 2000, 1000, "Employee.PayMaxChangeError1"},
        PayCase{false, "2000", 2000, 2000, nullptr}, PayCase{false, "2001", 2000, 1000, "Employee.PayMinChangeError1"},
        PayCase{true, " 3500 ", 3500, 1000, nullptr}, PayCase{true, "2147483647", 2147483647, 1000, nullptr},
        PayCase{false, "0", 2000, 0, nullptr}, PayCase{true, "abc", 2000, 1000, kNotNumber},
        PayCase{true, "3000元", 2000, 1000, kNotNumber}, PayCase{false, "-5", 2000, 1000, "Employee.PayNegative"},
        PayCase{true, " -3000 ", 2000, 1000, "Employee.PayNegative"}, PayCase{true, "-5x", 2000, 1000, kNotNumber},
        PayCase{true, "+3000", 2000, 1000, kNotNumber}, PayCase{true, "2500.5", 2000, 1000, kNotNumber},
        PayCase{true, "2147483648", 2000, 1000, kNotNumber},
        PayCase{true, "99999999999999999999", 2000, 1000, kNotNumber},
        // Typed through a Chinese input method: full-width digits, minus and space.
        PayCase{true, "５０００", 5000, 1000, nullptr}, PayCase{false, "　８００　", 2000, 800, nullptr},
        PayCase{true, "3０００", 3000, 1000, nullptr}, PayCase{false, "－５", 2000, 1000, "Employee.PayNegative"},
        PayCase{true, "５０００元", 2000, 1000, kNotNumber}));

class FairTest : public EmployPanelTest {
 protected:
  // Returns null when the panel declines to open a chooser, as it does while a fair is running.
  RecruitmentFairPanel* OpenChooser() {
    panel->OpenRecruitmentFair();
    return Find<RecruitmentFairPanel>();
  }
};

TEST_F(FairTest, LengthNeverBelowOneMonthAndALevelOneFairOfThreeMonths) {
  Start();
  const int pause = w().dm->pause();
  RecruitmentFairPanel* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(w().dm->pause(), pause + 1);
  // A new chooser starts at one month, so this press tries to go below the lowest length and must
  // stay at 1. Two presses up then give 3.
  chooser->downButton()->click();
  EXPECT_EQ(chooser->length(), 1);
  EXPECT_EQ(chooser->lengthText()->text(), QStringLiteral("Length: 1 mo"));
  chooser->upButton()->click();
  chooser->upButton()->click();
  EXPECT_EQ(chooser->length(), 3);
  // Without this the first fair would open its hint after the purchase and get in the way of the
  // checks on dialogs and money.
  w().dm->config.tipsActive = false;
  const int money = w().company().money;
  chooser->levelButton(1)->click();
  ASSERT_NE(w().sm->Top(), nullptr);
  w().sm->SureConfirm(w().sm->Top()->id);
  EXPECT_EQ(w().dm->pause(), pause);
  // Three months at 2500 each make 7500, and at 30 days a month the fair runs for 90 days.
  EXPECT_EQ(w().company().money, money - 7500);
  EXPECT_EQ(w().company().recruitmentFairTime, 90);
  EXPECT_EQ(panel->timeButton()->text(), QStringLiteral("Fair: 90d"));
  EXPECT_EQ(OpenChooser(), nullptr) << "no chooser while a fair runs";
}

TEST_F(FairTest, AChooserDeletedWithItsScreenGivesTheClockBack) {
  Start();
  const int pause = w().dm->pause();
  RecruitmentFairPanel* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(w().dm->pause(), pause + 1);
  // Deleted without being closed, as happens when its parent goes. The destructor has to release
  // the hold itself, or the game clock would stand still for good.
  delete chooser;
  EXPECT_EQ(w().dm->pause(), pause);
}

TEST_F(FairTest, CancelGivesTheClockBack) {
  Start();
  const int pause = w().dm->pause();
  RecruitmentFairPanel* chooser = OpenChooser();
  ASSERT_NE(chooser, nullptr);
  chooser->cancelButton()->click();
  EXPECT_EQ(w().dm->pause(), pause);
  EXPECT_EQ(w().company().recruitmentFairTime, 0);
}

// One month at level 1 costs 2500, so 100000 falls to 97500, and closing the hint pays the same
// 2500 back. The second fair costs as much but brings neither hint nor bonus, so the money stays
// at 97500.
TEST_F(FairTest, TheFirstFairBringsTheHintAndItsBonusOnlyOnce) {
  Start();
  w().company().money = 100000;
  OpenChooser()->LevelConfirm(1);
  w().sm->SureConfirm(w().sm->Top()->id);
  Dialog* hint = w().sm->Top();
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->title, w().dm->i18->GetText("fireTitle"));
  EXPECT_EQ(w().company().money, 97500) << "the bonus comes when the hint is closed";
  w().sm->CloseAlert(hint->id);
  EXPECT_EQ(w().company().money, 100000);

  // Ends the first fair by hand, since no chooser opens while one runs.
  w().company().recruitmentFairTime = 0;
  OpenChooser()->LevelConfirm(1);
  w().sm->SureConfirm(w().sm->Top()->id);
  EXPECT_EQ(w().sm->Top(), nullptr);
  EXPECT_EQ(w().company().money, 97500);
}

// With 100 in cash the refusal is already the top box, with no question before it, and closing it
// must not uncover a hint. The tip flag is still true, which means the hint has not been used up.
TEST_F(FairTest, ARefusedFairShowsOnlyTheRefusal) {
  Start();
  w().company().money = 100;
  OpenChooser()->LevelConfirm(2);
  ASSERT_NE(w().sm->Top(), nullptr);
  EXPECT_EQ(w().sm->Top()->info, w().dm->i18->GetText("Upgrade.moneyLess"));
  w().CloseAll();
  EXPECT_EQ(w().sm->Top(), nullptr);
  EXPECT_TRUE(w().save().tips.Find("fireTip") && *w().save().tips.Find("fireTip")) << "the hint waits for a real fair";
  EXPECT_EQ(panel->timeButton()->text(), QStringLiteral("Job Fair"));
}

// The price is asked before it is paid: the total, and the cash or the tickets that are left.
// Cancelling the question leaves the chooser open and changes nothing.
TEST_F(FairTest, TheFairAsksWhatItCostsAndWhatIsLeft) {
  Start();
  // Keeps the first fair's hint and bonus out, so the cash afterwards is exactly the old amount
  // less the price.
  w().dm->config.tipsActive = false;
  struct Case {
    int level, months, tickets;
    int money;
    std::vector<std::string> said;
  };
  // First case: 16 months at 102,400 make 1,638,400, and 1,893,403 less that leaves 255,003.
  // Second case: level 5 takes 3 of the 7 tickets whatever the length and leaves the cash of 1,000
  // untouched.
  const Case cases[] = {
      {3,
       16,
       0,
       1893403,
       {"Level 3 for 16 months", "¥102,400 a month", "Total cost: ¥1,638,400", "Cash left: ¥255,003"}},
      {5, 4, 7, 1000, {"Level 5 for 4 months", "Tickets used: 3 (left: 4)", "Cash left: ¥1,000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    // The fair bought in the round before would still be running and would keep the chooser from
    // opening.
    w().company().recruitmentFairTime = 0;
    w().company().money = c.money;
    w().save().recruitmentFair = c.tickets;
    RecruitmentFairPanel* chooser = OpenChooser();
    ASSERT_NE(chooser, nullptr);
    // Starts at 1 because the chooser does: 16 months take 15 presses.
    for (int i = 1; i < c.months; ++i) chooser->upButton()->click();
    // Taken with the chooser already open, so the later comparison shows that cancelling gives
    // back the question's hold but keeps the chooser's.
    const int pause = w().dm->pause();
    chooser->levelButton(c.level)->click();
    Dialog* ask = w().sm->Top();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->title, "Open the Job Fair?");
    for (const std::string& part : c.said)
      EXPECT_NE(ask->info.find(part), std::string::npos) << part << " in " << ask->info;
    w().sm->CancelConfirm(ask->id);
    EXPECT_FALSE(chooser->closed()) << "the chooser waits for another choice";
    EXPECT_EQ(w().dm->pause(), pause);
    EXPECT_EQ(w().company().money, c.money);
    EXPECT_EQ(w().save().recruitmentFair, c.tickets);
    // The same button is pressed again and answered with yes this time, to show that a cancelled
    // question does not use up the chooser.
    chooser->levelButton(c.level)->click();
    w().sm->SureConfirm(w().sm->Top()->id);
    EXPECT_TRUE(chooser->closed());
    EXPECT_EQ(w().company().recruitmentFairTime, c.months * 30);
    EXPECT_EQ(w().company().money, c.money - Company::RecruitmentFairCost(c.months, c.level));
    EXPECT_EQ(w().save().recruitmentFair, c.tickets - Company::RecruitmentFairTickets(c.level));
    // Clears away the closed chooser before the next round opens its own.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The fault as a player met it: tickets bought with points, a ticket fair chosen while the cash is
// below zero. The refusal comes at once, with no question before it, and the tickets stay.
TEST_F(FairTest, ATicketFairRefusedForMoneyKeepsTheTickets) {
  // The fair is paid for in tickets, yet a company in debt may not open one. Level 5 needs 3
  // tickets and exactly 3 are held, so the refusal can only be about the money, and a ticket taken
  // too early would show in the count.
  Start();
  w().company().money = -1;
  w().save().recruitmentFair = 3;
  OpenChooser()->levelButton(5)->click();
  ASSERT_NE(w().sm->Top(), nullptr);
  EXPECT_EQ(w().sm->Top()->info, w().dm->i18->GetText("Upgrade.moneyLess"));
  w().CloseAll();
  EXPECT_EQ(w().save().recruitmentFair, 3);
  EXPECT_EQ(w().company().recruitmentFairTime, 0);
  EXPECT_EQ(panel->timeButton()->text(), QStringLiteral("Job Fair"));
}

}  // namespace
}  // namespace qf::testing
