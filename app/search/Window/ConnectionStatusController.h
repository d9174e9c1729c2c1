#pragma once

#include <cstdint>

#include "pf/Ref.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Responder.h"

namespace pf {
class MenuItem;
class Notification;
class PopUpButton;
class TextView;
class Window;
}  // namespace pf

// The connection status window of online searches: the online search manager's status log
// or the raw records the catalogues sent, refreshed while a search runs. One shared
// instance; the Tools menu's item shows and hides the window.
class ConnectionStatusController : public pf::Responder {
 public:
  static constexpr const char* kNibName = "ConnectionStatusWindow";
  // The File menu's item (the main menu's second) that closes the front window.
  static constexpr long kCloseItemTag = 4;

  // The current runtime's instance, made on first use.
  static ConnectionStatusController& shared();
  ConnectionStatusController();
  ~ConnectionStatusController() override;

  // "Hide Connection Status" closes and forgets the window; any other title opens it (a
  // failed load is logged and the rest goes on).
  void OnShowConnectionStatus(pf::Object* sender);
  // Shows the text the pop-up names when its length changed since it was last shown (or
  // the pop-up names another text).
  void OnUpdateStatus(pf::Object* sender);
  void doWindowWillClose(const pf::Notification& notification);
  void windowDidBecomeMain(const pf::Notification& notification);
  void windowDidResignMain(const pf::Notification& notification);
  bool validateMenuItem(pf::MenuItem& item);

  pf::Window* connectionStatusWindow() const { return m_window.get(); }
  pf::PopUpButton* statusType() const { return m_statusType.get(); }
  pf::TextView* statusMsg() const { return m_statusMsg.get(); }
  std::uint64_t statusLength() const { return m_nStatusLength; }

  static bool buildWindow(pf::NibContext& nib);

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  bool isStatusWindow(const pf::Notification& notification) const;
  void retitleCloseItem(const char* key);

  // Kept from the load until the window closes (the platform's windows do not keep
  // themselves).
  pf::Ref<pf::Window> m_window;
  pf::Ref<pf::PopUpButton> m_statusType;
  pf::Ref<pf::TextView> m_statusMsg;
  std::uint64_t m_nStatusLength = 0;
  long m_shownType = -1;  // the pop-up's index when the text was last shown
};
