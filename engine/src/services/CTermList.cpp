/*
 * Hands the list's name out through the caller's string pointer; SetString's result becomes the
 * call's result.
 */
#include "engine/src/services/CTermList.h"

#include "engine/src/services/CEngineCall.h"

namespace ozcore {

HVServices::HVResult CTermList::GetName(HVServices::IString** name) noexcept {
  return CEngineCall::Run([&] { return CEngineCall::SetString(name, m_info.name); });
}

}  // namespace ozcore
