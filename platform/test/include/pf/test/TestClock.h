#pragma once

#include <atomic>

#include "pf/Clock.h"

namespace pf::test {

// A virtual clock: time moves only when the run loop jumps it to the next timer or
// scripted event, or when a test calls advance(). Readable from any thread.
class TestClock final : public pf::Clock {
 public:
  // Starts at a fixed date, so runs are repeatable.
  explicit TestClock(pf::Date start = pf::Date(700000000.0));

  pf::Date now() const override;
  double monotonic() const override;
  bool isVirtual() const override { return true; }
  void jumpTo(double monotonicTime) override;

  // Moves time forward by seconds (negative values are ignored). Code that never waits
  // sees time move only this way.
  void advance(double seconds);
  // Sets the wall clock only (monotonic time is untouched).
  void setNow(pf::Date date);

 private:
  std::atomic<double> mono_;
  std::atomic<double> wallOffset_;  // now = wallOffset_ + mono_
};

}  // namespace pf::test
