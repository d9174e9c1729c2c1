#pragma once

#include "pf/Ref.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

// The dialog that asks for the user name, password and group of an online library: only
// the fields the request needs can be typed in. OK answers 1, Cancel 0.
class OZRemotePasswordController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "RemotePasswordDialog";

  OZRemotePasswordController();
  ~OZRemotePasswordController() override;

  long showRemotePasswordDialog_bNeedsPwd_bNeedsGroup(bool needsUserName, bool needsPassword,
                                                      bool needsGroup);
  void endWith(pf::Button* sender);

  pf::Ref<pf::TextField> userNameField, passwordField, groupNameField;

  const pf::MethodTable& methods() const override;
};
