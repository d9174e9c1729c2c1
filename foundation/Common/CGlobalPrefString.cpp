#include "foundation/Common/CGlobalPrefString.h"

namespace Common {

CGlobalPrefString::CGlobalPrefString(const wchar_t*, const wchar_t* section, const wchar_t* key,
                                     const wchar_t* def, const wchar_t*, const wchar_t*)
    : CPrefString(section, key, def) {}

}  // namespace Common
