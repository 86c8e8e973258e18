// Cost of one day step (0, 50 and 500 staff, 13 ranking entries) beside the random draws it makes,
// and of whole passive lives.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "core/data_manager.h"
#include "core/game_store.h"
#include "core/support_manager.h"
#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/random.h"
#include "tools/sim/sim_driver.h"

namespace {

// Counts the draws of the generator it wraps.
class CountingRandom final : public qf::Random {
 public:
  explicit CountingRandom(std::uint64_t seed) : inner_(seed) {}
  int Range(int a, int b) override {
    ++ints;
    return inner_.Range(a, b);
  }
  float RangeF(float a, float b) override {
    ++reals;
    return inner_.RangeF(a, b);
  }
  long long ints = 0, reals = 0;

 private:
  qf::DefaultRandom inner_;
};

// A game on the production generator, reached through the shared random source as the game does.
template <typename Rng>
struct World {
  Rng rng{7};
  qf::NullLog log;
  qf::sim::SimHost host;
  qf::NullGameStore store;
  qf::NullAnalytics analytics;
  std::unique_ptr<qf::SupportManager> sm;
  std::unique_ptr<qf::DataManager> dm;

  explicit World(int staff) {
    sm = std::make_unique<qf::SupportManager>();
    qf::Services s;
    s.random = &rng;
    s.log = &log;
    s.host = &host;
    s.store = &store;
    s.analytics = &analytics;
    dm = std::make_unique<qf::DataManager>(s, "", "");
    Reset(staff);
  }
  ~World() {
    dm.reset();
    sm.reset();
  }
  void CloseAll() {
    while (qf::Dialog* d = sm->Top()) {
      if (d->kind == qf::DialogKind::Alert || d->kind == qf::DialogKind::ScrollAlert) sm->CloseAlert(d->id);
      else sm->CancelConfirm(d->id);
    }
  }
  void Reset(int staff) {
    dm->InitSave();
    CloseAll();
    qf::SaveData& save = *dm->save;
    const qf::DayContext ctx = dm->Context();
    save.life = 1000;
    for (int i = 0; i < staff; ++i) {
      auto e = std::make_shared<qf::Employee>();
      e->ResetData(ctx, 0, 0, qf::Section::UNDEFINED);
      save.applicant.push_back(e);
      e->Employ(ctx);
    }
    while (save.companys.size() < 13) {
      auto r = std::make_shared<qf::TopCompany>();
      r->SetData(ctx, "Rival", 0, false);
      save.companys.push_back(r);
    }
    save.company->money = 1'000'000'000;
  }
};

// Draws one day step makes, counted over a year of the same set-up.
std::pair<int, int> DrawsPerDay(int staff) {
  World<CountingRandom> w(staff);
  const long long i0 = w.rng.ints, r0 = w.rng.reals;
  for (int d = 0; d < 360; ++d) {
    w.dm->save->NewTurn(w.dm->Context());
    w.CloseAll();
  }
  return {int(std::lround(double(w.rng.ints - i0) / 360)), int(std::lround(double(w.rng.reals - r0) / 360))};
}

void BM_DayStep(benchmark::State& state) {
  const int staff = int(state.range(0));
  const auto [ints, reals] = DrawsPerDay(staff);
  World<qf::DefaultRandom> w(staff);
  long long days = 0;
  for (auto _ : state) {
    w.dm->save->NewTurn(w.dm->Context());
    w.CloseAll();
    if (++days % 720 == 0) {
      state.PauseTiming();
      w.Reset(staff);
      state.ResumeTiming();
    }
  }
  state.counters["draws/day"] = double(ints + reals);
  state.counters["staff"] = double(w.dm->save->employees.size());
}
BENCHMARK(BM_DayStep)->Arg(0)->Arg(50)->Arg(500);

// The same number of draws as one day step makes, with the same generator reached the same way
// as the game's code reaches it, and nothing else.
void BM_DrawsOfOneDay(benchmark::State& state) {
  const auto [ints, reals] = DrawsPerDay(int(state.range(0)));
  qf::DefaultRandom generator(7);
  qf::Random* source = &generator;
  benchmark::DoNotOptimize(source);
  const qf::Draws rng(source);
  for (auto _ : state) {
    int acc = 0;
    float facc = 0;
    for (int i = 0; i < ints; ++i) acc += rng.Range(0, 100);
    for (int i = 0; i < reals; ++i) facc += rng.RangeF(0, 100);
    benchmark::DoNotOptimize(acc);
    benchmark::DoNotOptimize(facc);
  }
  state.counters["draws/day"] = double(ints + reals);
}
BENCHMARK(BM_DrawsOfOneDay)->Arg(0)->Arg(50)->Arg(500);

// Parts of a day step on the set-up above (0 staff, 13 ranking entries): the ranking alone and
// the company alone.
void BM_RankingDay(benchmark::State& state) {
  World<qf::DefaultRandom> w(0);
  for (auto _ : state) qf::TopCompany::RankingDay(w.dm->Context());
}
BENCHMARK(BM_RankingDay);

void BM_CompanyDay(benchmark::State& state) {
  World<qf::DefaultRandom> w(0);
  long long days = 0;
  for (auto _ : state) {
    w.dm->save->company->NewTurn(w.dm->Context());
    if (++days % 720 == 0) {
      state.PauseTiming();
      w.Reset(0);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_CompanyDay);

// Whole passive lives to their ending, as qingfeng-sim --lives plays them.
void BM_PassiveLife(benchmark::State& state) {
  qf::sim::Game game(11);
  long long days = 0;
  for (auto _ : state) {
    game.NewGame();
    while (!game.Ended()) {
      game.Day();
      ++days;
    }
  }
  state.counters["days/life"] = benchmark::Counter(double(days), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PassiveLife)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
