#pragma once

#include <cstdint>

#include "Ovalith/CBasePtr.h"

namespace HVServices {
class IDatabase;
class IGroup;
class IRecordList;
}  // namespace HVServices

// The batches of one smart group's recalculation: the records still to test,
// at most kBatchSize a turn, so a large library is searched over several idle
// turns and a changed record costs a search of that record alone.
class SmartGroupRecalcHelper {
 public:
  static constexpr std::int64_t kBatchSize = 1024;

  SmartGroupRecalcHelper();
  virtual ~SmartGroupRecalcHelper();

  void TrackChangedRecord(const char* recordId);
  void DoFullReset(bool flag);
  bool NothingToRecalc() const;
  bool WantsPriority() const { return m_wantPriority; }
  // One turn: searches the next batch (or the library) and updates the group.
  // `passEnded` is set when this turn finished the pass with success.
  std::int16_t RecalcBatch(HVServices::IDatabase* database, HVServices::IGroup* group,
                           const char* search, bool& passEnded);
  void ResetBatch(HVServices::IRecordList* batch);

 private:
  void CheckSessionStart(HVServices::IDatabase* database);
  HVServices::IRecordList* GetBatch(HVServices::IDatabase* database);
  static std::int16_t MergeGroupMembership(HVServices::IGroup* group,
                                           HVServices::IRecordList* batch,
                                           HVServices::IRecordList* found);

  bool m_wantPriority = false;
  bool m_fullReset = false;
  Ovalith::CBasePtr<HVServices::IRecordList> m_pending;
  Ovalith::CBasePtr<HVServices::IRecordList> m_batch;
};
