// Kinetic scrolling of the game's scrolling views through Qt's scroller.
#include "ui/flick.h"

#include <QAbstractScrollArea>
#include <QScroller>
#include <QScrollerProperties>
#include <QVariant>
#include <QWidget>

namespace qf::ui {

namespace {
constexpr const char* kFlickable = "qfFlickable";

void Tune(QScroller* scroller) {
  QScrollerProperties p = scroller->scrollerProperties();
  // The lists end where they end: no rubber band past the first or the last row, and no sideways
  // drift in views that only scroll up and down.
  p.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                    QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
  p.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                    QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
  // A press reaches the button under it at once, so a tap answers without delay; once the press
  // turns into a drag the scroller releases the button away from it, so the drag never presses it.
  p.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
  scroller->setScrollerProperties(p);
}
}  // namespace

void MakeFlickable(QAbstractScrollArea* area) {
  if (!area || area->property(kFlickable).toBool()) return;
  area->setProperty(kFlickable, true);
  // The mouse's left button drags the viewport; fingers drag the area itself. On systems that turn
  // unused touches into mouse events the finger is handled once: the touch scroller takes it first.
  QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
  Tune(QScroller::scroller(area->viewport()));
  QScroller::grabGesture(area, QScroller::TouchGesture);
  Tune(QScroller::scroller(area));
}

bool IsFlickable(const QAbstractScrollArea* area) {
  return area && area->property(kFlickable).toBool() && QScroller::hasScroller(area->viewport()) &&
         QScroller::hasScroller(const_cast<QAbstractScrollArea*>(area));
}

}  // namespace qf::ui
