// Renders every game panel in English and Chinese into PNG files (docs/screenshots/panel-*.png).
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

#include "tests/ui/panels/game_world.h"
#include "ui/panels/employ_panel.h"
#include "ui/panels/overall_panel.h"
#include "ui/panels/panel_dialog.h"
#include "ui/panels/tactics_panel.h"
#include "ui/resources.h"
#include "ui/theme.h"

namespace {

using qf::testing::GameWorld;

// The part of the 405x720 window between the main screen's header and its navigation bar.
constexpr int kPanelHeight = 720 - 60 - 68;

// A few weeks of play so the chart, the ranking and the lists have something to show.
void Play(GameWorld& w, int days) {
  w.dm->config.tipsActive = false;
  for (int d = 0; d < days; ++d) {
    w.save().NewTurn(w.dm->Context());
    w.CloseAll();
    // With 75 days this tries a hire on days 4, 13, 22 and so on up to 67; a day with an empty
    // applicant list is skipped, since front() needs an element.
    if (d % 9 == 4 && !w.save().applicant.empty()) w.dm->Execute(qf::cmd::Hire{w.save().applicant.front()});
  }
  // A hire follows its day's CloseAll, so a box it opened on the last day would still be up here.
  w.CloseAll();
}

// Showing and laying out go through posted events, which may post more in turn; three passes let
// the widget settle before it is grabbed. A picture that cannot be written is reported on stderr
// and the next one still follows.
void Shoot(QWidget* what, const QString& path) {
  what->show();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  if (!what->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  else std::printf("%s\n", qPrintable(path));
}

// The shots share one frame and build on each other: a panel is added to the layout, photographed
// and hidden, so the next one gets the whole height.
void ShootLanguage(int language, const QString& dir) {
  const QString lang = language == 2 ? QStringLiteral("zh") : QStringLiteral("en");
  GameWorld w(language);
  w.rng.PushInt(0);
  Play(w, 75);
  // A fuller staff list than three months bring by themselves.
  const int salaries[] = {4200, 3650, 2950, 2400, 1850};
  for (int i = 0; i < 5; ++i) {
    auto e = w.Staff(qf::Section::SELL, salaries[i], 40 + 7 * i, 24 + 3 * i);
    e->statusText = i == 2 ? "Employee.Status.Marriage" : "Employee.Status.Working";
    e->gender = i % 2 ? qf::Employee::Gender::WOMAN : qf::Employee::Gender::MAN;
  }
  for (int i = 0; i < 4; ++i) w.Applicant(qf::Section::SELL, 1500 + 150 * i, 30 + i, 25 + i)->enter = 3 + 4 * i;
  w.save().employees.back()->Dismiss(w.dm->Context(), false);  // a resignation's notice
  w.CloseAll();

  // Declared after w, so it goes first when the function returns, and its panels with it, while
  // the game world still exists.
  auto frame = std::make_unique<QWidget>();
  frame->setObjectName(QStringLiteral("screenRoot"));
  frame->setAttribute(Qt::WA_StyledBackground, true);
  frame->resize(qf::theme::kWindowWidth, kPanelHeight);
  qf::panels::SetDialogLayer(frame.get());
  auto* box = new QVBoxLayout(frame.get());
  box->setContentsMargins(0, 0, 0, 0);

  auto* overall = new qf::OverallPanel(frame.get());
  box->addWidget(overall);
  overall->Start();
  frame->show();
  Shoot(frame.get(), dir + "/panel-overview-" + lang + ".png");
  overall->OnClickTopPanel();
  Shoot(frame.get(), dir + "/panel-ranking-" + lang + ".png");
  overall->OnClickTopPanel();
  overall->OnClickUpgrade();
  Shoot(frame.get(), dir + "/panel-upgrades-" + lang + ".png");
  overall->hide();

  auto* tactics = new qf::TacticsPanel(frame.get());
  box->addWidget(tactics);
  tactics->Start();
  tactics->tacticList()[2]->OnClickTactic(2);
  Shoot(frame.get(), dir + "/panel-tactics-" + lang + ".png");
  // A scroll bar's maximum is known once the area has been laid out, which the shot before has
  // done.
  for (auto* area : tactics->findChildren<QScrollArea*>())
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  Shoot(frame.get(), dir + "/panel-tactics-end-" + lang + ".png");
  tactics->hide();

  auto* employ = new qf::EmployPanel(frame.get());
  box->addWidget(employ);
  employ->Start();
  w.CloseAll();
  Shoot(frame.get(), dir + "/panel-staff-" + lang + ".png");
  employ->ChangeType();
  w.CloseAll();
  Shoot(frame.get(), dir + "/panel-applicants-" + lang + ".png");
  // front() needs a row, so without applicants the detail picture is left out.
  if (!employ->ShownRows().empty()) {
    employ->ShownRows().front()->OnClickOne();
    Shoot(frame.get(), dir + "/panel-applicant-detail-" + lang + ".png");
    for (auto* d : frame->findChildren<qf::EmployeeConfirm*>()) d->CancelConfirm();
  }
  employ->OpenRecruitmentFair();
  Shoot(frame.get(), dir + "/panel-fair-" + lang + ".png");
  for (auto* d : frame->findChildren<qf::RecruitmentFairPanel*>()) d->CancelConfirm();
  // The dialog layer points at the frame, which is destroyed at the end of this function; the
  // second language sets its own.
  qf::panels::SetDialogLayer(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
  // before it. A value the caller has set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qf::ui::InitResources();
  qf::theme::Apply(app);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
  QDir().mkpath(dir);
  ShootLanguage(1, dir);
  ShootLanguage(2, dir);
  return 0;
}
