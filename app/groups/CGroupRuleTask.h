#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/groups/CGroupIdleTask.h"
#include "app/groups/IdleBatch.h"

// Runs the rule of an automatic group: the callback registered with the
// groups extension under the group's "RuleCallback" key computes and stores
// the members itself. The records changed since the last run are kept here and
// handed to the rule as the group's "Hint", a batch a turn (its size fitted to the
// turn's time, IdleBatch), so an edit costs a test of the edited records rather than
// of the library. A trigger without a record, or a run queued with nothing kept (the
// first run, say), recomputes the whole group; for a rule that tests hinted records, a
// library larger than a batch is recomputed as a pass over its records in number order,
// a batch a turn, none of which reads the whole library.
class CGroupRuleTask : public CGroupIdleTask {
 public:
  // A library of up to this many records is recomputed whole in one turn.
  static constexpr std::size_t kWholeUpTo = 1024;

  CGroupRuleTask(std::string name, CGroupRuleCallback* callback, HVServices::IGroups* groups);

  bool ExecuteCompleted() override;
  void HintForExecute(const char* recordId) override;

  // The records waiting for the next run (tests and reports).
  std::size_t PendingHints() const { return m_hints.size(); }
  bool WholeRunPending() const { return m_whole; }
  bool PassUnderWay() const { return m_passNext > 0; }

 protected:
  std::int16_t execute_task(HVServices::IDatabase* database, HVServices::IGroup* group) override;

 private:
  bool writeHint(const char* recordIds);

  Ovalith::CBasePtr<HVServices::IGroups> m_groups;
  // The records of this turn: the pass's next batch, or the next of those kept; false when
  // the library could not be read.
  bool nextBatch(HVServices::IDatabase* database, std::string& batch);
  static bool largerThanBatch(HVServices::IDatabase* database);

  std::set<std::string> m_hints;
  // The record number the pass over the library goes on from; 0 without a pass.
  std::int64_t m_passNext = 0;
  IdleBatch m_batch;
  bool m_whole = false;
  bool m_hintWritten = false;
};
