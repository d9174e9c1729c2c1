#pragma once

#include <memory>
#include <string>

#include "HVServices/IGroups.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Agents/CCommunity.h"
#include "app/groups/CGroupAgentFactory.h"

class CGroupAgent;
class CGroupRuleCallback;

// The agents of a library's derived groups: one per group, in one community.
// Triggers queue their tasks; change reports reach a group's agent and the
// groups built directly from it.
class CGroupDependencyManager {
 public:
  explicit CGroupDependencyManager(HVServices::IGroups* groups);
  ~CGroupDependencyManager();
  CGroupDependencyManager(const CGroupDependencyManager&) = delete;
  CGroupDependencyManager& operator=(const CGroupDependencyManager&) = delete;

  bool RegisterGroup(const std::string& name, CGroupRuleCallback* callback);
  bool ReportChange(const std::string& name, std::int64_t code);
  // `hint`: the id of the changed record, or null.
  void TriggerAllRules(const char* hint);
  // Queues the task of that group alone.
  void TriggerGroup(const std::string& name);
  // Triggers one group with a changed record as its hint (null: the whole group).
  void TriggerGroup(const std::string& name, const char* hint);
  void FinalizeRegistry();
  // Whether some group is built from this one.
  bool HasHardDependencies(const std::string& name);
  CGroupAgent* Agent(const std::string& name) const;
  bool IsFinalized() const { return m_finalized; }

 private:
  bool m_finalized = false;
  Ovalith::CBasePtr<Common::CCommunity> m_community;
  CGroupAgentFactory m_factory;
};
