// Fixed story passages of the founder's life (shown in either language).
#pragma once
#include <string_view>
namespace qf::story {
inline constexpr std::string_view kEndingTitle = "故事尾声";
inline constexpr std::string_view kBirthdayTitle = "生日快乐";
std::string_view Bankruptcy();        // {0} company name, {1} valuation, {2} years
std::string_view OldAge(int which);   // which = 1, 2, 3; same placeholders
std::string_view Escape();            // four paragraphs, same placeholders
// Birthday body for the age after the birthday, starting "　　生日到了，". Sets *gift when the 1000-yuan gift applies.
std::string_view Birthday(int age, bool* gift);
}
