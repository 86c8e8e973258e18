// Random company, staff and market events: drawn during the day, applied when their box closes.
#include <cmath>

#include "core/data_manager.h"
#include "core/news.h"
#include "core/safe_math.h"
#include "core/save_data.h"
#include "core/support_manager.h"
#include "i18/format.h"
#include "platform/log.h"
#include "platform/random.h"

namespace qf {

namespace {
DataManager& DM() { return *DataManager::instance; }
const Draws& Rng() { return DM().random(); }
const std::string& Text(const std::string& key) { return DM().i18->GetText(key); }
std::string EventTitle(int n) { return NewsKeyArg("Event.CompanyEventTitle" + std::to_string(n)); }

constexpr float kEventNoticeSeconds = 3.0f;

// Opens an event's box, whose closing applies it; with the pop-up setting at "money or staff only",
// an event that changes neither is applied at once and told in a short notice that holds no clock.
void OpenEvent(SaveData* game, const std::string& title, const std::string& body, bool moneyOrStaff,
               std::function<void()> apply) {
  if (!moneyOrStaff && DM().config.eventPopUp == 1) {
    apply();
    // Every event's effect logs its line: the notice reads as that line, amount included.
    const auto& lines = game->news.lines();
    SupportManager::instance->ShowNotice(lines.empty() ? title : RenderNews(*DM().i18, lines.back()),
                                         kEventNoticeSeconds);
    return;
  }
  SupportManager::instance->SetAlert(title, body, [game, apply = std::move(apply)] {
    if (DataManager::instance->save.get() == game) apply();
  });
}
}  // namespace

void SaveData::RandomEvent() {
  randomLess += 1;
  if (randomLess < 8) return;
  if (Rng().Range(0, 100) < 93) return;
  randomLess = 0;
  int kind = 0;
  do {
    const int s = Rng().Range(0, 100);
    kind = s <= 11 ? 3 : (s <= 19 ? 2 : 1);
  } while (kind == randomType);
  randomType = kind;
  switch (kind) {
    case 1: RandomCompanyEvent(); break;
    case 2: RandomEmployEvent(); break;
    case 3: RandomWorldEvent(); break;
  }
}

void SaveData::RandomCompanyEvent() {
  Company& c = *company;
  const int n = Rng().Range(1, 8);
  const float v = c.GetPrice();
  int a = 0;
  int b = 0;
  std::function<void()> effect;
  SaveData* game = this;
  std::string body;
  const std::string info = Text("Event.CompanyEventInfo" + std::to_string(n));
  switch (n) {
    case 1:
      a = Rng().Range(8, 37);
      body = Format(info, a);
      effect = [game, a, n] {
        game->company->honor += float(a);
        game->AddNews("News.eventHonorUp", {EventTitle(n), std::to_string(a)});
      };
      break;
    case 2: {
      if (v < 1000) {
        a = 100;
      } else if (v < 20000) {
        a = c.money > 25000 ? Rng().Range(1000, c.money - 1) : Rng().Range(500, 1000);
      } else {
        // With little money the range is empty and the shared source answers its lower bound.
        a = Rng().Range(1000, c.money / 5);
      }
      const int h = TruncToInt(c.honor);
      b = c.honor < 250 ? Rng().Range(1, 6) : Rng().Range(16, h / 10);
      body = Format(info, a, b);
      effect = [game, a, b, n] {
        game->company->AddMoney(-(long long)a);
        game->company->honor -= float(b);
        game->AddNews("News.eventFine", {EventTitle(n), std::to_string(a), std::to_string(b)});
      };
      break;
    }
    case 3: {
      const int h = TruncToInt(c.honor);
      a = c.honor < 250 ? Rng().Range(1, 6) : Rng().Range(22, h / 10);
      body = Format(info, a);
      effect = [game, a, n] {
        game->company->honor -= float(a);
        game->AddNews("News.eventHonorDown", {EventTitle(n), std::to_string(a)});
      };
      break;
    }
    case 4:
      body = info;
      effect = [game, n] {
        const int extra = DataManager::instance->random().Range(8000, 160000);
        game->company->playAdd = SatAdd(game->company->playAdd, extra);
        game->AddNews("News.eventPlayers", {EventTitle(n), std::to_string(extra)});
      };
      break;
    case 5:
      a = Rng().Range(3, 16);
      body = Format(info, a);
      effect = [game, a, n] {
        game->company->developerAdd += float(a);
        game->AddNews("News.eventDevelopersUp", {EventTitle(n), std::to_string(a)});
      };
      break;
    case 6:
      a = Rng().Range(2, 4);
      body = Format(info, a);
      effect = [game, a, n] {
        game->company->developerAdd -= float(a);
        game->AddNews("News.eventDevelopersDown", {EventTitle(n), std::to_string(a)});
      };
      break;
    case 7:
      a = Rng().Range(3, 15);
      body = Format(info, a);
      effect = [game, a, n] {
        game->company->developerAdd -= float(a);
        game->AddNews("News.eventDevelopersDown", {EventTitle(n), std::to_string(a)});
      };
      break;
    default:
      DM().log().Error("ID 不存在：" + std::to_string(n));
      return;
  }
  lastDay.eventKind = 1;
  lastDay.eventNumber = n;
  OpenEvent(game, Text("Event.CompanyEventTitle" + std::to_string(n)), body, n == 2, std::move(effect));
}

void SaveData::RandomEmployEvent() {
  const int n = Rng().Range(1, 5);
  if (employees.empty()) return;
  const int p = Rng().Range(0, int(employees.size()));
  if (n < 1 || n > 4) {
    DM().log().Error("ID 不存在：" + std::to_string(n));
    return;
  }
  lastDay.eventKind = 2;
  lastDay.eventNumber = n;
  SaveData* game = this;
  const std::string title = Text("Event.EmployEventTitle" + std::to_string(n));
  const std::string body = Format(Text("Event.EmployEventInfo" + std::to_string(n)), employees[std::size_t(p)]->name);
  OpenEvent(game, title, body, n == 1 || n == 4, [game, n, p] {
    // The person found at that place when the box closes.
    if (p >= int(game->employees.size())) return;
    Employee& e = *game->employees[std::size_t(p)];
    game->AddNews("News.eventStaff", {NewsKeyArg("Event.EmployEventTitle" + std::to_string(n)), e.name});
    if (n == 1) e.AccidentDie();
    if (n == 4) e.quitRate += DataManager::instance->random().RangeF(0.3f, 4.0f);
  });
}

void SaveData::RandomWorldEvent() {
  const int n = Rng().Range(1, 4);
  if (n < 1 || n > 3) {
    DM().log().Error("ID 不存在：" + std::to_string(n));
    return;
  }
  lastDay.eventKind = 3;
  lastDay.eventNumber = n;
  SaveData* game = this;
  OpenEvent(
      game, Text("Event.WorldEventTitle" + std::to_string(n)), Text("Event.WorldEventInfo" + std::to_string(n)), false,
      [game, n] {
        const Draws& r = DataManager::instance->random();
        World& w = *game->world;
        game->AddNews("News.event", {NewsKeyArg("Event.WorldEventTitle" + std::to_string(n))});
        if (n == 1) w.ResetEconomy(World::EconomyTarget::Down, 0, r.Range(30, 60));
        if (n == 2) w.ResetEconomy(World::EconomyTarget::Up, 0, r.Range(30, 60));
        if (n == 3) w.ResetEconomy(World::EconomyTarget::UNKNOW, -15, r.Range(15, 40));
      });
}

}  // namespace qf
