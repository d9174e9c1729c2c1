#pragma once

#include <string>

#include "Refloom/ISpecialTransformService.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

class CReferenceTypeService;

// Extension 110: output-style numbering of types and fields, the name
// transform and character folding.
class CTransformService : public CEngineObject<Refloom::ISpecialTransformService> {
 public:
  explicit CTransformService(CReferenceTypeService& types) : m_types(types) {}

  HVServices::HVResult GlobalToLocalFieldID(HVServices::FieldID global,
                                            HVServices::FieldID* local) noexcept override;
  HVServices::HVResult LocalToGlobalFieldID(HVServices::FieldID local,
                                            HVServices::FieldID* global) noexcept override;
  HVServices::HVResult GlobalToLocalRefType(HVServices::ReferenceTypeID global,
                                            HVServices::ReferenceTypeID* local) noexcept override;
  HVServices::HVResult LocalToGlobalRefType(HVServices::ReferenceTypeID local,
                                            HVServices::ReferenceTypeID* global) noexcept override;
  HVServices::HVResult TransformText(std::int32_t code, const wchar_t* text, std::int32_t options,
                                     HVServices::IWideString** result) noexcept override;
  HVServices::HVResult FoldCharacter(wchar_t character, wchar_t* folded) noexcept override;
  HVServices::HVResult TransformTermText(HVServices::IDatabase* library, HVServices::FieldID field,
                                         const wchar_t* text,
                                         HVServices::IWideString** result) noexcept override;
  HVServices::HVResult MapStyleSortField(HVServices::FieldID styleField,
                                         HVServices::FieldID* field) noexcept override;
  HVServices::HVResult MapSortFieldToStyle(HVServices::FieldID field,
                                           HVServices::FieldID* styleField) noexcept override;
  std::int32_t GetLocaleCount() noexcept override;
  HVServices::HVResult GetLocale(std::int32_t index, HVServices::IWideString** name,
                                 HVServices::IWideString** identifier) noexcept override;

  // Code 0: the family name of the first author of an author text (one author
  // per line; "Family, Given" or "Given Family"; a corporate author ending in
  // a comma is kept whole).
  static std::wstring FirstAuthorName(std::wstring_view authors);
  // A name as an index lists it: "Family, Given", white space between words made one space.
  static std::wstring IndexedName(std::wstring_view name);

 private:
  CReferenceTypeService& m_types;
};

}  // namespace ozcore
