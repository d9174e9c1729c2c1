/*
 * Chooses the agent class of a group from its stored type or, for types other than smart and
 * combination, from its RuleCallback property, and gives each special agent the task that
 * recomputes the group. A group that cannot be found or read gets a plain agent without a task, as
 * does one whose setup throws.
 */
#include "app/groups/CGroupAgentFactory.h"

#include <memory>

#include "HVServices/IGroup.h"
#include "HVServices/IString.h"
#include "app/groups/CGroupAgent.h"
#include "app/groups/CGroupRuleTask.h"
#include "app/groups/CSetSearchGroupTask.h"
#include "app/groups/CSmartGroupTask.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"

CGroupAgent* CGroupAgentFactory::CreateTaskAgent(const std::string& name,
                                                 CGroupRuleCallback* callback) {
  try {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    if (!m_groups || m_groups->GetGroup(name.c_str(), group.Out()) != 0 || !group)
      return new CGroupAgent(name);
    std::int32_t type = 0;
    if (group->GetType(&type) != 0) return new CGroupAgent(name);
    if (type == GroupType::kSmart) {
      auto* agent = new CSmartGroupAgent(name);
      agent->set_task(std::make_unique<CSmartGroupTask>(name, callback));
      return agent;
    }
    if (type == GroupType::kCombination) {
      auto* agent = new CSetSearchAgent(name);
      agent->set_task(std::make_unique<CSetSearchGroupTask>(name, callback));
      return agent;
    }
    // Asked only after the type tests, so a smart or combination group keeps its own agent even if
    // it has this property.
    Ovalith::CBasePtr<HVServices::IString> rule;
    if (group->GetProperty("RuleCallback", rule.Out()) == 0 && rule) {
      auto* agent = new CGroupRuleAgent(name);
      agent->set_task(std::make_unique<CGroupRuleTask>(name, callback, m_groups.get()));
      return agent;
    }
    return new CGroupAgent(name);
  } catch (...) {
    Common::LogCaught();
    return new CGroupAgent(name);
  }
}
