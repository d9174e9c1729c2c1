#include "app/core/Controllers/CGeneralController.h"

#include "app/core/Controllers/CControllerNotifier.h"

namespace Controller {

CGeneralController::~CGeneralController() {
  if (m_registeredBroadcaster != 0) {
    CControllerNotifier::Disconnect(this, m_registeredBroadcaster);
  }
}

bool CGeneralController::MessageFilter(std::int64_t code, ParameterVector* params, bool defer,
                                       std::int64_t& result) {
  if (code < kFirstBroadcastCode) return false;
  result = CControllerNotifier::Broadcast(this, code, params);
  return true;
}

bool CGeneralController::ClickEx(std::int64_t part, std::int64_t second, std::int64_t subPart,
                                 bool flag) {
  return Click(part, subPart, flag);
}

bool CGeneralController::Listen(std::int64_t code) {
  m_registeredBroadcaster = GetBroadcaster();
  return CControllerNotifier::Listen(this, code);
}

void CGeneralController::TuneOut(std::int64_t code) {
  CControllerNotifier::TuneOut(this, code);
}

}  // namespace Controller
