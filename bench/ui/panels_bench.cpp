// One game day's redraw of every panel on the main screen, and scrolling the staff list, offscreen.
// Run: QT_QPA_PLATFORM=offscreen ./panels_bench   (figures in milliseconds per day or per scroll step)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>

#include "tests/ui/panels/game_world.h"
#include "ui/panels/employ_panel.h"
#include "ui/panels/overall_panel.h"
#include "ui/panels/tactics_panel.h"
#include "ui/resources.h"
#include "ui/theme.h"

namespace {

using qf::testing::GameWorld;

// The main screen's panels in the 405x720 window, between header and navigation bar.
struct Screen {
  explicit Screen(int employees) {
    w.dm->config.tipsActive = false;
    qf::SaveData& s = w.save();
    // 13 rivals and the player.
    s.companys.erase(s.companys.begin(), s.companys.end() - 1);
    for (int i = 0; i < 13; ++i) {
      auto c = std::make_shared<qf::TopCompany>();
      c->name = "Rival " + std::to_string(i);
      c->price = 150000 + 97000 * i;
      c->play = 200000 + 51000 * i;
      s.companys.insert(s.companys.begin(), c);
    }
    for (int i = 0; i < 128; ++i) s.AppendHistory("eCPM", 20 + i % 7, 128);
    for (int i = 0; i < 64; ++i) {
      s.AppendHistory("economy", 13000 + 17 * i, 64);
      s.AppendHistory("moneyNew", 500 + 13 * i, 64);
      s.AppendHistory("playerCount", 20000 + 311 * i, 64);
    }
    s.company->play = 40000;
    for (int i = 0; i < employees; ++i) {
      auto e = w.Staff(qf::Section::SELL, 1000 + 50 * (i % 20), 20 + i % 31, 24 + i % 12);
      e->gender = i % 2 ? qf::Employee::Gender::WOMAN : qf::Employee::Gender::MAN;
    }
    for (int i = 0; i < 6; ++i) w.Applicant(qf::Section::IT, 1500, 30, 26);

    frame.resize(qf::theme::kWindowWidth, qf::theme::kWindowHeight - 60 - 68);
    auto* box = new QVBoxLayout(&frame);
    box->setContentsMargins(0, 0, 0, 0);
    overall = new qf::OverallPanel(&frame);
    tactics = new qf::TacticsPanel(&frame);
    employ = new qf::EmployPanel(&frame);
    for (QWidget* p : {static_cast<QWidget*>(overall), static_cast<QWidget*>(tactics), static_cast<QWidget*>(employ)})
      box->addWidget(p);
    overall->Start();
    tactics->Start();
    employ->Start();
    frame.show();
    Settle();
  }
  void Show(QWidget* tab) {
    for (QWidget* p : {static_cast<QWidget*>(overall), static_cast<QWidget*>(tactics), static_cast<QWidget*>(employ)})
      p->setVisible(p == tab);
    Settle();
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // What a day changes that the panels show: the date, the figures, the series, rivals, a few people.
  // A new hire at the top of the list and a departure: every row moves one place.
  void Shift() {
    auto& staff = w.save().employees;
    staff.erase(staff.begin() + std::ptrdiff_t(staff.size() / 2));
    auto e = w.Staff(qf::Section::SELL, 9000 + int(day_ % 1000), 50, 30);
    e->name = "New " + std::to_string(day_);
    Advance();
  }
  void Advance() {
    qf::SaveData& s = w.save();
    s.day = s.day % 30 + 1;
    s.company->play += 137;
    s.company->eCPM += 0.01f;
    s.AppendHistory("playerCount", s.company->play, 64);
    for (auto& c : s.companys) c->price += 1000;
    auto& staff = s.employees;
    for (std::size_t i = day_ % 7; i < staff.size(); i += 50) staff[i]->skill += 1;
    ++day_;
  }

  GameWorld w;
  QWidget frame;
  qf::OverallPanel* overall = nullptr;
  qf::TacticsPanel* tactics = nullptr;
  qf::EmployPanel* employ = nullptr;
  unsigned day_ = 0;
};

// The day listeners of every panel, then the event loop's layout and paint of the tab on show.
void DayRedraw(benchmark::State& state, int tab, bool paint = true, bool shift = false) {
  Screen screen(int(state.range(0)));
  QWidget* shown = tab == 0 ? static_cast<QWidget*>(screen.overall) : static_cast<QWidget*>(screen.employ);
  screen.Show(shown);
  for (auto _ : state) {
    state.PauseTiming();
    if (shift) screen.Shift();
    else screen.Advance();
    state.ResumeTiming();
    screen.w.dm->RaiseDayEvent();
    if (paint) QApplication::processEvents();
  }
  if (!paint) QApplication::processEvents();
  state.counters["rows"] = double(screen.employ->ShownRows().size());
}

void BM_DayRedraw_StaffTab(benchmark::State& state) { DayRedraw(state, 1); }
void BM_DayRedraw_OverviewTab(benchmark::State& state) { DayRedraw(state, 0); }
// A day on which every row of the list moves one place.
void BM_DayRedraw_StaffTabShift(benchmark::State& state) { DayRedraw(state, 1, true, true); }
// The listeners alone, without the event loop's layout and painting (what a day costs in the core's step).
void BM_DayListeners_StaffTab(benchmark::State& state) { DayRedraw(state, 1, false); }
void BM_DayListeners_OverviewTab(benchmark::State& state) { DayRedraw(state, 0, false); }

// A quarter screen of scrolling through the staff list (one flick's frame), painted.
void BM_ScrollStaff(benchmark::State& state) {
  Screen screen(int(state.range(0)));
  screen.Show(screen.employ);
  QScrollBar* bar = screen.employ->listArea()->verticalScrollBar();
  int step = bar->pageStep() / 4;
  for (auto _ : state) {
    int next = bar->value() + step;
    if (next > bar->maximum() || next < 0) {
      step = -step;
      next = bar->value() + step;
    }
    bar->setValue(next);
    QApplication::processEvents();
  }
}

// Building the staff tab of a game with this many people: every pooled row is made here, once.
void BM_StartStaffTab(benchmark::State& state) {
  Screen screen(int(state.range(0)));
  for (auto _ : state) {
    auto* panel = new qf::EmployPanel(&screen.frame);
    panel->Start();
    QApplication::processEvents();
    state.PauseTiming();
    delete panel;
    state.ResumeTiming();
  }
}

// Four times speed as the player meets it: frames of 1/60 s through the real frame step, every
// 21st of which runs the core's day and the panels' redraw. Reported per day: the frames between
// days cost next to nothing, so the figure is what one frame at 4x must fit into 16.7 ms.
void FourfoldDays(benchmark::State& state, int tab) {
  Screen screen(int(state.range(0)));
  screen.Show(tab == 0 ? static_cast<QWidget*>(screen.overall) : static_cast<QWidget*>(screen.employ));
  qf::DataManager& dm = *screen.w.dm;
  dm.Execute(qf::cmd::SetSpeed{4});
  dm.save->company->money = 100'000'000;
  for (auto _ : state) {
    const int day = dm.save->day;
    while (dm.save->day == day) {
      dm.FrameStep(1.0f / 60.0f);
      screen.w.CloseAll();
      QApplication::processEvents();
    }
    state.PauseTiming();
    // Keep the staff at the measured size and the company solvent whatever the day did.
    dm.save->company->money = 100'000'000;
    while (int(dm.save->employees.size()) < state.range(0)) screen.w.Staff(qf::Section::SELL, 1200, 25, 28);
    state.ResumeTiming();
  }
}
void BM_FourfoldDay_StaffTab(benchmark::State& state) { FourfoldDays(state, 1); }
void BM_FourfoldDay_OverviewTab(benchmark::State& state) { FourfoldDays(state, 0); }

BENCHMARK(BM_FourfoldDay_StaffTab)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourfoldDay_OverviewTab)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartStaffTab)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayRedraw_StaffTab)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayRedraw_OverviewTab)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayRedraw_StaffTabShift)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayListeners_StaffTab)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayListeners_OverviewTab)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStaff)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qf::ui::InitResources();
  qf::theme::Apply(app);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
