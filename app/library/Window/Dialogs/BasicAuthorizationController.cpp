/*
 * Builds and runs the modal dialog for a user name and password, and offers it to other threads as
 * one blocking call. GetAuthorization moves to the main thread, makes a new dialog, presets the
 * remember box and shows it. The button actions record the answer in m_bOk and end the modal loop,
 * after which the show method hides the window and returns that flag. Only after a true answer are
 * the fields copied out to the caller.
 */
#include "app/library/Window/Dialogs/BasicAuthorizationController.h"

#include "app/core/Common/Text/LocalString.h"
#include "pf/Dispatch.h"
#include "pf/MethodTable.h"
#include "pf/TextConversion.h"
#include "pf/ui/Application.h"
#include "pf/ui/Panel.h"
#include "pf/ui/View.h"

namespace {

// Makes a text field that can't be edited, used for the captions as well as for the address and
// realm.
pf::Ref<pf::TextField> authorizationLabel(const char* id, pf::Rect frame) {
  auto label = pf::make<pf::TextField>(frame);
  label->setIdentifier(id);
  label->setEditable(false);
  return label;
}

}  // namespace

BasicAuthorizationController::BasicAuthorizationController() {
  auto panel = pf::make<pf::Panel>(pf::Rect(0, 0, 420, 230));
  panel->setNibName(kNibName);
  panel->setTitle(Common::localized("Authorization Required"));
  explanationField = authorizationLabel("explanation", pf::Rect(20, 180, 380, 36));
  addressLabelField = authorizationLabel("addressLabel", pf::Rect(20, 150, 110, 22));
  addressField = authorizationLabel("address", pf::Rect(140, 150, 260, 22));
  realmField = authorizationLabel("realm", pf::Rect(140, 122, 260, 22));
  userNameField = pf::make<pf::TextField>(pf::Rect(140, 90, 260, 22));
  userNameField->setIdentifier("userName");
  passwordField = pf::make<pf::TextField>(pf::Rect(140, 60, 260, 22));
  passwordField->setSecure(true);
  passwordField->setIdentifier("password");
  for (const auto& field : {userNameField, passwordField})
    field->setEditable(true);
  rememberButton =
      pf::make<pf::Button>(pf::Rect(140, 40, 260, 18), Common::localized("Remember this password"));
  rememberButton->setButtonType(pf::ButtonType::Switch);
  rememberButton->setIdentifier("remember");
  auto ok = pf::make<pf::Button>(pf::Rect(310, 12, 90, 30), Common::localized("OK"));
  ok->setTarget(this);
  // Buttons find their handlers by this text, so it must match the name registered in methods()
  // letter for letter, including the three t's of "onCancelButtton:" below.
  ok->setAction("onOKButton:");
  // The Return key presses OK; the escape character set on the other button does the same for
  // Cancel.
  ok->setKeyEquivalent(u"\r");
  auto cancel = pf::make<pf::Button>(pf::Rect(210, 12, 90, 30), Common::localized("Cancel"));
  cancel->setTarget(this);
  cancel->setAction("onCancelButtton:");
  cancel->setKeyEquivalent(u"\x1b");
  panel->contentView()->addSubviews({explanationField, addressLabelField, addressField, realmField,
                                     userNameField, passwordField, rememberButton, ok, cancel});
  setWindow(panel);
}

BasicAuthorizationController::~BasicAuthorizationController() = default;

bool BasicAuthorizationController::showBasicAuthorizationDialog_szAddress_szRealm(
    std::int64_t kind, const wchar_t* address, const wchar_t* realm) {
  pf::Window* w = window();
  // Without a window nothing can be asked, and the answer is the same as for Cancel.
  if (!w) return false;
  // Cleared on each showing, so an earlier OK can't count as the answer if the loop ends without
  // either button.
  m_bOk = false;
  // Any kind other than kProxy gets the wording for a web site and no remember box.
  const bool proxy = kind == kProxy;
  explanationField->setStringValue(
      Common::localized(proxy ? "Proxy Explanation" : "Server Explanation"));
  addressLabelField->setStringValue(
      Common::localized(proxy ? "Proxy Address Label" : "Site Address Label"));
  // A null or empty address leaves the field's text as it stands; the realm is treated alike. Text
  // that can't be converted shows as empty.
  if (address && *address)
    addressField->setStringValue(pf::String::fromWide(address).value_or(pf::String()));
  if (realm && *realm)
    realmField->setStringValue(pf::String::fromWide(realm).value_or(pf::String()));
  rememberButton->setHidden(!proxy);
  (void)pf::Application::shared().runModalForWindow(*w);
  w->orderOut();
  // The answer comes from the flag the buttons set; the code passed to the modal loop is not
  // looked at.
  return m_bOk;
}

void BasicAuthorizationController::onOKButton(pf::Object*) {
  // The flag is set before the loop is stopped, because the show method reads it once the loop has
  // returned.
  m_bOk = true;
  pf::Application::shared().stopModalWithCode(1);
}

void BasicAuthorizationController::onCancelButtton(pf::Object*) {
  m_bOk = false;
  pf::Application::shared().stopModalWithCode(0);
}

const pf::MethodTable& BasicAuthorizationController::methods() const {
  // Built on the first call and then shared by all dialogs of this class. It starts from the
  // window controller's own table and adds the two button actions.
  static const auto table =
      pf::MethodTable::of<BasicAuthorizationController>(pf::WindowController::classMethods())
          .action("onOKButton:", &BasicAuthorizationController::onOKButton)
          .action("onCancelButtton:", &BasicAuthorizationController::onCancelButtton);
  return table;
}

bool GetAuthorization(const std::string& realm, const std::string& host, int, const std::string&,
                      const std::string&, std::string& user, std::string& password,
                      bool& remember) {
  bool confirmed = false;
  // sync returns only after the block has run, which is what makes capturing the caller's strings
  // and flags by reference valid.
  pf::dispatch::main().sync([&] {
    auto dialog = pf::make<BasicAuthorizationController>();
    dialog->rememberButton->setState(remember ? 1 : 0);
    const std::wstring address = pf::utf8ToWideReplacing(host);
    const std::wstring wideRealm = pf::utf8ToWideReplacing(realm);
    // This return leaves just the block: confirmed stays false and none of the outputs has been
    // touched yet.
    if (!dialog->showBasicAuthorizationDialog_szAddress_szRealm(
            BasicAuthorizationController::kProxy, address.c_str(), wideRealm.c_str()))
      return;
    confirmed = true;
    // Text without a UTF-8 form is handed over as empty, and the answer still counts as confirmed.
    user = dialog->userNameField->stringValue().utf8().value_or(std::string());
    password = dialog->passwordField->stringValue().utf8().value_or(std::string());
    remember = dialog->rememberButton->state() != 0;
    // The field's copy goes with the dialog; the caller holds the only other.
    dialog->passwordField->setStringValue(pf::String());
  });
  return confirmed;
}
