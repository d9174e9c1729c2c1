/*
 * Runs a modal dialog that ends with one file path or with nothing. chooseFile loads the nib,
 * whose registered builder creates the window and connects the outlets, then prepares the controls
 * and blocks in the modal loop. Both the typed path and the open panel end in accept, which stores
 * the path and stops the loop; Cancel stops it without storing. chooseFile reads the outcome from
 * the controller's members, not from the modal code.
 */
#include "app/references/Window/Fields/OZInsertObjectController.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/DialogButtons.h"
#include "app/core/Window/OZBasicAlert.h"
#include "foundation/CPHelpers2.0/CPath.h"
#include "foundation/Common/TextRule.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

void OZInsertObjectController::initDialogItems() {
  if (pf::TextField* field = filenameTextField.get()) field->setDelegate(this);
  // The field starts empty, so the attach button is off until controlTextDidChange sees text.
  if (pf::Button* attach = attachButton.get()) attach->setEnabled(false);
}

void OZInsertObjectController::controlTextDidChange(const pf::Notification&) {
  pf::TextField* field = filenameTextField.get();
  // Only emptiness is tested while typing; whether the path names a file is checked when the
  // button is pressed.
  if (pf::Button* attach = attachButton.get())
    attach->setEnabled(field && !field->stringValue().empty());
}

void OZInsertObjectController::accept(std::wstring path) {
  // The result is stored before the loop is stopped, because chooseFile reads it as soon as the
  // modal run returns.
  m_chosenFilename = std::move(path);
  m_userCancelled = false;
  pf::Application::shared().stopModalWithCode(1);
}

void OZInsertObjectController::onOKButton(pf::Object*) {
  pf::TextField* field = filenameTextField.get();
  const std::wstring typed = field ? Common::WidePath(field->stringValue()) : std::wstring();
  const Ovalith::CP::v20::CPath path(typed);
  // A folder is no file to insert: it is refused like a path that names nothing.
  if (typed.empty() || !path.exists() || path.is_directory()) {
    (void)OZBasicAlert(pf::String(u"Refloom"), Common::localized("IDS_INSERTOBJECT_FILENOTFOUND"),
                       std::nullopt, std::nullopt, std::nullopt);
    // The modal loop is not stopped here, so the dialog stays open and the user can correct the
    // path.
    return;
  }
  accept(typed);
}

void OZInsertObjectController::onChooseFileButton(pf::Object*) {
  auto panel = pf::make<pf::OpenPanel>();
  panel->setTitle(Common::localized("IDS_INSERTOBJECT_CHOOSEFILE"));
  panel->setCanChooseFiles(true);
  panel->setAllowsMultipleSelection(false);
  // Cancelling the panel only returns to this dialog, with any typed text still there.
  if (panel->runModal() != pf::PanelOK || panel->URLs().empty()) return;
  const std::optional<std::string> file = panel->URLs().front().filePath();
  if (!file || file->empty()) return;
  // A file picked in the panel finishes the whole dialog at once, without a press on the attach
  // button.
  accept(Common::WidePath(*file));
}

void OZInsertObjectController::onCancelButton(pf::Object*) {
  // m_userCancelled starts as true and only accept clears it, so nothing needs to be set here.
  pf::Application::shared().stopModalWithCode(0);
}

std::optional<std::wstring> OZInsertObjectController::chooseFile() {
  auto dialog = pf::make<OZInsertObjectController>();
  const pf::NibObjects nib = pf::NibRegistry::shared().load(kNibName, *dialog);
  pf::Window* window = dialog->insertObjectWindow();
  // The window is there only if the builder's connect step has set the outlet, so both are checked
  // before the dialog is used.
  if (!nib || !window) {
    pf::Runtime::current().log(kNibError);
    return std::nullopt;
  }
  dialog->initDialogItems();
  (void)pf::Application::shared().runModalForWindow(*window);
  window->close();
  if (dialog->userCancelled()) return std::nullopt;
  return dialog->getChosenFilename();
}

void OZInsertObjectController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<OZInsertObjectController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 440, 130));
    window->setTitle(Common::localized("Insert Object"));
    pf::View* content = window->contentView();
    auto field = nib.make<pf::TextField>(pf::Rect(20, 80, 300, 22));
    field->setEditable(true);
    content->addSubview(field);
    const DialogButtons button(nib, owner, content);
    (void)button(pf::Rect(330, 77, 90, 28), Common::localized("Choose..."), "onChooseFileButton:");
    (void)button(pf::Rect(230, 16, 90, 28), Common::localized("Cancel"), "onCancelButton:");
    auto attach = button(pf::Rect(330, 16, 90, 28), Common::localized("Attach"), "onOKButton:");
    // Runs to hand the finished controls to the owner. The window is held strongly, while the
    // field and the button are weak outlets that live with the window's content.
    nib.connect([&owner, window, field, attach] {
      owner.m_insertObjectWindow = window;
      owner.filenameTextField = field;
      owner.attachButton = attach;
    });
    return true;
  });
}

const pf::MethodTable& OZInsertObjectController::methods() const {
  static const auto t =
      pf::MethodTable::of<OZInsertObjectController>(pf::Object::classMethods())
          .action("onOKButton:", &OZInsertObjectController::onOKButton)
          .action("onChooseFileButton:", &OZInsertObjectController::onChooseFileButton)
          .action("onCancelButton:", &OZInsertObjectController::onCancelButton);
  return t;
}
