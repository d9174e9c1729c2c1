#pragma once

#include <string>

#include "HVServices/IGroups.h"
#include "Ovalith/CBasePtr.h"
#include "app/groups/CGroupIdleTask.h"

// Runs the rule of an automatic group: the callback registered with the
// groups extension under the group's "RuleCallback" key computes and stores
// the members itself. The changed record, when known, is the group's "Hint"
// for the run.
class CGroupRuleTask : public CGroupIdleTask {
 public:
  CGroupRuleTask(std::string name, CGroupRuleCallback* callback, HVServices::IGroups* groups);

  bool ExecuteCompleted() override;
  void HintForExecute(const char* recordId) override;

 protected:
  std::int16_t execute_task(HVServices::IDatabase* database, HVServices::IGroup* group) override;

 private:
  void writeHint(const char* recordId);

  Ovalith::CBasePtr<HVServices::IGroups> m_groups;
};
