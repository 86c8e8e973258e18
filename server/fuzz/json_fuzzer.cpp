// libFuzzer target: the save check (one JSON object within a nesting bound) against a full parse.
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "json_check.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  __builtin_trap();
}

// The deepest nesting of arrays and objects (an empty object is 1), counted without recursion.
int Depth(const nlohmann::json& top) {
  int deepest = 0;
  std::vector<std::pair<const nlohmann::json*, int>> open{{&top, 1}};
  while (!open.empty()) {
    const auto [j, depth] = open.back();
    open.pop_back();
    if (!j->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const auto& child : *j) open.emplace_back(&child, depth + 1);
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  const bool object = !doc.is_discarded() && doc.is_object();
  const int depth = object ? Depth(doc) : 0;
  for (const int maxDepth : {1, 2, 8, 64}) {
    Check(qf::server::IsJsonObject(text, maxDepth) == (object && depth <= maxDepth),
          "a save is accepted exactly when it is one object within the nesting bound");
  }
  return 0;
}
