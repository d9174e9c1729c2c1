#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IWideString;
}

namespace Refloom {

// An import filter or connection file open in the engine: every setting is a
// parameter addressed by id and modifier, its value text (integers in decimal).
// Modifier 0 addresses a single value; list elements are addressed by index, by
// field id, or by (index << 16) | reference type.
class IFilter : public Ovalith::IBase {
 public:
  // 0 and the value; a non-zero code when the parameter has no value.
  [[nodiscard]] virtual HVServices::HVResult GetParam(std::int32_t id, std::int32_t modifier,
                                                      HVServices::IWideString** value) noexcept = 0;
  // Stores the value in the object, not in its file.
  [[nodiscard]] virtual HVServices::HVResult SetParam(std::int32_t id, std::int32_t modifier,
                                                      const wchar_t* value) noexcept = 0;
};

}  // namespace Refloom
