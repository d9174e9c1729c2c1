/*
 * Counts sixtieths of a second on the monotonic clock, so 2.5 seconds add 150 ticks.
 */
#include "mfc/GetTickCount.h"

#include <time.h>

std::uint32_t GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ticks = static_cast<std::uint64_t>(now.tv_sec) * 60 +
                     static_cast<std::uint64_t>(now.tv_nsec) * 60 / 1000000000;
  // Keeps the low 32 bits, so the count wraps round to 0.
  return static_cast<std::uint32_t>(ticks);
}
