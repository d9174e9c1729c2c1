#pragma once

#include <cstdint>
#include <string>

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
  // Whether a proxy's password is kept in the keychain; shown for a proxy only, off unless
  // the user chose it before.
  pf::Ref<pf::Button> rememberButton;

  const pf::MethodTable& methods() const override;

 private:
  bool m_bOk = false;
};

// Asks the user for a proxy's user name and password in the dialog, on the main thread
// while the calling thread waits (texts in UTF-8). True when the user confirmed: the user
// name and password are then filled in, and remember says whether the user asked for them
// to be kept (its value on entry is the box's first state). Cancel leaves all three as they
// were. The port and the current user name and password are not shown.
bool GetAuthorization(const std::string& realm, const std::string& host, int port,
                      const std::string& currentUser, const std::string& currentPassword,
                      std::string& user, std::string& password, bool& remember);
