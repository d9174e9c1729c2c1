#pragma once

#include "formats/stylefile/IStyleFieldCatalog.h"

namespace Ovalith {

// A catalog without the engine: the generic reference type (local 31) alone, with the field
// names and numbers of StyleFieldNumbers.h. Serves tools and tests that show or write
// templates by their generic names.
class GenericFieldCatalog : public IStyleFieldCatalog {
 public:
  std::vector<Field> TypeFields(std::int32_t globalType) override;
  std::wstring TypeName(std::int32_t globalType) override;
  std::optional<std::wstring> FieldName(std::int32_t globalType, std::int32_t globalField) override;
  std::int32_t LocalToGlobalType(std::int32_t local) override;
  std::int32_t GlobalToLocalType(std::int32_t global) override;
  std::int32_t GlobalToLocalField(std::int32_t global) override;
  std::int32_t LocalToGlobalField(std::int32_t local) override;
};

}  // namespace Ovalith
