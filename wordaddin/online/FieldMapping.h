#pragma once

#include <cstdint>

// The record XML and the online library number fields and reference types with global
// numbers; the product numbers them its own way. Each answer is one bounds test and one look-up.
namespace WT {

struct MapField {
  // The product field of a global field id; 0 when there is none.
  static std::int32_t GlobaltoOZ(std::int32_t id);
  // The global field of a product field (16386, the record number, is 2); 0 when none.
  static std::int32_t OZtoGlobal(std::int32_t id);

  static const std::int32_t GlobalToOZFieldMap[73];
  static const std::int32_t OZToGlobalFieldMap[66];
};

struct MapRefType {
  // The product reference type of a global one; -1 when there is none.
  static std::int32_t GlobaltoOZ(std::int32_t type);
  static bool IsGlobalRefType(std::int32_t type);
  // The global reference type of a product one; 0 outside the table.
  static std::int32_t OZtoGlobal(std::int32_t type);
  static bool IsOZRefType(std::int32_t type);

  static const std::int16_t GlobalToOZReftypeMap[69];
  static const std::int32_t OZToGlobalReftypeMap[58];
};

}  // namespace WT
