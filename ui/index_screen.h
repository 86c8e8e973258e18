// The title screen "Index": new game, continue, the language chooser and the privacy policy.
#pragma once

#include <QWidget>

#include "platform/qt/frame_object.h"

class QLabel;
class QPushButton;

namespace qf::ui {

class IndexScreen final : public QWidget, public FrameObject {
  Q_OBJECT

 public:
  explicit IndexScreen(QWidget* parent);

  void Start() override;

  // Starts drawing the title picture for a window of `windowSize` on another thread, so it is ready
  // when the first title screen is built. Optional: without it the picture is drawn when needed.
  static void PrepareHero(const QSize& windowSize, qreal devicePixelRatio);

  void OnClickNew();
  void OnClickLoad();
  void OnClickLanguage();
  void OnChangeLanguage(int index);
  void OnClickPrivacyPolicy();
  // The record of past lives, best valuation first, in a scrolling box.
  void OnClickPastLives();

  // The chooser; null until the language button is first pressed.
  QWidget* languagePanel() const { return languagePanel_; }
  // The flag picture on the language button: the language number it shows (0 before Start).
  int languageImage() const { return languageImage_; }
  QPushButton* newButton() const { return newButton_; }
  // Hidden while there is no save; after an ending its line says what it goes back to.
  QPushButton* loadButton() const { return loadButton_; }
  QLabel* loadInfo() const { return loadInfo_; }
  QPushButton* languageButton() const { return languageButton_; }
  QPushButton* privacyButton() const { return privacyButton_; }
  QPushButton* pastLivesButton() const { return pastLivesButton_; }
  QPushButton* languageChoice(int index) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildLanguagePanel();
  void DrawLoad();

  QWidget* languagePanel_ = nullptr;
  QPushButton* newButton_ = nullptr;
  QPushButton* loadButton_ = nullptr;
  QLabel* loadInfo_ = nullptr;
  QPushButton* languageButton_ = nullptr;
  QPushButton* privacyButton_ = nullptr;
  QPushButton* pastLivesButton_ = nullptr;
  QPushButton* english_ = nullptr;
  QPushButton* chinese_ = nullptr;
  QLabel* hero_ = nullptr;
  int languageImage_ = 0;
};

}  // namespace qf::ui
