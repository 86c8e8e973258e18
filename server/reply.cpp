// Building replies.
#include "reply.h"

namespace qf::server {

Reply JsonReply(const nlohmann::ordered_json& body, unsigned status) {
  Reply r;
  r.status = status;
  // Replacing bad bytes keeps dump() from throwing; stored texts are checked UTF-8 anyway.
  r.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return r;
}

Reply TextReply(std::string body, std::string_view contentType) {
  Reply r;
  r.body = std::move(body);
  r.contentType = contentType;
  return r;
}

Reply ErrorReply(unsigned status, std::string_view message) {
  nlohmann::ordered_json j;
  j["message"] = message;
  return JsonReply(j, status);
}

Reply Busy(int retryAfterSeconds) {
  Reply r = ErrorReply(503, msg::kBusy);
  r.retryAfter = retryAfterSeconds;
  return r;
}

}  // namespace qf::server
