#pragma once

#include <memory>
#include <string>

#include "Coreshelf/OZHelpWindowAccess.h"
#include "pf/EventMonitor.h"
#include "pf/MethodTable.h"
#include "pf/Notification.h"
#include "pf/Object.h"
#include "pf/Ref.h"

// Opens the application's help book: its contents, or the page of the window the user
// works in. A window names its help topic with `secretIdentity` (else its controller,
// else its title); the topic maps to an anchor through the string table "ContextMap"
// ("TOC" stands for the contents). F1, the context-help notification and help buttons
// all end in onHelpbutton. One shared instance per runtime.
class OZHelpContext : public pf::Object {
 public:
  // The name of the notification that context-help mode was activated.
  static constexpr const char* ContextHelpModeActivatedNotification = "pf.ContextHelpModeActivated";

  static OZHelpContext& shared();
  // Makes the shared instance, or answers the existing one.
  static pf::Ref<OZHelpContext> init();

  OZHelpContext();  // use init() or shared()
  ~OZHelpContext() override;

  // Opens the book at its contents; false when nothing on the desktop showed it (the
  // caller tells the user).
  bool onHelpContents();
  // Opens the help for the key (else main) window, and when nothing on the desktop shows
  // it lets the window layer say so; false when there is no window or no topic.
  bool onHelpbutton();
  void onHelpNotification(pf::Notification* notification);

  // Where windows come from: the window layer installs its access here.
  void setWindowAccess(std::shared_ptr<OZHelpWindowAccess> access) {
    windowAccess_ = std::move(access);
  }

  const pf::Ref<pf::EventMonitor>& eventMonitor() const { return _eventMonitor; }
  const pf::MethodTable& methods() const override;

 private:
  void setUp();

  pf::Ref<pf::EventMonitor> _eventMonitor;
  std::shared_ptr<OZHelpWindowAccess> windowAccess_;
};
