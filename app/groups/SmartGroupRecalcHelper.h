#pragma once

#include <cstdint>

#include "Ovalith/CBasePtr.h"
#include "app/groups/IdleBatch.h"

namespace HVServices {
class IDatabase;
class IGroup;
class IRecordList;
}  // namespace HVServices

// The batches of one smart group's recalculation, a batch a turn (its size fitted to the
// turn's time, IdleBatch): a whole recalculation is a pass over the library's records in
// number order, and a changed record costs a search of that record alone. No turn reads or
// counts the whole library.
class SmartGroupRecalcHelper {
 public:
  // A library of up to this many records is searched whole in one turn.
  static constexpr std::int64_t kWholeUpTo = 1024;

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
  // After a turn of `batch` (null: the work is dropped, done or failed).
  void ResetBatch(HVServices::IRecordList* batch);

 private:
  void CheckSessionStart(HVServices::IDatabase* database);
  HVServices::IRecordList* GetBatch(HVServices::IDatabase* database);
  static std::int16_t MergeGroupMembership(HVServices::IGroup* group,
                                           HVServices::IRecordList* batch,
                                           HVServices::IRecordList* found);

  bool m_wantPriority = false;
  bool m_fullReset = false;
  // The record number a pass goes on from (0: no pass), and where the batch in hand ends.
  std::int64_t m_passNext = 0;
  std::int64_t m_batchNext = 0;
  bool m_batchOfPass = false;
  bool m_readFailed = false;
  IdleBatch m_size;
  Ovalith::CBasePtr<HVServices::IRecordList> m_pending;
  Ovalith::CBasePtr<HVServices::IRecordList> m_batch;
};
