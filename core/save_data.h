// The whole saved game: founder, calendar, company, people, ranking, market, statistics, loans, hints.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/company.h"
#include "core/employee.h"
#include "core/news.h"
#include "core/ordered_map.h"
#include "core/top_company.h"
#include "core/world.h"

namespace qf {

// What the last day step opened, for tools that watch the game from outside.
class Random;

struct DayReport {
  int eventKind = 0;  // 1 company, 2 staff, 3 world; 0 none
  int eventNumber = 0;
  bool birthday = false;
  int ending = 0;  // 0 none, 1 bankruptcy, 2..4 old age 1..3, 5 escape
};

struct DayContext;

// The version of this build: every game it starts, loads or stores carries it in `ver`, and every
// request to the server names it. The save file's reader brings a game of an older version up to it.
inline constexpr int kGameVersion = 70;

class SaveData {
 public:
  static constexpr int MONTH_DAYS = 30;

  float lifetime = 0.0f;
  int ver = 0;
  std::vector<std::shared_ptr<Employee>> applicant;
  std::vector<std::shared_ptr<Employee>> employees;
  std::vector<std::shared_ptr<TopCompany>> companys;
  std::unique_ptr<Company> company;
  std::unique_ptr<World> world;
  int ageInit = 0;
  int age = 0;
  int bornDay = 0;
  int life = 0;
  int deadCount = 0;
  int day = 0;
  int month = 0;
  int year = 0;
  std::optional<OrderedMap<std::vector<int>>> history;  ///< absent until a new game creates it
  bool medicine1 = false;
  int recruitmentFair = 0;
  int commonLoanTurn = -1;
  int commonLoan = 0;
  int heartLoanTurn = -1;
  int heartLoan = 0;
  OrderedMap<bool> tips;
  NewsLog news;  ///< absent from older files: they load with an empty log
  /// One sample per in-game month of the whole life; absent until a month has passed (older files).
  std::optional<OrderedMap<std::vector<int>>> longHistory;
  /// Names this story across its saves, so that an ending played again from an earlier save is
  /// recorded once among the past lives. Set when a new game is named; absent from older files.
  std::string story;
  bool paused = false;  ///< the player's own pause: a game left paused comes back paused
  int randomLess = 0;   ///< days since the last random event (not saved)
  int randomType = 0;   ///< kind of the last random event (not saved)

  DayReport lastDay;  ///< filled by each day step (not saved)

 private:
  bool dayStepping_ = false;  ///< news lines of the step wait for the new date

 public:
  SaveData() = default;

  // New game setup: opens the naming dialog; the name's answer writes it.
  void ResetData(const DayContext& ctx, int version);
  void NewTurn(const DayContext& ctx);
  // Whether the one-time hint `tip` is still due (hints on, not yet shown); with `setFalse` a due
  // hint is marked shown. An unknown hint is logged and never due.
  bool getTip(const DayContext& ctx, const std::string& tip, bool setFalse);
  // Shows the hint `tip` ("employeeTip" under the title "employeeTitle") once, if it is due.
  // Whether it was shown.
  bool ShowTip(const DayContext& ctx, const std::string& tip);

  void RandomEvent(const DayContext& ctx);
  void RandomCompanyEvent(const DayContext& ctx);
  void RandomEmployEvent(const DayContext& ctx);
  void RandomWorldEvent(const DayContext& ctx);

  // The runway notices of the day step (the books' runway under 30 days, then under 7).
  static constexpr float kRunwayNoticeSeconds = 4.0f;
  void WarnRunway(const DayContext& ctx);

  void DeadCheck(const DayContext& ctx);
  void DeadCallback(const DayContext& ctx);  // the ending's answer

  // Appends to a history series and drops the oldest values beyond `limit`. Inline, so that the
  // day step's literal keys are compared in place.
  void AppendHistory(std::string_view key, int value, std::size_t limit) {
    if (!history) return;
    std::vector<int>* series = history->Find(key);
    if (!series) return;
    series->push_back(value);
    if (series->size() > limit) series->erase(series->begin());
  }

  // A news line dated today; during the day step, dated the day the step leads to.
  void AddNews(std::string key, std::vector<std::string> args = {}) {
    if (dayStepping_) news.Add(0, 0, 0, std::move(key), std::move(args));
    else news.Add(year, month, day, std::move(key), std::move(args));
  }
  // The date a news line added now gets: today, or during the day step the day the step leads to.
  void NewsDate(int& y, int& m, int& d) const {
    y = year;
    m = month;
    d = day;
    if (!dayStepping_ || ++d < 31) return;
    d = 1;
    if (++m >= 13) {
      m = 1;
      ++y;
    }
  }
  // Appends this month's players, earnings, eCPM and economy to the whole-life series.
  void SampleMonth();

  TopCompany* SelfEntry();
  // The ranking by valuation, highest first. Not stable, as it has always been: equal valuations
  // end in no defined order.
  void SortRanking();

  // The first fair's hint, shown once: closing it pays a gift of 2500. Whether it was shown.
  bool ShowFirstFairTip(const DayContext& ctx);

  // The shop's items, applied once the server has accepted the purchase. Loans: the amount lent
  // goes to the company and the sum owed is due in 360 days, both in a news line; products in
  // single precision, truncated toward zero; sums saturate. Each returns the amount lent (0 without
  // a company, which changes nothing).
  bool HasHeartLoan() const { return heartLoan >= 1; }
  bool HasCommonLoan() const { return commonLoan >= 1; }
  void TakeMedicine();                 // ten more years of life, once a game
  void AddFairTicket();                // one more ticket for the ticket fairs
  int TakeHeartLoan();                 // valuation × 0.3 + 10000, owed × 1.06
  int TakeCommonLoan(Random& random);  // valuation × a rate drawn from 12 to 18, + 10000, owed × 1.14
};

}  // namespace qf
