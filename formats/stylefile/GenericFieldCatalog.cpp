/*
 * Answers field and type questions for the generic reference type alone, from the fixed table in
 * StyleFields. The listing and naming methods throw an int for another type, whereas the type
 * conversions return 0 and the field conversions pass straight through to the table's own
 * functions.
 */
#include "formats/stylefile/GenericFieldCatalog.h"

#include "HVServices/RefTypeIds.h"
#include "HVServices/ResultCodes.h"
#include "formats/stylefile/BibStyleRec.h"
#include "formats/stylefile/StyleFieldNumbers.h"

namespace Ovalith {

namespace {

using HVServices::RefTypes;

// Thrown as the engine's code for a type it does not know, as an int.
constexpr int kNoSuchType = HVServices::kErrNoProperty;

}  // namespace

std::vector<IStyleFieldCatalog::Field> GenericFieldCatalog::TypeFields(std::int32_t globalType) {
  if (globalType != RefTypes::kGeneric) throw kNoSuchType;
  std::vector<Field> fields;
  // The record number is left out here, and since FieldName searches this list, it finds no name
  // for it either.
  for (const StyleFields::StyleField& f : StyleFields::AllStyleFields())
    if (f.local != FieldIDs::kRecordNumber) fields.push_back({f.global, f.name});
  return fields;
}

std::wstring GenericFieldCatalog::TypeName(std::int32_t globalType) {
  if (globalType != RefTypes::kGeneric) throw kNoSuchType;
  return L"Generic";
}

std::optional<std::wstring> GenericFieldCatalog::FieldName(std::int32_t globalType,
                                                           std::int32_t globalField) {
  // An unknown type throws, but an unknown field of the generic type gives an empty optional;
  // callers must handle the two differently.
  if (globalType != RefTypes::kGeneric) throw kNoSuchType;
  for (const Field& f : TypeFields(globalType))
    if (f.globalId == globalField) return f.name;
  return std::nullopt;
}

std::int32_t GenericFieldCatalog::LocalToGlobalType(std::int32_t local) {
  // 0 stands for no matching type, in both directions.
  return local == kGenericTemplate ? RefTypes::kGeneric : 0;
}

std::int32_t GenericFieldCatalog::GlobalToLocalType(std::int32_t global) {
  return global == RefTypes::kGeneric ? kGenericTemplate : 0;
}

std::int32_t GenericFieldCatalog::GlobalToLocalField(std::int32_t global) {
  return StyleFields::GlobalToLocalField(global);
}

std::int32_t GenericFieldCatalog::LocalToGlobalField(std::int32_t local) {
  return StyleFields::LocalToGlobalField(local);
}

}  // namespace Ovalith
