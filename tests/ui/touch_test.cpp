// Every screen at a phone's 360×640 in both languages, measured for a finger: each control that can
// be pressed is at least 48×48 px with at least 8 px to its neighbours; and lists follow a drag.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTest>
#include <sstream>

#include "ui/panels/config_panel.h"
#include "tests/ui/screen_fixture.h"
#include "ui/flick.h"
#include "ui/elided_label.h"
#include "ui/header.h"
#include "ui/index_screen.h"
#include "ui/main_screen.h"
#include "ui/menu.h"
#include "ui/panels/employ_panel.h"
#include "ui/panels/overall_panel.h"
#include "ui/panels/panel_common.h"
#include "ui/panels/panel_widgets.h"
#include "ui/panels/recruitment_fair_panel.h"
#include "ui/window_frame.h"

namespace qf::testing {
namespace {

constexpr int kFinger = 48;  ///< a fingertip, in logical pixels at interface size 1
constexpr int kGap = 8;      ///< free space between two things a finger presses

ui::IndexScreen* Index(QtFrameHost& host) { return qobject_cast<ui::IndexScreen*>(host.screenRoot()); }
ui::MainScreen* Main(QtFrameHost& host) { return qobject_cast<ui::MainScreen*>(host.screenRoot()); }

QString Name(const QWidget* w) {
  const auto* b = qobject_cast<const QAbstractButton*>(w);
  QString text = b ? b->text() : QString();
  if (text.isEmpty()) text = w->accessibleName();
  return QStringLiteral("%1 '%2' (%3)")
      .arg(QString::fromLatin1(w->metaObject()->className()), text.simplified(), w->objectName());
}

// A button as a finger meets it on `root`: its whole size, and the part of it that shows (a list
// row half scrolled out of its view shows only a part; one scrolled out entirely, none).
struct Pressable {
  QAbstractButton* button;
  QSize size;
  QRect shown;
};

// Everything a finger can press on `root` now: every button shown, also the ones a list row paints
// (through the row's own buttons for screen readers, which lie exactly over them).
std::vector<Pressable> PressableOn(QWidget* root) {
  for (auto* row : root->findChildren<EmployeePrefab*>())
    if (row->isVisibleTo(root)) row->action(1);
  std::vector<Pressable> out;
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(root) || !b->isEnabled()) continue;
    QRect shown(b->mapTo(root, QPoint(0, 0)), b->size());
    for (QWidget* up = b->parentWidget(); up && up != root; up = up->parentWidget())
      shown &= QRect(up->mapTo(root, QPoint(0, 0)), up->size());
    shown &= root->rect();
    if (!shown.isEmpty()) out.push_back({b, b->size(), shown});
  }
  return out;
}

// Checks every pressable control of `root` (the screen, or the box that lies over it and takes
// every tap); returns how many it measured.
int ExpectFingerSized(QWidget* root, const std::string& where) {
  const std::vector<Pressable> all = PressableOn(root);
  for (const Pressable& p : all) {
    EXPECT_GE(p.size.width(), kFinger) << where << ": " << Name(p.button).toStdString() << " is " << p.size.width()
                                       << " wide";
    EXPECT_GE(p.size.height(), kFinger) << where << ": " << Name(p.button).toStdString() << " is " << p.size.height()
                                        << " high";
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      const QRect& a = all[i].shown;
      const QRect& b = all[j].shown;
      // The free space between the two along the axis on which they lie apart.
      const int dx = std::max(b.left() - a.right() - 1, a.left() - b.right() - 1);
      const int dy = std::max(b.top() - a.bottom() - 1, a.top() - b.bottom() - 1);
      const int gap = std::max(dx, dy);
      EXPECT_GE(gap, kGap) << where << ": " << Name(all[i].button).toStdString() << " and "
                           << Name(all[j].button).toStdString() << " are " << gap << " px apart";
    }
  }
  return int(all.size());
}

class Touch : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    window->resize(ui::kMinWindowWidth, ui::kMinWindowHeight);
    Frame();
  }

  void CloseAll() {
    for (int guard = 0; guard < 20 && sm->Top(); ++guard) {
      const Dialog* d = sm->Top();
      if (d->kind == DialogKind::Confirm || d->kind == DialogKind::InputConfirm) sm->CancelConfirm(d->id);
      else sm->CloseAlert(d->id);
    }
    Frame();
  }

  void Language(int language) {
    ui::IndexScreen* index = Index(*host);
    ASSERT_NE(index, nullptr);
    index->languageButton()->click();
    index->languageChoice(language)->click();
    Frame();
  }

  std::shared_ptr<Employee> Person(std::vector<std::shared_ptr<Employee>>& list, Section section, int i) {
    auto e = std::make_shared<Employee>();
    e->name = (list.size() % 2 ? "Li Xiaoming " : "欧阳诗涵") + std::to_string(list.size() + 1);
    e->section = section;
    e->salary = 1500 + 37 * i;
    e->skill = 20 + i % 60;
    e->age = 22 + i % 30;
    e->status = Employee::Status::WORKING;
    e->statusText = "Employee.Status.Working";
    list.push_back(e);
    return e;
  }

  // A new game with `people` in the sales section, its staff list on screen; null without a game.
  EmployPanel* LongStaffList(int people) {
    StartNewGame();
    ui::MainScreen* main = Main(*host);
    if (!main) return nullptr;
    for (int i = 0; i < people; ++i) Person(dm->save->employees, Section::SELL, i);
    dm->RaiseRefreshEvent("employee");
    main->menu()->OnClickMenu(4);
    CloseAll();
    return static_cast<EmployPanel*>(main->employPanel());
  }

  // The core's box on top, which takes every tap while it is open.
  QWidget* TopBox() {
    QWidget* top = Top();
    EXPECT_NE(top, nullptr) << "no box is open";
    return top ? top : window.get();
  }
};

TEST_F(Touch, EveryControlOfEveryScreenTakesAFingertipInBothLanguages) {
  for (int language : {1, 2}) {
    Language(language);
    const std::string lang = language == 1 ? "English" : "Chinese";
    int measured = ExpectFingerSized(window.get(), lang + ", title screen");
    Index(*host)->languageButton()->click();
    Frame();
    measured += ExpectFingerSized(Index(*host)->languagePanel(), lang + ", language chooser");
    Index(*host)->languagePanel()->hide();

    dm->InitSave();
    Frame();
    measured += ExpectFingerSized(TopBox(), lang + ", naming box");
    SupportManager::instance->SureInput(SupportManager::instance->Top()->id,
                                        language == 1 ? "Blue Sky Ads" : "青枫互动");
    CloseAll();
    ui::MainScreen* main = Main(*host);
    ASSERT_NE(main, nullptr);
    for (int i = 0; i < 12; ++i) Person(dm->save->employees, Section::SELL, i);
    for (int i = 0; i < 6; ++i) Person(dm->save->applicant, Section::SELL, i);
    dm->RaiseRefreshEvent("employee");
    auto* overall = static_cast<OverallPanel*>(main->overallPanel());
    auto* employ = static_cast<EmployPanel*>(main->employPanel());

    const std::pair<std::string, std::function<void()>> views[] = {
        {"overview", [&] { main->menu()->OnClickMenu(1); }}, {"upgrades", [&] { overall->OnClickUpgrade(); }},
        {"ranking", [&] { overall->OnClickTopPanel(); }},    {"tactics", [&] { main->menu()->OnClickMenu(3); }},
        {"staff", [&] { main->menu()->OnClickMenu(4); }},    {"applicants", [&] { employ->ChangeType(); }},
        {"settings", [&] { main->menu()->OnClickMenu(2); }},
    };
    for (const auto& [name, show] : views) {
      show();
      CloseAll();
      window->resize(ui::kMinWindowWidth, ui::kMinWindowHeight);
      Frame();
      EXPECT_EQ(window->size(), QSize(ui::kMinWindowWidth, ui::kMinWindowHeight))
          << lang << ", " << name << ": the screen does not fit a phone";
      measured += ExpectFingerSized(window.get(), lang + ", " + name);
      if (name == "staff" || name == "applicants") {
        EXPECT_GE(employ->listArea()->viewport()->height(), 5 * panels::kEmployeeRowHeight)
            << lang << ", " << name << ": five people fit the list";
      }
    }
    // The settings tab is titled like the others.
    auto* config = qobject_cast<ConfigPanel*>(main->configPanel());
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->titleText()->isVisible());
    EXPECT_EQ(config->titleText()->text().toStdString(), dm->i18->GetText("Menu.config"));

    // The dialogs: the panels' own and the core's four kinds.
    main->menu()->OnClickMenu(4);
    CloseAll();
    ASSERT_FALSE(employ->ShownRows().empty());
    employ->ShownRows().front()->OnClickOne();  // an applicant's detail
    Frame();
    ASSERT_EQ(window->findChildren<EmployeeConfirm*>().size(), 1u);
    measured += ExpectFingerSized(window->findChildren<EmployeeConfirm*>().front(), lang + ", applicant detail");
    for (auto* d : window->findChildren<EmployeeConfirm*>()) d->CancelConfirm();
    employ->OpenRecruitmentFair();
    Frame();
    ASSERT_EQ(window->findChildren<RecruitmentFairPanel*>().size(), 1u);
    RecruitmentFairPanel* chooser = window->findChildren<RecruitmentFairPanel*>().front();
    measured += ExpectFingerSized(chooser, lang + ", fair chooser");
    for (int level = 1; level <= 6; ++level) {
      // Each level's two lines are drawn whole inside the button, wrapped where they must be.
      const panels::FillButton* b = chooser->levelButton(level);
      const QRect room = b->TextRoom();
      const QRect needs =
          QFontMetrics(b->DrawnFont()).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, b->text());
      EXPECT_TRUE(room.contains(needs)) << lang << ", fair level " << level << " '" << b->text().toStdString()
                                        << "' needs " << needs.width() << "×" << needs.height() << " in "
                                        << room.width() << "×" << room.height();
    }
    for (auto* d : window->findChildren<RecruitmentFairPanel*>()) d->CancelConfirm();
    Frame();
    const I18& t = *dm->i18;
    const std::pair<std::string, std::function<void()>> dialogs[] = {
        {"alert", [&] { sm->SetAlert(t.GetText("Event.CompanyEventTitle4"), t.GetText("Event.CompanyEventInfo4")); }},
        {"question", [&] { sm->SetConfirm(t.GetText("adShowTitle"), t.GetText("adShowTip"), {}); }},
        {"input", [&] { employ->UpgradePay(true); }},
        {"news", [&] { overall->OnClickNews(); }},
    };
    for (const auto& [name, open] : dialogs) {
      open();
      Frame();
      measured += ExpectFingerSized(TopBox(), lang + ", " + name);
      CloseAll();
    }
    EXPECT_GT(measured, 100) << "the walk found the controls";
    dm->LoadScene("Index");
    Frame();
  }
}

TEST_F(Touch, TheHeaderShowsTheCashAndTheCompanyNameWhole) {
  // The narrowest window, the usual one (also at interface size 1.3: sizes are logical pixels) and
  // the widest column.
  struct Case {
    int width;
    const char* name;
  };
  const Case cases[] = {{360, "青枫互动广告传媒集团有限公司"},
                        {360, "Blue Sky Advertising Partners"},
                        {405, "青枫互动广告传媒"},
                        {540, "Blue Sky Ads"}};
  for (const Case& c : cases) {
    StartNewGame(c.name);
    ui::MainScreen* main = Main(*host);
    ASSERT_NE(main, nullptr);
    dm->save->company->money = 182345;
    dm->RaiseRefreshEvent("money");
    window->resize(c.width, ui::kMinWindowHeight);
    Frame();
    const std::string where = std::to_string(c.width) + " px, " + c.name;
    QLabel* money = main->header()->moneyText();
    // A longer sum widens the cash through a few passes of layout; the frames go on meanwhile.
    (void)QTest::qWaitFor([&] { return money->width() >= money->fontMetrics().horizontalAdvance(money->text()); },
                          5000);
    EXPECT_GE(money->width(), money->fontMetrics().horizontalAdvance(money->text())) << where << ": the cash is cut";
    EXPECT_NE(money->text().indexOf(QStringLiteral("182")), -1) << where;
    EXPECT_TRUE(main->header()->companyText()->whole())
        << where << ": the name reads '" << main->header()->companyText()->text().toStdString() << "'";
    EXPECT_GE(main->header()->speedButton(3)->width(), kFinger) << where;
    dm->LoadScene("Index");
    Frame();
  }
}

TEST_F(Touch, ALongStaffListFollowsADragFromARowButtonWithoutPressingItAndATapStillPresses) {
  EmployPanel* employ = LongStaffList(40);
  ASSERT_NE(employ, nullptr);
  QAbstractScrollArea* area = employ->listArea();
  ASSERT_TRUE(ui::IsFlickable(area));
  QScrollBar* bar = area->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 1000) << "forty people are a long list";
  EXPECT_GE(area->viewport()->height(), 5 * panels::kEmployeeRowHeight) << "five people fit the phone's list";

  // The drag starts on a row's Dismiss button and moves up by 240 px in small steps.
  EmployeePrefab* row = employ->ShownRows().at(1);
  const std::shared_ptr<Employee> person = row->employee();
  QPoint at = row->ButtonRect(1).center();
  QTest::mousePress(row, Qt::LeftButton, {}, at);
  for (int step = 0; step < 12; ++step) {
    at.ry() -= 20;
    QTest::mouseMove(row, at);
  }
  // The scroller moves the list on its own clock, while the finger is still down.
  QScroller* scroller = QScroller::scroller(area->viewport());
  EXPECT_EQ(scroller->state(), QScroller::Dragging);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 150; }, 10000))
      << "the list followed the drag only to " << bar->value();
  QTest::mouseRelease(row, Qt::LeftButton, {}, at);
  scroller->stop();
  EXPECT_EQ(person->status, Employee::Status::WORKING) << "the drag pressed the button it started on";
  EXPECT_EQ(sm->Top(), nullptr);

  // A tap on a row's button still presses it.
  Frame();
  EmployeePrefab* target = nullptr;
  for (EmployeePrefab* r : employ->ShownRows())
    if (!target && r->geometry().translated(0, -bar->value()).top() >= 0) target = r;
  ASSERT_NE(target, nullptr);
  const std::shared_ptr<Employee> tapped = target->employee();
  QTest::mouseClick(target, Qt::LeftButton, {}, target->ButtonRect(1).center());
  ASSERT_NE(sm->Top(), nullptr) << "the tap on Dismiss asks first";
  EXPECT_TRUE(sm->Top()->destructive);
  EXPECT_EQ(tapped->status, Employee::Status::WORKING) << "nothing before the answer";
}

TEST_F(Touch, AFingerDragsTheListOnce) {
  EmployPanel* employ = LongStaffList(40);
  ASSERT_NE(employ, nullptr);
  QAbstractScrollArea* area = employ->listArea();
  QScrollBar* bar = area->verticalScrollBar();
  static QPointingDevice* finger = QTest::createTouchDevice();
  // A finger on a row's button, moved up by 200 px in small steps and held there.
  EmployeePrefab* row = employ->ShownRows().at(1);
  const std::shared_ptr<Employee> person = row->employee();
  QPoint at = row->mapTo(window.get(), row->ButtonRect(2).center());
  const int startY = at.y();
  QTest::touchEvent(window.get(), finger).press(0, at, window.get());
  for (int step = 0; step < 10; ++step) {
    at.ry() -= 20;
    QTest::touchEvent(window.get(), finger).move(0, at, window.get());
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 120; }, 10000))
      << "the list followed the finger only to " << bar->value();
  // Taken once: the list moved no farther than the finger did.
  EXPECT_LE(bar->value(), startY - at.y());
  const int salary = person->salary;
  QTest::touchEvent(window.get(), finger).release(0, at, window.get());
  QScroller::scroller(area)->stop();
  QScroller::scroller(area->viewport())->stop();
  Frame();
  EXPECT_EQ(person->salary, salary) << "the drag pressed the Raise button it started on";
  EXPECT_EQ(sm->Top(), nullptr);
}

TEST_F(Touch, AFlickRunsOnAfterTheFingerLifts) {
  EmployPanel* employ = LongStaffList(60);
  ASSERT_NE(employ, nullptr);
  QAbstractScrollArea* area = employ->listArea();
  QScrollBar* bar = area->verticalScrollBar();
  // A quick upward stroke, fed to the scroller with its own timestamps: 160 px in 40 ms.
  QScroller* scroller = QScroller::scroller(area->viewport());
  const QPointF from(180, 250);
  scroller->handleInput(QScroller::InputPress, from, 0);
  ASSERT_EQ(scroller->state(), QScroller::Pressed);
  for (int i = 1; i <= 4; ++i) scroller->handleInput(QScroller::InputMove, from - QPointF(0, 40.0 * i), qint64{10} * i);
  scroller->handleInput(QScroller::InputRelease, from - QPointF(0, 160), 45);
  ASSERT_EQ(scroller->state(), QScroller::Scrolling) << "the stroke became a flick";
  const int atRelease = bar->value();
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > atRelease + 100; }, 10000))
      << "the list kept moving after the release only from " << atRelease << " to " << bar->value();
  scroller->stop();
  EXPECT_LE(bar->value(), bar->maximum());
}

TEST_F(Touch, EveryScrollingViewIsFlickable) {
  StartNewGame();
  ui::MainScreen* main = Main(*host);
  ASSERT_NE(main, nullptr);
  static_cast<OverallPanel*>(main->overallPanel())->OnClickNews();
  Frame();
  int areas = 0;
  for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
    if (area->inherits("QGraphicsView")) continue;  // the chart draws, it does not scroll
    ++areas;
    EXPECT_TRUE(ui::IsFlickable(area)) << area->objectName().toStdString() << " in "
                                       << area->parentWidget()->metaObject()->className();
  }
  EXPECT_GE(areas, 6);
}

}  // namespace
}  // namespace qf::testing
