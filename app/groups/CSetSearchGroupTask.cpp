#include "app/groups/CSetSearchGroupTask.h"

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "app/groups/CGroupRuleCallback.h"

CSetSearchGroupTask::CSetSearchGroupTask(std::string name, CGroupRuleCallback* callback)
    : CGroupIdleTask(std::move(name), callback) {
  Start();
  (void)_set_search();
}

bool CSetSearchGroupTask::_set_search() {
  m_spec.reset();
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (!Callback() || !Callback()->GetGroup(Name().c_str(), group.Out()) || !group) return false;
  Ovalith::CBasePtr<HVServices::IString> value;
  if (group->GetProperty("SET_SEARCH", value.Out()) != 0 || !value) {
    m_spec = std::make_unique<Common::CStorableSetSearchSpec>(std::string());
    Kill();
  } else {
    m_spec = std::make_unique<Common::CStorableSetSearchSpec>(value->c_str());
  }
  return true;
}

bool CSetSearchGroupTask::GetDependencies(std::vector<std::string>& ids) {
  return _set_search() && m_spec && m_spec->get_dependencies(ids);
}

bool CSetSearchGroupTask::GetSearch(std::string& search) {
  return m_spec && m_spec->make_xml_query(search);
}

bool CSetSearchGroupTask::SetSearch(const std::string& search) {
  m_spec = std::make_unique<Common::CStorableSetSearchSpec>(search);
  if (IsStopped()) Undead();
  return true;
}

bool CSetSearchGroupTask::RuleChanged() {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  Ovalith::CBasePtr<HVServices::IString> value;
  if (!Callback() || !Callback()->GetGroup(Name().c_str(), group.Out()) || !group ||
      group->GetProperty("SET_SEARCH", value.Out()) != 0 || !value)
    return false;
  // Both in the form the task writes, so that a rule stored in another layout is no change.
  std::string stored, current;
  if (!Common::CStorableSetSearchSpec(value->c_str()).make_xml_query(stored)) return false;
  return !GetSearch(current) || stored != current;
}

std::int16_t CSetSearchGroupTask::execute_task(HVServices::IDatabase* database,
                                               HVServices::IGroup* group) {
  const auto failed = static_cast<std::int16_t>(HVServices::kErrNoProperty);
  if (!database || !group || !m_spec) return failed;
  Ovalith::CBasePtr<HVServices::IRecordList> found;
  if (!m_spec->evaluate(database, found.Out()) || !found) {
    // A definition that cannot be evaluated leaves the group empty and the task stopped.
    const auto emptied = static_cast<std::int16_t>(group->RemoveAll());
    Kill();
    return emptied != 0 ? emptied : failed;
  }
  // The answer replaces the members without emptying the group first.
  auto result = static_cast<std::int16_t>(group->Intersect(found.get()));
  if (result == 0) result = static_cast<std::int16_t>(group->Union(found.get()));
  return result;
}
