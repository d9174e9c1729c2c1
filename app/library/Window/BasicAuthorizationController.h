#pragma once

#include <cstdint>

#include "pf/Ref.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

// The dialog that asks for the user name and password a web site or a proxy wants, naming
// the address and realm it gave. OK answers true, Cancel false; the caller reads the fields.
class BasicAuthorizationController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "BasicAuthorizationDialog";
  // The kinds of asker.
  static constexpr std::int64_t kWebSite = 1;
  static constexpr std::int64_t kProxy = 2;

  BasicAuthorizationController();
  ~BasicAuthorizationController() override;

  bool showBasicAuthorizationDialog_szAddress_szRealm(std::int64_t kind, const wchar_t* address,
                                                      const wchar_t* realm);
  void onOKButton(pf::Object* sender);
  void onCancelButtton(pf::Object* sender);

  pf::Ref<pf::TextField> userNameField, passwordField, addressField, realmField, explanationField,
      addressLabelField;

  const pf::MethodTable& methods() const override;

 private:
  bool m_bOk = false;
};
