#pragma once

#include <cstdint>

#include "app/core/Idle/CIdleTask.h"
#include "pf/Ref.h"
#include "pf/Timer.h"

namespace Controller {

class CBaseController;

// The wake-up of one controller, queued as an idle task once its timer fired.
class ControllerTimerTask : public CIdleTask {
 public:
  ControllerTimerTask(pf::Ref<pf::Timer> timer, CBaseController* controller, std::uint32_t seconds);
  // Releases the timer and leaves the idle queues.
  ~ControllerTimerTask() override;

  // Removes the controller's timers (this task with them) and sends it message
  // BusMsg::kControllerTimer; false: nothing more to do in this pass.
  bool OnIdleTask() override;

  CBaseController* GetController() const { return m_controller; }

 private:
  pf::Ref<pf::Timer> m_timer;
  CBaseController* m_controller;  // not owned
  std::uint32_t m_seconds;
  std::uint64_t m_controllerSerial;
};

// Wakes the controller once, at least that many seconds from now, with message
// BusMsg::kControllerTimer on its own bus, from the next idle pass after the timer fired (never
// from inside this call). Installing again replaces the earlier timer.
void InstallIdleTimer(CBaseController* controller, std::uint32_t seconds);
// Removes every timer of the controller; one that fires later finds nothing.
void RemoveIdleTimer(CBaseController* controller);

}  // namespace Controller
