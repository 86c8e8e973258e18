// libFuzzer target: the envelope reader and both record readers on any bytes, with round-trip checks.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "persistence/envelope.h"
#include "persistence/records_json.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  __builtin_trap();
}

// A record that was read must write a text that reads again and writes the very same text.
void SaveRoundTrip(std::string_view json) {
  std::string error;
  auto save = qf::SaveDataFromJson(json, &error);
  if (!save) {
    Check(!error.empty(), "a refused game record gives a reason");
    return;
  }
  const std::string compact = qf::SaveDataToJson(*save, qf::JsonLayout::Compact);
  const std::string indented = qf::SaveDataToJson(*save, qf::JsonLayout::Indented);
  auto again = qf::SaveDataFromJson(compact, &error);
  Check(again != nullptr, "a written game record reads back");
  Check(qf::SaveDataToJson(*again, qf::JsonLayout::Compact) == compact, "the game record is stable");
  auto fromIndented = qf::SaveDataFromJson(indented, &error);
  Check(fromIndented != nullptr, "an indented game record reads back");
  Check(qf::SaveDataToJson(*fromIndented, qf::JsonLayout::Compact) == compact, "both layouts hold the same game");
}

void ConfigRoundTrip(std::string_view json) {
  std::string error;
  auto config = qf::ConfigDataFromJson(json, &error);
  if (!config) {
    Check(!error.empty(), "a refused settings record gives a reason");
    return;
  }
  const std::string compact = qf::ConfigDataToJson(*config, qf::JsonLayout::Compact);
  auto again = qf::ConfigDataFromJson(compact, &error);
  Check(again.has_value(), "a written settings record reads back");
  Check(qf::ConfigDataToJson(*again, qf::JsonLayout::Compact) == compact, "the settings record is stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto text = qf::DecodeEnvelope(bytes, &error);
  if (text) {
    auto back = qf::DecodeEnvelope(qf::EncodeEnvelope(*text), nullptr);
    Check(back && *back == *text, "an envelope's text is written and read back unchanged");
  } else {
    Check(!error.empty(), "a refused envelope gives a reason");
  }
  // The JSON readers get the envelope's text, or the bytes themselves so JSON is explored directly.
  const std::string_view json = text ? std::string_view(*text) : bytes;
  SaveRoundTrip(json);
  ConfigRoundTrip(json);
  return 0;
}
