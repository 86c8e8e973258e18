// The main screen "Main": header, the four panels and the bottom navigation.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/qt/frame_object.h"

namespace qf::ui {

class Header;
class Menu;

// How the settings panel (built by the online layer) is made and started; the application sets it
// before the first main screen is made.
struct PanelMaker {
  std::function<QWidget*(QWidget* parent)> make;
  std::function<void(QWidget* panel)> start;
};
void SetConfigPanelMaker(PanelMaker maker);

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

 private:
  void OnDay();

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
};

}  // namespace qf::ui
