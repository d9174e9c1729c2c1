/*
 * Keeps a smart group's records in step with its stored search rule. Each execute_task call first
 * asks the record stamps whether the group is still current; if not, it reads the rule again and
 * lets m_helper recalculate one batch. The stamp is renewed once a pass has ended, which is what
 * lets later calls return early. A rule change loads the new text, invalidates the stamp and hints
 * the helper.
 */
#include "app/groups/CSmartGroupTask.h"

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IRequest.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IGroupRecordStamps.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/CGroupRuleCallback.h"

namespace {

Refloom::IGroupRecordStamps* recordStamps() {
  HVServices::IRequest* request = GetRequest();
  return request ? static_cast<Refloom::IGroupRecordStamps*>(
                       request->GetExtension(HVServices::ExtensionID::kGroupStamps))
                 : nullptr;
}

}  // namespace

CSmartGroupTask::CSmartGroupTask(std::string name, CGroupRuleCallback* callback)
    : CGroupIdleTask(std::move(name), callback) {
  Start();
  if (!IsStopped()) (void)_set_search();
}

// Reads SEARCH into m_search and returns whether there is text to run. m_search is cleared first,
// so a group that cannot be fetched leaves it empty but the task alive; a fetched group without
// the property ends the task through Kill.
bool CSmartGroupTask::_set_search() {
  m_search.clear();
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (Callback() && Callback()->GetGroup(Name().c_str(), group.Out()) && group) {
    Ovalith::CBasePtr<HVServices::IString> value;
    if (group->GetProperty("SEARCH", value.Out()) != 0 || !value)
      Kill();
    else
      m_search = value->c_str();
  }
  return !m_search.empty();
}

bool CSmartGroupTask::groupStore(HVServices::IGroups** groups) {
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  return Callback() && Callback()->GetDatabase(database.Out()) && database &&
         database->GetGroups(groups) == 0 && *groups;
}

bool CSmartGroupTask::IsBlocked() {
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!Callback() || !extension || !Callback()->GetDatabase(database.Out()) || !database)
    return false;
  // Starts as true, so a failed readiness call counts as not blocked; the task is blocked by a
  // successful call that answers false.
  bool ready = true;
  return extension->IsReadyForSmartRecalc(database.get(), &ready) == 0 && !ready;
}

void CSmartGroupTask::HintForExecute(const char* recordId) {
  m_helper.TrackChangedRecord(recordId);
}

std::string CSmartGroupTask::storedSearch() {
  Ovalith::CBasePtr<HVServices::IGroup> group;
  Ovalith::CBasePtr<HVServices::IString> value;
  if (Callback() && Callback()->GetGroup(Name().c_str(), group.Out()) && group &&
      group->GetProperty("SEARCH", value.Out()) == 0 && value)
    return value->c_str();
  return {};
}

// An empty stored rule, which is also what a failed read gives, does not count as a change.
bool CSmartGroupTask::RuleChanged() {
  const std::string stored = storedSearch();
  return !stored.empty() && stored != m_search;
}

void CSmartGroupTask::HintForRuleChanged() {
  // The rule may have been written without the pane, by a sync run: read it again.
  if (std::string stored = storedSearch(); !stored.empty()) m_search = std::move(stored);
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  // Without this, execute_task could find the stamp still current and return before running the
  // new rule.
  if (Refloom::IGroupRecordStamps* stamps = recordStamps(); stamps && groupStore(groups.Out()))
    (void)stamps->InvalidateStamp(groups.get(), Name().c_str());
  HintForExecute(nullptr);
}

bool CSmartGroupTask::GetSearch(std::string& search) const {
  if (m_search.empty()) return false;
  search = m_search;
  return true;
}

bool CSmartGroupTask::SetSearch(const std::string& search) {
  m_search = search;
  Revive();
  return !IsStopped();
}

std::int16_t CSmartGroupTask::execute_task(HVServices::IDatabase* database,
                                           HVServices::IGroup* group) {
  const auto failed = static_cast<std::int16_t>(HVServices::kErrNoProperty);
  if (!database || !group) return failed;
  Refloom::IGroupRecordStamps* stamps = recordStamps();
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  const bool haveStore = database->GetGroups(groups.Out()) == 0 && groups;
  bool current = false;
  if (stamps && haveStore && stamps->IsStampCurrent(groups.get(), Name().c_str(), &current) == 0 &&
      current) {
    m_helper.ResetBatch(nullptr);
    return 0;
  }
  // The stored rule is read again for each batch, so it also replaces text given to SetSearch.
  if (!_set_search()) return failed;
  bool passEnded = false;
  const std::int16_t result = m_helper.RecalcBatch(database, group, m_search.c_str(), passEnded);
  // An unfinished pass must not be stamped, or the next call would see a current stamp and skip
  // the remaining records.
  if (passEnded && stamps && haveStore) (void)stamps->UpdateStamp(groups.get(), Name().c_str());
  return result;
}
