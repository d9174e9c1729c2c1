/*
 * Connects a controller to the message bus and to the window side. High message codes leave
 * through the bus, and Listen records its broadcaster so that destruction can undo the membership.
 * Dialog requests travel as a vector whose first value is the dialog id, checked before anything
 * is sent.
 */
#include "app/core/Controllers/CGeneralController.h"

#include <string>

#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/CControllerNotifier.h"
#include "app/core/Controllers/DialogIds.h"
#include "foundation/Common/CaughtFailure.h"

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
  // Kept for the destructor, which disconnects under this value without asking GetBroadcaster
  // again.
  m_registeredBroadcaster = GetBroadcaster();
  return CControllerNotifier::Listen(this, code);
}

void CGeneralController::TuneOut(std::int64_t code) {
  CControllerNotifier::TuneOut(this, code);
}

std::int64_t CGeneralController::send_show_dialog(std::int64_t dialog) {
  return send_show_dialog(ShowDialogMsg{dialog, this});
}

std::int64_t CGeneralController::send_dialog_request(ParameterVector& values) {
  try {
    // The empty test comes first, so values[0] is read only when it exists.
    if (values.empty() || !DialogId::IsBuilt(values[0])) {
      // Asking the window would show nothing; the user learns why nothing happens.
      std::int32_t result = 0;
      (void)DisplayError(std::wstring(DialogId::kNotBuiltMessage), result, 0);
      return 0;
    }
    return Message(WindowMsg::kShowDialog, &values, false);
  } catch (...) {
    // A throw from the check, the error display or the message ends here and gives the same 0 as a
    // refusal.
    Common::LogCaught();
    return 0;
  }
}

}  // namespace Controller
