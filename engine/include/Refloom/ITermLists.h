#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace Refloom {

class ITermList;

// The term lists of a library, in a stable order. Names are wide text.
class ITermLists : public Ovalith::IBase {
 public:
  // kErrTermExists when a list has the name; the last argument is 0.
  [[nodiscard]] virtual HVServices::HVResult CreateTermList(const wchar_t* name, bool journalList,
                                                            std::int32_t reserved) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult DeleteTermList(const wchar_t* name) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Reserved6() noexcept {
    return HVServices::kErrNotImplemented;
  }
  virtual std::int16_t GetCount() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetTermList(std::int16_t index,
                                                         ITermList** list) noexcept = 0;
  // kErrNoProperty when no list has the name.
  [[nodiscard]] virtual HVServices::HVResult FindTermList(const wchar_t* name,
                                                          ITermList** list) noexcept = 0;
  // The list linked to a field; non-zero when none is.
  [[nodiscard]] virtual HVServices::HVResult GetLinkedTermList(HVServices::FieldID field,
                                                               ITermList** list) noexcept = 0;
  // Room a field-id array needs for any list's linked fields.
  virtual std::int16_t GetMaxLinkedFields() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult UnlinkField(std::int32_t field) noexcept = 0;
};

}  // namespace Refloom
