// Random company, staff and market events: drawn during the day, applied when their box closes.
#include <cmath>

#include "core/config_data.h"
#include "core/day_context.h"
#include "core/name_readings.h"
#include "core/news.h"
#include "core/safe_math.h"
#include "core/save_data.h"
#include "core/support_manager.h"
#include "i18/format.h"
#include "platform/log.h"
#include "platform/random.h"

namespace qf {

namespace {
// Draws at most one event per RandomEvent call, passes it to the company, staff or world method,
// and shows it in a box whose closing changes the game. Amounts quoted in the box are drawn
// beforehand and captured, so text and effect agree. All three methods record the draw in lastDay
// and hand an effect to OpenEvent, which stores it as the alert's callback or runs it at once. If
// the dialog stack is dropped instead, no callback runs and the drawn event changes nothing.
std::string EventTitle(int n) { return NewsKeyArg("Event.CompanyEventTitle" + std::to_string(n)); }

constexpr float kEventNoticeSeconds = 3.0f;

// Opens an event's box, whose closing applies it to the game of the moment (dropped when another
// game has replaced the one it was drawn in); an event the pop-up setting leaves out (one that
// changes neither money nor staff, one that changes no money, or every one) is applied at once and
// told in a short notice that holds no clock.
void OpenEvent(const DayContext& ctx, const std::string& title, const std::string& body, bool changesMoney,
               bool changesStaff, SupportManager::GameAnswer apply) {
  if (!ctx.config.EventOpensBox(changesMoney, changesStaff)) {
    apply(ctx);
    // Every event's effect logs its line: the notice reads as that line, amount included.
    const auto& lines = ctx.game.news.lines();
    ctx.dialogs.ShowNotice(lines.empty() ? title : RenderNews(ctx.texts, lines.back()), kEventNoticeSeconds);
    return;
  }
  ctx.dialogs.SetAlertForGame(title, body, std::move(apply));
}
}  // namespace

void SaveData::RandomEvent(const DayContext& ctx) {
  const Draws& rng = ctx.draws;
  randomLess += 1;
  // The first seven calls after an event return here. From the eighth on, a draw of 93 to 99 lets
  // an event through, which is 7 chances in 100 per call.
  if (randomLess < 8) return;
  if (rng.Range(0, 100) < 93) return;
  randomLess = 0;
  int kind = 0;
  do {
    const int s = rng.Range(0, 100);
    // Draws 0 to 11 give kind 3, 12 to 19 kind 2 and the other 80 kind 1. A repeat of the previous
    // kind is redrawn, so after a company event the odds become 12 to 8 for world against staff.
    kind = s <= 11 ? 3 : (s <= 19 ? 2 : 1);
  } while (kind == randomType);
  // Stored before the dispatch, so a staff draw that finds no employees still uses up the wait and
  // counts as the previous kind.
  randomType = kind;
  switch (kind) {
    case 1: RandomCompanyEvent(ctx); break;
    case 2: RandomEmployEvent(ctx); break;
    case 3: RandomWorldEvent(ctx); break;
  }
}

void SaveData::RandomCompanyEvent(const DayContext& ctx) {
  const Draws& rng = ctx.draws;
  Company& c = *company;
  const int n = rng.Range(1, 8);
  const float v = c.GetPrice();
  int a = 0;
  int b = 0;
  SupportManager::GameAnswer effect;
  std::string body;
  const std::string info = ctx.GetText("Event.CompanyEventInfo" + std::to_string(n));
  switch (n) {
    case 1:
      a = rng.Range(8, 37);
      body = Format(info, a);
      effect = [a, n](const DayContext& at) {
        at.game.company->honor += float(a);
        at.game.AddNews("News.eventHonorUp", {EventTitle(n), std::to_string(a)});
      };
      break;
    case 2: {
      if (v < 1000) {
        a = 100;
      } else if (v < 20000) {
        a = c.money > 25000 ? rng.Range(1000, c.money - 1) : rng.Range(500, 1000);
      } else {
        // With little money the range is empty and the shared source answers its lower bound.
        a = rng.Range(1000, c.money / 5);
      }
      const int h = TruncToInt(c.honor);
      b = c.honor < 250 ? rng.Range(1, 6) : rng.Range(16, h / 10);
      body = Format(info, MoneyText(ctx.texts.language, a), b);
      effect = [a, b, n](const DayContext& at) {
        at.game.company->AddMoney(MoneyKind::EventFine, -(long long)a);
        at.game.company->honor -= float(b);
        at.game.AddNews("News.eventFine", {EventTitle(n), std::to_string(a), std::to_string(b)});
      };
      break;
    }
    case 3: {
      const int h = TruncToInt(c.honor);
      a = c.honor < 250 ? rng.Range(1, 6) : rng.Range(22, h / 10);
      body = Format(info, a);
      effect = [a, n](const DayContext& at) {
        at.game.company->honor -= float(a);
        at.game.AddNews("News.eventHonorDown", {EventTitle(n), std::to_string(a)});
      };
      break;
    }
    case 4:
      body = info;
      effect = [n](const DayContext& at) {
        const int extra = at.draws.Range(8000, 160000);
        at.game.company->playAdd = SatAdd(at.game.company->playAdd, extra);
        at.game.AddNews("News.eventPlayers", {EventTitle(n), std::to_string(extra)});
      };
      break;
    case 5:
      a = rng.Range(3, 16);
      body = Format(info, a);
      effect = [a, n](const DayContext& at) {
        at.game.company->developerAdd += float(a);
        at.game.AddNews("News.eventDevelopersUp", {EventTitle(n), std::to_string(a)});
      };
      break;
    case 6:
      a = rng.Range(2, 4);
      body = Format(info, a);
      effect = [a, n](const DayContext& at) {
        at.game.company->developerAdd -= float(a);
        at.game.AddNews("News.eventDevelopersDown", {EventTitle(n), std::to_string(a)});
      };
      break;
    case 7:
      a = rng.Range(3, 15);
      body = Format(info, a);
      effect = [a, n](const DayContext& at) {
        at.game.company->developerAdd -= float(a);
        at.game.AddNews("News.eventDevelopersDown", {EventTitle(n), std::to_string(a)});
      };
      break;
    default: ctx.log.Error("ID 不存在：" + std::to_string(n)); return;
  }
  lastDay.eventKind = 1;
  lastDay.eventNumber = n;
  OpenEvent(ctx, ctx.GetText("Event.CompanyEventTitle" + std::to_string(n)), body, n == 2, false, std::move(effect));
}

void SaveData::RandomEmployEvent(const DayContext& ctx) {
  const Draws& rng = ctx.draws;
  const int n = rng.Range(1, 5);
  if (employees.empty()) return;
  const int p = rng.Range(0, int(employees.size()));
  if (n < 1 || n > 4) {
    ctx.log.Error("ID 不存在：" + std::to_string(n));
    return;
  }
  lastDay.eventKind = 2;
  lastDay.eventNumber = n;
  const std::string title = ctx.GetText("Event.EmployEventTitle" + std::to_string(n));
  const std::string body = Format(ctx.GetText("Event.EmployEventInfo" + std::to_string(n)),
                                  ShownName(ctx.texts, employees[std::size_t(p)]->name));
  // The fatal accident costs a month's salary; the wish to quit changes only the staff.
  OpenEvent(ctx, title, body, n == 1, n == 1 || n == 4, [n, p](const DayContext& at) {
    // The person found at that place when the box closes.
    if (p >= int(at.game.employees.size())) return;
    Employee& e = *at.game.employees[std::size_t(p)];
    at.game.AddNews("News.eventStaff", {NewsKeyArg("Event.EmployEventTitle" + std::to_string(n)), e.name});
    if (n == 1) e.AccidentDie(at);
    if (n == 4) e.quitRate += at.draws.RangeF(0.3f, 4.0f);
  });
}

void SaveData::RandomWorldEvent(const DayContext& ctx) {
  const Draws& rng = ctx.draws;
  const int n = rng.Range(1, 4);
  if (n < 1 || n > 3) {
    ctx.log.Error("ID 不存在：" + std::to_string(n));
    return;
  }
  lastDay.eventKind = 3;
  lastDay.eventNumber = n;
  OpenEvent(ctx, ctx.GetText("Event.WorldEventTitle" + std::to_string(n)),
            ctx.GetText("Event.WorldEventInfo" + std::to_string(n)), false, false, [n](const DayContext& at) {
              const Draws& r = at.draws;
              World& w = *at.game.world;
              at.game.AddNews("News.event", {NewsKeyArg("Event.WorldEventTitle" + std::to_string(n))});
              if (n == 1) w.ResetEconomy(at, World::EconomyTarget::Down, 0, r.Range(30, 60));
              if (n == 2) w.ResetEconomy(at, World::EconomyTarget::Up, 0, r.Range(30, 60));
              if (n == 3) w.ResetEconomy(at, World::EconomyTarget::UNKNOW, -15, r.Range(15, 40));
            });
}

}  // namespace qf
