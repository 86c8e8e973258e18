// Validation of uploaded game saves without building a document.
#pragma once

#include <string_view>

namespace qf::server {

// True when the text is one JSON object (strict grammar, UTF-8 strings, nothing after it)
// whose nesting stays within `maxDepth`. Runs in constant stack space.
bool IsJsonObject(std::string_view text, int maxDepth);

}  // namespace qf::server
