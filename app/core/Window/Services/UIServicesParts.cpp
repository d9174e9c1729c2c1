/*
 * Hands out the current runtime's table of subsystem entries, which starts with every entry empty.
 */
#include "app/core/Window/Services/UIServicesParts.h"

#include <memory>

#include "pf/Runtime.h"

namespace Refloom {

UIServicesParts& UIServicesParts::shared() {
  return pf::Runtime::current().obtain<UIServicesParts>(
      [] { return std::make_shared<UIServicesParts>(); });
}

}  // namespace Refloom
