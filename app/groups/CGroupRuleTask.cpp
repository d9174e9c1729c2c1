#include "app/groups/CGroupRuleTask.h"

#include <algorithm>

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
#include "app/groups/GroupRules.h"

CGroupRuleTask::CGroupRuleTask(std::string name, CGroupRuleCallback* callback,
                               HVServices::IGroups* groups)
    : CGroupIdleTask(std::move(name), callback), m_groups(groups) {
  Start();
  if (!IsStopped() && !m_groups) Kill();
}

bool CGroupRuleTask::writeHint(const char* recordIds) {
  // Each write is a change of the library: an absent hint is not written again.
  if (!recordIds && !m_hintWritten) return true;
  Ovalith::CBasePtr<HVServices::IGroup> group;
  if (!Callback() || !Callback()->GetGroup(Name().c_str(), group.Out()) || !group) return false;
  if (group->SetProperty("Hint", recordIds) != 0) return false;
  m_hintWritten = recordIds != nullptr;
  return true;
}

void CGroupRuleTask::HintForExecute(const char* recordId) {
  if (!recordId || !*recordId) {
    m_whole = true;
    m_hints.clear();
  } else if (!m_whole) {
    m_hints.insert(recordId);
  }
}

bool CGroupRuleTask::ExecuteCompleted() {
  const bool done = !m_whole && m_hints.empty() && m_passNext == 0;
  // A later run must not see this run's records; the next turn of an unfinished one
  // writes its own batch over them.
  if (done) (void)writeHint(nullptr);
  return done;
}

bool CGroupRuleTask::largerThanBatch(HVServices::IDatabase* database) {
  // Asked of the first records only: counting a large library would cost a turn of its own.
  Ovalith::CBasePtr<HVServices::IRecordList> first;
  std::int64_t next = 0;
  return database->GetRecordsFrom(1, static_cast<std::int64_t>(kWholeUpTo) + 1, first.Out(),
                                  &next) == 0 &&
         first && first->GetCount() > static_cast<std::int64_t>(kWholeUpTo);
}

bool CGroupRuleTask::nextBatch(HVServices::IDatabase* database, std::string& batch) {
  batch.clear();
  const std::size_t size = m_batch.Size();
  if (m_passNext > 0) {
    // The pass takes the library's records in number order, a batch a turn.
    Ovalith::CBasePtr<HVServices::IRecordList> records;
    std::int64_t next = 0;
    if (database->GetRecordsFrom(m_passNext, static_cast<std::int64_t>(size), records.Out(),
                                 &next) != 0 ||
        !records) {
      m_passNext = 0;
      return false;
    }
    for (std::int64_t i = 0; i < records->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IString> key;
      if (records->GetRecordKey(i, key.Out()) != 0 || !key) continue;
      if (!batch.empty()) batch += '\n';
      batch += key->c_str();
    }
    m_passNext = next;
    return true;
  }
  std::size_t taken = 0;
  while (!m_hints.empty() && taken < size) {
    if (!batch.empty()) batch += '\n';
    batch += *m_hints.begin();
    m_hints.erase(m_hints.begin());
    ++taken;
  }
  return true;
}

std::int16_t CGroupRuleTask::execute_task(HVServices::IDatabase* database,
                                          HVServices::IGroup* group) {
  const auto failed = static_cast<std::int16_t>(HVServices::kErrNoProperty);
  if (!database || !group) return failed;
  Ovalith::CBasePtr<HVServices::IString> key;
  if (group->GetProperty("RuleCallback", key.Out()) != 0 || !key) {
    m_whole = false;
    m_hints.clear();
    return failed;
  }
  HVServices::IRequest* request = GetRequest();
  auto* extension = request ? static_cast<Refloom::IGroupsExtension*>(
                                  request->GetExtension(HVServices::ExtensionID::kGroups))
                            : nullptr;
  Ovalith::CBasePtr<HVServices::IRuleCallback> rule;
  if (!extension || extension->GetRuleCallback(database, key->c_str(), rule.Out()) != 0 || !rule) {
    m_whole = false;
    m_hints.clear();
    return failed;
  }
  const IdleBatch::Turn turn(m_batch);
  // A rule that tests hinted records recomputes a large library in batches: the pass
  // starts here, with this turn's batch. Records that leave the library leave its groups
  // with it, so none is left for the pass to drop.
  const bool batched =
      dynamic_cast<IRecentlyAddedGroup*>(rule.get()) || dynamic_cast<IUnfiledGroup*>(rule.get());
  if ((m_whole || (m_hints.empty() && m_passNext == 0)) && batched && largerThanBatch(database)) {
    m_whole = false;
    m_hints.clear();
    m_passNext = 1;
  }
  // This run's records: the next batch of the pass or of those kept, or none (the whole
  // group).
  const bool passing = m_passNext > 0;
  std::string batch;
  if (!m_whole && !nextBatch(database, batch)) return failed;
  m_whole = false;
  // The pass ended with an empty batch: nothing is left to test.
  if (passing && batch.empty()) return 0;
  if (!writeHint(batch.empty() ? nullptr : batch.c_str()) && !batch.empty()) {
    // Without its hint the rule recomputes the whole group, which is right, only slower.
    m_hints.clear();
    m_passNext = 0;
    (void)writeHint(nullptr);
  }
  const bool ok = rule->TriggerRule(database, group);
  // A failed batch ends the pass: the run completes with its code.
  if (!ok) m_passNext = 0;
  return ok ? 0 : failed;
}
