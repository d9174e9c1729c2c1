#pragma once

#include "app/core/Idle/CIdleTask.h"

// Posts "OZIdleUpdateUINotification" once in every idle pass, so that toolbars and
// status views refresh their state. Queued while it lives.
class CIdleUpdateTask : public CIdleTask {
 public:
  static constexpr const char* kNotificationName = "OZIdleUpdateUINotification";

  CIdleUpdateTask() { StartIdling(); }
  ~CIdleUpdateTask() override { StopIdling(); }

  bool OnIdleTask() override;
};
