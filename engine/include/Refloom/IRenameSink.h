#pragma once

#include <cstdint>

#include "HVServices/Types.h"

namespace HVServices {
class IWideStringList;
}

namespace Refloom {

// The program's side of renaming an attached file after its reference: the
// plain texts of the reference's fields. Lives for one engine call.
class IRenameSink {
 public:
  // One text per field id, in order (empty for a field the reference lacks).
  [[nodiscard]] virtual HVServices::HVResult GetFields(
      const HVServices::FieldID* ids, std::int32_t count,
      HVServices::IWideStringList** texts) noexcept = 0;

 protected:
  ~IRenameSink() = default;
};

}  // namespace Refloom
