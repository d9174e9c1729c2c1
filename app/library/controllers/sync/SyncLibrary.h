#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseSync.h"
#include "app/core/Controllers/BusMessages.h"

class CLibraryCoreController;

namespace HVServices {
class IGroup;
class IGroups;
}  // namespace HVServices

// The library as a sync run sees it: its sync tracking (the tracked items with their GUIDs,
// USNs, states and local identities), its references by record number in the library or its
// trash, and the requests a run makes of the library controller on the bus. Every part of
// the sync controller reaches the library through it; the controller it speaks for shows
// alerts and progress. Main thread.
class SyncLibrary {
 public:
  using Sync = Refloom::IDatabaseSync;
  using SyncPtr = Ovalith::CBasePtr<Sync>;
  using ItemPtr = Ovalith::CBasePtr<Sync::ISyncItem>;
  using CursorPtr = Ovalith::CBasePtr<Sync::ISyncItemCursor>;
  using DatabasePtr = Ovalith::CBasePtr<HVServices::IDatabase>;
  using RecordListPtr = Ovalith::CBasePtr<HVServices::IRecordList>;
  using GroupsPtr = Ovalith::CBasePtr<HVServices::IGroups>;
  using GroupPtr = Ovalith::CBasePtr<HVServices::IGroup>;
  // The controller's own send: a message on the bus, not deferred.
  using Sender = std::function<std::int64_t(std::int64_t code, Controller::ParameterVector*)>;

  // Which tracked items a list holds.
  enum ItemsState : std::int32_t {
    kItemsNew = 0,
    kItemsUnconfirmed = 1,
    kItemsChanged = 2,
    kItemsExpunged = 3,
    kItemsConflict = 4,
    kItemsResourcePending = 5,
  };

  SyncLibrary(CLibraryCoreController& controller, Sender send);

  CLibraryCoreController& Controller() const { return m_controller; }
  std::int64_t Send(std::int64_t code, Controller::ParameterVector* params) const;
  template <class Msg>
  std::int64_t Send(const Msg& message) const {
    Controller::ParameterVector v = message.Pack();
    return Send(Msg::kCode, &v);
  }

  bool Database(DatabasePtr& database) const;
  bool Tracking(SyncPtr& sync) const;
  // Runs `work`, whose writes are the tracking's alone (the service's GUIDs and USNs, the
  // items' statuses), in one change of the library: a call's hundred answers commit once, not
  // a hundred times. Without tracking, `work` runs alone. Answers what `work` answered.
  bool WriteTracking(const std::function<bool()>& work) const;
  bool Groups(GroupsPtr& groups) const;
  bool Property(std::int32_t propertyId, std::string& value) const;
  bool SetProperty(std::int32_t propertyId, const std::string& value) const;

  // The tracked items in a state, of the kinds (Sync::kItem… bits); false when there are
  // none.
  bool Items(ItemsState state, std::uint32_t kinds, CursorPtr& cursor) const;
  // The tracked items of one local identity: a record number, and a second id (a file's
  // link, a comment's number, a group set's id); false when there are none.
  bool ItemsOf(std::uint32_t kind, std::uint64_t id, const std::wstring& id2,
               CursorPtr& cursor) const;
  // Each item of a cursor in turn, until `each` answers false or one cannot be read.
  static void Each(const CursorPtr& cursor, const std::function<bool(const ItemPtr&)>& each);
  // The first item of a cursor.
  static bool First(const CursorPtr& cursor, ItemPtr& item);

  // What one tracked item holds.
  static bool ItemId(const ItemPtr& item, std::uint64_t& id, std::wstring& id2);
  static std::uint64_t Usn(const ItemPtr& item);
  static bool IsConflict(const ItemPtr& item);
  static bool IsExpunged(const ItemPtr& item);
  // It has local changes not sent yet.
  static bool IsChanged(const ItemPtr& item);
  static std::uint32_t ItemType(const ItemPtr& item);
  // False for an item without a GUID (not on the server yet).
  static bool Guid(const ItemPtr& item, std::string& guid);
  static bool SetUsn(const ItemPtr& item, const std::string& usn);

  // The item of a server GUID.
  bool GuidExists(const std::string& guid, ItemPtr* item = nullptr) const;
  bool SetItemStatus(const ItemPtr& item, std::uint32_t bits) const;
  bool SetItemsStatus(const CursorPtr& cursor, std::uint32_t bits) const;
  // Ends the tracking of the GUID's item, or its local changes.
  bool RemoveTracked(const std::string& guid) const;
  bool ClearTrackedActions(const std::string& guid) const;

  // References.
  bool RecordNumber(const std::string& recordId, std::uint64_t& recnum) const;
  // The record id of a record number in the library (not its trash).
  bool RecordKey(std::uint64_t recnum, std::string& recordId) const;
  // The record id of a tracked reference in the library (not its trash).
  bool RecordKeyOf(const ItemPtr& item, std::string& recordId) const;
  // The record id of a record number in the library or its trash: the trash is a library of
  // its own, and a trashed reference still syncs (as deleted).
  bool RecordIdOf(std::uint64_t recnum, std::string& recordId) const;
  bool ReferenceItems(const std::string& recordId, CursorPtr& cursor) const;
  // The server GUID of the reference with that record number.
  bool GuidOfRecnum(std::uint64_t recnum, std::string& guid) const;
  bool AddRecordToList(const ItemPtr& item, HVServices::IRecordList* records) const;

  // Groups and group sets by their tracking: a group is tracked by its number, a set by its
  // id.
  bool GroupFromId(const std::string& groupId, GroupPtr& group) const;
  bool GroupFromGuid(const std::string& guid, GroupPtr& group) const;
  // The server GUID of a local group (kind Sync::kItemGroup) or set (Sync::kItemGroupSet).
  bool GroupGuid(const std::string& id, std::uint32_t kind, std::string& guid) const;
  // Records the server's GUID and USN for a local group or set.
  bool SetGroupInfo(const std::string& guid, const std::string& usn, const std::string& id,
                    std::uint32_t kind) const;

  // Records the server's GUID and USN for a reference's items, with the status bits.
  bool SetReferenceInfo(const std::string& guid, const std::string& usn,
                        const std::string& recordId, std::uint32_t status) const;

  // Requests of the library controller.
  bool TrashRecord(const std::string& recordId, bool flag) const;
  bool SalvageRecord(const std::string& recordId) const;
  bool RecordInTrash(const std::string& recordId) const;

 private:
  bool listOf(const std::string& recordId, RecordListPtr& list) const;

  CLibraryCoreController& m_controller;
  Sender m_send;
};
