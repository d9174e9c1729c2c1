#pragma once

#include "formats/stylefile/IStyleFieldCatalog.h"

// The field names of template text from the loaded engine: every reference type with its
// fields and their labels from the reference-type service, the numbers a style stores from
// the transform service. Without the engine there is no type: fetching one throws
// kErrNotImplemented and every number maps to 0.
class EngineFieldCatalog : public Ovalith::IStyleFieldCatalog {
 public:
  std::vector<Field> TypeFields(std::int32_t globalType) override;
  std::wstring TypeName(std::int32_t globalType) override;
  std::optional<std::wstring> FieldName(std::int32_t globalType, std::int32_t globalField) override;
  std::int32_t LocalToGlobalType(std::int32_t local) override;
  std::int32_t GlobalToLocalType(std::int32_t global) override;
  std::int32_t GlobalToLocalField(std::int32_t global) override;
  std::int32_t LocalToGlobalField(std::int32_t local) override;
};
