#pragma once

#include "foundation/Common/CPrefBool.h"

namespace Common {

// A CPrefBool declared with a group name that is neither stored nor used.
class CGlobalPrefBool : public CPrefBool {
 public:
  CGlobalPrefBool(const wchar_t* group, const wchar_t* section, const wchar_t* key, bool def);
  using CPrefBool::operator=;
};

}  // namespace Common
