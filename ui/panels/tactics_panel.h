// Tab 3 of the main screen: the four standing tactics, each with four choice buttons.
#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

class QLabel;

namespace qf {

namespace panels {
class FillButton;
class ListContent;
}  // namespace panels

class TacticPrefab : public QWidget {
  Q_OBJECT
 public:
  explicit TacticPrefab(QWidget* parent = nullptr);
  void SetData(const std::string& key);
  void OnClickTactic(int level);

  // The option in force, read from the company (0 when the key names no tactic).
  int ChoiceInForce() const;

  const std::string& key() const { return key_; }
  QLabel* titleText() const { return titleText_; }
  QLabel* infoText() const { return infoText_; }
  panels::FillButton* button(int level) const { return buttons_[std::size_t(level - 1)]; }
  // Opacity of button `level`'s white background (1 to 4).
  float buttonOpacity(int level) const;

 private:
  void DrawInForce();

  std::string key_;
  QLabel* titleText_ = nullptr;
  QLabel* infoText_ = nullptr;
  std::array<panels::FillButton*, 4> buttons_{};
};

class TacticsPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::array<const char*, 4> kKeys = {"holidayReturnPlan", "newStarPlan", "greenPlan",
                                                       "normalSeparate"};
  explicit TacticsPanel(QWidget* parent = nullptr);
  // Makes the four rows; call once before the tab is first shown.
  void Start();

  const std::vector<TacticPrefab*>& tacticList() const { return tacticList_; }
  panels::ListContent* tacticContent() const { return tacticContent_; }

 private:
  void LayoutRows();

  QLabel* title_ = nullptr;
  std::vector<TacticPrefab*> tacticList_;
  panels::ListContent* tacticContent_ = nullptr;
  QWidget* listArea_ = nullptr;
};

}  // namespace qf
