#pragma once

#include <cstdint>
#include <string>

#include "app/core/Idle/CIdleTask.h"

namespace HVServices {
class IDatabase;
class IGroup;
}  // namespace HVServices

class CGroupRuleCallback;

// The idle task that recomputes one derived group, named by its group id. It
// reaches its library and group only through the owning set's callback. A
// stopped task does nothing; a waiting or blocked one is parked until the next
// idle pass rather than polled, so it never keeps the main thread busy.
class CGroupIdleTask : public CIdleTask {
 public:
  CGroupIdleTask(std::string name, CGroupRuleCallback* callback);
  ~CGroupIdleTask() override;

  bool OnIdleTask() override;
  // One run; true when its result was 0.
  virtual bool Execute();
  // Whether the last run finished the recalculation.
  virtual bool ExecuteCompleted() { return true; }
  virtual bool IsBlocked() { return false; }
  virtual void Go();
  virtual void Wait();
  virtual void Kill();
  virtual void Revive();
  virtual void Undead();
  // A record changed (its id), or null: everything may have.
  virtual void HintForExecute(const char* recordId);
  virtual void HintForRuleChanged();
  // Whether the group's stored rule is no longer the one the task runs: written without
  // the pane, by a sync run.
  virtual bool RuleChanged() { return false; }

  const std::string& Name() const { return m_name; }
  bool IsStopped() const { return m_stopped; }
  bool IsWaiting() const { return m_waiting; }
  void SetCallback(CGroupRuleCallback* callback) { m_callback = callback; }
  // The result of the last run; 23008 before any.
  std::int16_t LastResult() const { return m_lastResult; }

 protected:
  virtual std::int16_t execute_task(HVServices::IDatabase* database, HVServices::IGroup* group) = 0;
  CGroupRuleCallback* Callback() const { return m_callback; }
  // Revives at construction end: a derived class calls it once it is whole.
  void Start();

 private:
  std::string m_name;
  bool m_stopped = true;
  bool m_waiting = false;
  CGroupRuleCallback* m_callback;  // not owned
  std::int16_t m_lastResult = 23008;
};
