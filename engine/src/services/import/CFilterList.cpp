/*
 * Holds a list of filters that is set at creation and hands them out by index.
 */
#include "engine/src/services/import/CFilterList.h"

#include "engine/src/services/core/CEngineCall.h"

namespace ozcore {

CFilterList* CFilterList::Create(std::vector<Ovalith::CBasePtr<CFilter>> filters) {
  return new CFilterList(std::move(filters));
}

std::int32_t CFilterList::GetCount() noexcept {
  return static_cast<std::int32_t>(m_filters.size());
}

HVServices::HVResult CFilterList::GetItem(std::int32_t index, Refloom::IFilter** filter) noexcept {
  if (!filter) return CEngineCall::Fail(HVServices::kErrNullParameter, "No filter out.");
  *filter = nullptr;
  // Both ends are tested before the cast below, which would turn a negative index into a huge one.
  // With three filters, 0 to 2 pass.
  if (index < 0 || index >= GetCount())
    return CEngineCall::Fail(HVServices::kErrMemory, "No filter at " + std::to_string(index) + ".");
  CFilter* item = m_filters[static_cast<std::size_t>(index)].get();
  item->AddRef();
  *filter = item;
  return HVServices::kNoError;
}

}  // namespace ozcore
