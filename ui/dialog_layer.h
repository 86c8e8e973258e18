// The dialog layer: draws the core's dialog stack on the canvas and forwards button presses to it.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <map>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace qf {

struct Dialog;

namespace ui {

class ScaledText;

// One open dialog: a box centred on a full-size sheet. The sheet of the top dialog dims
// everything below it (the screen and earlier dialogs) and takes every tap meant for them.
class DialogSheet final : public QWidget {
  Q_OBJECT

 public:
  DialogSheet(const Dialog& dialog, QWidget* parent);
  int id() const { return id_; }
  void SetTop(bool top);
  bool top() const { return top_; }
  // Where the keyboard focus was when the box opened; it goes back there when the last box closes.
  QWidget* focusBefore() const { return focusBefore_; }

  QFrame* box() const { return box_; }
  QLabel* title() const { return title_; }
  QLabel* info() const { return info_; }              ///< the body of every kind but the scrolling alert
  ScaledText* scaledInfo() const { return scaled_; }  ///< the body of a scrolling alert
  QString infoText() const;
  QScrollArea* scroll() const;                       ///< the scroll area of a scrolling alert; null for other kinds
  QWidget* infoContent() const;                      ///< its content area (height: the 13.5 rule); null for other kinds
  QScrollArea* body() const { return body_; }        ///< every kind's body area (overflow scrolling only)
  QLineEdit* input() const { return input_; }        ///< text input only
  QPushButton* sureButton() const { return sure_; }  ///< the one button of an alert, or "sure"
  QPushButton* cancelButton() const { return cancel_; }

  // The press of the sure (or only) button, and of cancel.
  void PressSure();
  void PressCancel();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void Fit();
  void FocusFirst();

  int id_;
  int kind_;
  bool destructive_ = false;  ///< Cancel is the default answer
  bool top_ = false;
  QPointer<QWidget> focusBefore_;
  QFrame* box_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* info_ = nullptr;
  ScaledText* scaled_ = nullptr;
  QScrollArea* body_ = nullptr;
  QWidget* content_ = nullptr;
  QLineEdit* input_ = nullptr;
  QPushButton* sure_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

class DialogLayer final : public QWidget {
  Q_OBJECT

 public:
  // Covers `canvas` and follows its size. Draws the stack as it is now and after every change.
  explicit DialogLayer(QWidget* canvas);
  ~DialogLayer() override;

  // The sheets, bottom first, as drawn now.
  std::vector<DialogSheet*> Sheets() const;
  DialogSheet* TopSheet() const;

  // Brings the layer above the canvas's other children (panels' windows included).
  void RaiseOverCanvas();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Sync();

  QPointer<QWidget> canvas_;
  int listener_ = 0;
  int noticeListener_ = 0;
  std::map<int, QPointer<DialogSheet>> sheets_;
};

}  // namespace ui
}  // namespace qf
