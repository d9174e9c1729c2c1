#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IString;
class IWideString;
}  // namespace HVServices

namespace Refloom {

class IDbSyncActivity;

// The sync tracking of a library (extension 102): which of its references,
// figures, files, groups, group sets and comments the online library knows (their GUID
// and USN), which changed here since, which were deleted here, and which are
// in conflict. Changes made while the server's changes are applied are not
// local changes. Main thread only.
class IDatabaseSync : public Ovalith::IBase {
 public:
  // The kinds of tracked items, a bit set. The values cross to the program
  // and are fixed.
  enum SyncItemType : std::uint32_t {
    kItemReference = 1,
    kItemFigure = 2,
    kItemFile = 4,
    kItemGroup = 8,
    kItemGroupSet = 16,
    kItemComment = 32,
    kItemAll = 63,
  };
  // Status bits of an item. Fixed values.
  enum SyncItemStatus : std::uint32_t {
    kStatusExpunged = 1,         // deleted here; the server still has it
    kStatusConflict = 2,         // changed here and on the server
    kStatusResourcePending = 4,  // its figure or files wait to be sent
  };
  // What changed here since the last sync, a bit set; any bit is a change.
  // Fixed values.
  enum SyncItemAction : std::uint32_t {
    kActionContent = 1,  // the content (fields, name, rules, members of a set)
    kActionGroups = 2,   // a reference's group membership
    kActionReadStatus = 4,
    kActionRating = 8,
    kActionTrash = 16,
    kActionAll = 255,
  };

  // The local identity of an item: a reference's record number (no text); a
  // figure's record number; a file's record number and its file link; a
  // group's id; a group set's id (text, number 0); a comment's record number
  // and its comment number (as decimal text). The program makes its own to
  // look items up.
  class ISyncItemID : public Ovalith::IBase {
   public:
    virtual std::uint32_t GetType() noexcept = 0;
    virtual std::uint64_t GetID() noexcept = 0;
    virtual const wchar_t* GetID2() noexcept = 0;  // never null
  };

  class ISyncItem : public Ovalith::IBase {
   public:
    // Every out value is optional. The GUID is empty for an item the server
    // does not know yet; the times are seconds since 1970, 0 when unchanged.
    [[nodiscard]] virtual HVServices::HVResult Get(
        ISyncItemID** id, HVServices::IString** guid, std::uint64_t* usn, std::uint32_t* status,
        std::uint32_t* actions, std::int64_t* groupsChanged, std::int64_t* readStatusChanged,
        std::int64_t* ratingChanged, std::int64_t* trashChanged) noexcept = 0;
    // A null value stays as it is. A GUID another item holds is refused.
    [[nodiscard]] virtual HVServices::HVResult Set(const char* guid, const std::uint64_t* usn,
                                                   const std::uint32_t* status) noexcept = 0;
    [[nodiscard]] virtual HVServices::HVResult ClearStatus(std::uint32_t bits) noexcept = 0;
    // Clears change bits; all of them (255) also clears the change times.
    [[nodiscard]] virtual HVServices::HVResult ClearActions(std::uint32_t bits) noexcept = 0;
    // Forgets the item's tracking: a local item is new again, a deleted one gone.
    [[nodiscard]] virtual HVServices::HVResult Remove() noexcept = 0;
    // Records local changes as an edit here would: the bits, each with now as its change
    // time. Only an item the server knows (with a GUID) records changes.
    [[nodiscard]] virtual HVServices::HVResult MarkActions(std::uint32_t bits) noexcept = 0;
  };

  // The items of a query, as they were when it ran.
  class ISyncItemCursor : public Ovalith::IBase {
   public:
    [[nodiscard]] virtual HVServices::HVResult Next() noexcept = 0;
    virtual bool IsEnd() noexcept = 0;
    virtual std::uint32_t GetCount() noexcept = 0;
    [[nodiscard]] virtual HVServices::HVResult MoveTo(std::uint32_t index) noexcept = 0;
    [[nodiscard]] virtual HVServices::HVResult GetItem(ISyncItem** item) noexcept = 0;
  };

  // Queries by state over the kinds of a mask; the cursor may be empty.
  // New: local items the server does not know. Unconfirmed: items the server
  // knew at the last sync and that still exist here. Changed: known items with
  // local changes. Expunged: known items deleted here.
  [[nodiscard]] virtual HVServices::HVResult GetNewItems(std::uint32_t kinds,
                                                         ISyncItemCursor** items) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetUnconfirmedItems(
      std::uint32_t kinds, ISyncItemCursor** items) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetChangedItems(std::uint32_t kinds,
                                                             ISyncItemCursor** items) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetExpungedItems(std::uint32_t kinds,
                                                              ISyncItemCursor** items) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetConflictItems(std::uint32_t kinds,
                                                              ISyncItemCursor** items) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetResourcePendingItems(
      std::uint32_t kinds, ISyncItemCursor** items) noexcept = 0;
  // 23008 when no item has the GUID.
  [[nodiscard]] virtual HVServices::HVResult GetItemByGUID(const char* guid,
                                                           ISyncItem** item) noexcept = 0;
  // The item of a local identity, tracked or not (one item; none when the
  // local item does not exist and nothing tracks it).
  [[nodiscard]] virtual HVServices::HVResult GetItemsByID(ISyncItemID* id,
                                                          ISyncItemCursor** items) noexcept = 0;
  // Brings the tracking up to date with the library: figures and files that
  // left their references count as deleted; with `full`, tracking of items
  // gone without the server knowing them is dropped.
  [[nodiscard]] virtual HVServices::HVResult RefreshChanges(bool full) noexcept = 0;
  // While on, changes to the library are the server's, not local changes.
  [[nodiscard]] virtual HVServices::HVResult SetApplyingServerChanges(bool applying) noexcept = 0;
  // Forgets all tracking: every item is new again.
  [[nodiscard]] virtual HVServices::HVResult PurgeTracking() noexcept = 0;
  // Drops tracking that names no item and duplicate GUIDs, before a full or
  // recovery sync.
  [[nodiscard]] virtual HVServices::HVResult RepairTrackingInfo() noexcept = 0;
  // The library's activity feed, as its syncs stored it.
  [[nodiscard]] virtual HVServices::HVResult GetActivity(IDbSyncActivity** activity) noexcept = 0;
};

}  // namespace Refloom
