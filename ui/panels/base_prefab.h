// The common base of the pooled list rows: a row is free again as soon as it is hidden.
#pragma once

#include <QWidget>
#include <cstddef>

namespace qf {

class BasePrefab : public QWidget {
  Q_OBJECT
 public:
  explicit BasePrefab(QWidget* parent = nullptr) : QWidget(parent) {}
  // Redraws the row from the object it shows.
  virtual void UpdateTurn() {}

  // Pool bookkeeping. A rebuild first releases its rows without hiding them and hides only those
  // left unused at the end, so a row that keeps its place is never hidden and shown again.
  bool free() const { return free_; }
  void Release() { free_ = true; }
  void Take() {
    free_ = false;
    if (isHidden()) show();
  }
  void Drop() {
    free_ = true;
    if (!isHidden()) hide();
  }
  // Ends a rebuild: a row released and not taken again is hidden now.
  void Settle() {
    if (free_ && !isHidden()) hide();
  }

  // Asks for a repaint only when the row lies in its list's viewport: a long list redrawn for a
  // new day would otherwise queue hundreds of repaints that the repaint manager must walk.
  // A row outside the viewport is painted afresh when it scrolls in.
  void UpdateIfOnScreen() {
    // The row's top in the viewport: its list may lie in a page that the area scrolls.
    int top = y();
    const QWidget* port = parentWidget();
    for (int depth = 0; port && depth < 2 && port->objectName() != QLatin1String("qt_scrollarea_viewport"); ++depth) {
      top += port->y();
      port = port->parentWidget();
    }
    if (port && port->objectName() == QLatin1String("qt_scrollarea_viewport")) {
      if (top >= port->height() || top + height() <= 0) return;
    }
    update();
  }

  // Set by the list that lays the row out, to place a row only once per pass.
  unsigned layoutStamp = 0;
  std::size_t poolIndex = 0;

 private:
  bool free_ = true;
};

}  // namespace qf
