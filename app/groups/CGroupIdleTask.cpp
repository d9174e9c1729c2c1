/*
 * Drives a recalculation through idle turns. Two independent flags, stopped and waiting, decide
 * whether a turn may work; a working turn calls Execute, which gets the library and group and
 * passes them to the derived execute_task. ExecuteCompleted then decides whether more turns
 * follow.
 */
#include "app/groups/CGroupIdleTask.h"

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IRecordList.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "app/groups/CGroupRuleCallback.h"
#include "foundation/Common/CaughtFailure.h"

CGroupIdleTask::CGroupIdleTask(std::string name, CGroupRuleCallback* callback)
    : m_name(std::move(name)), m_callback(callback) {}

CGroupIdleTask::~CGroupIdleTask() {
  StopIdling();
}

void CGroupIdleTask::Start() {
  if (m_callback && !m_name.empty()) Revive();
}

// Leaves the waiting flag alone, so a task killed while waiting is still waiting after Revive.
void CGroupIdleTask::Kill() {
  if (m_stopped) return;
  StopIdling();
  m_stopped = true;
}

void CGroupIdleTask::Revive() {
  if (!m_stopped) return;
  m_stopped = false;
  StartIdling();
}

// Unlike Revive, clears the flag without calling StartIdling; a Revive after it returns at once.
void CGroupIdleTask::Undead() {
  m_stopped = false;
}

void CGroupIdleTask::Wait() {
  if (m_waiting) return;
  m_waiting = true;
  if (!m_stopped) StartIdling();
}

void CGroupIdleTask::Go() {
  if (!m_waiting) return;
  m_waiting = false;
  if (!m_stopped) StartIdling();
}

void CGroupIdleTask::HintForExecute(const char*) {}

void CGroupIdleTask::HintForRuleChanged() {
  HintForExecute(nullptr);
}

bool CGroupIdleTask::OnIdleTask() {
  if (m_stopped) return false;
  // Parked, not polled: the next idle pass asks again.
  if (m_waiting || IsBlocked()) return false;
  (void)Execute();
  // Execute has usually asked this already in the same turn, so an override must bear being called
  // twice.
  if (ExecuteCompleted()) {
    StopIdling();
    return false;
  }
  return true;
}

bool CGroupIdleTask::Execute() {
  std::int16_t result = static_cast<std::int16_t>(HVServices::kErrNoProperty);
  try {
    Ovalith::CBasePtr<HVServices::IDatabase> database;
    Ovalith::CBasePtr<HVServices::IGroup> group;
    Ovalith::CBasePtr<HVServices::IRecordList> selected;
    if (m_callback && m_callback->GetDatabase(database.Out()) && database &&
        m_callback->GetGroup(m_name.c_str(), group.Out()) && group) {
      // Taken before the run, which may change the group's members, so Completed receives the
      // earlier selection.
      m_callback->GetSelectedRecords(selected.Out());
      result = execute_task(database.get(), group.get());
      if (ExecuteCompleted()) m_callback->Completed(m_name.c_str(), selected.get(), result);
    }
  } catch (...) {
    Common::LogCaught();
  }
  m_lastResult = result;
  return result == 0;
}
