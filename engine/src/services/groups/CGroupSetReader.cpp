/*
 * Reads the stored set list once and then serves its entries by index, while the sets themselves
 * are read on demand. Create fills the entries, GetCount and GetEntry use only that copy, and
 * OpenSet asks the library again. An entry can therefore outlive the set it names, and OpenSet is
 * where that shows.
 */
#include "engine/src/services/groups/CGroupSetReader.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroupSetRead.h"
#include "engine/src/services/library/CDatabase.h"

namespace ozcore {

using HVServices::HVResult;

CGroupSetReader::CGroupSetReader(CDatabase& database) : m_database(&database) {}

// The list is read before the object is made, so a failure leaves `out` null with nothing to free.
// The caller must take a reference, as the new object has none.
HVResult CGroupSetReader::Create(CDatabase& database, CGroupSetReader*& out) {
  out = nullptr;
  OZ::Store::Library* lib = nullptr;
  if (HVResult rc = database.Store(lib)) return rc;
  std::vector<OZ::Groups::GroupStore::SetListEntry> entries;
  if (HVResult rc = CEngineCall::Result(OZ::Groups::GroupStore(*lib).setList(entries))) return rc;
  out = new CGroupSetReader(database);
  out->m_entries = std::move(entries);
  return HVServices::kNoError;
}

std::int64_t CGroupSetReader::GetCount() noexcept {
  return static_cast<std::int64_t>(m_entries.size());
}

HVResult CGroupSetReader::GetEntry(std::int64_t index, bool* collapsed,
                                   HVServices::IString** setId) noexcept {
  // Both outs are optional and are reset before the index is checked. With 3 entries the indexes 0
  // to 2 are good, and 3 fails with `collapsed` false and `setId` null.
  return CEngineCall::Run([&]() -> HVResult {
    if (collapsed) *collapsed = false;
    if (setId) *setId = nullptr;
    if (index < 0 || index >= GetCount())
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "The set list has no entry " + std::to_string(index) + ".");
    const auto& entry = m_entries[static_cast<std::size_t>(index)];
    if (collapsed) *collapsed = entry.collapsed;
    return setId ? CEngineCall::SetString(setId, entry.setId) : HVServices::kNoError;
  });
}

HVResult CGroupSetReader::OpenSet(const char* setId, Refloom::IGroupSetRead** set) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!set) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group set out.");
    *set = nullptr;
    if (!setId) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group set id.");
    // The library is asked for on each call, since Create did not keep its pointer.
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    std::string name;
    std::vector<std::int64_t> groups;
    if (HVResult rc =
            CEngineCall::Result(OZ::Groups::GroupStore(*lib).setInfo(setId, name, groups)))
      return rc;
    CGroupSetRead* opened = CGroupSetRead::Create(std::move(name), std::move(groups));
    opened->AddRef();
    *set = opened;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
