#pragma once

#include <atomic>
#include <cstdint>

#include "pf/Date.h"

namespace pf {

// Where the program's time comes from. The run loop schedules timers on monotonic(); dates
// shown or stored come from now(). Tests install a virtual clock (pf::test::TestClock)
// that the run loop moves forward instead of waiting.
class Clock {
 public:
  virtual ~Clock() = default;

  // Wall-clock time.
  virtual Date now() const = 0;
  // Seconds on a clock that never goes back; its origin is arbitrary.
  virtual double monotonic() const = 0;

  // A virtual clock moves only when told: the run loop then jumps it to the next timer
  // or scripted event instead of sleeping.
  virtual bool isVirtual() const { return false; }
  // Moves a virtual clock forward to a monotonic time (never back); ignored otherwise.
  virtual void jumpTo(double monotonicTime) {}

  // Sixtieths of a second since the clock was made, modulo 2^32: compare ticks by
  // difference, never by order.
  std::uint32_t ticks() const;
  // Seconds since the last user input (or since the clock was made).
  double idleSeconds() const;
  // Called by the event source for each user input event.
  void noteUserInput();

 protected:
  // Subclasses call this once their monotonic() works.
  void start();

 private:
  std::atomic<double> origin_{0};
  std::atomic<double> lastInput_{0};
};

}  // namespace pf
