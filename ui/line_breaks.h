// Texts prepared for line breaking: a number stays with its unit, a dash never starts a line.
#pragma once

#include <QString>

namespace qf::ui {

// The text as it should be drawn where lines wrap. Qt breaks lines by the Unicode rules, which
// already keep closing marks, commas, full stops and quotes off the start of a line and opening
// marks off its end (Chinese kinsoku); two breaks they allow read badly in the game's texts:
// - at the space between a number and its unit ("17.4万 元", "42770 人", "3 days"): that space
//   becomes a no-break space, so the two always share a line;
// - before a dash ("——"): a word joiner ties the dash to what precedes it.
QString KeepTogether(const QString& text);

}  // namespace qf::ui
