// The operations as a panel presses them: each reads the game's owner once and hands the operation
// its context, so the model itself never reaches for the owner.
#include "core/company.h"
#include "core/data_manager.h"
#include "core/employee.h"
#include "core/save_data.h"

namespace qf {

namespace {
DayContext Here() { return DataManager::instance->Context(); }
}  // namespace

bool Company::UpgradeLevelStart(int id) { return UpgradeLevelStart(Here(), id); }
void Company::TermChange(const std::string& key, int choice) { TermChange(Here(), key, choice); }
bool Company::OpenRecruitmentFair(int length, int level) { return OpenRecruitmentFair(Here(), length, level); }
bool Company::SetSalaryMax(int amount) { return SetSalaryMax(Here(), amount); }
bool Company::SetSalaryMin(int amount) { return SetSalaryMin(Here(), amount); }

void Employee::Dismiss(bool isExpel) { Dismiss(Here(), isExpel); }
void Employee::Employ() { Employ(Here()); }
void Employee::Reject() { Reject(Here()); }
void Employee::Raises() { Raises(Here()); }

bool SaveData::getTip(const std::string& tip, bool setFalse) { return getTip(Here(), tip, setFalse); }
bool SaveData::ShowFirstFairTip() { return ShowFirstFairTip(Here()); }

}  // namespace qf
