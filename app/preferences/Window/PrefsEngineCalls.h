#pragma once

#include <cstdint>

#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"

// An engine call of a preferences panel: a failure is the user's to see (its alert is queued)
// and ends the panel's operation with its code. Without an engine there is nothing to tell:
// the operation ends quietly and the panel's controls stay as they were.
inline void PrefsFailOnError(std::int16_t code) {
  if (code == 0) return;
  if (!GetRequest()) throw code;
  HVServices::FailOnError(code);
}
