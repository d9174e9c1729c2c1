#pragma once

#include <cstdint>

namespace HVServices {
class IDatabase;
class IGroup;
class IRecordList;
}  // namespace HVServices

// What a recalculation task needs from the set that owns its group: the
// library, the group by id, the records selected when the run starts, and
// where to report a finished run. Outputs carry one reference for the caller.
class CGroupRuleCallback {
 public:
  virtual bool GetDatabase(HVServices::IDatabase** database) = 0;
  virtual bool GetGroup(const char* groupId, HVServices::IGroup** group) = 0;
  virtual void GetSelectedRecords(HVServices::IRecordList** records) = 0;
  // Once per finished run; result 0 means the group's members were recomputed.
  virtual void Completed(const char* groupId, HVServices::IRecordList* records,
                         std::int16_t result) = 0;

 protected:
  ~CGroupRuleCallback() = default;
};
