#pragma once

#include <string>

#include "HVServices/IGroups.h"
#include "Ovalith/CBasePtr.h"

class CGroupAgent;
class CGroupRuleCallback;

// Makes the agent of a group by its kind: smart groups, combination groups and
// groups with a rule get a task; every other group a plain agent.
class CGroupAgentFactory {
 public:
  explicit CGroupAgentFactory(HVServices::IGroups* groups) : m_groups(groups) {}
  // A new agent with a count of 0, never null.
  CGroupAgent* CreateTaskAgent(const std::string& name, CGroupRuleCallback* callback);

 private:
  Ovalith::CBasePtr<HVServices::IGroups> m_groups;
};
