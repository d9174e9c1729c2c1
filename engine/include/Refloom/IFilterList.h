#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace Refloom {

class IFilter;

// The files of a content folder, each as an object read for listing only.
class IFilterList : public Ovalith::IBase {
 public:
  virtual std::int32_t GetCount() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetItem(std::int32_t index,
                                                     IFilter** filter) noexcept = 0;
};

}  // namespace Refloom
