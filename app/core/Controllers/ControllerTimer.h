#pragma once

#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Timer.h"

namespace Controller {

// The target of the controller timers: one shared instance per runtime.
class ControllerTimer : public pf::Object {
 public:
  static ControllerTimer* getControllerTime();

  // A timer's action: invalidates it and queues the task waiting for it.
  void OnTimer(pf::Timer* timer);

  const pf::MethodTable& methods() const override;
};

}  // namespace Controller
