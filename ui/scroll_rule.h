// The height of a scrolling alert's content area, from the preferred height of its laid-out text.
#pragma once

#include <QFont>
#include <QString>

namespace qf::ui {

// The info text of a scrolling alert is laid out at kTextScale times the size it is shown at (its
// "text units"); its preferred height in those units divided by kTextScale is the content area's
// height in logical pixels, so the area holds the whole text and scrolls to its last line.
inline constexpr float kTextScale = 13.5f;

// Preferred height, in text units, of `text` laid out in `font` within `width` logical pixels.
float PreferredTextHeight(const QString& text, const QFont& font, int width);
// The rule itself: preferred height / 13.5, rounded up to whole pixels.
int ScrollContentHeight(float preferredTextHeight);

}  // namespace qf::ui
