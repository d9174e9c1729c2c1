/*
 * Declares the object through which callers list, open, write and delete a library's group sets.
 * It holds only the database, so all set data comes from the store at the time of the call.
 */
#pragma once

#include "HVServices/IGroupSets.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"

namespace ozcore {

class CDatabase;

// The group sets of a library, as a read view (sets are written elsewhere).
class CGroupSets : public Ovalith::CBaseObject<HVServices::IGroupSets> {
 public:
  // The result has no reference yet; the caller must AddRef it before handing it out.
  static CGroupSets* Create(CDatabase& database);

  HVServices::HVResult DeleteGroupSet(const char* setId) noexcept override;
  HVServices::HVResult WriteGroupSet(const char* setId, const char* name,
                                     HVServices::IStringList* groupIds,
                                     HVServices::IString** writtenId) noexcept override;
  HVServices::HVResult OpenGroupSet(const char* setId,
                                    HVServices::IGroupSet** set) noexcept override;
  HVServices::HVResult GetGroupSetIds(HVServices::IStringList** ids) noexcept override;

 protected:
  // Protected, so that outside code cannot delete the object directly or put one on the stack.
  ~CGroupSets() override;

 private:
  explicit CGroupSets(CDatabase& database);

  Ovalith::CBasePtr<CDatabase> m_database;
};

}  // namespace ozcore
