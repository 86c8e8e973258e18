// The game window's frame: its smallest size, the phone-shaped column the screens live in, and
// the interface size the player chooses.
#pragma once

class QWidget;

namespace qf::ui {

// The smallest window at which every screen still reads: a phone held upright.
inline constexpr int kMinWindowWidth = 360;
inline constexpr int kMinWindowHeight = 640;
// Wider windows keep the screens in a centred column of at most this width, so rows never
// stretch across a desktop monitor.
inline constexpr int kMaxColumnWidth = 540;

// Lays `window` out as a plain backdrop around one centred column and returns the column,
// which takes the screens.
QWidget* MakeScreenColumn(QWidget* window);

// The interface size one step up (+1) or down (-1) from `current`, or back to 1 (0): steps of a
// tenth between 1 and 2; an odd stored value is first brought into that range.
float NextUiScale(float current, int step);
// A stored interface size brought to the nearest step in that range.
float UiScaleInRange(float scale);

}  // namespace qf::ui
