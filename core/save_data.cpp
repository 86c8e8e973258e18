// The day step in its fixed order, the history series, the one-time hints, the new game setup, the
// ranking's order and the shop's items (loans among them).
#include "core/save_data.h"

#include <algorithm>

#include "core/data_manager.h"
#include "core/day_context.h"
#include "core/safe_math.h"
#include "core/support_manager.h"
#include "i18/builtin_texts.h"
#include "i18/format.h"
#include "platform/log.h"
#include "platform/random.h"

namespace qf {

// Moves a saved game forward by one day, sets up a new one and applies the shop's purchases.
// NewTurn settles due loans, runs people, ranking, company and market, checks for an ending, and
// only then turns the calendar; news written on the way waits undated until the new date is known.
// Company and world must exist before the first step, which ResetData sees to. lastDay carries the
// outcome of the ending check to the runway warning.
TopCompany* SaveData::SelfEntry() {
  for (auto& c : companys)
    if (c->isSelf) return c.get();
  return nullptr;
}

bool SaveData::getTip(const DayContext& ctx, const std::string& tip, bool setFalse) {
  bool* entry = tips.Find(tip);
  if (!entry) {
    ctx.log.Error(ctx.GetText("tipsNotExist"));
    return false;
  }
  // Left before the flag is touched, so a hint asked for while hints are off stays due until they
  // are turned on.
  if (!ctx.config.tipsActive) return false;
  if (setFalse && *entry) {
    *entry = false;
    return true;
  }
  return *entry;
}

bool SaveData::ShowTip(const DayContext& ctx, const std::string& tip) {
  if (!getTip(ctx, tip, true)) return false;
  const std::string_view name = std::string_view(tip).substr(0, tip.size() - (tip.ends_with("Tip") ? 3 : 0));
  ctx.dialogs.SetAlert(ctx.GetText(std::string(name) + "Title"), ctx.GetText(tip));
  return true;
}

void SaveData::SampleMonth() {
  // append skips a key that has no series, so a new statistic needs its name in this list as well.
  if (!longHistory) {
    longHistory.emplace();
    for (const char* key : {"playerCount", "moneyNew", "eCPM", "economy"}) longHistory->Set(key, {});
  }
  auto last = [this](std::string_view key) {
    const std::vector<int>* series = history ? history->Find(key) : nullptr;
    return series && !series->empty() ? series->back() : 0;
  };
  // The month's earnings: the booked amounts of its days (the daily series keeps the last 64).
  long long earned = 0;
  if (const std::vector<int>* booked = history ? history->Find("moneyNew") : nullptr) {
    // With 64 daily values the sum covers indexes 34 to 63; with 12 values it covers all 12.
    const std::size_t n = std::min<std::size_t>(booked->size(), MONTH_DAYS);
    for (std::size_t i = booked->size() - n; i < booked->size(); ++i) earned += (*booked)[i];
  }
  auto append = [this](std::string_view key, long long v) {
    if (std::vector<int>* series = longHistory->Find(key)) series->push_back(SatInt(v));
  };
  append("playerCount", company ? company->GetPlayer() : 0);
  append("moneyNew", earned);
  append("eCPM", last("eCPM"));
  append("economy", world ? world->economy : 0);
}

void SaveData::NewTurn(const DayContext& ctx) {
  lastDay = DayReport{};
  Company& c = *company;
  dayStepping_ = true;
  c.ledger.BeginDay(c.money);

  // Taking a loan sets its counter to 360, so it reaches 0 on the 360th step and is repaid then.
  // Without a loan the counter starts at -1 and moves away from 0.
  commonLoanTurn -= 1;
  heartLoanTurn -= 1;
  if (commonLoanTurn == 0) {
    c.AddMoney(MoneyKind::LoanRepaid, -(long long)commonLoan);
    AddNews("News.loanRepaid", {std::to_string(commonLoan)});
  }
  if (heartLoanTurn == 0) {
    c.AddMoney(MoneyKind::LoanRepaid, -(long long)heartLoan);
    AddNews("News.loanRepaid", {std::to_string(heartLoan)});
  }

  Employee::ListDay(ctx, applicant);
  Employee::ListDay(ctx, employees);
  TopCompany::RankingDay(ctx);

  // The draw gives 0 to 99, so 10 of 100 values bring a rival. With 13 entries, the player's own
  // included, the size test fails first and nothing is drawn.
  if (companys.size() <= 12 && ctx.draws.Range(0, 100) <= 9) {
    auto rival = std::make_shared<TopCompany>();
    rival->SetData(ctx, ctx.dialogs.RandomCompanyName(ctx), 0, false);
    AddNews("News.rivalIn", {rival->name});
    companys.push_back(std::move(rival));
  }

  c.NewTurn(ctx);
  world->NewTurn(ctx);
  // Comes after the repayments and the company's turn, so bankruptcy is judged on a balance that
  // already holds them.
  DeadCheck(ctx);

  day += 1;
  // A month has 30 days: day 30 of month 12 in year 1 becomes day 1 of month 1 in year 2. The
  // ledger and the sample run with the new month already set.
  if (day >= 31) {
    day = 1;
    month += 1;
    if (month >= 13) {
      month = 1;
      year += 1;
    }
    c.ledger.TurnMonth(year, month, c.money);
    SampleMonth();
    if (ctx.owner) ctx.owner->RaiseMonthEvent();
  }
  dayStepping_ = false;
  // Undated lines sit at the end of the log, so the walk goes backwards and stops at the first
  // line that has a year.
  for (auto it = news.lines().rbegin(); it != news.lines().rend() && it->year == 0; ++it) {
    it->year = year;
    it->month = month;
    it->day = day;
  }

  WarnRunway(ctx);
  RandomEvent(ctx);
  if (ctx.owner) ctx.owner->RaiseDayEvent();
}

void SaveData::WarnRunway(const DayContext& ctx) {
  Ledger& books = company->ledger;
  const int level = lastDay.ending ? 0 : books.RunwayWarning(company->money);
  // Once as the runway falls under 30 days and again under 7; rising above a mark arms it again.
  if (level > books.runwayWarned) {
    const int days = books.Runway(company->money).value_or(0);
    ctx.dialogs.ShowNotice(Format(ctx.GetText(level == 2 ? "Finance.runwayUnder7" : "Finance.runwayUnder30"), days),
                           kRunwayNoticeSeconds);
  }
  // Stored when the level falls too: levels 0, 1, 1, 2, 1, 2 on six days give notices on the
  // second, fourth and sixth.
  books.runwayWarned = level;
}

// Expects a freshly made SaveData: the loans, deadCount and the shop's fields are not assigned
// here and keep what the object holds. The company comes before its ranking entry and ledger,
// which read its name and money.
void SaveData::ResetData(const DayContext& ctx, int version) {
  ver = version;
  tips.Clear();
  for (const char* key : {"companySkillTip", "employeeTip", "applicantTip", "fireTip", "systemTip"})
    tips.Set(key, true);
  year = 1;
  day = 1;
  month = 4;
  bornDay = 1;
  ageInit = age = ctx.draws.Range(20, 22);
  life = ctx.draws.Range(70, 80);
  company = std::make_unique<Company>("青枫广告", 16000);
  applicant.clear();
  employees.clear();
  companys.clear();
  for (int i = 0; i < 10; ++i) {
    auto rival = std::make_shared<TopCompany>();
    rival->SetData(ctx, ctx.dialogs.RandomCompanyName(ctx), 0, false);
    companys.push_back(std::move(rival));
  }
  auto self = std::make_shared<TopCompany>();
  self->SetData(ctx, company->name, 0, true);
  companys.push_back(std::move(self));
  company->ledger.Open(year, month, day, company->money);
  world = std::make_unique<World>(ctx, 13000);
  history.emplace();
  for (const char* key : {"eCPM", "economy", "moneyNew", "playerCount"}) history->Set(key, {});
  news.Clear();
  longHistory.reset();

  // The name is asked of the game just set up; when another has replaced it meanwhile, the answer
  // is dropped by the dialog stack.
  ctx.dialogs.SetInputConfirmForGame(
      ctx.GetText("Save.start1Title"), ctx.GetText("Save.start1Info"),
      [](const DayContext& now, const std::string& typed) {
        SaveData& game = now.game;
        game.company->name = typed;
        if (TopCompany* entry = game.SelfEntry()) entry->name = typed;
        if (!now.owner) return;
        // The first write of the new game: only now may it replace what is on disk.
        std::string kept;
        // A failed write ends the chain here: no welcome follows, and so no change to the main
        // scene.
        if (!now.owner->StoreNewGame(&kept)) return;
        now.dialogs.SetAlertForGame(now.GetText("Save.start2Title"), Format(now.GetText("Save.start2Info"), game.age),
                                    [](const DayContext& later) {
                                      if (!later.owner) return;
                                      DataManager& d = *later.owner;
                                      d.LoadScene("Main");
                                      d.RaiseRefreshEvent("company");
                                      d.RaiseDayEvent();
                                      d.SetTitleHold(false);
                                    });
        // Above the welcome, so it is read first.
        if (!kept.empty()) {
          const GameStore* store = now.owner->services().store;
          const std::string dir = store ? store->DataDirectory() : std::string();
          now.dialogs.SetAlert(now.GetText("Save.keptBrokenTitle"),
                               Format(now.GetText("Save.keptBrokenInfo"), kept, dir));
        }
      },
      [](const DayContext& now) {
        now.dialogs.SetAlert(now.Text(builtin::kRefusalTitle), now.GetText("Company.nameMustHas"));
      });
}

void SaveData::SortRanking() {
  // The comparison must stay strict; with >= equal prices would break the ordering std::sort
  // requires.
  std::sort(companys.begin(), companys.end(), [](const auto& a, const auto& b) { return a->price > b->price; });
}

bool SaveData::ShowFirstFairTip(const DayContext& ctx) {
  if (!getTip(ctx, "fireTip", true)) return false;
  // Paid to the game the tip was shown in; dropped when another has replaced it by the close.
  ctx.dialogs.SetAlertForGame(ctx.GetText("fireTitle"), ctx.GetText("fireTip"), [](const DayContext& now) {
    now.game.company->AddMoney(MoneyKind::FairGift, 2500);
    if (now.owner) now.owner->RaiseRefreshEvent("money");
  });
  return true;
}

// Sets medicine1 without looking at it, so the once-a-game limit is the caller's to keep.
void SaveData::TakeMedicine() {
  life = SatAdd(life, 10);
  medicine1 = true;
}

void SaveData::AddFairTicket() { recruitmentFair = SatAdd(recruitmentFair, 1); }

int SaveData::TakeHeartLoan() {
  if (!company) return 0;
  const float P = company->GetPrice();
  // A valuation of 100000 lends 40000. The sum owed is then 42399, not 42400, because 1.06f lies
  // slightly under 1.06 and the product is truncated.
  const int A = TruncToInt(P * 0.3f + 10000.0f);
  company->AddMoney(MoneyKind::LoanTaken, A);
  company->ledger.heartLoanLent = A;
  heartLoanTurn = 360;
  // The repayment is reckoned from the amount already truncated.
  heartLoan = SatAdd(heartLoan, TruncToInt(static_cast<float>(A) * 1.06f));
  AddNews("News.loanTaken", {std::to_string(A), std::to_string(heartLoan)});
  return A;
}

int SaveData::TakeCommonLoan(Random& random) {
  if (!company) return 0;
  const float P = company->GetPrice();
  const float r = random.RangeF(12.0f, 18.0f);
  // A valuation of 1000 at a drawn rate of 15 lends 25000. The valuation is read before the money
  // is booked, so the loan does not enter its own size.
  const int B = TruncToInt(P * r + 10000.0f);
  company->AddMoney(MoneyKind::LoanTaken, B);
  company->ledger.commonLoanLent = B;
  commonLoanTurn = 360;
  commonLoan = SatAdd(commonLoan, TruncToInt(static_cast<float>(B) * 1.14f));
  AddNews("News.loanTaken", {std::to_string(B), std::to_string(commonLoan)});
  return B;
}

}  // namespace qf
