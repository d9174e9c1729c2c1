#pragma once

#include "HVServices/IGroups.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"

namespace ozcore {

class CDatabase;

// The group store of a library (IDatabase slot 27), over the library's group
// tables. Group ids are decimal text; lists come keyed by the database that
// handed out the store, so the trash view sees the trashed members.
class CGroups : public Ovalith::CBaseObject<HVServices::IGroups> {
 public:
  // A new object with a count of 0.
  static CGroups* Create(CDatabase& database);

  CDatabase& Database() const { return *m_database; }

  HVServices::HVResult CreateGroup(const char* name, std::int32_t type,
                                   HVServices::IRecordList* records,
                                   HVServices::IGroup** group) noexcept override;
  HVServices::HVResult DeleteGroup(const char* groupId) noexcept override;
  HVServices::HVResult GetGroupIdsByName(const char* name, std::int32_t type,
                                         HVServices::IStringList** ids) noexcept override;
  HVServices::HVResult GetGroupCount(std::int32_t type, std::int64_t* count) noexcept override;
  HVServices::HVResult GetGroup(const char* groupId, HVServices::IGroup** group) noexcept override;
  HVServices::HVResult GetGroupIds(std::int32_t type, bool inStoreOrder,
                                   HVServices::IStringList** ids) noexcept override;
  HVServices::HVResult GetGroupSetRecordList(const char* setId,
                                             HVServices::IRecordList** records) noexcept override;
  HVServices::HVResult SortGroupIds(HVServices::IStringList* ids, bool reversed,
                                    HVServices::IStringList** sorted) noexcept override;
  HVServices::HVResult GetGroupIdsOfRecord(const char* recordKey, std::int32_t type,
                                           HVServices::IStringList** ids) noexcept override;
  HVServices::HVResult GetGroupSets(HVServices::IGroupSets** sets) noexcept override;
  HVServices::HVResult StoreGroup(const char* groupId) noexcept override;

 protected:
  ~CGroups() override;

 private:
  explicit CGroups(CDatabase& database);

  Ovalith::CBasePtr<CDatabase> m_database;
};

}  // namespace ozcore
