#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Ovalith {

// What template text needs of the storage engine: reference types with their fields and
// names (by the engine's global ids), and the maps between the engine's ids and the local
// numbers a style stores. The application answers it through the engine's reference-type
// and transform services; failures of the engine are thrown as its short code (an int).
class IStyleFieldCatalog {
 public:
  struct Field {
    std::int32_t globalId;
    std::wstring name;
  };

  virtual ~IStyleFieldCatalog() = default;

  // The fields of a type in the engine's order. Throws when the type cannot be had; a
  // failure while the fields are listed ends the list where it stands.
  virtual std::vector<Field> TypeFields(std::int32_t globalType) = 0;
  // Throws when the type or its name cannot be had.
  virtual std::wstring TypeName(std::int32_t globalType) = 0;
  // None when the type does not use the field; throws for other failures.
  virtual std::optional<std::wstring> FieldName(std::int32_t globalType,
                                                std::int32_t globalField) = 0;
  // 0 when there is no such type or field.
  virtual std::int32_t LocalToGlobalType(std::int32_t local) = 0;
  virtual std::int32_t GlobalToLocalType(std::int32_t global) = 0;
  virtual std::int32_t GlobalToLocalField(std::int32_t global) = 0;
  virtual std::int32_t LocalToGlobalField(std::int32_t local) = 0;
};

}  // namespace Ovalith
