// The main screen "Main": header, the four panels and the bottom navigation.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <set>

#include "core/news.h"

#include "platform/qt/frame_object.h"

namespace qf {
class Employee;
class SaveData;
}  // namespace qf

namespace qf::ui {

class Header;
class Menu;

class MainScreen final : public QWidget, public FrameObject {
  Q_OBJECT

 public:
  explicit MainScreen(QWidget* parent);
  ~MainScreen() override;

  // Header (canvas, texts, listeners, hints), then each panel's start, then the menu (overview).
  void Start() override;
  // Sound cues for what happened since the last frame (a hire, an upgrade started).
  void Update(float dt) override;

  Header* header() const { return header_; }
  Menu* menu() const { return menu_; }
  QWidget* overallPanel() const { return overall_; }
  QWidget* configPanel() const { return config_; }
  QWidget* tacticsPanel() const { return tactics_; }
  QWidget* employPanel() const { return employ_; }

  // Whether the Staff tab and the news button carry their dots: applicants who arrived since the
  // player last looked at the applicants, news added since the news was last opened.
  bool newApplicants() const { return newApplicants_; }
  bool unreadNews() const { return unreadNews_; }

 private:
  void OnDay();
  // What is in the game now counts as seen (a new screen, another game).
  void SeeEverything();
  void DrawBadges();

  std::shared_ptr<int> life_ = std::make_shared<int>();
  Header* header_ = nullptr;
  Menu* menu_ = nullptr;
  QWidget* overall_ = nullptr;
  QWidget* config_ = nullptr;
  QWidget* tactics_ = nullptr;
  QWidget* employ_ = nullptr;
  std::function<void()> startPanels_;
  std::function<void()> onStatistic_;
  std::size_t employeesSeen_ = 0;
  int upgradeSeen_ = 0;
  const SaveData* badgesGame_ = nullptr;  ///< the game the seen applicants and news belong to
  std::set<std::weak_ptr<Employee>, std::owner_less<>> applicantsSeen_;
  std::size_t newsSeenCount_ = 0;
  NewsLine newsSeenLast_;
  bool newApplicants_ = false;
  bool unreadNews_ = false;
  bool badgesDrawn_ = false;
};

}  // namespace qf::ui
