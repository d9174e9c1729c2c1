#pragma once

#include <vector>

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IGroupSetStorage.h"
#include "engine/src/groups/GroupStore.h"

namespace ozcore {

class CDatabase;

// The groups pane's stored set list as it was when the reader was made, and
// the library's stored sets as they are when opened.
class CGroupSetReader : public Ovalith::CBaseObject<Refloom::IGroupSetReader> {
 public:
  // Reads the list; a new object with a count of 0, or null with the failure.
  static HVServices::HVResult Create(CDatabase& database, CGroupSetReader*& out);

  std::int64_t GetCount() noexcept override;
  HVServices::HVResult GetEntry(std::int64_t index, bool* collapsed,
                                HVServices::IString** setId) noexcept override;
  HVServices::HVResult OpenSet(const char* setId, Refloom::IGroupSetRead** set) noexcept override;

 private:
  explicit CGroupSetReader(CDatabase& database);

  Ovalith::CBasePtr<CDatabase> m_database;
  std::vector<OZ::Groups::GroupStore::SetListEntry> m_entries;
};

}  // namespace ozcore
