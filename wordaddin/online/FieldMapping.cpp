/*
 * Translates field and reference type numbers between the global numbering and the product's
 * through four constant tables indexed by the number itself. Each direction has its own table, so
 * a changed pair has to be edited in both. Numbers outside a table get the "none" answer instead
 * of reading past it.
 */
#include "wordaddin/online/FieldMapping.h"

namespace WT {

// The tables mirror each other: global field 5 gives 17 here, and entry 17 of the reverse table
// gives 5.
const std::int32_t MapField::GlobalToOZFieldMap[73] = {
    0,  1,  16386, 4,  2,  17, 23, 15, 0,  0,  0,  0,  7,  6,  10, 8,  11, 12, 25,
    26, 27, 28,    33, 21, 22, 18, 24, 0,  0,  0,  0,  0,  0,  20, 44, 0,  0,  0,
    9,  5,  34,    3,  0,  16, 14, 19, 29, 32, 31, 30, 35, 36, 37, 38, 39, 40, 41,
    13, 42, 43,    45, 46, 47, 48, 49, 50, 51, 52, 56, 57, 59, 60, 61};

const std::int32_t MapField::OZToGlobalFieldMap[66] = {
    0,  1,  4,  41, 3,  39, 13, 12, 15, 38, 14, 16, 17, 57, 44, 7,  43, 5,  25, 45, 33, 23,
    24, 6,  26, 18, 19, 20, 21, 46, 49, 48, 47, 22, 40, 50, 51, 52, 53, 54, 55, 56, 58, 59,
    34, 60, 61, 62, 63, 64, 65, 66, 67, 0,  0,  0,  68, 69, 0,  70, 71, 72, 0,  0,  0,  0};

// None is -1 here because 0 is a real product type, the one global type 17 maps to.
const std::int16_t MapRefType::GlobalToOZReftypeMap[69] = {
    -1, -1, 13, 12, 17, 7,  1,  18, -1, 6,  3,  -1, 16, 31, 19, -1, -1, 0,  -1, 8,  11, 21, -1,
    5,  -1, 15, 4,  10, 9,  -1, -1, 22, 2,  -1, 37, -1, 20, 25, 26, 27, 14, 23, 24, 28, 29, 30,
    32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57};

const std::int32_t MapRefType::OZToGlobalReftypeMap[58] = {
    17, 6,  32, 10, 26, 23, 9,  5,  19, 28, 27, 20, 3,  2,  40, 25, 12, 4,  7,  14,
    36, 21, 31, 41, 42, 37, 38, 39, 43, 44, 45, 13, 46, 47, 48, 49, 50, 34, 51, 52,
    53, 54, 55, 56, 8,  24, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68};

// Bounds are tested on the value taken as unsigned: a negative one falls outside.
std::int32_t MapField::GlobaltoOZ(std::int32_t id) {
  return static_cast<std::uint32_t>(id) <= 72 ? GlobalToOZFieldMap[id] : 0;
}

std::int32_t MapField::OZtoGlobal(std::int32_t id) {
  // 16386 lies far beyond the table, so it is answered before the bounds test.
  if (id == 16386) return 2;
  // Subtracting 1 as unsigned wraps 0 to the largest value, so only 1 to 65 reach the table.
  return static_cast<std::uint32_t>(id) - 1 < 65 ? OZToGlobalFieldMap[id] : 0;
}

std::int32_t MapRefType::GlobaltoOZ(std::int32_t type) {
  return IsGlobalRefType(type) ? GlobalToOZReftypeMap[type] : -1;
}

// Tests the range only: 8 passes, yet its entry is -1.
bool MapRefType::IsGlobalRefType(std::int32_t type) {
  return static_cast<std::uint32_t>(type) <= 68;
}

std::int32_t MapRefType::OZtoGlobal(std::int32_t type) {
  return IsOZRefType(type) ? OZToGlobalReftypeMap[type] : 0;
}

bool MapRefType::IsOZRefType(std::int32_t type) {
  return static_cast<std::uint32_t>(type) <= 57;
}

}  // namespace WT
