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
  const bool done = !m_whole && m_hints.empty() && !m_pass;
  // A later run must not see this run's records; the next turn of an unfinished one
  // writes its own batch over them.
  if (done) (void)writeHint(nullptr);
  return done;
}

std::int16_t CGroupRuleTask::startPass(HVServices::IDatabase* database, HVServices::IGroup* group) {
  const auto failed = static_cast<std::int16_t>(HVServices::kErrNoProperty);
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  if (database->GetAllRecords(all.Out()) != 0 || !all) return failed;
  // The batches test every record of the library; a member that left the library is
  // in none of them, so it goes now.
  if (const HVServices::HVResult r = group->Intersect(all.get()))
    return static_cast<std::int16_t>(r);
  m_pass = all;
  m_passAt = 0;
  return 0;
}

std::string CGroupRuleTask::nextBatch() {
  std::string batch;
  if (m_pass) {
    const std::int64_t end =
        std::min(m_pass->GetCount(), m_passAt + static_cast<std::int64_t>(kBatchSize));
    for (; m_passAt < end; ++m_passAt) {
      Ovalith::CBasePtr<HVServices::IString> key;
      if (m_pass->GetRecordKey(m_passAt, key.Out()) != 0 || !key) continue;
      if (!batch.empty()) batch += '\n';
      batch += key->c_str();
    }
    if (m_passAt >= m_pass->GetCount()) m_pass = nullptr;
    return batch;
  }
  std::size_t taken = 0;
  while (!m_hints.empty() && taken < kBatchSize) {
    if (!batch.empty()) batch += '\n';
    batch += *m_hints.begin();
    m_hints.erase(m_hints.begin());
    ++taken;
  }
  return batch;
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
  // A rule that tests hinted records recomputes a large library in batches.
  const bool batched =
      dynamic_cast<IRecentlyAddedGroup*>(rule.get()) || dynamic_cast<IUnfiledGroup*>(rule.get());
  if ((m_whole || (m_hints.empty() && !m_pass)) && batched &&
      database->GetRecordCount() > static_cast<std::int64_t>(kBatchSize)) {
    m_whole = false;
    m_hints.clear();
    const std::int16_t started = startPass(database, group);
    if (started != 0) m_pass = nullptr;
    return started;
  }
  // This run's records: the next batch of the pass or of those kept, or none (the whole
  // group).
  std::string batch;
  if (!m_whole) batch = nextBatch();
  m_whole = false;
  if (!writeHint(batch.empty() ? nullptr : batch.c_str()) && !batch.empty()) {
    // Without its hint the rule recomputes the whole group, which is right, only slower.
    m_hints.clear();
    m_pass = nullptr;
    (void)writeHint(nullptr);
  }
  const bool ok = rule->TriggerRule(database, group);
  // A failed batch ends the pass: the run completes with its code.
  if (!ok) m_pass = nullptr;
  return ok ? 0 : failed;
}
