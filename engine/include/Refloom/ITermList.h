#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IString;
}

namespace Refloom {

// One term list of a library.
class ITermList : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult GetName(HVServices::IString** name) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Reserved5() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved6() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved7() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved8() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved9() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved10() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved11() noexcept { return 23004; }
  [[nodiscard]] virtual HVServices::HVResult Reserved12() noexcept { return 23004; }
  virtual std::int64_t GetTermCount() noexcept = 0;
};

}  // namespace Refloom
