#pragma once

#include <cstdint>

#include "HVServices/IRecordList.h"
#include "HVServices/ResultCodes.h"

namespace HVServices {

class IString;

// A group of a library: its members through the record-list operations, then
// its own. Types: 2 automatic or rule, 3 custom, 4 smart, 5 web, 6 online,
// 7 Find Full Text, 8 combination, 9 shared placeholder.
class IGroup : public IRecordList {
 public:
  // Decimal text, 100 or above.
  [[nodiscard]] virtual HVResult GetID(IString** id) noexcept = 0;
  [[nodiscard]] virtual HVResult GetName(IString** name) noexcept = 0;  // UTF-8
  [[nodiscard]] virtual HVResult GetType(std::int32_t* type) noexcept = 0;
  [[nodiscard]] virtual HVResult SetName(const char* name) noexcept = 0;
  [[nodiscard]] virtual HVResult Reserved25() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved26() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved27() noexcept { return kErrNotImplemented; }
  [[nodiscard]] virtual HVResult Reserved28() noexcept { return kErrNotImplemented; }
  // Properties such as "ICON", "RuleCallback", "AutoHide", "Hint", "SEARCH".
  // kErrNoProperty when absent.
  [[nodiscard]] virtual HVResult GetProperty(const char* name, IString** value) noexcept = 0;
  // A null value removes the property.
  [[nodiscard]] virtual HVResult SetProperty(const char* name, const char* value) noexcept = 0;
};

}  // namespace HVServices
