#include "services/CTermList.h"

#include "services/CEngineCall.h"

namespace ozcore {

HVServices::HVResult CTermList::GetName(HVServices::IString** name) noexcept {
  return CEngineCall::Run([&] { return CEngineCall::SetString(name, m_info.name); });
}

}  // namespace ozcore
