/*
 * Prints tagged lines to standard error; passing the length lets views without a terminating zero
 * print correctly.
 */
#include "platform/log.h"

#include <cstdio>

namespace qf {

void StderrLog::Debug(std::string_view text) {
  if (!debug_) return;
  std::fprintf(stderr, "[debug] %.*s\n", int(text.size()), text.data());
}

void StderrLog::Error(std::string_view text) { std::fprintf(stderr, "[error] %.*s\n", int(text.size()), text.data()); }

}  // namespace qf
