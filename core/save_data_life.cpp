// The founder's life: bankruptcy, birthdays with their gifts, and the old-age endings of the time loop.
#include "core/data_manager.h"
#include "core/save_data.h"
#include "core/story_texts.h"
#include "core/support_manager.h"
#include "i18/format.h"

namespace qf {

namespace {
std::string FillEnding(std::string_view text, const SaveData& s) {
  return Format(text, s.company->name, GeneralText7(s.company->GetPrice()), s.age - s.ageInit + 1);
}
}  // namespace

void SaveData::DeadCheck() {
  SupportManager& sm = *SupportManager::instance;
  SaveData* game = this;
  auto close = [game] {
    if (DataManager::instance->save.get() == game) game->DeadCallback();
  };
  const bool bankrupt = company->money < 0;
  if (bankrupt) {
    lastDay.ending = 1;
    DataManager::instance->RecordPastLife(1);
    sm.SetAlert(std::string(story::kEndingTitle), FillEnding(story::Bankruptcy(), *this), close);
  }
  bornDay += 1;
  if (bornDay <= 360) return;
  age += 1;
  if (age >= life) {
    std::string_view text;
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
    if (!bankrupt) DataManager::instance->RecordPastLife(lastDay.ending);  // one story, one record
    sm.SetAlert(std::string(story::kEndingTitle), FillEnding(text, *this), close);
    deadCount += 1;
  }
  bornDay = 0;
  bool gift = false;
  std::string body(story::Birthday(age, &gift));
  if (gift) company->AddMoney(1000);
  AddNews(gift ? "News.birthdayGift" : "News.birthday", {std::to_string(age)});
  lastDay.birthday = true;
  sm.SetAlert(std::string(story::kBirthdayTitle), body);
}

void SaveData::DeadCallback() {
  DataManager& dm = *DataManager::instance;
  dm.EndPlay();  // the ended game is not written over the last save on the way out
  dm.LoadScene("Index");
  dm.pause = 1;
}

}  // namespace qf
