// The file envelope of "save.data" and "config.data": an MS-NRBF stream whose root object is one string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qf {

// Wraps `text` (UTF-8) as the three-record stream: serialization header, string object, message end.
std::string EncodeEnvelope(std::string_view text);

// Returns the text held by exactly that stream. Anything else (truncated, other record types, a
// length past the end, a root that is not the string, invalid UTF-8, trailing bytes) gives nothing
// and, when `error` is given, a reason a player or support engineer can read.
std::optional<std::string> DecodeEnvelope(std::string_view bytes, std::string* error);

}  // namespace qf
