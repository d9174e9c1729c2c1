#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IString;
class IStringList;
}  // namespace HVServices

namespace Refloom {

// The activity store of a synced library: what the members of a shared library did, as
// the service's activity feed reports it.
class IDbSyncActivity : public Ovalith::IBase {
 public:
  // What an entry is about; one bit each. The values are fixed.
  enum ActivityItemType : std::int32_t {
    kActivityReference = 1,
    kActivityFigure = 2,
    kActivityFile = 4,
    kActivityGroup = 8,
    kActivityGroupSet = 16,
    kActivitySmartGroup = 32,
    kActivityCombinedGroup = 64,
    kActivityMember = 128,
  };
  // What was done; one bit each. The values are fixed.
  enum ActivityItemAction : std::int32_t {
    kActionCreate = 1,
    kActionUpdate = 2,
    kActionDelete = 4,
    kActionMoveToTrash = 8,
    kActionAccept = 16,
    kActionRestore = 32,
  };

  // A list of activity entries: filled from a feed and handed to the store, or found in it.
  class ISyncActivityList : public Ovalith::IBase {
   public:
    virtual std::int64_t Count() noexcept = 0;
    // Texts are UTF-8; the date is milliseconds since 1970.
    [[nodiscard]] virtual HVServices::HVResult AddActivity(
        const char* uid, const char* objectGuid, ActivityItemType objectType,
        ActivityItemAction action, std::uint64_t date, const char* userFullName, std::uint64_t usn,
        std::uint64_t count, const char* name) noexcept = 0;
    // The entry at an index; every out value is optional. The lists are empty for an entry
    // that names no object (or no name).
    [[nodiscard]] virtual HVServices::HVResult GetItem(
        std::int64_t index, HVServices::IStringList** guids, ActivityItemType* objectType,
        ActivityItemAction* action, std::uint64_t* date, HVServices::IString** userFullName,
        std::uint64_t* count, HVServices::IStringList** names, std::uint64_t* usn) noexcept = 0;
  };

  // A new empty list, for a feed's pages.
  [[nodiscard]] virtual HVServices::HVResult CreateActivityList(
      ISyncActivityList** list) noexcept = 0;
  // Keeps the entries of a list in the library (the lines of one member's sync that did the
  // same to one kind of object become one entry).
  [[nodiscard]] virtual HVServices::HVResult AddActivities(ISyncActivityList* list) noexcept = 0;
  // Keeps only the newest entries.
  [[nodiscard]] virtual HVServices::HVResult Trim(std::uint32_t keep) noexcept = 0;
  // The kept entries of the kinds and actions of the masks (255 and 63: all), the newest
  // sync first.
  [[nodiscard]] virtual HVServices::HVResult QueryActivity(std::uint32_t typeMask,
                                                           std::uint32_t actionMask,
                                                           ISyncActivityList** list) noexcept = 0;
};

}  // namespace Refloom
