// Secrets kept out of logged requests and replies.
#pragma once

#include <string>
#include <string_view>

namespace qf {

// The text with the values of secret members (api_token, token, password, signature and the like)
// replaced by "***", in JSON members and in name=value pairs alike. For log lines.
std::string RedactSecrets(std::string_view text);

}  // namespace qf
