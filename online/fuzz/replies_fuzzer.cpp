// libFuzzer target: the game's readers of server replies and the redaction of logged text, on
// any bytes. A reply that is read is one JSON object, and its record written again (as the server
// writes it) reads the same.
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "online/redact.h"
#include "wire/records.h"

namespace {

using nlohmann::json;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const json doc = json::parse(body.begin(), body.end(), nullptr, false);
  const bool object = !doc.is_discarded() && doc.is_object();

  if (auto a = qf::wire::DecodeAPIAccount(body)) {
    Check(object, "an account is read from an object only");
    const std::string written = qf::wire::Encode(*a);
    auto again = qf::wire::DecodeAPIAccount(written);
    Check(again && again->id == a->id && again->point == a->point && again->name == a->name &&
              again->api_token == a->api_token,
          "an account reads back");
    // Logged, the written reply keeps every member but the token.
    const json redacted = json::parse(qf::RedactSecrets(written), nullptr, false);
    Check(redacted.is_object() && redacted.value("api_token", "") == "***" && redacted.value("name", "") == a->name &&
              redacted.value("id", -1) == a->id,
          "the token alone is hidden in the log");
  }
  if (auto r = qf::wire::DecodeAPIRegister(body)) {
    Check(object, "a sign-up is read from an object only");
    auto again = qf::wire::DecodeAPIRegister(qf::wire::Encode(*r));
    Check(again && again->id == r->id && again->name == r->name && again->api_token == r->api_token,
          "a sign-up reads back");
  }
  if (auto r = qf::wire::DecodeAPIRefresh(body)) {
    Check(object, "a refresh is read from an object only");
    auto again = qf::wire::DecodeAPIRefresh(qf::wire::Encode(*r));
    Check(again && again->v == r->v && again->l == r->l && again->p == r->p && again->n == r->n && again->t == r->t &&
              again->prices == r->prices,
          "a refresh reads back");
  }
  if (auto ad = qf::wire::DecodeAPIAd(body)) {
    Check(object, "an ad check is read from an object only");
    Check(!doc.contains("isValid") || doc["isValid"] == ad->isValid, "the ad check has the reply's value");
  }
  if (auto m = qf::wire::DecodeForbiddenMessage(body)) {
    Check(object, "a reason is read from an object only");
    Check(qf::wire::DecodeForbiddenMessage(qf::wire::Encode(*m))->message == m->message, "a reason reads back");
  }
  // Every reader refuses what is not an object; a redacted text is never a crash.
  if (!object) {
    Check(!qf::wire::DecodeAPIAccount(body) && !qf::wire::DecodeAPIRefresh(body) &&
              !qf::wire::DecodeForbiddenMessage(body),
          "no record from what is not an object");
  }
  (void)qf::RedactSecrets(body);
  return 0;
}
