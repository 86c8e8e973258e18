// A hand-filled game record touching every saved member, for tests and benchmarks of the files.
#pragma once

#include <memory>
#include <string>

#include "core/save_data.h"

namespace qf::testing {

// `staff` employees in every status and section, a few applicants, a full ranking, full history
// series (128 eCPM values, 64 of the others) and all five hints. Non-ASCII names included.
inline std::unique_ptr<SaveData> SampleGame(int staff = 12) {
  auto s = std::make_unique<SaveData>();
  s->lifetime = 12.5f;
  s->ver = 70;
  // The 16000 given here matches the last balance booked in the ledger below, so change both
  // together.
  s->company = std::make_unique<Company>("青枫广告", 16000);
  Company& c = *s->company;
  c.price = 3217;
  c.cent = 37;
  c.play = 41234;
  c.developer = 3.25f;
  c.eCPM = 11.731f;
  c.eCPMPercentage = 0.65f;
  c.moneyNew = 1234.5f;
  c.monger = 7.125f;
  c.developerAdd = -0.3f;
  c.honor = 0.0123f;
  c.constCost = 500;
  c.salaryCount = 23000;
  c.upgrade[2] = 3;
  c.upgrade[5] = 1;
  c.upgradeDay = 4;
  c.upgradeID = 3;
  c.greenPlan = 2;
  c.honorChangeBase = 0.0001f;
  c.mongerLeakFactor = 0.061f;
  // The balances form a chain: 20000 earns up to 23000, salaries take it to 16500, the new month
  // starts from 16500 and the fine leaves 16000. A Book call takes the balance before and after,
  // not the amount.
  c.ledger.Open(2, 11, 1, 20000);
  c.ledger.Book(MoneyKind::Earnings, 20000, 23000);
  c.ledger.Book(MoneyKind::Salaries, 23000, 16500);
  c.ledger.TurnMonth(2, 12, 16500);
  c.ledger.Book(MoneyKind::EventFine, 16500, 16000);
  for (int cash : {18000, 17600, 17000}) c.ledger.BeginDay(cash);
  c.ledger.heartLoanLent = 13300;
  s->world = std::make_unique<World>(World::Restored{}, 13456);
  s->world->economyTarget = World::EconomyTarget::Down;
  s->world->economyTurn = 17;
  const Employee::Status statuses[] = {Employee::Status::WORKING, Employee::Status::LEAVE,
                                       Employee::Status::MARRIAGE_LEAVE, Employee::Status::MATERNITY_LEAVE};
  for (int i = 0; i < staff; ++i) {
    auto e = std::make_shared<Employee>();
    e->name = (i % 2 ? "李明" : "Anna Berg") + std::to_string(i);
    e->gender = i % 3 ? Employee::Gender::WOMAN : Employee::Gender::MAN;
    e->age = 22 + i % 30;
    // Statuses repeat every 4 and sections every 3, so the default 12 employees cover each pairing
    // exactly once. A smaller count, such as 3, leaves some statuses out.
    e->status = statuses[i % 4];
    e->statusText = "Employee.Status.Working";
    e->section = static_cast<Section>(1 + i % 3);
    e->skill = 3 + i % 17;
    e->salary = 1000 + 37 * i;
    e->quitRate = 0.01f * float(i % 7);
    // With 12 employees, numbers 1, 6 and 11 are on notice with 9; the others carry -1.
    e->quitting = i % 5 == 1 ? 9 : -1;
    e->enter = 30 + i;
    // The remainders 2 and 3 are the marriage and maternity leave entries of `statuses`, so just
    // those employees get days of holiday. Reordering the array breaks this match.
    e->holiday = i % 4 >= 2 ? 5 : 0;
    e->married = i % 2 == 0;
    e->borne = i % 8 == 3;
    s->employees.push_back(e);
  }
  for (int i = 0; i < 3; ++i) {
    auto a = std::make_shared<Employee>();
    a->name = "王芳" + std::to_string(i);
    a->section = static_cast<Section>(1 + i);
    a->skill = 5 + i;
    a->salary = 1200;
    a->enter = 3 - i;
    s->applicant.push_back(a);
  }
  for (int i = 0; i < 13; ++i) {
    auto t = std::make_shared<TopCompany>();
    t->name = i == 0 ? "青枫广告" : "Rival Media " + std::to_string(i);
    t->price = 5000 + 1000 * i;
    t->play = 20000 + 17 * i;
    t->isSelf = i == 0;
    s->companys.push_back(t);
  }
  s->ageInit = 20;
  s->age = 23;
  s->bornDay = 211;
  s->life = 74;
  s->deadCount = 1;
  s->day = 17;
  s->month = 4;
  s->year = 3;
  // The history is optional, so it has to exist before the loop below writes through it.
  s->history.emplace();
  const std::pair<const char*, int> series[] = {{"eCPM", 128}, {"economy", 64}, {"moneyNew", 64}, {"playerCount", 64}};
  for (auto [key, n] : series) {
    std::vector<int> v;
    v.reserve(n);
    // Values start at -100, -63, -26, 11, so negative numbers are written too; the 128th is 127 *
    // 37 - 100 = 4599.
    for (int i = 0; i < n; ++i) v.push_back(i * 37 - 100);
    s->history->Set(key, std::move(v));
  }
  s->medicine1 = true;
  s->recruitmentFair = 2;
  s->commonLoanTurn = 12;
  s->commonLoan = 5000;
  s->heartLoanTurn = -3;
  s->heartLoan = 800;
  for (const char* tip : {"companySkillTip", "employeeTip", "applicantTip", "fireTip", "systemTip"})
    s->tips.Set(tip, true);
  // One hint goes back to false, so the record holds both values.
  s->tips.Set("fireTip", false);
  return s;
}

}  // namespace qf::testing
