#pragma once

#include <cstdint>

#include "pf/ole/Types.h"

namespace pf::ole {

struct SafeArrayBound {
  std::uint32_t elements = 0;
  std::int32_t lowerBound = 0;
};

// A one-dimensional array of automation values whose elements are owned by
// the array (strings freed, variants cleared, objects released on destroy).
struct SafeArray {
  std::uint16_t dimensions = 1;
  VarType type = VT_EMPTY;  // element type
  std::uint32_t elementSize = 0;
  std::uint32_t locks = 0;
  void* data = nullptr;
  SafeArrayBound bound;

  // Zero-filled elements; null for an unsupported element type, a dimension
  // count other than 1, or no memory.
  [[nodiscard]] static SafeArray* create(VarType type, std::uint32_t dimensions,
                                         const SafeArrayBound* bounds);
  [[nodiscard]] static SafeArray* createVector(VarType type, std::int32_t lowerBound,
                                               std::uint32_t elements);
  // Frees the elements and the array; refused while the data is accessed.
  [[nodiscard]] static HResult destroy(SafeArray* array);
  [[nodiscard]] static HResult copy(const SafeArray* source, SafeArray** out);

  [[nodiscard]] static HResult accessData(SafeArray* array, void** out);
  [[nodiscard]] static HResult unaccessData(SafeArray* array);

  static std::uint32_t dimensionCount(const SafeArray* array);
  static std::uint32_t elementSizeOf(const SafeArray* array);
  [[nodiscard]] static HResult lowerBoundOf(const SafeArray* array, std::uint32_t dimension,
                                            std::int32_t* out);
  [[nodiscard]] static HResult upperBoundOf(const SafeArray* array, std::uint32_t dimension,
                                            std::int32_t* out);
  [[nodiscard]] static HResult elementType(const SafeArray* array, VarType* out);

  // Bytes of one element of the type; 0 when arrays of it are not supported.
  static std::uint32_t sizeOfElement(VarType type);
};

}  // namespace pf::ole
