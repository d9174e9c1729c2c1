/*
 * Declares the extension through which the application adds objects and factories to the request
 * by id.
 */
#pragma once

#include "HVServices/IRegisterService.h"
#include "engine/src/services/core/CEngineObject.h"

namespace ozcore {

class CRequest;

// Extension 115: the application's services and factories enter the request.
class CRegisterService : public CEngineObject<HVServices::IRegisterService> {
 public:
  explicit CRegisterService(CRequest& request) : m_request(request) {}

  HVServices::HVResult RegisterService(std::int32_t id, Ovalith::IBase* object) noexcept override;
  HVServices::HVResult RegisterFactory(std::int32_t id,
                                       HVServices::ObjectFactory factory) noexcept override;

 private:
  // The request owns this object and so outlives it, which makes a plain reference enough.
  CRequest& m_request;
};

}  // namespace ozcore
