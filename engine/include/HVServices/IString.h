#pragma once

#include <cstdint>

#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {

// An 8-bit text (UTF-8 unless a method says otherwise) handed across the
// boundary; out-parameters of this type carry one reference.
class IString : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVResult assign(const char* text) noexcept = 0;  // null: empty
  virtual const char* c_str() noexcept = 0;    // terminated, valid until the next assign
  virtual std::int64_t length() noexcept = 0;  // in bytes
};

}  // namespace HVServices
