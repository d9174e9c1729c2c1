#pragma once

#include <cstdint>

#include "HVServices/Types.h"

namespace Refloom {

// The duplicate-detection settings that the engine asks the application for.
struct FindDuplicatesSpec {
  static constexpr std::int32_t kMaxFields = 18;

  bool match = false;                           // true: the second choice of the match setting
  std::int32_t count = 0;                       // valid entries of fields, at most kMaxFields
  HVServices::FieldID fields[kMaxFields] = {};  // in the order of "Find Duplicates Fields"
};

}  // namespace Refloom
