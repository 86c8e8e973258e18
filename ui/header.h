// Header: the top bar of the main screen with the company's name and money; it opens the first hints.
#pragma once

#include <QFrame>
#include <memory>
#include <string>

#include <array>

class QLabel;

namespace qf::panels {
class FillButton;
}
namespace qf::ui {
class ElidedLabel;
}

namespace qf {

class I18;
class SaveData;

namespace ui {

class Header final : public QFrame {
  Q_OBJECT

 public:
  explicit Header(QWidget* parent);

  // Once before the main screen's first frame (called by the screen).
  void Start();
  void RefreshNow(const std::string& key);
  void RefreshDay();

  ElidedLabel* companyText() const { return companyText_; }
  QLabel* moneyText() const { return moneyText_; }
  // Pause, 1×, 2×, 4×, 8× and 16×, in that order.
  static constexpr int kSpeedChoices = 6;
  panels::FillButton* speedButton(int i) const { return speedButtons_[std::size_t(i)]; }
  // The day's change of the cash, and the runway while it is under kRunwayShownBelow days.
  static constexpr int kRunwayShownBelow = 90;
  QLabel* dayChangeText() const { return dayChangeText_; }
  QLabel* runwayText() const { return runwayText_; }

 private:
  void DrawMoney();
  void DrawCompany();
  void DrawSpeed();

  std::shared_ptr<int> life_ = std::make_shared<int>();  ///< listeners of a gone header are skipped
  std::shared_ptr<const I18> i18_;
  SaveData* save_ = nullptr;
  QLabel* mark_;
  ElidedLabel* companyText_;
  QLabel* moneyText_;
  QLabel* dayChangeText_ = nullptr;
  QLabel* runwayText_ = nullptr;
  std::array<panels::FillButton*, kSpeedChoices> speedButtons_{};
};

}  // namespace ui
}  // namespace qf
