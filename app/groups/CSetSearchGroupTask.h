#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/Common/SetSearch/CStorableSetSearchSpec.h"
#include "app/groups/CGroupIdleTask.h"

// Evaluates a combination group's set search ("SET_SEARCH") over the groups
// it is built from and stores the result as the group's members.
class CSetSearchGroupTask : public CGroupIdleTask {
 public:
  CSetSearchGroupTask(std::string name, CGroupRuleCallback* callback);

  // The groups the search names; false when the definition cannot be read.
  bool GetDependencies(std::vector<std::string>& ids);
  bool GetSearch(std::string& search);
  bool SetSearch(const std::string& search);
  bool RuleChanged() override;

 protected:
  std::int16_t execute_task(HVServices::IDatabase* database, HVServices::IGroup* group) override;

 private:
  bool _set_search();

  std::unique_ptr<Common::CStorableSetSearchSpec> m_spec;
};
