// The upgrade page of the overview: one row per company upgrade with its level or days left.
#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;

namespace qf {

namespace panels {
class ListContent;
}

class UpgradePrefab : public QWidget {
  Q_OBJECT
 public:
  explicit UpgradePrefab(QWidget* parent = nullptr);
  // Binds the row to upgrade `id`, draws it and registers "UpgradePrefab" + id.
  void SetData(int id);
  void RefreshDay();
  void OnClickUp();

  int id() const { return id_; }
  QLabel* title() const { return title_; }
  QLabel* info() const { return info_; }
  QLabel* level() const { return level_; }
  QLabel* toDoTime() const { return toDoTime_; }
  QLabel* cost() const { return cost_; }  ///< the next level's price and duration
  QFrame* toDoTimeBox() const { return toDoTimeBox_; }
  QLabel* icon() const { return icon_; }
  QPushButton* button() const { return button_; }
  static const std::map<int, int> upgradeValue;

 private:
  std::shared_ptr<int> life_ = std::make_shared<int>();
  int id_ = 0;
  QLabel* icon_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* info_ = nullptr;
  QLabel* level_ = nullptr;
  QLabel* cost_ = nullptr;
  QFrame* toDoTimeBox_ = nullptr;
  QLabel* toDoTime_ = nullptr;
  QPushButton* button_ = nullptr;
};

class UpgradePanel : public QWidget {
  Q_OBJECT
 public:
  explicit UpgradePanel(QWidget* parent = nullptr);
  // Makes the rows and registers "UpgradePanel".
  void Start();
  void RefreshDay() {}
  void RefreshNow(const std::string& item);

  const std::vector<UpgradePrefab*>& upgradeList() const { return upgradeList_; }
  panels::ListContent* upgradeContent() const { return upgradeContent_; }

 private:
  void LayoutRows();

  std::shared_ptr<int> life_ = std::make_shared<int>();
  std::vector<UpgradePrefab*> upgradeList_;
  panels::ListContent* upgradeContent_ = nullptr;
  QWidget* listArea_ = nullptr;
};

}  // namespace qf
