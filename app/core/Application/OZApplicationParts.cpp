/*
 * Obtains the parts from the current pf runtime, giving it a factory that makes an empty set.
 */
#include "app/core/Application/OZApplicationParts.h"

#include "pf/Runtime.h"

namespace Refloom {

OZApplicationParts& OZApplicationParts::shared() {
  return pf::Runtime::current().obtain<OZApplicationParts>(
      [] { return std::make_shared<OZApplicationParts>(); });
}

}  // namespace Refloom
