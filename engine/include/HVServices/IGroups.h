#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

class IGroup;
class IGroupSets;
class IRecordList;
class IStringList;

// The group store of a library. Group ids are decimal text; type 0 means every type.
class IGroups : public Ovalith::IBase {
 public:
  // Name UTF-8; records may be null (an empty group).
  [[nodiscard]] virtual HVResult CreateGroup(const char* name, std::int32_t type,
                                             IRecordList* records, IGroup** group) noexcept = 0;
  [[nodiscard]] virtual HVResult DeleteGroup(const char* groupId) noexcept = 0;
  [[nodiscard]] virtual HVResult GetGroupIdsByName(const char* name, std::int32_t type,
                                                   IStringList** ids) noexcept = 0;
  [[nodiscard]] virtual HVResult GetGroupCount(std::int32_t type, std::int64_t* count) noexcept = 0;
  // kErrNoProperty when there is no such group.
  [[nodiscard]] virtual HVResult GetGroup(const char* groupId, IGroup** group) noexcept = 0;
  // In store order, or reversed when inStoreOrder is false.
  [[nodiscard]] virtual HVResult GetGroupIds(std::int32_t type, bool inStoreOrder,
                                             IStringList** ids) noexcept = 0;
  // The union of the records of a set's groups.
  [[nodiscard]] virtual HVResult GetGroupSetRecordList(const char* setId,
                                                       IRecordList** records) noexcept = 0;
  // The ids in the order of the groups' names (reversed on request).
  [[nodiscard]] virtual HVResult SortGroupIds(IStringList* ids, bool reversed,
                                              IStringList** sorted) noexcept = 0;
  // The ids of the groups of a type (0: any) that hold the record, in store order; none for
  // a record outside the store's view (the trash's records for the library's store).
  [[nodiscard]] virtual HVResult GetGroupIdsOfRecord(const char* recordKey, std::int32_t type,
                                                     IStringList** ids) noexcept {
    (void)recordKey, (void)type, (void)ids;
    return kErrNotImplemented;
  }
  [[nodiscard]] virtual HVResult GetGroupSets(IGroupSets** sets) noexcept = 0;
  // Writes one group's pending changes.
  [[nodiscard]] virtual HVResult StoreGroup(const char* groupId) noexcept = 0;
};

}  // namespace HVServices
