// The company's departments.
#pragma once

namespace qf {

enum class Section : int { UNDEFINED = 0, SELL = 1, IT = 2, SERVICE = 3 };

}  // namespace qf
