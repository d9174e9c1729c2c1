#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IDatabase;
class IWideString;
}  // namespace HVServices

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
  // A term of the field as an index lists it: a person's name as "Family, Given" (a name
  // ending in a comma, a body's, stays whole). No text comes back (null) when the field's
  // terms are used as they are. The library may be null.
  [[nodiscard]] virtual HVServices::HVResult TransformTermText(
      HVServices::IDatabase* library, HVServices::FieldID field, const wchar_t* text,
      HVServices::IWideString** result) noexcept = 0;
  // A sort key of an output style (its numbering, and the bibliography's own keys) as the
  // field a record list sorts by, and back; 0 when there is none (the caller keeps the id).
  [[nodiscard]] virtual HVServices::HVResult MapStyleSortField(
      HVServices::FieldID styleField, HVServices::FieldID* field) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult MapSortFieldToStyle(
      HVServices::FieldID field, HVServices::FieldID* styleField) noexcept = 0;
  // The locales whose collation sorts can ask for, by index: a name to show and the
  // locale's identifier (each the caller's, one reference).
  [[nodiscard]] virtual std::int32_t GetLocaleCount() noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetLocale(
      std::int32_t index, HVServices::IWideString** name,
      HVServices::IWideString** identifier) noexcept = 0;
};

}  // namespace Refloom
