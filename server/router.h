// Requests as the services see them, and the table that maps method and path to a handler.
#pragma once

#include <utility>  // Boost 1.74's awaitable.hpp uses std::exchange without including it

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metrics.h"
#include "reply.h"

namespace qf::server {

namespace asio = boost::asio;

// One request, already read whole; the views live as long as the request being served.
struct Request {
  std::string_view method;
  std::string_view path;   ///< without the query
  std::string_view query;  ///< raw text after '?', not decoded
  std::string_view body;
  std::string_view contentType;
  std::string_view authorization;
  std::optional<std::string_view> version;  ///< the "v" header, when sent
  std::string_view remote;                  ///< the client's address (see client_address.h)
  std::string_view id;                      ///< the request's id, as in the access log and the X-Request-Id header
};

using Handler = std::function<asio::awaitable<Reply>(const Request&)>;

// Wraps a handler that never waits.
template <class Fn>
Handler Immediate(Fn fn) {
  return [fn = std::move(fn)](const Request& r) -> asio::awaitable<Reply> { co_return fn(r); };
}

// The route of a path that wire/names.h spells relative to the server's base address.
inline std::string RoutePath(std::string_view path) { return "/" + std::string(path); }

struct Route {
  std::string method;
  std::string path;
  std::size_t bodyLimit = 0;  ///< largest body accepted; larger ones get 413
  bool gameClient = false;    ///< a call of the game: the "v" header is checked first
  Handler handler;
};

class Router {
 public:
  explicit Router(int minVersion) : minVersion_(minVersion) {}

  void Add(Route route) {
    Metrics::Get().AddRoute(route.method, route.path);
    routes_.push_back(std::move(route));
  }

  // The largest body any route of that method and path accepts (0 when there is none).
  std::size_t BodyLimit(std::string_view method, std::string_view path) const;
  bool Knows(std::string_view method, std::string_view path) const;
  std::size_t MaxBodyLimit() const;

  // Finds the route and runs it: 404 for an unknown path, 405 for a known path with another
  // method, 400/426 for a game call without a usable version header.
  asio::awaitable<Reply> Dispatch(const Request& request) const;

 private:
  int minVersion_;
  std::vector<Route> routes_;
};

}  // namespace qf::server
