// One count that keeps the day clock standing while something covers the game (a dialog, an overlay, an ad).
#pragma once

#include <memory>

namespace qf {

// Move-only: the count is given back exactly once, when the hold is released or destroyed. The
// counter is shared, so a hold that outlives its game (a widget deleted later) stays harmless.
class ClockHold {
 public:
  ClockHold() = default;
  explicit ClockHold(std::shared_ptr<int> counter) : counter_(std::move(counter)) {
    if (counter_) *counter_ += 1;
  }
  ~ClockHold() { Release(); }
  ClockHold(ClockHold&& other) noexcept = default;
  ClockHold& operator=(ClockHold&& other) noexcept {
    if (this != &other) {
      Release();
      counter_ = std::move(other.counter_);
    }
    return *this;
  }
  ClockHold(const ClockHold&) = delete;
  ClockHold& operator=(const ClockHold&) = delete;

  bool held() const { return counter_ != nullptr; }
  void Release() {
    if (counter_) *counter_ -= 1;
    counter_.reset();
  }

 private:
  std::shared_ptr<int> counter_;
};

}  // namespace qf
