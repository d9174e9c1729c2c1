#pragma once

#include "app/sync/Window/AccountDialog.h"

// The online-account window, in its sign-up or its update form.
class ozwrController : public AccountDialog {
 public:
  ozwrController() : AccountDialog(pf::String(u"Online Account")) {}

  void setSignupMode() {
    m_signup = true;
    setTitle(pf::String(u"Sign Up"));
  }
  void setUpdateMode() {
    m_signup = false;
    setTitle(pf::String(u"Update Account"));
  }
  bool isSignupMode() const { return m_signup; }

 private:
  bool m_signup = false;
};
