// Fixed story passages of the founder's life; the English table gives their English forms.
#pragma once
#include <vector>

#include "i18/i18.h"

namespace qf::story {
inline constexpr BuiltinText kEndingTitle{"Story.endingTitle", "故事尾声"};
inline constexpr BuiltinText kBirthdayTitle{"Story.birthdayTitle", "生日快乐"};
BuiltinText Bankruptcy();       // {0} company name, {1} valuation, {2} years
BuiltinText OldAge(int which);  // which = 1, 2, 3; same placeholders
BuiltinText Escape();           // four paragraphs, same placeholders
// Birthday body for the age after the birthday, starting "　　生日到了，". Sets *gift when the 1000-yuan gift applies.
BuiltinText Birthday(int age, bool* gift);
// Every passage and title, for the table checks.
std::vector<BuiltinText> All();
}  // namespace qf::story
