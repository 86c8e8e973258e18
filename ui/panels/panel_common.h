// Small helpers shared by the game panels: text look-up, number forms, cheap label updates.
#pragma once

#include <QColor>
#include <QString>
#include <string>
#include <string_view>

class QLabel;
class QAbstractButton;

namespace qf {

class DataManager;
class SaveData;
class Company;

namespace panels {

DataManager& DM();
SaveData& Save();
Company& TheCompany();

// The localised text of `key` in the tables in use.
QString Text(std::string_view key);
const std::string& RawText(std::string_view key);
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
// A generated person's or rival's name in the language in use (pinyin in English).
QString ShownName(const std::string& generated);

// The big-number form: 20000 and more as the "tenThousand" format with value / 10000 to one
// decimal place in Chinese, in thousands, millions and billions in English (419.4K, 2.71M);
// smaller values in plain digits.
std::string BigNumber(long long value);
// An amount of money in the language in use (−¥1,829,340 is −¥1.83M in English; plain digits in
// Chinese, whose texts carry their own 元).
std::string Money(double value, int decimals = 0);
// The same to the last yuan, never in the short form (-¥1,829,340): for a question that asks
// before money is spent, where the player must see exactly what goes and what stays.
std::string ExactMoney(long long value);

// Setting an unchanged text still costs a relayout and a repaint; the daily redraw avoids both.
void SetText(QLabel* label, const QString& text);
void SetText(QAbstractButton* button, const QString& text);

// Row heights and content heights of the panels, in logical pixels.
inline constexpr int kTopContentHeight = 850;
inline constexpr int kTopRowHeight = 85;
inline constexpr int kUpgradeRowHeight = 200;
inline constexpr int kTacticRowHeight = 245;
// A staff or applicant row: one fingertip-high button pair beside three short lines, so that five
// people fit the list of a 360×640 phone.
inline constexpr int kEmployeeRowHeight = 56;

}  // namespace panels
}  // namespace qf
