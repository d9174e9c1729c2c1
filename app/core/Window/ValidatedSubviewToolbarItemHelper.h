#pragma once

#include "pf/Notification.h"
#include "pf/Weak.h"
#include "pf/ui/Control.h"
#include "pf/ui/Responder.h"

// Placed beside one control of a pane toolbar: on every idle pass it asks the object that
// would receive the control's action whether the control should be enabled, and with
// autoHide hides it while it is disabled. It stops when the control's window closes.
// A responder only so that a nib awakens it.
class ValidatedSubviewToolbarItemHelper : public pf::Responder {
 public:
  ValidatedSubviewToolbarItemHelper() = default;
  ~ValidatedSubviewToolbarItemHelper() override;

  pf::Control* item() const { return item_.get(); }
  void setItem(pf::Control* control) { item_ = pf::Weak<pf::Control>(control); }
  bool autoHide() const { return autoHide_; }
  void setAutoHide(bool b) { autoHide_ = b; }

  // Starts observing when the item is set: idle passes from anyone, and the closing of the
  // item's window (of any window while the item is in none).
  void awakeFromNib() override;
  void performItemValidation(const pf::Notification& notice);
  void windowWillClose(const pf::Notification& notice);

 private:
  pf::Weak<pf::Control> item_;
  bool autoHide_ = false;
};
