/*
 * Passes the application's registrations on to the request, which holds the tables, checks the
 * arguments and decides the result code; nothing is stored here.
 */
#include "engine/src/services/core/CRegisterService.h"

#include "engine/src/services/core/CRegisterService.h"
#include "engine/src/services/core/CRequest.h"

#include "engine/src/services/core/CRequest.h"

namespace ozcore {

HVServices::HVResult CRegisterService::RegisterService(std::int32_t id,
                                                       Ovalith::IBase* object) noexcept {
  return m_request.Register(id, object);
}

HVServices::HVResult CRegisterService::RegisterFactory(std::int32_t id,
                                                       HVServices::ObjectFactory factory) noexcept {
  return m_request.RegisterFactory(id, factory);
}

}  // namespace ozcore
