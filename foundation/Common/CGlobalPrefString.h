#pragma once

#include "foundation/Common/CPrefString.h"

namespace Common {

// A CPrefString declared with a group name and two further texts, none of
// which is stored or used: it reads and writes exactly like its base.
class CGlobalPrefString : public CPrefString {
 public:
  CGlobalPrefString(const wchar_t* group, const wchar_t* section, const wchar_t* key,
                    const wchar_t* def, const wchar_t* extra1 = nullptr,
                    const wchar_t* extra2 = nullptr);
  using CPrefString::operator=;
};

}  // namespace Common
