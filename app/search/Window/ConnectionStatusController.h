#pragma once

#include "pf/Ref.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Responder.h"
#include "pf/ui/WindowController.h"

// The connection-status window of online searches; one shared instance.
class ConnectionStatusController : public pf::Responder {
 public:
  static constexpr const char* kNibName = "ConnectionStatusWindow";

  // The current runtime's instance, made on first use.
  static ConnectionStatusController& shared();

  // Shows the connection-status window.
  void OnShowConnectionStatus(pf::Object* sender);
  pf::WindowController* windowController() const { return m_windowController.get(); }

  static bool buildWindow(pf::NibContext& nib);

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::Ref<pf::WindowController> m_windowController;
};
