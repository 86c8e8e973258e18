// Small helpers shared by the game panels.
#include "ui/panels/panel_common.h"

#include <QAbstractButton>
#include <QLabel>

#include "core/data_manager.h"
#include "core/name_readings.h"
#include "i18/format.h"

namespace qf::panels {

// Gives the panels short ways to the running game's data and to texts and amounts in the chosen
// language. The three accessors dereference without a check and need a loaded save, while the text
// and money helpers fall back when there is no DataManager.
DataManager& DM() { return *DataManager::instance; }
SaveData& Save() { return *DM().save; }
Company& TheCompany() { return *DM().save->company; }

const std::string& RawText(std::string_view key) {
  static const std::string kEmpty;
  DataManager* dm = DataManager::instance;
  // The static empty string keeps the returned reference valid when there are no tables to read.
  if (!dm || !dm->i18) return kEmpty;
  return dm->i18->GetText(key);
}

QString Text(std::string_view key) { return Q(RawText(key)); }

QString ShownName(const std::string& generated) {
  DataManager* dm = DataManager::instance;
  return Q(dm && dm->i18 ? qf::ShownName(*dm->i18, generated) : generated);
}

std::string BigNumber(long long value) {
  // Chinese counts in ten-thousands (万); English readers expect thousands and millions.
  if (DataManager::instance && DataManager::instance->config.language != 2) {
    return value >= 20000 ? ShortScaleText(double(value)) : std::to_string(value);
  }
  // 25000 becomes 2.5 inside the "tenThousand" text. Negative values never reach the threshold and
  // stay in plain digits.
  if (value >= 20000) return Format(RawText("tenThousand"), FixedText(double(float(value) / 10000.0f), 1));
  return std::to_string(value);
}

std::string Money(double value, int decimals) {
  return MoneyText(DataManager::instance ? DataManager::instance->config.language : 1, value, decimals);
}

std::string ExactMoney(long long value) {
  const int language = DataManager::instance ? DataManager::instance->config.language : 1;
  if (language != 1) return std::to_string(value);
  // The digits are grouped without a sign, so the minus can stand before the ¥.
  const std::string digits = GroupedText(value < 0 ? -double(value) : double(value));
  return (value < 0 ? "-¥" : "¥") + digits;
}

void SetText(QLabel* label, const QString& text) {
  if (label && label->text() != text) label->setText(text);
}

void SetText(QAbstractButton* button, const QString& text) {
  if (button && button->text() != text) button->setText(text);
}

}  // namespace qf::panels
