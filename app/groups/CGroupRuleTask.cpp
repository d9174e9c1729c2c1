#include "app/groups/CGroupRuleTask.h"

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IRequest.h"
#include "HVServices/IRuleCallback.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/IGroupsExtension.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CGroupRuleCallback.h"

CGroupRuleTask::CGroupRuleTask(std::string name, CGroupRuleCallback* callback,
                               HVServices::IGroups* groups)
    : CGroupIdleTask(std::move(name), callback), m_groups(groups) {
  Start();
  if (!IsStopped() && !m_groups) Kill();
}

void CGroupRuleTask::writeHint(const char* recordId) {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (Callback() && Callback()->GetGroup(Name().c_str(), group.Out()) && group)
    (void)group->SetProperty("Hint", recordId);
}

void CGroupRuleTask::HintForExecute(const char* recordId) {
  writeHint(recordId && *recordId ? recordId : nullptr);
}

bool CGroupRuleTask::ExecuteCompleted() {
  // Every run is whole; a later run must not see this one's record.
  writeHint(nullptr);
  return true;
}

std::int16_t CGroupRuleTask::execute_task(HVServices::IDatabase* database,
                                          HVServices::IGroup* group) {
  const auto failed = static_cast<std::int16_t>(HVServices::kErrNoProperty);
  if (!database || !group) return failed;
  Ovalith::CBasePtr<HVServices::IString> key;
  if (group->GetProperty("RuleCallback", key.Out()) != 0 || !key) return failed;
  HVServices::IRequest* request = GetRequest();
  auto* extension = request ? static_cast<Refloom::IGroupsExtension*>(
                                  request->GetExtension(HVServices::ExtensionID::kGroups))
                            : nullptr;
  Ovalith::CBasePtr<HVServices::IRuleCallback> rule;
  if (!extension || extension->GetRuleCallback(database, key->c_str(), rule.Out()) != 0 || !rule)
    return failed;
  return rule->TriggerRule(database, group) ? 0 : failed;
}
