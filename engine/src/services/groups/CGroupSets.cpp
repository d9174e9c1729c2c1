/*
 * Reads, writes and deletes the stored group sets of one library. Each method checks its
 * arguments, gets the library from the database object and runs one GroupStore operation on it.
 * Results leave as new objects with one reference for the caller: a CGroupSet for an opened set, a
 * CGroupIdList for the ids. No set data is kept between calls, so each call sees the store as it
 * is then.
 */
#include "engine/src/services/groups/CGroupSets.h"

#include "engine/src/groups/GroupStore.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroupIdList.h"
#include "engine/src/services/groups/CGroupSet.h"
#include "engine/src/services/groups/CGroupSets.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Library.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroupIdList.h"
#include "engine/src/services/groups/CGroupSet.h"
#include "engine/src/services/library/CDatabase.h"

#include <cstdlib>

namespace ozcore {

using HVServices::HVResult;

CGroupSets* CGroupSets::Create(CDatabase& database) {
  return new CGroupSets(database);
}

CGroupSets::CGroupSets(CDatabase& database) : m_database(&database) {}

// Defined here, where CDatabase is a complete type; the header only declares it by name.
CGroupSets::~CGroupSets() = default;

HVResult CGroupSets::DeleteGroupSet(const char* setId) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!setId) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group set id.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    return CEngineCall::Result(OZ::Groups::GroupStore(*lib).removeSet(setId));
  });
}

HVResult CGroupSets::WriteGroupSet(const char* setId, const char* name,
                                   HVServices::IStringList* groupIds,
                                   HVServices::IString** writtenId) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (writtenId) *writtenId = nullptr;
    if (!name) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group set name.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    std::vector<std::int64_t> groups;
    // The null test on `groupIds` is part of the loop condition, so a missing list gives a set
    // with no groups instead of a failure.
    for (std::uint32_t i = 0; groupIds && i < groupIds->size(); ++i) {
      const char* id = groupIds->item(static_cast<std::int32_t>(i));
      char* end = nullptr;
      const long long value = id ? std::strtoll(id, &end, 10) : 0;
      // The number counts only when strtoll used up the whole text. "12" adds 12; "12a" stops at
      // the "a" and is left out, as are null and empty ids.
      if (id && *id && end && *end == '\0') groups.push_back(value);
    }
    // A null or empty id means a new set, which gets a fresh id from the library; any other id is
    // used as given.
    const std::string id = setId && *setId ? std::string(setId) : lib->uuids().next();
    if (HVResult rc = CEngineCall::Result(OZ::Groups::GroupStore(*lib).writeSet(id, name, groups)))
      return rc;
    // The caller learns a freshly made id only through `writtenId`. Passing null is allowed and
    // leaves the id unreported.
    return writtenId ? CEngineCall::SetString(writtenId, id) : HVServices::kNoError;
  });
}

HVResult CGroupSets::OpenGroupSet(const char* setId, HVServices::IGroupSet** set) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!set) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group set out.");
    *set = nullptr;
    if (!setId) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group set id.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    // Filled by setInfo and then moved into the new object, which needs no library afterwards.
    std::string name;
    std::vector<std::int64_t> groups;
    if (HVResult rc =
            CEngineCall::Result(OZ::Groups::GroupStore(*lib).setInfo(setId, name, groups)))
      return rc;
    CGroupSet* opened = CGroupSet::Create(std::move(name), std::move(groups));
    opened->AddRef();
    *set = opened;
    return HVServices::kNoError;
  });
}

// Gives the ids in the order the store returns them. They stay text throughout, since set ids,
// unlike group ids, are not numbers.
HVResult CGroupSets::GetGroupSetIds(HVServices::IStringList** ids) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!ids) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *ids = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    std::vector<std::string> items;
    if (HVResult rc = CEngineCall::Result(OZ::Groups::GroupStore(*lib).setIds(items))) return rc;
    CGroupIdList* list = CGroupIdList::Create(std::move(items));
    list->AddRef();
    *ids = list;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
