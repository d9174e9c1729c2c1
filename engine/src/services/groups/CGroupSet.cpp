/*
 * Serves the name and group ids of one set from values taken at creation, without going back to
 * the library. A later change to the stored set does not show here.
 */
#include "engine/src/services/groups/CGroupSet.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroupIdList.h"
#include "engine/src/services/groups/CGroupSet.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroupIdList.h"

namespace ozcore {

using HVServices::HVResult;

CGroupSet* CGroupSet::Create(std::string name, std::vector<std::int64_t> groups) {
  return new CGroupSet(std::move(name), std::move(groups));
}

HVResult CGroupSet::GetName(HVServices::IString** name) noexcept {
  return CEngineCall::Run([&] { return CEngineCall::SetString(name, m_name); });
}

HVResult CGroupSet::GetGroupIds(HVServices::IStringList** ids) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!ids) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    std::vector<std::string> items;
    // The numbers leave as decimal text in the order held: 12 and 7 become "12" and "7".
    for (std::int64_t id : m_groups)
      items.push_back(std::to_string(id));
    CGroupIdList* list = CGroupIdList::Create(std::move(items));
    // Create gives a count of 0, so this AddRef is the reference the caller owns.
    list->AddRef();
    *ids = list;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
