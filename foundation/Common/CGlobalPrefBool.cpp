#include "foundation/Common/CGlobalPrefBool.h"

namespace Common {

CGlobalPrefBool::CGlobalPrefBool(const wchar_t*, const wchar_t* section, const wchar_t* key,
                                 bool def)
    : CPrefBool(section, key, def) {}

}  // namespace Common
