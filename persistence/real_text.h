// Text of a single-precision real as the save files write it.
#pragma once

#include <string>

namespace qf {

// The shortest text that reads back as the same float, always with a decimal point in the digits
// ("0.6", "1.0", "0.0", "1.0e+20"). A value that is not finite cannot be stored: infinities are
// written as the largest finite value of their sign and NaN as 0.0, so every written file reads back.
std::string RealText(float value);
void AppendRealText(std::string& out, float value);

}  // namespace qf
