#pragma once

#include <vector>

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IGroupSetStorage.h"
#include "engine/src/groups/GroupStore.h"

namespace ozcore {

class CDatabase;

// Writes the library's stored sets at once and its set list on Commit.
class CGroupSetWriter : public Ovalith::CBaseObject<Refloom::IGroupSetWriter> {
 public:
  // A new object with a count of 0.
  static CGroupSetWriter* Create(CDatabase& database);

  HVServices::HVResult RemoveSet(const char* setId) noexcept override;
  HVServices::HVResult WriteSet(const char* setId, const char* name, std::int32_t flag,
                                HVServices::IStringList* groupIds,
                                bool nameChanged) noexcept override;
  HVServices::HVResult AddEntry(const char* setId, bool collapsed) noexcept override;
  HVServices::HVResult Commit() noexcept override;
  HVServices::HVResult SetFlushCallback(Refloom::IGroupSetListFlush* callback) noexcept override;

 private:
  explicit CGroupSetWriter(CDatabase& database);

  Ovalith::CBasePtr<CDatabase> m_database;
  std::vector<OZ::Groups::GroupStore::SetListEntry> m_entries;
};

}  // namespace ozcore
