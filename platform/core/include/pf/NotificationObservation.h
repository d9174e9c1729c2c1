#pragma once

#include "pf/Object.h"

namespace pf {

// What NotificationCenter::observe returns: the observation lasts while this lives.
class NotificationObservation : public Object {};

}  // namespace pf
