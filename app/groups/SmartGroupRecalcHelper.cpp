#include "app/groups/SmartGroupRecalcHelper.h"

#include <algorithm>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IRecordList.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Services/EngineServices.h"

namespace {

std::int16_t code(HVServices::HVResult rc) {
  return static_cast<std::int16_t>(rc);
}

}  // namespace

SmartGroupRecalcHelper::SmartGroupRecalcHelper() {
  HVServices::IDatabaseService* service = GetDatabaseService();
  if (!service || service->CreateRecordList(m_pending.Out()) != 0 ||
      service->CreateRecordList(m_batch.Out()) != 0) {
    m_pending = nullptr;
    m_batch = nullptr;
  }
}

SmartGroupRecalcHelper::~SmartGroupRecalcHelper() = default;

void SmartGroupRecalcHelper::TrackChangedRecord(const char* recordId) {
  if (!recordId || !*recordId) {
    DoFullReset(true);
    return;
  }
  if (!m_fullReset && m_pending) (void)m_pending->AddRecordKey(recordId);
}

void SmartGroupRecalcHelper::DoFullReset(bool flag) {
  m_wantPriority = false;
  m_fullReset = flag;
  m_passNext = 0;
  m_batchOfPass = false;
  if (m_pending) (void)m_pending->RemoveAll();
  if (m_batch) (void)m_batch->RemoveAll();
}

bool SmartGroupRecalcHelper::NothingToRecalc() const {
  if (m_fullReset || m_passNext > 0) return false;
  return !m_pending || m_pending->GetCount() == 0;
}

void SmartGroupRecalcHelper::CheckSessionStart(HVServices::IDatabase* database) {
  if (!database || !m_pending || m_passNext > 0) return;
  // Records kept from edits are searched on their own; else the whole group is recomputed.
  if (m_pending->GetCount() != 0 && !m_fullReset) return;
  m_fullReset = false;
  (void)m_pending->RemoveAll();
  // A large library is passed over a batch at a time; only its first records are asked
  // for to tell, as counting it would cost a turn of its own.
  Ovalith::CBasePtr<HVServices::IRecordList> first;
  std::int64_t next = 0;
  if (database->GetRecordsFrom(1, kWholeUpTo + 1, first.Out(), &next) == 0 && first &&
      first->GetCount() > kWholeUpTo)
    m_passNext = 1;
}

HVServices::IRecordList* SmartGroupRecalcHelper::GetBatch(HVServices::IDatabase* database) {
  CheckSessionStart(database);
  m_batchOfPass = false;
  m_readFailed = false;
  if (!m_pending || !m_batch) return nullptr;
  const auto size = static_cast<std::int64_t>(m_size.Size());
  Ovalith::CBasePtr<HVServices::IRecordList> copy;
  if (m_passNext > 0) {
    m_batchOfPass = true;
    if (database->GetRecordsFrom(m_passNext, size, copy.Out(), &m_batchNext) != 0 || !copy) {
      m_readFailed = true;
      (void)m_batch->RemoveAll();
      return m_batch.get();
    }
    m_batch = copy;
    return m_batch.get();
  }
  if (m_pending->GetCount() == 0) return nullptr;
  const std::int64_t n = std::min(m_pending->GetCount(), size);
  if (m_pending->CopyRange(0, n, copy.Out()) != 0 || !copy) {
    (void)m_batch->RemoveAll();
    return m_batch.get();
  }
  m_batch = copy;
  return m_batch.get();
}

std::int16_t SmartGroupRecalcHelper::MergeGroupMembership(HVServices::IGroup* group,
                                                          HVServices::IRecordList* batch,
                                                          HVServices::IRecordList* found) {
  // The batch's records that the search no longer finds leave; those it finds join.
  Ovalith::CBasePtr<HVServices::IRecordList> leaving;
  if (HVServices::HVResult rc = batch->Copy(leaving.Out())) return code(rc);
  if (HVServices::HVResult rc = leaving->Difference(found)) return code(rc);
  if (HVServices::HVResult rc = group->RemoveList(leaving.get())) return code(rc);
  return code(group->Union(found));
}

void SmartGroupRecalcHelper::ResetBatch(HVServices::IRecordList* batch) {
  if (batch && m_batchOfPass) {
    // The pass goes on after this batch; the records kept from edits come after it.
    m_passNext = m_batchNext;
    m_batchOfPass = false;
    (void)batch->RemoveAll();
    m_wantPriority = m_passNext > 0 || (m_pending && m_pending->GetCount() > 0);
    if (!m_wantPriority) DoFullReset(false);
  } else if (batch && m_pending && batch->GetCount() < m_pending->GetCount()) {
    (void)m_pending->RemoveList(batch);
    (void)batch->RemoveAll();
    m_wantPriority = true;
  } else {
    DoFullReset(false);
  }
}

std::int16_t SmartGroupRecalcHelper::RecalcBatch(HVServices::IDatabase* database,
                                                 HVServices::IGroup* group, const char* search,
                                                 bool& passEnded) {
  passEnded = false;
  const IdleBatch::Turn turn(m_size);
  HVServices::IRecordList* batch = GetBatch(database);
  if (m_readFailed) {
    // The pass stops; the group is recomputed when it is next asked for.
    DoFullReset(false);
    return code(HVServices::kErrGeneric);
  }
  // The pass's last batch may be empty: nothing to search.
  if (batch && batch->GetCount() == 0 && m_batchOfPass) {
    ResetBatch(batch);
    passEnded = !m_wantPriority;
    return 0;
  }
  Ovalith::CBasePtr<HVServices::IRecordList> found;
  std::int16_t result = code(database->Search(search, batch, found.Out()));
  if (result != 0 || !found) {
    ResetBatch(nullptr);
    return result != 0 ? result : code(HVServices::kErrGeneric);
  }
  if (batch) {
    result = MergeGroupMembership(group, batch, found.get());
    ResetBatch(result == 0 ? batch : nullptr);
  } else {
    // The new membership replaces the old in two steps that each leave a subset
    // of the answer, never an empty group in place of a failed search.
    result = code(group->Intersect(found.get()));
    if (result == 0) result = code(group->Union(found.get()));
    ResetBatch(nullptr);
  }
  // Only a pass that ended well marks the group current; a failed one runs again.
  passEnded = result == 0 && !m_wantPriority;
  return result;
}
