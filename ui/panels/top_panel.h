// The rival ranking: up to ten pooled rows of the companies with the highest valuation.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <memory>
#include <vector>

#include "ui/panels/base_prefab.h"

class QLabel;

namespace qf {

class TopCompany;
namespace panels {
class ListContent;
}

// One ranking row, painted in one go (no child widgets).
class TopCompanyPrefab : public BasePrefab {
  Q_OBJECT
 public:
  explicit TopCompanyPrefab(QWidget* parent = nullptr);
  void SetData(std::shared_ptr<TopCompany> topCompany);
  void UpdateTurn() override;
  void SetRank(int rank);
  int rank() const { return rank_; }

  const std::shared_ptr<TopCompany>& topCompany() const { return topCompany_; }
  bool isSelfImageShown() const { return isSelfImage_; }
  const QString& nameText() const { return nameText_; }
  const QString& priceText() const { return priceText_; }
  const QString& playText() const { return playText_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void Describe();

  std::shared_ptr<TopCompany> topCompany_;
  bool isSelfImage_ = false;
  QString nameText_;
  QString priceText_;
  QString playText_;
  QString priceCaption_;
  QString playCaption_;
  int rank_ = 0;
  int drawnPrice_ = 0;
  int drawnPlay_ = 0;
  QPixmap marker_;
  qreal markerDpr_ = 0;
};

class TopPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TopPanel(QWidget* parent = nullptr);
  // First redraw and the day listener "TopPanel".
  void Start();
  void RefreshDay();
  TopCompanyPrefab* GetTopCompanyPrefab();

  int cool() const { return cool_; }
  const std::vector<TopCompanyPrefab*>& pool() const { return pool_; }
  const std::vector<TopCompanyPrefab*>& list() const { return list_; }
  // Rows of the ranking that are on show, top first.
  std::vector<TopCompanyPrefab*> ShownRows() const;
  panels::ListContent* listContent() const { return listContent_; }
  // The player's own company below the ten when it is not among them; null or free otherwise.
  TopCompanyPrefab* selfRow() const { return selfRow_; }
  int selfRank() const { return selfRank_; }

 private:
  void LayoutRows();

  std::shared_ptr<int> life_ = std::make_shared<int>();
  QLabel* title_ = nullptr;
  panels::ListContent* listContent_ = nullptr;
  std::vector<TopCompanyPrefab*> pool_;
  std::vector<TopCompanyPrefab*> list_;
  TopCompanyPrefab* selfRow_ = nullptr;
  int selfRank_ = 0;
  int cool_ = 0;
};

}  // namespace qf
