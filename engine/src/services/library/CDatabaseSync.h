/*
 * Declares the sync interface of one library: callers ask for tracked items by state, guid or
 * local id and get items or cursors back, while other calls change the tracking itself. The
 * queries by state come down to Query, which takes the state as an argument. The object holds
 * nothing but the database pointer, so the tracking stays in the store and each call goes there
 * afresh.
 */
#pragma once

#include <string>
#include <vector>

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseSync.h"
#include "engine/src/storage/SyncTracking.h"

namespace ozcore {

class CDatabase;

// One library's sync tracking, over OZ::Store::SyncTracking.
class CDatabaseSync : public Ovalith::CBaseObject<Refloom::IDatabaseSync> {
 public:
  // The constructor is private, so objects are made here; the caller takes the first reference.
  static CDatabaseSync* Create(CDatabase* database);

  HVServices::HVResult GetNewItems(std::uint32_t kinds, ISyncItemCursor** items) noexcept override;
  HVServices::HVResult GetUnconfirmedItems(std::uint32_t kinds,
                                           ISyncItemCursor** items) noexcept override;
  HVServices::HVResult GetChangedItems(std::uint32_t kinds,
                                       ISyncItemCursor** items) noexcept override;
  HVServices::HVResult GetExpungedItems(std::uint32_t kinds,
                                        ISyncItemCursor** items) noexcept override;
  HVServices::HVResult GetConflictItems(std::uint32_t kinds,
                                        ISyncItemCursor** items) noexcept override;
  HVServices::HVResult GetResourcePendingItems(std::uint32_t kinds,
                                               ISyncItemCursor** items) noexcept override;
  HVServices::HVResult GetItemByGUID(const char* guid, ISyncItem** item) noexcept override;
  HVServices::HVResult GetItemsByID(ISyncItemID* id, ISyncItemCursor** items) noexcept override;
  HVServices::HVResult RefreshChanges(bool full) noexcept override;
  HVServices::HVResult SetApplyingServerChanges(bool applying) noexcept override;
  HVServices::HVResult PurgeTracking() noexcept override;
  HVServices::HVResult RepairTrackingInfo() noexcept override;
  HVServices::HVResult GetActivity(Refloom::IDbSyncActivity** activity) noexcept override;

  // A local identity as the tracking keeps it, and back; false for one that
  // names no kind of item.
  static bool LocalIdOf(std::uint32_t kind, std::uint64_t id, const wchar_t* id2, std::string& out);
  // Static and public because the item class in the .cpp uses it without having a CDatabaseSync.
  static void IdOf(const OZ::Store::SyncRow& row, std::uint64_t& id, std::wstring& id2);

 private:
  explicit CDatabaseSync(CDatabase* database);
  HVServices::HVResult Query(OZ::Store::SyncTracking::State state, std::uint32_t kinds,
                             ISyncItemCursor** items) noexcept;

  // A null pointer counts as a closed library: calls that need the store then return kErrGeneric.
  Ovalith::CBasePtr<CDatabase> m_database;
};

}  // namespace ozcore
