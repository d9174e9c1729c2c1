/*
 * Checks, updates and invalidates the record stamp of one group. Each method sends its group store
 * and id text through StoreOfGroup, which yields the library and the group number, and then sets
 * up a GroupStore on that library for the one call. Nothing is kept here between calls.
 */
#include "engine/src/services/groups/CGroupRecordStamps.h"

#include "engine/src/groups/GroupStore.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroups.h"
#include "engine/src/services/library/CDatabase.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Groups::GroupStore;

namespace {

// Gets from the interface pointer back to the CGroups behind it, and so to its database.
// dynamic_cast gives null for a null pointer as well as for another implementation of IGroups, so
// both fail here. Callers may use `lib` and `id` only when the result is kNoError.
HVResult StoreOfGroup(HVServices::IGroups* groups, const char* groupId, OZ::Store::Library*& lib,
                      std::int64_t& id) {
  auto* store = dynamic_cast<CGroups*>(groups);
  if (!store) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group store.");
  if (!groupId) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group id.");
  if (!GroupStore::parseId(groupId, id))
    return CEngineCall::Fail(HVServices::kErrNoProperty,
                             std::string("There is no group \"") + groupId + "\".");
  return store->Database().Store(lib);
}

}  // namespace

HVResult CGroupRecordStamps::IsStampCurrent(HVServices::IGroups* groups, const char* groupId,
                                            bool* current) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    // Must come first, as the next line writes through the pointer. After that, a bad group id
    // leaves false beside the error code.
    if (!current) return CEngineCall::Fail(HVServices::kErrNullParameter, "No answer out.");
    *current = false;
    OZ::Store::Library* lib = nullptr;
    std::int64_t id = 0;
    if (HVResult rc = StoreOfGroup(groups, groupId, lib, id)) return rc;
    return CEngineCall::Result(GroupStore(*lib).isStampCurrent(id, *current));
  });
}

HVResult CGroupRecordStamps::UpdateStamp(HVServices::IGroups* groups,
                                         const char* groupId) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    std::int64_t id = 0;
    if (HVResult rc = StoreOfGroup(groups, groupId, lib, id)) return rc;
    return CEngineCall::Result(GroupStore(*lib).updateStamp(id));
  });
}

HVResult CGroupRecordStamps::InvalidateStamp(HVServices::IGroups* groups,
                                             const char* groupId) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    OZ::Store::Library* lib = nullptr;
    std::int64_t id = 0;
    if (HVResult rc = StoreOfGroup(groups, groupId, lib, id)) return rc;
    return CEngineCall::Result(GroupStore(*lib).invalidateStamp(id));
  });
}

}  // namespace ozcore
