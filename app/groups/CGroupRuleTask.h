#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/groups/CGroupIdleTask.h"

// Runs the rule of an automatic group: the callback registered with the
// groups extension under the group's "RuleCallback" key computes and stores
// the members itself. The records changed since the last run are kept here and
// handed to the rule as the group's "Hint", at most kBatchSize a turn, so an
// edit costs a test of the edited records rather than of the library. A trigger
// without a record, or a run queued with nothing kept (the first run, say),
// recomputes the whole group; for a rule that tests hinted records, a library of
// more than kBatchSize records is recomputed as a pass of batches of its records,
// one a turn, after a first turn that drops members no longer in the library.
class CGroupRuleTask : public CGroupIdleTask {
 public:
  static constexpr std::size_t kBatchSize = 1024;

  CGroupRuleTask(std::string name, CGroupRuleCallback* callback, HVServices::IGroups* groups);

  bool ExecuteCompleted() override;
  void HintForExecute(const char* recordId) override;

  // The records waiting for the next run (tests and reports).
  std::size_t PendingHints() const { return m_hints.size(); }
  bool WholeRunPending() const { return m_whole; }
  bool PassUnderWay() const { return m_pass != nullptr; }

 protected:
  std::int16_t execute_task(HVServices::IDatabase* database, HVServices::IGroup* group) override;

 private:
  bool writeHint(const char* recordIds);

  Ovalith::CBasePtr<HVServices::IGroups> m_groups;
  std::int16_t startPass(HVServices::IDatabase* database, HVServices::IGroup* group);
  std::string nextBatch();

  std::set<std::string> m_hints;
  Ovalith::CBasePtr<HVServices::IRecordList> m_pass;  // the whole library, batch by batch
  std::int64_t m_passAt = 0;
  bool m_whole = false;
  bool m_hintWritten = false;
};
