/*
 * Turns JSON texts into lookup tables. Build chooses which text is primary and which is the
 * fallback, and ParseTable reads each. GetText searches both tables, while Text consults only the
 * primary.
 */
#include "i18/i18.h"

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace qf {

const std::string& I18::GetText(std::string_view key) const {
  // Static, so the reference returned for a missing key outlives the call.
  static const std::string kEmpty;
  std::string k(key);
  if (auto it = local.find(k); it != local.end()) return it->second;
  if (auto it = origin.find(k); it != origin.end()) return it->second;
  return kEmpty;
}

std::string I18::Text(const BuiltinText& text) const {
  // `origin` is skipped because for language 2 it is built from the English text, which would
  // displace the fixed Chinese.
  if (auto it = local.find(std::string(text.key)); it != local.end()) return it->second;
  return std::string(text.zh);
}

std::unordered_map<std::string, std::string> I18::ParseTable(std::string_view json, Log* log) {
  std::unordered_map<std::string, std::string> map;
  if (json.empty()) return map;
  // The last argument turns exceptions off; bad JSON yields a discarded value instead.
  auto doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    if (log) log->Error("本地化表不是有效的 JSON 对象");
    return map;
  }
  for (auto& [k, v] : doc.items()) {
    if (v.is_string()) map.emplace(k, v.get<std::string>());
  }
  return map;
}

I18 I18::Build(int language, std::string_view jsonEn, std::string_view jsonChs, Log* log) {
  std::string_view primary, secondary;
  if (language == 2) {
    primary = jsonChs;
    secondary = jsonEn;
  } else if (language == 1) {
    primary = jsonEn;
  } else if (log) {
    log->Error("语言选项有误，未找到合适的本地化语言" + std::to_string(language));
  }
  I18 t;
  if (language == 1 || language == 2) t.language = language;
  t.local = ParseTable(primary, log);
  // Language 1 has no secondary text, so `origin` copies `local`.
  t.origin = secondary.empty() ? t.local : ParseTable(secondary, log);
  return t;
}

}  // namespace qf
