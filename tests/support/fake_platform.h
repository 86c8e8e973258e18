// The platform fakes a test game runs on, wired into the core's Services, and the passive player
// who answers whatever dialogs are open.
#pragma once

#include "core/data_manager.h"
#include "core/support_manager.h"
#include "platform/testing/fakes.h"

namespace qf::testing {

struct FakePlatform {
  explicit FakePlatform(std::uint64_t seed = 1) : rng(seed) {}

  // The services of a game that keeps its files in `store`.
  Services ServicesWith(GameStore* store) {
    Services s;
    s.random = &rng;
    s.log = &log;
    s.host = &host;
    s.clock = &clock;
    s.analytics = &analytics;
    s.store = store;
    return s;
  }

  ScriptedRandom rng;
  CapturedLog log;
  ManualHost host;
  FixedClock clock;
  RecordingAnalytics analytics;
};

// Closes every alert and cancels every confirmation and input box, top first.
inline void CloseAllDialogs(SupportManager& sm) {
  while (Dialog* d = sm.Top()) {
    if (d->kind == DialogKind::Confirm || d->kind == DialogKind::InputConfirm) {
      sm.CancelConfirm(d->id);
    } else {
      sm.CloseAlert(d->id);
    }
  }
}

}  // namespace qf::testing
