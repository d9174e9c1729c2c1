#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

// A wide text (32-bit characters) handed across the boundary.
class IWideString : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVResult assign(const wchar_t* text) noexcept = 0;  // null: empty
  virtual const wchar_t* c_str() noexcept = 0;
  virtual std::int64_t length() noexcept = 0;  // in characters
};

}  // namespace HVServices
