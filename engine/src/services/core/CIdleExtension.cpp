#include "engine/src/services/core/CIdleExtension.h"

#include <utility>

#include "HVServices/ResultCodes.h"

namespace ozcore {

void CIdleExtension::AddHandler(Handler handler) {
  m_handlers.push_back(std::move(handler));
}

HVServices::HVResult CIdleExtension::OnIdle() noexcept {
  HVServices::HVResult result = HVServices::kNoError;
  // Index loop: a handler may add another one.
  for (std::size_t i = 0; i < m_handlers.size(); ++i) {
    try {
      m_handlers[i]();
    } catch (...) {
      // One part failing its slice must not starve the others.
      result = HVServices::kErrGeneric;
    }
  }
  return result;
}

}  // namespace ozcore
