// One person: an applicant waiting for an answer or a member of staff.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/section.h"

namespace qf {

class SaveData;
struct DayContext;

class Employee {
 public:
  enum class Gender : int { MAN = 0, WOMAN = 1 };
  enum class Status : int { UNEMPLOYED = 0, WORKING = 1, LEAVE = 2, MARRIAGE_LEAVE = 3, MATERNITY_LEAVE = 4 };

  std::string name;
  Gender gender = Gender::MAN;
  int age = 0;
  Status status = Status::UNEMPLOYED;
  std::string statusText = "Employee.Status.Working";
  Section section = Section::UNDEFINED;
  int skill = 0;
  bool skillAdd = false;  ///< `skill` is included in the company's section total
  int salary = 0;
  float quitRate = 0.0f;
  int quitting = -1;
  int enter = 0;
  int holiday = 0;
  bool married = false;
  bool borne = false;

  void ResetData(const DayContext& ctx, int age, int skill, Section section);
  void NewTurn(const DayContext& ctx);
  // The day of everyone in a list (the applicants or the staff), from the last to the first.
  static void ListDay(const DayContext& ctx, std::vector<std::shared_ptr<Employee>>& list);
  void SkillAdd(const DayContext& ctx, bool force);
  void SkillLess(const DayContext& ctx, bool force);
  void Dismiss(const DayContext& ctx, bool isExpel);
  void PaySalary(const DayContext& ctx);
  void AccidentDie(const DayContext& ctx);
  void Employ(const DayContext& ctx);
  void Reject(const DayContext& ctx);
  void Raises(const DayContext& ctx);

  // For a file written before the flag was kept; whether the skill is counted follows from the state:
  // working staff count, people on wedding or maternity leave don't, and a person serving notice
  // counts unless the notice began during a leave (then `holiday` is still running).
  void RestoreSkillAdd();

  bool IsEmployee(const SaveData& game) const;
  bool IsApplicant(const SaveData& game) const;

 private:
  template <typename Generator>
  void Day(const DayContext& ctx, Generator& g);
};

const char* SectionName(Section s);

}  // namespace qf
