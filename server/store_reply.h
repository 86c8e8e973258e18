// The answer to a store call that failed: 503 with Retry-After while the database is out of reach
// (the call may simply be tried again), 500 for anything else.
#pragma once

#include "reply.h"
#include "store.h"

namespace qf::server {

inline Reply StoreTrouble(StoreStatus s) {
  return s == StoreStatus::Unavailable ? Busy(2) : ErrorReply(500, msg::kInternal);
}

}  // namespace qf::server
