// The seam to the HTTP client: send a prepared request, hear back once when it has finished.
#pragma once

#include <functional>
#include <memory>

#include "platform/http_types.h"

namespace qf {

// A request in flight. Destroying it abandons the request: its callback never runs.
class PendingRequest {
 public:
  virtual ~PendingRequest() = default;
};

class HttpClient {
 public:
  using Done = std::function<void(HttpResult)>;
  virtual ~HttpClient() = default;
  // Starts the transfer. `done` runs later on the thread that called Send, never inside Send.
  virtual std::unique_ptr<PendingRequest> Send(const PreparedRequest& request, Done done) = 0;
};

}  // namespace qf
