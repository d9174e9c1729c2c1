/*
 * Hands out a term list's name through the caller's string pointer, from the info the object was
 * made with.
 */
#include "engine/src/services/library/CTermList.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CTermList.h"

#include "engine/src/services/core/CEngineCall.h"

namespace ozcore {

HVServices::HVResult CTermList::GetName(HVServices::IString** name) noexcept {
  return CEngineCall::Run([&] { return CEngineCall::SetString(name, m_info.name); });
}

}  // namespace ozcore
