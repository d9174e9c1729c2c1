#pragma once

#include <string>

#include "HVServices/IGroups.h"
#include "Ovalith/CBasePtr.h"
#include "app/groups/CGroupIdleTask.h"
#include "app/groups/SmartGroupRecalcHelper.h"

// Runs a smart group's saved search ("SEARCH") again, in batches, and skips
// the search while the group's record stamp says nothing changed.
class CSmartGroupTask : public CGroupIdleTask {
 public:
  CSmartGroupTask(std::string name, CGroupRuleCallback* callback);

  bool IsPriority() override { return m_helper.WantsPriority(); }
  bool ExecuteCompleted() override { return m_helper.NothingToRecalc(); }
  bool IsBlocked() override;
  void HintForExecute(const char* recordId) override;
  void HintForRuleChanged() override;
  bool RuleChanged() override;

  bool GetSearch(std::string& search) const;
  bool SetSearch(const std::string& search);

 protected:
  std::int16_t execute_task(HVServices::IDatabase* database, HVServices::IGroup* group) override;

 private:
  bool _set_search();
  // The rule as the group stores it; empty without one.
  std::string storedSearch();
  bool groupStore(HVServices::IGroups** groups);

  std::string m_search;
  SmartGroupRecalcHelper m_helper;
};
