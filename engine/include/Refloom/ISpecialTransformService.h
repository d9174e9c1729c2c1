#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IWideString;
}

namespace Refloom {

// Extension 110: id maps between global and output-style-local numbers, text
// transforms and character folding.
class ISpecialTransformService : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult GlobalToLocalFieldID(
      HVServices::FieldID global, HVServices::FieldID* local) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult LocalToGlobalFieldID(
      HVServices::FieldID local, HVServices::FieldID* global) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GlobalToLocalRefType(
      HVServices::ReferenceTypeID global, HVServices::ReferenceTypeID* local) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult LocalToGlobalRefType(
      HVServices::ReferenceTypeID local, HVServices::ReferenceTypeID* global) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Reserved8() noexcept {
    return HVServices::kErrNotImplemented;
  }
  // Code 0: the first author of an author line in its display form.
  [[nodiscard]] virtual HVServices::HVResult TransformText(
      std::int32_t code, const wchar_t* text, std::int32_t options,
      HVServices::IWideString** result) noexcept = 0;
  // A character without case and diacritics (é and E both give e).
  [[nodiscard]] virtual HVServices::HVResult FoldCharacter(wchar_t character,
                                                           wchar_t* folded) noexcept = 0;
  // The locales whose collation sorts can ask for, by index: a name to show and the
  // locale's identifier (each the caller's, one reference).
  [[nodiscard]] virtual std::int32_t GetLocaleCount() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetLocale(
      std::int32_t index, HVServices::IWideString** name,
      HVServices::IWideString** identifier) noexcept = 0;
};

}  // namespace Refloom
