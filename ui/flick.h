// Scrolling views that follow a finger or the mouse's left button, with kinetic flicks.
#pragma once

class QAbstractScrollArea;

namespace qf::ui {

// Lets `area` be dragged by its content with a finger or with the left mouse button and flicked on.
// A drag that starts on a button scrolls and does not press it; a tap still presses it at once. A
// drag that starts on a slider moves the slider.
void MakeFlickable(QAbstractScrollArea* area);

// Whether `area` was made flickable.
bool IsFlickable(const QAbstractScrollArea* area);

}  // namespace qf::ui
