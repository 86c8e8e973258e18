// The panels' own dialogs (applicant detail, fair chooser): a dimmed overlay with a centred card,
// placed on the main screen's dialog layer.
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/clock_hold.h"

class QFrame;
class QVBoxLayout;

namespace qf::panels {

// Where the panels' dialogs go: a layer set here (tests, screenshots), else the main screen's
// dialog canvas, else the top-level window of the widget that opens the dialog.
void SetDialogLayer(QWidget* layer);
QWidget* DialogLayerFor(QWidget* opener);

class PanelDialog : public QWidget {
  Q_OBJECT
 public:
  explicit PanelDialog(QWidget* layer);
  QFrame* card() const { return card_; }
  QVBoxLayout* body() const { return body_; }
  bool closed() const { return closed_; }

  // The keyboard's answers: Enter presses the focused button or else confirms, Escape (the back
  // key) cancels. Each dialog says what confirming and cancelling mean.
  virtual void OnEnter() {}
  virtual void OnEscape() {}

 protected:
  // Gives the keyboard focus to `first` now and again once the event loop has run (the opener
  // may still be handling its own press).
  void FocusOnOpen(QWidget* first);
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  // Stops the clock until the dialog closes (or is deleted with its screen).
  void HoldClock();
  // Hides the dialog, gives back its clock hold and deletes it later; returns false when it was
  // already closed, so a second press of a button can never act twice.
  bool Close();
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QFrame* card_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  bool closed_ = false;
  ClockHold hold_;
  QPointer<QWidget> focusBefore_;  ///< gets the keys back when the dialog closes
};

}  // namespace qf::panels
