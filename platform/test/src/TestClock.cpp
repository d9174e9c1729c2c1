#include "pf/test/TestClock.h"

namespace pf::test {

namespace {
constexpr double kStartMonotonic = 1000.0;
}

TestClock::TestClock(pf::Date start)
    : mono_(kStartMonotonic), wallOffset_(start.secondsSince2001() - kStartMonotonic) {
  this->start();
}

pf::Date TestClock::now() const {
  return pf::Date(wallOffset_.load() + mono_.load());
}

double TestClock::monotonic() const {
  return mono_.load();
}

void TestClock::jumpTo(double monotonicTime) {
  double cur = mono_.load();
  while (monotonicTime > cur && !mono_.compare_exchange_weak(cur, monotonicTime)) {
  }
}

void TestClock::advance(double seconds) {
  if (seconds > 0) jumpTo(mono_.load() + seconds);
}

void TestClock::setNow(pf::Date date) {
  wallOffset_.store(date.secondsSince2001() - mono_.load());
}

}  // namespace pf::test
