/*
 * Counts sixtieths of a second since start() and seconds since the last user input, both from the
 * monotonic clock and never below zero.
 */
#include "pf/Clock.h"

#include <cmath>

namespace pf {

std::uint32_t Clock::ticks() const {
  double t = (monotonic() - origin_.load()) * 60.0;
  if (t < 0) t = 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::floor(t)) & 0xFFFFFFFFu);
}

double Clock::idleSeconds() const {
  double d = monotonic() - lastInput_.load();
  return d < 0 ? 0 : d;
}

void Clock::noteUserInput() {
  lastInput_.store(monotonic());
}

void Clock::start() {
  double m = monotonic();
  origin_.store(m);
  lastInput_.store(m);
}

}  // namespace pf
