// Building replies.
#include "reply.h"

#include "wire/records.h"

namespace qf::server {

// Each function fills a fresh Reply and leaves the other fields at their defaults, so the JSON
// replies get their content type from there; the errors are layered, Busy on ErrorReply and that
// on JsonTextReply.
Reply JsonReply(const nlohmann::ordered_json& body, unsigned status) {
  Reply r;
  r.status = status;
  // Replacing bad bytes keeps dump() from throwing; stored texts are checked UTF-8 anyway.
  r.body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return r;
}

Reply JsonTextReply(std::string body, unsigned status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Reply TextReply(std::string body, std::string_view contentType) {
  Reply r;
  r.body = std::move(body);
  // Only a view is stored, so the caller's text must outlive the reply.
  r.contentType = contentType;
  return r;
}

Reply ErrorReply(unsigned status, std::string_view message) {
  return JsonTextReply(wire::Encode(wire::ForbiddenMessage{std::string(message)}), status);
}

Reply Busy(int retryAfterSeconds) {
  Reply r = ErrorReply(503, msg::kBusy);
  r.retryAfter = retryAfterSeconds;
  return r;
}

}  // namespace qf::server
