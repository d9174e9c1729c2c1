#pragma once

#include "pf/NotificationObservation.h"
#include "pf/Ref.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/WindowController.h"

class COZWParams;

// Asks for the online account's e-mail address and password, with a link to the account
// site's forgotten-password page and a Sign Up button for the account web dialog. Built
// in code; its window's nib name is "syncActivationDlg".
class SyncActivationDlg : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "syncActivationDlg";
  // The line above the fields.
  static constexpr const char* kSignInMessage =
      "Sync needs your online account. Sign in with its e-mail address and password, or sign "
      "up for an account.";

  SyncActivationDlg();
  ~SyncActivationDlg() override;

  void setParams(COZWParams* params) { m_params = params; }
  // Fills the fields from the parameters.
  void awakeFromNib() override;
  // True when confirmed: the parameters then hold the two fields and are valid. Cancel
  // leaves them untouched.
  bool doModal();

  void onOK(pf::Object* sender);
  void onCancel(pf::Object* sender);
  void onSignUp(pf::Object* sender);

  pf::Ref<pf::TextView> fldMessage;
  pf::Ref<pf::TextField> fldEmail, fldPassword, fldLinkForgotPass;
  pf::Ref<pf::Button> btnSignUp, btnOK, btnCancel;

  const pf::MethodTable& methods() const override;

 private:
  void endDialog(long code);

  COZWParams* m_params = nullptr;
  bool m_closing = false;
  bool m_running = false;
  pf::Ref<pf::NotificationObservation> m_closeObserver;
};
