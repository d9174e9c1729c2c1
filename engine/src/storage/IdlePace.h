#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace OZ::Store {

// What one unit of a kind of idle work (a record indexed, a page merged, a key kept) has
// cost lately, so that its next slice is sized to the time left in the turn rather than
// to a count. The cost rises at once and falls slowly: one cheap slice must not let the
// next overrun the turn.
class IdlePace {
 public:
  using Clock = std::chrono::steady_clock;

  // Units that fit in half of `left` at the cost taken (a slice can cost twice as much a
  // unit as the last did), between `fewest` and `most`; `fewest` while none is known.
  std::size_t units(Clock::duration left, std::size_t fewest, std::size_t most) const {
    if (cost_ <= Clock::duration::zero() || left <= Clock::duration::zero()) return fewest;
    const auto fit = static_cast<std::size_t>(left / cost_ / 2);
    return std::clamp(fit, fewest, std::max(fewest, most));
  }

  // After `done` units took `took` (a slice that did none counts as one).
  void took(std::size_t done, Clock::duration took) {
    const Clock::duration cost = took / static_cast<std::int64_t>(std::max<std::size_t>(done, 1));
    cost_ = std::max(cost, cost_ - cost_ / 8);
  }

  Clock::duration cost() const { return cost_; }

 private:
  Clock::duration cost_{};
};

}  // namespace OZ::Store
