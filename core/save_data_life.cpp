// The founder's life: bankruptcy, birthdays with their gifts, and the old-age endings of the time loop.
#include <string_view>

#include "core/data_manager.h"
#include "core/day_context.h"
#include "core/save_data.h"
#include "i18/story_texts.h"
#include "core/support_manager.h"
#include "i18/format.h"

namespace qf {

namespace {
bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The Chinese passages call the company "{0}公司"; a name that already says what it is
// ("…有限公司", "…集团") is not given a second word for company.
std::string WithoutDoubledCompany(std::string format, const std::string& name) {
  if (!EndsWith(name, "公司") && !EndsWith(name, "集团")) return format;
  static constexpr std::string_view kNamed = "{0}公司";
  for (std::size_t at = format.find(kNamed); at != std::string::npos; at = format.find(kNamed, at + 3))
    format.erase(at + 3, kNamed.size() - 3);
  return format;
}

std::string FillEnding(const DayContext& ctx, const BuiltinText& text, const SaveData& s) {
  // English readers get the valuation as the game writes money; the Chinese text keeps its digits.
  const float price = s.company->GetPrice();
  const std::string format = ctx.Text(text);
  const bool chinese = format == text.zh;
  return Format(WithoutDoubledCompany(format, s.company->name), s.company->name,
                chinese ? GeneralText7(price) : MoneyText(1, price), s.age - s.ageInit + 1);
}
}  // namespace

void SaveData::DeadCheck(const DayContext& ctx) {
  SupportManager& sm = ctx.dialogs;
  // The ending's close, for the game that ended (dropped once another has replaced it).
  auto close = [](const DayContext& now) { now.game.DeadCallback(now); };
  const bool bankrupt = company->money < 0;
  if (bankrupt) {
    lastDay.ending = 1;
    if (ctx.owner) ctx.owner->RecordPastLife(1);
    sm.SetAlertForGame(ctx.Text(story::kEndingTitle), FillEnding(ctx, story::Bankruptcy(), *this), close);
  }
  bornDay += 1;
  if (bornDay <= 360) return;
  age += 1;
  if (age >= life) {
    BuiltinText text{};
    if (deadCount <= 3) {
      text = story::OldAge(1);
      lastDay.ending = 2;
    } else if (deadCount <= 6) {
      text = story::OldAge(2);
      lastDay.ending = 3;
    } else if (deadCount <= 10) {
      text = story::OldAge(3);
      lastDay.ending = 4;
    } else {
      text = story::Escape();
      lastDay.ending = 5;
      deadCount = 0;
    }
    if (!bankrupt && ctx.owner) ctx.owner->RecordPastLife(lastDay.ending);  // one story, one record
    sm.SetAlertForGame(ctx.Text(story::kEndingTitle), FillEnding(ctx, text, *this), close);
    deadCount += 1;
  }
  bornDay = 0;
  bool gift = false;
  std::string body = ctx.Text(story::Birthday(age, &gift));
  if (gift) company->AddMoney(MoneyKind::BirthdayGift, 1000);
  AddNews(gift ? "News.birthdayGift" : "News.birthday", {std::to_string(age)});
  lastDay.birthday = true;
  sm.SetAlert(ctx.Text(story::kBirthdayTitle), body);
}

void SaveData::DeadCallback(const DayContext& ctx) {
  if (!ctx.owner) return;
  ctx.owner->EndPlay();  // the ended game is not written over the last save on the way out
  ctx.owner->BackToTitle();
}

}  // namespace qf
