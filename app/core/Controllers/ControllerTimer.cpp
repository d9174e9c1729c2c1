#include "app/core/Controllers/ControllerTimer.h"

#include <map>
#include <memory>

#include "app/core/Controllers/CBaseController.h"
#include "app/core/Controllers/ControllerTimerTask.h"
#include "pf/Runtime.h"

namespace Controller {

namespace {

struct TimerOrder {
  bool operator()(const pf::Ref<pf::Timer>& a, const pf::Ref<pf::Timer>& b) const {
    return a.get() < b.get();
  }
};

using ActiveTimers = std::map<pf::Ref<pf::Timer>, std::unique_ptr<ControllerTimerTask>, TimerOrder>;

// Never destroyed: tasks may still leave it after main returns.
ActiveTimers& g_activeTimers() {
  static auto* timers = new ActiveTimers();
  return *timers;
}

struct ControllerTimerSlot {
  pf::Ref<ControllerTimer> target = pf::make<ControllerTimer>();
};

}  // namespace

ControllerTimer* ControllerTimer::getControllerTime() {
  auto& slot = pf::Runtime::current().obtain<ControllerTimerSlot>(
      [] { return std::make_shared<ControllerTimerSlot>(); });
  return slot.target.get();
}

void ControllerTimer::OnTimer(pf::Timer* timer) {
  if (!timer) return;
  timer->invalidate();
  pf::Ref<pf::Timer> key(timer);
  auto found = g_activeTimers().find(key);
  if (found != g_activeTimers().end()) found->second->StartIdling();
}

const pf::MethodTable& ControllerTimer::methods() const {
  static const auto table = pf::MethodTable::of<ControllerTimer>(pf::Object::classMethods())
                                .action("OnTimer:", &ControllerTimer::OnTimer);
  return table;
}

ControllerTimerTask::ControllerTimerTask(pf::Ref<pf::Timer> timer, CBaseController* controller,
                                         std::uint32_t seconds)
    : m_timer(std::move(timer)),
      m_controller(controller),
      m_seconds(seconds),
      m_controllerSerial(controller ? controller->InstanceSerial() : 0) {}

ControllerTimerTask::~ControllerTimerTask() = default;

bool ControllerTimerTask::OnIdleTask() {
  CBaseController* controller = m_controller;
  const std::uint64_t serial = m_controllerSerial;
  RemoveIdleTimer(controller);  // destroys this task: nothing of it is used below
  // A controller that went away without removing its timer is not woken.
  if (CBaseController::IsLive(controller, serial)) {
    controller->Message(BusMsg::kControllerTimer, nullptr, false);
  }
  return false;
}

void InstallIdleTimer(CBaseController* controller, std::uint32_t seconds) {
  if (!controller) return;
  RemoveIdleTimer(controller);
  pf::Ref<pf::Timer> timer =
      pf::Timer::scheduled(static_cast<double>(seconds), ControllerTimer::getControllerTime(),
                           pf::Selector("OnTimer:"), pf::Value(), false);
  auto task = std::make_unique<ControllerTimerTask>(timer, controller, seconds);
  g_activeTimers().emplace(std::move(timer), std::move(task));
}

void RemoveIdleTimer(CBaseController* controller) {
  auto& timers = g_activeTimers();
  for (auto it = timers.begin(); it != timers.end();) {
    if (it->second->GetController() == controller) {
      // The entry goes first, then its task: the task's destructor must find
      // the map consistent.
      std::unique_ptr<ControllerTimerTask> task = std::move(it->second);
      it = timers.erase(it);
      task.reset();
    } else {
      ++it;
    }
  }
}

}  // namespace Controller
