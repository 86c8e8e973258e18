// A person's day, hiring and leaving, and the section totals kept in step with the staff.
#include "core/employee.h"

#include <algorithm>
#include <cmath>

#include "core/data_manager.h"
#include "core/day_context.h"
#include "core/list_walk.h"
#include "core/name_readings.h"
#include "core/safe_math.h"
#include "core/support_manager.h"
#include "i18/builtin_texts.h"
#include "i18/format.h"
#include "platform/log.h"
#include "platform/random.h"

namespace qf {

namespace {
// Takes a person from applicant through work, leave and notice, and keeps the company's section
// skill totals in step with who is at work. NewTurn and ListDay both run Day, which draws the
// day's events, counts down leave or notice and settles pay last. Employ, Raises, Dismiss and
// Reject act on the same fields between days. Two of these fields tie it together: `quitting` is
// -1 while no notice runs, and `skillAdd` tells whether this person's skill is in the total, so a
// counted skill is changed only between SkillLess and SkillAdd.
constexpr float kResignNoticeSeconds = 3.0f;
std::string HeOrShe(const DayContext& ctx, Employee::Gender g) {
  return ctx.Text(g == Employee::Gender::MAN ? builtin::kHe : builtin::kShe);
}

// Takes a person out of a list and hands back the list's reference, so a caller still running
// on that person keeps it alive until it returns.
std::shared_ptr<Employee> Remove(std::vector<std::shared_ptr<Employee>>& list, const Employee* who) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == who) {
      std::shared_ptr<Employee> held = std::move(*it);
      list.erase(it);
      return held;
    }
  }
  return nullptr;
}
// UNDEFINED shares the service caption through the default case.
const char* SectionKey(Section s) {
  switch (s) {
    case Section::SELL: return "Employee.sectionSell";
    case Section::IT: return "Employee.sectionIt";
    default: return "Employee.sectionService";
  }
}
bool Contains(const std::vector<std::shared_ptr<Employee>>& list, const Employee* who) {
  for (auto& e : list)
    if (e.get() == who) return true;
  return false;
}
}  // namespace

const char* SectionName(Section s) {
  switch (s) {
    case Section::UNDEFINED: return "UNDEFINED";
    case Section::SELL: return "SELL";
    case Section::IT: return "IT";
    case Section::SERVICE: return "SERVICE";
  }
  return "UNDEFINED";
}

bool Employee::IsEmployee(const SaveData& game) const { return Contains(game.employees, this); }
bool Employee::IsApplicant(const SaveData& game) const { return Contains(game.applicant, this); }

// Zero for age or skill and UNDEFINED for the section mean "draw it"; other values are taken as
// given. The company must exist, since its salary bounds are read.
void Employee::ResetData(const DayContext& ctx, int ageArg, int skillArg, Section sectionArg) {
  const Draws& rng = ctx.draws;
  auto generated = ctx.dialogs.RandomName(ctx, 0, nullptr);
  name = generated["name"];
  gender = generated["sex"] == "1" ? Gender::MAN : Gender::WOMAN;
  if (ageArg == 0) ageArg = rng.Range(24, 36);
  age = ageArg;
  if (age > 22) {
    if (rng.RangeF(0, 100) > 20) married = true;
    if (age > 24 && rng.RangeF(0, 100) > 20) borne = true;
  }
  if (sectionArg == Section::UNDEFINED) {
    // The first person in a game with no staff and no applicants sells; later ones are drawn.
    if (ctx.game.employees.empty() && ctx.game.applicant.empty()) {
      sectionArg = Section::SELL;
    } else {
      // Repeated entries are the weights: IT 2 in 7, SELL 3 in 7, SERVICE 2 in 7. Range leaves out
      // its upper bound, so 1 to 7 less one covers the seven slots.
      static constexpr Section kTable[] = {Section::IT,   Section::IT,      Section::SELL,   Section::SELL,
                                           Section::SELL, Section::SERVICE, Section::SERVICE};
      sectionArg = kTable[rng.Range(1, 8) - 1];
    }
  }
  section = sectionArg;
  const Company& c = *ctx.game.company;
  // Salaries are multiples of 50, and the top bound is not reached: 3000 to 5000 draws 60 to 99,
  // giving 3000 to 4950.
  salary = SatInt(50LL * rng.Range(c.salaryMin / 50, c.salaryMax / 50));
  // Skill follows the salary just drawn, within about a fifth: 4500 / 45 = 100, so roughly 80 to
  // 120.
  if (skillArg == 0) skillArg = TruncToInt(std::floor(float(salary) / 45.0f * rng.RangeF(0.8f, 1.2f)));
  skill = skillArg;
}

template <typename Generator>
void Employee::Day(const DayContext& ctx, Generator& g) {
  std::shared_ptr<Employee> keepAlive;  // set when this person leaves its list today
  enter = SatAdd(enter, 1);
  switch (status) {
    case Status::MARRIAGE_LEAVE:
    case Status::MATERNITY_LEAVE:
      quitRate -= 0.00036f;
      holiday -= 1;
      // The skill returns to the total on the last day of leave; the status text follows on the
      // next working day.
      if (holiday == 0) {
        SkillAdd(ctx, false);
        status = Status::WORKING;
      }
      break;
    case Status::WORKING:
      statusText = "Employee.Status.Working";
      quitRate += 0.0003f;
      if (g.RangeF(0, 100) < 2) {
        // The old skill must come out before it grows. Raising 100 to 101 while counted would
        // leave 100 in the total and later take out 101.
        SkillLess(ctx, false);
        skill = SatAdd(skill, 1);
        quitRate += 0.003f;
        SkillAdd(ctx, false);
      }
      if (!married) {
        // The chance is in percent per day and grows with age: at 34 it is 10 * 0.001 + 0.005 =
        // 0.015.
        if (float(age - 24) * 0.001f + 0.005f > g.RangeF(0, 100)) {
          SkillLess(ctx, false);
          married = true;
          status = Status::MARRIAGE_LEAVE;
          statusText = "Employee.Status.Marriage";
          holiday = 10;
          ctx.game.AddNews("News.marriageLeave", {name});
        }
      } else if (!borne) {
        if (float(age - 26) * 0.0009f + 0.004f > g.RangeF(0, 100)) {
          SkillLess(ctx, false);
          borne = true;
          status = Status::MATERNITY_LEAVE;
          statusText = "Employee.Status.Maternity";
          holiday = gender == Gender::WOMAN ? (g.Range(0, 2) == 0 ? 98 : 105) : 10;
          ctx.game.AddNews("News.maternityLeave", {name, std::to_string(holiday)});
        }
      }
      break;
    case Status::UNEMPLOYED:
      // `enter` counts days as an applicant here. The draw stops at enter - 1, so nobody goes
      // before day 25, when the chance is 1 in 24; by day 48 it is 24 in 47.
      if (g.Range(1, enter) >= 24) keepAlive = Remove(ctx.game.applicant, this);
      break;
    case Status::LEAVE: break;
  }
  if (quitting == -1) {
    // `quitRate` is a daily percentage: at 1.0, about one day in a hundred ends in a resignation.
    if (quitRate > g.RangeF(0, 100)) {
      Dismiss(ctx, false);
      ctx.game.AddNews("News.resign", {name});
      if (ctx.config.ResignationOpensBox()) {
        ctx.dialogs.SetAlert(ctx.Text(builtin::kQuitTitle),
                             Format(ctx.Text(builtin::kQuitInfo), ShownName(ctx.texts, name), HeOrShe(ctx, gender)));
      } else {
        // Kept to money events or to none: the news line, as a notice that holds no clock.
        ctx.dialogs.ShowNotice(RenderNews(ctx.texts, ctx.game.news.lines().back()), kResignNoticeSeconds);
      }
    }
  } else {
    // Dismiss sets 14 and the countdown starts with the next Day, so the person leaves on the
    // fourteenth one.
    quitting -= 1;
    if (quitting <= 0) {
      SkillLess(ctx, false);
      keepAlive = Remove(ctx.game.employees, this);
    }
  }
  // The last partial salary is still due on the day the notice ends, after leaving the list.
  if (status != Status::UNEMPLOYED) PaySalary(ctx);
}

void Employee::NewTurn(const DayContext& ctx) {
  ctx.draws.With([this, &ctx](auto& g) { Day(ctx, g); });
}

void Employee::ListDay(const DayContext& ctx, std::vector<std::shared_ptr<Employee>>& list) {
  // Day may erase the current person from the list being walked, so the walk has to allow for
  // that.
  ctx.draws.With([&ctx, &list](auto& g) { WalkBackwards(list, [&ctx, &g](Employee& e) { e.Day(ctx, g); }); });
}

void Employee::PaySalary(const DayContext& ctx) {
  const SaveData& s = ctx.game;
  // Month's end pays the full salary; a notice ending earlier pays the days of the month so far,
  // rounded up: 3000 on day 15 gives 1500. One condition covers both, so a notice ending on day 30
  // is paid once.
  if (s.day == 30 || quitting == 0) {
    float due = std::ceil(float(s.day) / 30.0f * float(salary));
    s.company->AddMoney(MoneyKind::Salaries, -static_cast<long long>(TruncToInt(due)));
  }
}

// Without `force`, a person already counted is left alone, so repeated calls cannot add the skill
// twice. An UNDEFINED section has no total: it is logged and only the flag changes.
void Employee::SkillAdd(const DayContext& ctx, bool force) {
  if (!force && skillAdd) return;
  if (section == Section::UNDEFINED) {
    ctx.log.Error(std::string("未知部门: ") + SectionName(section));
  } else {
    int& total = ctx.game.company->SkillOf(section);
    total = SatAdd(total, skill);
  }
  skillAdd = true;
}

// Takes out the skill as it stands now, so it must run before `skill` or `section` changes.
void Employee::SkillLess(const DayContext& ctx, bool force) {
  if (!force && !skillAdd) return;
  if (section == Section::UNDEFINED) {
    ctx.log.Error(std::string("未知部门: ") + SectionName(section));
  } else {
    int& total = ctx.game.company->SkillOf(section);
    total = SatSub(total, skill);
  }
  skillAdd = false;
}

// Starts the notice for a resignation or, with `isExpel`, a dismissal. The person stays on the
// staff list and in the skill total until Day ends the notice. Only a dismissed person earning
// over 3500 pleads to stay.
void Employee::Dismiss(const DayContext& ctx, bool isExpel) {
  if (!IsEmployee(ctx.game)) return;
  status = Status::LEAVE;
  statusText = "Employee.Status.Leave";
  quitting = 14;
  if (isExpel) ctx.game.AddNews("News.dismiss", {name});
  if (!isExpel || salary <= 3500) return;
  // The pay cut offered is 5% plus 100 to 199: for 4000 with a draw of 150, 200 + 150 = 350.
  const int less = TruncToInt(std::nearbyint(float(salary) * 0.05f + float(ctx.draws.Range(100, 200))));
  std::string text = Format(ctx.Text(builtin::kPleaInfo), ShownName(ctx.texts, name), HeOrShe(ctx, gender),
                            MoneyText(ctx.texts.language, less));
  // The row may outlive this call; hold the person by a shared reference found in the staff list.
  std::shared_ptr<Employee> self;
  for (auto& e : ctx.game.employees)
    if (e.get() == this) self = e;
  // "Stay" keeps them in the game they were dismissed from; dropped once another has replaced it.
  ctx.dialogs.SetConfirmForGame(ctx.Text(builtin::kPleaTitle), text, "Employee.pleaGo", "Employee.pleaStay",
                                [self, less](const DayContext& now) {
                                  self->salary = SatSub(self->salary, less);
                                  self->status = Status::WORKING;
                                  self->statusText = "Employee.Status.Working";
                                  // Back to -1, so Day stops the countdown and draws for
                                  // resignation again.
                                  self->quitting = -1;
                                  now.game.AddNews("News.dismissWithdrawn", {self->name});
                                });
}

void Employee::Raises(const DayContext& ctx) {
  // A raise keeps no one who is already leaving: the notice runs on whatever the pay.
  if (!IsEmployee(ctx.game) || status == Status::LEAVE) return;
  // A tenth, rounded down: 4005 gives 400, for a new salary of 4405.
  const int a = TruncToInt(std::floor(float(salary) * 0.1f));
  ctx.dialogs.SetAlert(ctx.Text(builtin::kRaiseTitle),
                       Format(ctx.Text(builtin::kRaiseInfo), ShownName(ctx.texts, name),
                              MoneyText(ctx.texts.language, a), ShownName(ctx.texts, name)));
  salary = SatAdd(salary, a);
  quitRate = quitRate < 1 ? 0.0f : quitRate - 1;
}

// Does nothing for someone who is not an applicant, so a second call cannot hire twice. `self`
// keeps the person alive between the two lists.
void Employee::Employ(const DayContext& ctx) {
  SaveData& s = ctx.game;
  std::shared_ptr<Employee> self;
  for (auto& e : s.applicant)
    if (e.get() == this) self = e;
  if (!self) return;
  status = Status::WORKING;
  // From here `enter` counts days since hiring, no longer days spent applying.
  enter = 0;
  Remove(s.applicant, this);
  s.employees.push_back(self);
  s.company->salaryCount = SatAdd(s.company->salaryCount, salary);
  SkillAdd(ctx, false);
  s.AddNews("News.hire", {name, NewsKeyArg(SectionKey(section))});
}

void Employee::Reject(const DayContext& ctx) {
  if (!IsApplicant(ctx.game)) return;
  std::shared_ptr<Employee> keep;
  for (auto& e : ctx.game.applicant)
    if (e.get() == this) keep = e;  // keep this alive until the call returns
  Remove(ctx.game.applicant, this);
}

void Employee::AccidentDie(const DayContext& ctx) {
  status = Status::LEAVE;
  statusText = "Employee.Status.Leave";
  // The next Day takes this to -1 and removes the person. As it is then no longer 0, the partial
  // salary for an ended notice is not paid on top of the accident pay.
  quitting = 0;
  ctx.game.company->AddMoney(MoneyKind::AccidentPay, -static_cast<long long>(salary));
}

// Works the flag out from the status alone and leaves the totals untouched.
void Employee::RestoreSkillAdd() {
  switch (status) {
    case Status::WORKING: skillAdd = true; break;
    // Day stops counting `holiday` once notice is given, so days left over mean the person was on
    // leave at that moment and their skill was already out of the total.
    case Status::LEAVE: skillAdd = holiday <= 0; break;
    default: skillAdd = false; break;
  }
  if (section == Section::UNDEFINED) skillAdd = false;
}

}  // namespace qf
