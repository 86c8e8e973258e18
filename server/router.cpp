// Route lookup and the version gate of the game's calls.
#include "router.h"

#include <algorithm>

#include "wire/form.h"

namespace qf::server {

std::size_t Router::BodyLimit(std::string_view method, std::string_view path) const {
  for (const auto& r : routes_) {
    if (r.method == method && r.path == path) return r.bodyLimit;
  }
  return 0;
}

bool Router::Knows(std::string_view method, std::string_view path) const {
  for (const auto& r : routes_) {
    if (r.method == method && r.path == path) return true;
  }
  return false;
}

std::size_t Router::MaxBodyLimit() const {
  std::size_t m = 0;
  for (const auto& r : routes_) m = std::max(m, r.bodyLimit);
  return m;
}

asio::awaitable<Reply> Router::Dispatch(const Request& request) const {
  bool pathKnown = false;
  for (const auto& r : routes_) {
    if (r.path != request.path) continue;
    pathKnown = true;
    if (r.method != request.method) continue;
    if (r.gameClient) {
      // Every game build sends its version; an old one is told to update before anything else.
      if (!request.version) co_return ErrorReply(400, msg::kBadRequest);
      const auto v = wire::ParseDecimal(*request.version, 2147483647);
      if (!v) co_return ErrorReply(400, msg::kBadRequest);
      if (*v < minVersion_) co_return ErrorReply(426, msg::kOutdated);
    }
    co_return co_await r.handler(request);
  }
  co_return ErrorReply(pathKnown ? 405 : 404, pathKnown ? msg::kMethod : msg::kNotFound);
}

}  // namespace qf::server
