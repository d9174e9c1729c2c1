#pragma once

#include <vector>

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IFilterList.h"
#include "engine/src/services/import/CFilter.h"

namespace ozcore {

// The filters of a folder, read once when the list is made.
class CFilterList : public Ovalith::CBaseObject<Refloom::IFilterList> {
 public:
  static CFilterList* Create(std::vector<Ovalith::CBasePtr<CFilter>> filters);

  std::int32_t GetCount() noexcept override;
  HVServices::HVResult GetItem(std::int32_t index, Refloom::IFilter** filter) noexcept override;

 private:
  explicit CFilterList(std::vector<Ovalith::CBasePtr<CFilter>> filters)
      : m_filters(std::move(filters)) {}

  std::vector<Ovalith::CBasePtr<CFilter>> m_filters;
};

}  // namespace ozcore
