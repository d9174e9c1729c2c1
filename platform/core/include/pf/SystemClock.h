#pragma once

#include "pf/Clock.h"

namespace pf {

// The real clock: CLOCK_REALTIME and CLOCK_MONOTONIC.
class SystemClock final : public Clock {
 public:
  SystemClock();
  Date now() const override;
  double monotonic() const override;
};

}  // namespace pf
