/*
 * Reads the system's wall clock as a Date and its monotonic clock as seconds; construction calls
 * start() straight away.
 */
#include "pf/SystemClock.h"

#include <time.h>

namespace pf {

SystemClock::SystemClock() {
  start();
}

Date SystemClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return Date::fromUnix(static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9);
}

double SystemClock::monotonic() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

}  // namespace pf
