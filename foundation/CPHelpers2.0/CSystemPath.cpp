/*
 * Builds a well-known folder's path by having _CNativePath fill the new object.
 */
#include "foundation/CPHelpers2.0/CSystemPath.h"

#include "foundation/CPHelpers2.0/_CNativePath.h"

namespace Ovalith::CP {

CSystemPath::CSystemPath(pathType type) {
  Private::_CNativePath::get_system_path(type, *this);
}

}  // namespace Ovalith::CP
