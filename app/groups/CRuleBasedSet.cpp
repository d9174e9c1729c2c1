#include "app/groups/CRuleBasedSet.h"

#include "HVServices/IRecordList.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/groups/CGroupAgent.h"
#include "app/groups/CGroupDependencyManager.h"
#include "app/groups/CGroupIdleTask.h"
#include "foundation/Common/CaughtFailure.h"

bool CRuleBasedSet::_send_request_dependency_manager() {
  if (m_manager) return true;
  Controller::ParameterVector params;
  if (Message(Controller::WindowMsg::kGroupDependencyManager, &params, false) <= 0 ||
      params.empty())
    return false;
  m_manager = Controller::Wire::Pointer<CGroupDependencyManager>(params.back());
  return m_manager != nullptr;
}

void CRuleBasedSet::Initialize(HVServices::IGroups* groups) {
  (void)_send_request_dependency_manager();
  CFilteredGroupSet::Initialize(groups);
}

bool CRuleBasedSet::_add_task(const std::string& groupId) {
  try {
    return m_manager && m_manager->RegisterGroup(groupId, this);
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

std::int64_t CRuleBasedSet::AddGroup(const std::string& groupId) {
  (void)_add_task(groupId);
  return CFilteredGroupSet::AddGroup(groupId);
}

void CRuleBasedSet::next_set_item(const std::string& id, std::vector<std::string>& members) {
  (void)_add_task(id);
  CFilteredGroupSet::next_set_item(id, members);
}

void CRuleBasedSet::report_dependency_change(std::int64_t subPart, std::int64_t code) {
  std::string id;
  if (m_manager && get_group_id(subPart, id)) (void)m_manager->ReportChange(id, code);
}

bool CRuleBasedSet::AcceptRecords(std::int64_t subPart, HVServices::IRecordList* records,
                                  bool redraw) {
  const bool accepted = CFilteredGroupSet::AcceptRecords(subPart, records, redraw);
  if (accepted && records) report_dependency_change(subPart, kChangeAdded);
  return accepted;
}

bool CRuleBasedSet::ClearRecords(std::int64_t subPart) {
  const bool cleared = CFilteredGroupSet::ClearRecords(subPart);
  if (cleared) report_dependency_change(subPart, kChangeRemoved);
  return cleared;
}

bool CRuleBasedSet::RemoveRecords(std::int64_t subPart, HVServices::IRecordList* records,
                                  bool allGroups, bool redraw) {
  const bool removed = CFilteredGroupSet::RemoveRecords(subPart, records, allGroups, redraw);
  if (!removed) return false;
  // Every group that may have lost records is reported, so that groups built from
  // them (after references went to the Trash, say) are recomputed too.
  if (allGroups) {
    for (std::int64_t i = 0; i + 1 < GetCount(); ++i)
      report_dependency_change(i, kChangeRemoved);
  } else {
    report_dependency_change(subPart, kChangeRemoved);
  }
  return true;
}

bool CRuleBasedSet::ReplaceRecords(std::int64_t subPart, HVServices::IRecordList* records) {
  const bool replaced = CFilteredGroupSet::ReplaceRecords(subPart, records);
  if (replaced) report_dependency_change(subPart, kChangeReplaced);
  return replaced;
}

bool CRuleBasedSet::RemoveGroup(std::int64_t subPart, bool testOnly) {
  if (!testOnly) report_dependency_change(subPart, kChangeDeleted);
  return CFilteredGroupSet::RemoveGroup(subPart, testOnly);
}

void CRuleBasedSet::reread_rules() {
  std::string id;
  for (std::int64_t i = 0; i + 1 < GetCount(); ++i) {
    CGroupIdleTask* task = get_group_id(i, id) ? find_task(id) : nullptr;
    if (task && task->RuleChanged()) report_dependency_change(i, kChangeGroup);
  }
}

void CRuleBasedSet::OnGroupChanged(const char* groupId, bool) {
  if (groupId && GetSubPartFromID(groupId) >= 0)
    report_dependency_change(GetSubPartFromID(groupId), kChangeGroup);
}

void CRuleBasedSet::OnGroupDeleted(const char* groupId, bool flag) {
  if (!groupId) return;
  const std::int64_t subPart = GetSubPartFromID(groupId);
  if (subPart < 0) return;
  report_dependency_change(subPart, kChangeDeleted);
  CFilteredGroupSet::OnGroupDeleted(groupId, flag);
}

CGroupIdleTask* CRuleBasedSet::find_task(const std::string& groupId) {
  if (!m_manager) return nullptr;
  CGroupAgent* agent = m_manager->Agent(groupId);
  return agent ? agent->Task() : nullptr;
}

void CRuleBasedSet::trigger_rules(std::int64_t subPart) {
  std::string id;
  if (subPart == kNotInSet) {
    trigger_rules(std::string());
  } else if (get_group_id(subPart, id)) {
    trigger_rules(id);
  }
}

void CRuleBasedSet::trigger_rules(const std::string& groupId) {
  if (!m_manager) return;
  if (groupId.empty())
    m_manager->TriggerAllRules(nullptr);
  else
    m_manager->TriggerGroup(groupId);
}

void CRuleBasedSet::trigger_all_rules_with_hint(const char* recordId) {
  if (m_manager) m_manager->TriggerAllRules(recordId);
}

void CRuleBasedSet::trigger_set_rules_with_hint(const char* recordId) {
  if (!m_manager) return;
  std::string id;
  for (std::int64_t i = 0; i + 1 < GetCount(); ++i)
    if (get_group_id(i, id)) m_manager->TriggerGroup(id, recordId);
}

bool CRuleBasedSet::GetDatabase(HVServices::IDatabase** database) {
  if (!database) return false;
  if (Database()) {
    if (*database) (*database)->Release();
    *database = Database();
    (*database)->AddRef();
    return true;
  }
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  if (!send_request_database(db.Out()) || !db) return false;
  if (*database) (*database)->Release();
  *database = db.Detach();
  return true;
}

bool CRuleBasedSet::GetGroup(const char* groupId, HVServices::IGroup** group) {
  if (!group || !groupId || !Groups()) return false;
  return Groups()->GetGroup(groupId, group) == 0 && *group;
}

void CRuleBasedSet::GetSelectedRecords(HVServices::IRecordList** records) {
  if (!records) return;
  Controller::ParameterVector params;
  if (Message(Controller::BusMsg::kGetSelectedList, &params, false) <= 0) return;
  Ovalith::CBasePtr<HVServices::IRecordList> list = Controller::GetSelectedListMsg::Take(params);
  if (!list) return;
  if (*records) (*records)->Release();
  *records = list.Detach();
}

void CRuleBasedSet::Completed(const char* groupId, HVServices::IRecordList* records,
                              std::int16_t result) {
  if (result != 0 || !groupId) return;
  try {
    const std::int64_t subPart = GetSubPartFromID(groupId);
    if (subPart < 0) return;
    if (Message(Controller::WindowMsg::kIsEditingGroupName, nullptr, false) == 0)
      send_group_redraw_part(subPart);
    Ovalith::CBasePtr<HVServices::IRecordList> shown;
    if (is_displayed_group(subPart) && GetRecords(subPart, shown.Out()) && shown) {
      DisplayGroupParams display;
      display.groupID = groupId;
      (void)GetLabel(subPart, display.title);
      (void)shown->Copy(display.records.Out());
      display.selection = records;
      display.selectionMode = DisplayGroupParams::kKeepSelection;
      Controller::ParameterVector params{Controller::Wire::Word(&display)};
      (void)Message(Controller::WindowMsg::kDisplayGroup, &params, false);
    }
    report_dependency_change(subPart, kChangeReplaced);
  } catch (...) {
    Common::LogCaught();
  }
}
