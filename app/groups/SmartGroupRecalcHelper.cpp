#include "app/groups/SmartGroupRecalcHelper.h"

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IRecordList.h"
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
  if (m_pending) (void)m_pending->RemoveAll();
  if (m_batch) (void)m_batch->RemoveAll();
}

bool SmartGroupRecalcHelper::NothingToRecalc() const {
  if (m_fullReset) return false;
  return !m_pending || m_pending->GetCount() == 0;
}

void SmartGroupRecalcHelper::CheckSessionStart(HVServices::IDatabase* database) {
  if (!database || !m_pending) return;
  const std::int64_t total = database->GetRecordCount();
  const std::int64_t n = m_pending->GetCount();
  if (n != total && n != 0 && !m_fullReset) return;
  m_fullReset = false;
  if (total > kBatchSize) {
    Ovalith::CBasePtr<HVServices::IRecordList> all;
    if (database->GetAllRecords(all.Out()) == 0 && all) {
      m_pending = all;
      return;
    }
  }
  (void)m_pending->RemoveAll();
}

HVServices::IRecordList* SmartGroupRecalcHelper::GetBatch(HVServices::IDatabase* database) {
  CheckSessionStart(database);
  if (!m_pending || !m_batch || m_pending->GetCount() == 0) return nullptr;
  const std::int64_t n = std::min(m_pending->GetCount(), kBatchSize);
  Ovalith::CBasePtr<HVServices::IRecordList> copy;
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
  if (batch && m_pending && batch->GetCount() < m_pending->GetCount()) {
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
  HVServices::IRecordList* batch = GetBatch(database);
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
