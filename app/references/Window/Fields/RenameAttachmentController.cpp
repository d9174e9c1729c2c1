/*
 * Asks for a new name for one attachment in a modal window. The init call stores the old name and
 * loads the window, beginSheetModalForWindow blocks until OK or Cancel ends the loop with a code,
 * and the caller then reads the result through getNewFilename_linkIndex. The typed name is tested
 * at two points: each text change decides whether OK is enabled, and pressing OK runs the full
 * checks, which may ask the user or show an alert.
 */
#include "app/references/Window/Fields/RenameAttachmentController.h"

#include "Coreshelf/OZHelpContext.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/DialogButtons.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/references/RenameAttachmentChecks.h"
#include "foundation/Common/TextRule.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

pf::String renameText(const std::wstring& text) {
  return pf::String::fromWide(text).value_or(pf::String());
}

}  // namespace

RenameAttachmentController::RenameAttachmentController() = default;

RenameAttachmentController::~RenameAttachmentController() = default;

bool RenameAttachmentController::initWithFilename_linkIndex_refItemTable(
    const std::wstring& filename, long linkIndex, RenameAttachmentFieldTable* table) {
  // The name is stored before the window is loaded because awakeFromNib fills both text fields
  // from it.
  m_strOrigFilename = filename;
  m_strNewFilename.clear();
  m_linkIndex = linkIndex;
  m_pRefItemTable = table;
  return pf::NibRegistry::shared().load(kNibName, *this) && isWindowLoaded();
}

void RenameAttachmentController::getNewFilename_linkIndex(std::wstring& filename,
                                                          long& linkIndex) const {
  // The name is empty until OK has accepted one, so it stays empty after Cancel.
  filename = m_strNewFilename;
  linkIndex = m_linkIndex;
}

void RenameAttachmentController::awakeFromNib() {
  if (pf::TextField* old = oldFilenameTextField.get())
    old->setStringValue(renameText(m_strOrigFilename));
  if (pf::TextField* typed = newFilenameTextField.get()) {
    typed->setStringValue(renameText(m_strOrigFilename));
    typed->setDelegate(this);
  }
  // Sets the button for the initial text, without waiting for the first keystroke.
  checkOkButton();
}

void RenameAttachmentController::controlTextDidChange(const pf::Notification&) {
  checkOkButton();
}

void RenameAttachmentController::checkOkButton() {
  pf::Button* ok = okButton.get();
  pf::TextField* typed = newFilenameTextField.get();
  if (!ok) return;
  // Without a name field there is nothing to accept, so OK is disabled.
  ok->setEnabled(typed && RenameAttachmentChecks::canAccept(Common::WidePath(typed->stringValue()),
                                                            m_strOrigFilename));
}

pf::String RenameAttachmentController::getAlertTitle() const {
  return Common::localized("IDS_RENAMEATTACHMENT_TITLE");
}

void RenameAttachmentController::showAlert(const char* key, const std::wstring& argument) {
  const pf::String format = Common::localized(key);
  // Only a message with an argument goes through the formatter; the one for a name that is too
  // long passes none and is shown as it stands.
  const pf::String message =
      argument.empty() ? format : pf::String::format(format, renameText(argument));
  (void)OZBasicAlert(getAlertTitle(), message, std::nullopt, std::nullopt, std::nullopt);
}

bool RenameAttachmentController::checkFilename(std::wstring& name) {
  RenameAttachmentChecks::Questions questions;
  questions.confirmExtension = [this](const std::wstring& from, const std::wstring& to) {
    const pf::String message =
        pf::String::format(Common::localized("IDS_RENAMEATTACHMENT_CHANGEEXTENSION"),
                           renameText(from), renameText(to));
    // Only the first button, OK, answers 1; every other result declines the new extension.
    return OZBasicAlert(getAlertTitle(), message, Common::localized("OK"),
                        Common::localized("Cancel"), std::nullopt) == 1;
  };
  // Without a table the duplicate test and the length limit keep the defaults of Questions.
  if (m_pRefItemTable) {
    questions.isDuplicateAttachmentName = [this](const std::wstring& candidate) {
      return m_pRefItemTable->isDuplicateAttachmentName(candidate);
    };
    questions.maxLength = m_pRefItemTable->maxNewAttachmentNameLength();
  }
  using Refusal = RenameAttachmentChecks::Refusal;
  // The checks work on the caller's string, so the alerts below quote the name as the checks left
  // it.
  switch (RenameAttachmentChecks::checkFilename(name, m_strOrigFilename, questions)) {
    case Refusal::kNone:
      return true;
    case Refusal::kInvalid:
      showAlert("IDS_RENAMEATTACHMENT_INVALID_FILENAME", name);
      return false;
    case Refusal::kDuplicate:
      showAlert("IDS_RENAMEATTACHMENT_DUPLICATE_FILENAME", name);
      return false;
    case Refusal::kTooLong:
      showAlert("IDS_RENAMEATTACHMENT_LONG_FILENAME", {});
      return false;
    // The user has just answered the question about the extension, so no further alert follows.
    case Refusal::kExtensionDeclined:
      return false;
  }
  // Reached only by a value outside the listed cases, which counts as a refusal.
  return false;
}

void RenameAttachmentController::onOkButton(pf::Object*) {
  pf::TextField* typed = newFilenameTextField.get();
  std::wstring name = typed ? Common::WidePath(typed->stringValue()) : std::wstring();
  // Returning without endSheet leaves the modal loop running, so the user can correct the name.
  if (!checkFilename(name)) return;
  m_strNewFilename = name;
  endSheet(1);
}

void RenameAttachmentController::onCancelButton(pf::Object*) {
  endSheet(0);
}

void RenameAttachmentController::onHelpButton(pf::Object*) {
  (void)OZHelpContext::shared().onHelpbutton();
}

void RenameAttachmentController::endSheet(long code) {
  if (pf::Window* w = window()) w->orderOut(nullptr);
  // The code given here is what runModalForWindow returns in beginSheetModalForWindow.
  pf::Application::shared().stopModalWithCode(code);
}

void RenameAttachmentController::beginSheetModalForWindow(
    pf::Window*, const std::function<void(long)>& completion) {
  pf::Window* sheet = window();
  // Needs the window loaded by the init call; without it the completion is not called.
  if (!sheet) return;
  // Keeps the controller alive through the modal loop and the completion, even if its owner lets
  // go of it meanwhile.
  pf::Ref<pf::Object> keep(this);
  const long code = pf::Application::shared().runModalForWindow(*sheet);
  // Any code but 1 is passed on as 0, so a loop ended in some other way counts as Cancel.
  if (completion) completion(code == 1 ? 1 : 0);
}

void RenameAttachmentController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<RenameAttachmentController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 420, 160));
    window->setTitle(Common::localized("IDS_RENAMEATTACHMENT_TITLE"));
    pf::View* content = window->contentView();
    auto old = nib.make<pf::TextField>(pf::Rect(20, 116, 380, 22));
    old->setEditable(false);
    auto typed = nib.make<pf::TextField>(pf::Rect(20, 80, 380, 22));
    typed->setEditable(true);
    content->addSubviews({old, typed});
    const DialogButtons button = DialogButtons(nib, owner, content).inRow(16, 28, 100);
    (void)button(20, Common::localized("Help"), "onHelpButton:");
    (void)button(190, Common::localized("Cancel"), "onCancelButton:");
    auto ok = button(300, Common::localized("OK"), "onOkButton:");
    // The outlets are weak, so they keep nothing alive: the fields and the button live as long as
    // the views that hold them.
    nib.connect([&owner, window, old, typed, ok] {
      owner.setWindow(window);
      owner.oldFilenameTextField = old;
      owner.newFilenameTextField = typed;
      owner.okButton = ok;
    });
    return true;
  });
}

const pf::MethodTable& RenameAttachmentController::classMethods() {
  // The action names must match the strings given to the buttons in registerNibs. The table is
  // built once, at the first call, on top of the base class's own.
  static const auto t =
      pf::MethodTable::of<RenameAttachmentController>(pf::WindowController::classMethods())
          .action("onOkButton:", &RenameAttachmentController::onOkButton)
          .action("onCancelButton:", &RenameAttachmentController::onCancelButton)
          .action("onHelpButton:", &RenameAttachmentController::onHelpButton);
  return t;
}

const pf::MethodTable& RenameAttachmentController::methods() const {
  return classMethods();
}
