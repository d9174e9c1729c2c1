#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace Refloom {

class ITermList;

// The term lists of a library, in a stable order.
class ITermLists : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult Reserved4() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved5() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved6() noexcept { return 23004; }
  virtual std::int16_t GetCount() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetTermList(std::int16_t index,
                                                         ITermList** list) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Reserved9() noexcept { return 23004; }
  // The list linked to a field; non-zero when none is.
  [[nodiscard]] virtual HVServices::HVResult GetLinkedTermList(HVServices::FieldID field,
                                                               ITermList** list) noexcept = 0;
};

}  // namespace Refloom
