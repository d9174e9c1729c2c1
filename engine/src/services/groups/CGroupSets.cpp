#include "engine/src/services/groups/CGroupSets.h"

#include "engine/src/groups/GroupStore.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroupIdList.h"
#include "engine/src/services/groups/CGroupSet.h"
#include "engine/src/services/groups/CGroupSets.h"
#include "engine/src/services/library/CDatabase.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroupIdList.h"
#include "engine/src/services/groups/CGroupSet.h"
#include "engine/src/services/library/CDatabase.h"

namespace ozcore {

using HVServices::HVResult;

CGroupSets* CGroupSets::Create(CDatabase& database) {
  return new CGroupSets(database);
}

CGroupSets::CGroupSets(CDatabase& database) : m_database(&database) {}

CGroupSets::~CGroupSets() = default;

HVResult CGroupSets::DeleteGroupSet(const char* setId) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!setId) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group set id.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
    return CEngineCall::Result(OZ::Groups::GroupStore(*lib).removeSet(setId));
  });
}

HVResult CGroupSets::OpenGroupSet(const char* setId, HVServices::IGroupSet** set) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!set) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group set out.");
    *set = nullptr;
    if (!setId) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group set id.");
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = m_database->Store(lib)) return rc;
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
