#include "formats/stylefile/GenericFieldCatalog.h"

#include "formats/stylefile/BibStyleRec.h"
#include "formats/stylefile/StyleFieldNumbers.h"

namespace Ovalith {

namespace {

constexpr int kNoSuchType = 23008;

}  // namespace

std::vector<IStyleFieldCatalog::Field> GenericFieldCatalog::TypeFields(std::int32_t globalType) {
  if (globalType != kGenericType) throw kNoSuchType;
  std::vector<Field> fields;
  for (const StyleFields::StyleField& f : StyleFields::AllStyleFields())
    if (f.local != FieldIDs::kRecordNumber) fields.push_back({f.global, f.name});
  return fields;
}

std::wstring GenericFieldCatalog::TypeName(std::int32_t globalType) {
  if (globalType != kGenericType) throw kNoSuchType;
  return L"Generic";
}

std::optional<std::wstring> GenericFieldCatalog::FieldName(std::int32_t globalType,
                                                           std::int32_t globalField) {
  if (globalType != kGenericType) throw kNoSuchType;
  for (const Field& f : TypeFields(globalType))
    if (f.globalId == globalField) return f.name;
  return std::nullopt;
}

std::int32_t GenericFieldCatalog::LocalToGlobalType(std::int32_t local) {
  return local == kGenericTemplate ? kGenericType : 0;
}

std::int32_t GenericFieldCatalog::GlobalToLocalType(std::int32_t global) {
  return global == kGenericType ? kGenericTemplate : 0;
}

std::int32_t GenericFieldCatalog::GlobalToLocalField(std::int32_t global) {
  return StyleFields::GlobalToLocalField(global);
}

std::int32_t GenericFieldCatalog::LocalToGlobalField(std::int32_t local) {
  return StyleFields::LocalToGlobalField(local);
}

}  // namespace Ovalith
