/*
 * Answers for one opened set from the name and group numbers it was built with, making a new
 * string list for each GetGroupIds call.
 */
#include "engine/src/services/groups/CGroupSetRead.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/groups/CGroupIdList.h"

namespace ozcore {

using HVServices::HVResult;

CGroupSetRead* CGroupSetRead::Create(std::string name, std::vector<std::int64_t> groups) {
  return new CGroupSetRead(std::move(name), std::move(groups));
}

HVResult CGroupSetRead::GetName(HVServices::IString** name) noexcept {
  return CEngineCall::Run([&] { return CEngineCall::SetString(name, m_name); });
}

HVResult CGroupSetRead::GetGroupIds(HVServices::IStringList** ids) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!ids) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *ids = nullptr;
    // The out pointer is null until the list is complete, so a failure while building it leaves no
    // old pointer with the caller.
    std::vector<std::string> items;
    items.reserve(m_groups.size());
    for (std::int64_t id : m_groups)
      items.push_back(std::to_string(id));
    CGroupIdList* list = CGroupIdList::Create(std::move(items));
    // Takes the count from 0 to 1 on the caller's behalf.
    list->AddRef();
    *ids = list;
    return HVServices::kNoError;
  });
}

}  // namespace ozcore
