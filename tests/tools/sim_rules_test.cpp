// Seeded headless games checked against the game's rules from outside, and the simulator's command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/sim/sim_driver.h"

namespace {

struct SimRun {
  std::uint64_t seed;
  bool hireAll;
  bool upgrade;
};

class SimRulesTest : public ::testing::TestWithParam<SimRun> {};

TEST_P(SimRulesTest, WholeLifeKeepsTheRules) {
  const SimRun run = GetParam();
  qf::sim::Game game(run.seed, {run.hireAll, run.upgrade});
  game.NewGame();
  qf::SaveData& s = game.save();
  int floorViolations = 0;
  game.onDayStepped = [&] { floorViolations += s.world->economy < 8000; };
  const int life = s.life;
  int lastEvent = -100, lastKind = 0, lastBirthday = 0, day = 0;
  int prevDay = s.day, prevMonth = s.month, prevYear = s.year;
  while (!game.Ended()) {
    game.Day();
    ++day;
    ASSERT_LT(day, 62 * 361) << "a life must end";
    const qf::Company& c = *s.company;
    // Calendar.
    const int expectedDay = prevDay == 30 ? 1 : prevDay + 1;
    EXPECT_EQ(s.day, expectedDay);
    if (prevDay == 30) {
      EXPECT_EQ(s.month, prevMonth == 12 ? 1 : prevMonth + 1);
      EXPECT_EQ(s.year, prevMonth == 12 ? prevYear + 1 : prevYear);
    }
    prevDay = s.day, prevMonth = s.month, prevYear = s.year;
    // The books: the month in progress closes with the money, its lines add up to its change, and
    // at a month's turn the closed month hands its closing on as the new month's opening.
    const qf::Ledger& books = s.company->ledger;
    ASSERT_FALSE(books.empty());
    const qf::MonthStatement& now = *books.current();
    EXPECT_EQ(now.closing, s.company->money);
    EXPECT_EQ(std::accumulate(now.lines.begin(), now.lines.end(), std::int64_t(0)),
              std::int64_t(now.closing) - now.opening);
    EXPECT_EQ(std::make_pair(now.year, now.month), std::make_pair(s.year, s.month));
    if (s.day == 1 && books.months.size() >= 2) {
      EXPECT_EQ(books.months[books.months.size() - 2].closing, now.opening);
    }
    // Economy floor (a closed world event may dip it by 15 until the next day's drift lifts it).
    EXPECT_GE(s.world->economy, 8000 - 15);
    EXPECT_LE(s.companys.size(), 13u);
    int selves = 0;
    for (auto& t : s.companys) selves += t->isSelf;
    EXPECT_EQ(selves, 1);
    // Series lengths.
    EXPECT_LE(s.history->Find("eCPM")->size(), 128u);
    EXPECT_LE(s.history->Find("playerCount")->size(), 64u);
    EXPECT_LE(s.history->Find("moneyNew")->size(), 64u);
    EXPECT_LE(s.history->Find("economy")->size(), 64u);
    // Players within the ceiling, finite factors.
    EXPECT_LE(c.GetPlayer(), c.playMax);
    EXPECT_GE(c.GetPlayer(), 0);
    EXPECT_TRUE(std::isfinite(c.honor) && std::isfinite(c.monger) && std::isfinite(c.developer));
    // Events: at least eight days apart, never twice of one kind in a row.
    if (s.randomLess == 0) {
      EXPECT_GE(day - lastEvent, 8);
      EXPECT_NE(s.randomType, lastKind);
      lastEvent = day;
      lastKind = s.randomType;
    }
    // Birthdays every 360 days.
    if (s.lastDay.birthday) {
      // The first comes 360 days in (a new game starts the count at 1); after each birthday the count
      // restarts at 0 and must pass 360, so later ones come 361 days apart.
      EXPECT_EQ(day - lastBirthday, lastBirthday == 0 ? 360 : 361);
      lastBirthday = day;
    }
    // Staff life cycle.
    for (auto& e : s.employees) {
      EXPECT_NE(e->status, qf::Employee::Status::UNEMPLOYED);
      EXPECT_GE(e->quitting, -1);
      EXPECT_LE(e->quitting, 14);
    }
    for (auto& e : s.applicant) EXPECT_EQ(e->status, qf::Employee::Status::UNEMPLOYED);
    if (HasFailure()) return;
  }
  EXPECT_EQ(floorViolations, 0) << "after each day step the economy is at least 8000";
  if (game.ending() != 1) { EXPECT_EQ(s.age, life) << "an old-age ending comes at the drawn life span"; }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SimRulesTest,
                         ::testing::Values(SimRun{1, false, false}, SimRun{2, true, false}, SimRun{3, false, true},
                                           SimRun{4, true, true}, SimRun{5, false, false}, SimRun{6, true, true}),
                         [](const ::testing::TestParamInfo<SimRun>& p) {
                           return "seed" + std::to_string(p.param.seed) + (p.param.hireAll ? "_hireAll" : "") +
                                  (p.param.upgrade ? "_upgrade" : "");
                         });

int RunSim(const std::string& args, const std::string& out = "/dev/null") {
  const std::string cmd = std::string(QF_SIM_BINARY) + " " + args + " >" + out + " 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SimCommandLineTest, UsageErrorsExitWithTwo) {
  for (const char* args : {"", "--days", "--days -1", "--days abc", "--days 5 --lives 2", "--frobnicate", "--lives 0",
                           "--seed x --days 1", "--lives 2 --finances"}) {
    EXPECT_EQ(RunSim(args), 2) << "qingfeng-sim " << args;
  }
  EXPECT_EQ(RunSim("--lives 2 --jobs 0"), 2);
  EXPECT_EQ(RunSim("--days 3 --jobs 2"), 2);
  EXPECT_EQ(RunSim("--days 0"), 0);
  EXPECT_EQ(RunSim("--days 30 --seed 9 --hire-all"), 0);
}

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream o;
  o << in.rdbuf();
  return o.str();
}

// The statements of a seeded run, read from outside: each month's lines add up to its change, each
// closing is the next opening, and the last closing is the money of the record of the same run.
TEST(SimCommandLineTest, FinancesReconcileAndEndAtTheRecordsMoney) {
  const auto dir = std::filesystem::temp_directory_path() / ("qf-sim-fin-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const char* run : {"--days 1000 --seed 21 --hire-all --upgrade", "--days 900 --seed 5", "--days 1 --seed 3"}) {
    ASSERT_EQ(RunSim(std::string(run) + " --finances", (dir / "fin.json").string()), 0) << run;
    ASSERT_EQ(RunSim(run, (dir / "record.json").string()), 0) << run;
    const auto months = nlohmann::json::parse(Slurp(dir / "fin.json"));
    const auto record = nlohmann::json::parse(Slurp(dir / "record.json"));
    ASSERT_TRUE(months.is_array() && !months.empty()) << run;
    EXPECT_EQ(months.front()["opening"], 16000) << run;
    for (std::size_t i = 0; i < months.size(); ++i) {
      const auto& m = months[i];
      std::int64_t sum = 0;
      for (const auto& [kind, amount] : m["lines"].items()) sum += amount.get<std::int64_t>();
      EXPECT_EQ(sum, m["closing"].get<std::int64_t>() - m["opening"].get<std::int64_t>()) << run << ", month " << i;
      if (i) { EXPECT_EQ(months[i - 1]["closing"], m["opening"]) << run << ", month " << i; }
    }
    EXPECT_EQ(months.back()["closing"], record["company"]["money"]) << run;
  }
  std::filesystem::remove_all(dir);
}

// Each life has its own seed, so how many threads play them changes no byte of the record or the trace.
TEST(SimCommandLineTest, LivesOnThreeThreadsMatchOneThread) {
  const auto dir = std::filesystem::temp_directory_path() / ("qf-sim-jobs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const char* jobs : {"1", "3"}) {
    const std::string base = (dir / jobs).string();
    ASSERT_EQ(RunSim(std::string("--lives 7 --seed 11 --hire-all --jobs ") + jobs + " --trace " + base + ".trace",
                     base + ".json"),
              0);
  }
  const std::string one = Slurp(dir / "1.json");
  EXPECT_NE(one.find("\"lives\":7"), std::string::npos) << one;
  EXPECT_EQ(one, Slurp(dir / "3.json"));
  const std::string trace = Slurp(dir / "1.trace");
  EXPECT_NE(trace.find("{\"life\":6,"), std::string::npos);
  EXPECT_TRUE(trace == Slurp(dir / "3.trace"));
  std::filesystem::remove_all(dir);
}

}  // namespace
