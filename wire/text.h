// Checks of the UTF-8 text that crosses the wire.
#pragma once

#include <cstddef>
#include <string_view>

namespace qf::wire {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);
// Number of code points in valid UTF-8 text.
std::size_t Utf8Length(std::string_view text);
// Whether the text holds a control character (C0, DEL or C1).
bool HasControl(std::string_view text);

}  // namespace qf::wire
