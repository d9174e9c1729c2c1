/*
 * Runs a modal dialog that asks for a new file name until one passes the checks or the user gives
 * up. registerNibs stores the window's builder, doModal loads it by name and loops over modal
 * runs, and the button actions only end the current run with a code: 1 to check the name, 0 to
 * cancel. The window stays loaded between runs and is closed once the loop ends.
 */
#include "app/references/Window/RenameAttachmentController.h"

#include <utility>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/library/RenameAttachmentChecks.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Window.h"

namespace {

using Common::localized;

// Text that cannot be converted becomes an empty string, so the field and the alerts still get a
// value.
pf::String renameDialogText(const std::wstring& text) {
  return pf::String::fromWide(text).value_or(pf::String());
}

}  // namespace

RenameAttachmentController::RenameAttachmentController(std::wstring filename, Questions questions)
    : pf::WindowController(kNibName),
      m_filename(std::move(filename)),
      m_questions(std::move(questions)) {}

void RenameAttachmentController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& owner = nib.owner<RenameAttachmentController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 420, 120));
    window->setTitle(localized("IDS_RENAMEATTACHMENT_TITLE"));
    pf::View* content = window->contentView();
    auto name = nib.make<pf::TextField>(pf::Rect(20, 70, 380, 22));
    content->addSubview(name);
    auto button = [&](double x, const char* title, const char* action, const char16_t* key) {
      auto b = nib.make<pf::Button>(pf::Rect(x, 16, 90, 28), localized(title));
      b->setTarget(&owner);
      b->setAction(pf::Selector(action));
      b->setKeyEquivalent(key);
      content->addSubview(b);
    };
    button(210, "Cancel", "onCancel:", u"\x1b");
    button(310, "Rename", "onRename:", u"\r");
    // The owner gets its window and field here; doModal gives up if either is still missing after
    // the load. Window and name are captured by value, so the handler does not depend on the
    // builder's locals.
    nib.connect([&owner, window, name] {
      owner.setWindow(window);
      owner.m_nameField = name;
    });
    return true;
  });
}

std::optional<std::wstring> RenameAttachmentController::doModal() {
  if (!pf::NibRegistry::shared().load(kNibName, *this) || !isWindowLoaded() || !nameField()) {
    pf::Runtime::current().log("Error loading Nib for Rename Attachment Dialog!");
    return std::nullopt;
  }
  nameField()->setStringValue(renameDialogText(m_filename));
  RenameAttachmentChecks::Questions checks;
  checks.isDuplicateAttachmentName = m_questions.isDuplicateAttachmentName;
  checks.maxLength = m_questions.maxLength;
  checks.confirmExtension = [](const std::wstring& from, const std::wstring& to) {
    // Only result 1, the Yes button, confirms the new extension; another answer counts as no.
    return OZBasicAlert(localized("IDS_RENAMEATTACHMENT_TITLE"),
                        pf::String::format(localized("IDS_RENAMEATTACHMENT_CHANGEEXTENSION"),
                                           renameDialogText(from), renameDialogText(to)),
                        localized("Yes"), localized("No"), std::nullopt) == 1;
  };
  std::optional<std::wstring> chosen;
  // A refused name is explained, and the dialog asks again with the name as typed.
  while (pf::Application::shared().runModalForWindow(*window()) == 1) {
    std::wstring typed = nameField()->stringValue().wide().value_or(std::wstring());
    // A name turned down here ends the dialog with no result, just as Cancel does, and without an
    // alert.
    if (!RenameAttachmentChecks::canAccept(typed, m_filename)) break;
    using Refusal = RenameAttachmentChecks::Refusal;
    // For example, a typed name that isDuplicateAttachmentName reports as taken can give
    // kDuplicate: the alert names it, and the next run starts with the same text, since the field
    // is filled only before the loop.
    const Refusal refusal = RenameAttachmentChecks::checkFilename(typed, m_filename, checks);
    if (refusal == Refusal::kNone) {
      chosen = typed;
      break;
    }
    const char* key = refusal == Refusal::kInvalid     ? "IDS_RENAMEATTACHMENT_INVALID_FILENAME"
                      : refusal == Refusal::kDuplicate ? "IDS_RENAMEATTACHMENT_DUPLICATE_FILENAME"
                      : refusal == Refusal::kTooLong   ? "IDS_RENAMEATTACHMENT_LONG_FILENAME"
                                                       : nullptr;
    // A refusal without a message of its own leaves key null: the dialog simply asks again.
    if (key)
      (void)OZBasicAlert(localized("IDS_RENAMEATTACHMENT_TITLE"),
                         pf::String::format(localized(key), renameDialogText(typed)), std::nullopt,
                         std::nullopt, std::nullopt);
  }
  close();
  return chosen;
}

// Ends the modal run only. The window must stay open here, because doModal reads the field
// afterwards and may run it again.
void RenameAttachmentController::onRename(pf::Object*) {
  pf::Application::shared().stopModalWithCode(1);
}

void RenameAttachmentController::onCancel(pf::Object*) {
  pf::Application::shared().stopModalWithCode(0);
}

// The selector names must match those given to the buttons in registerNibs, or a click finds no
// action. The table is built on the first call and shared by all instances.
const pf::MethodTable& RenameAttachmentController::methods() const {
  static const auto t = pf::MethodTable::of<RenameAttachmentController>(pf::Object::classMethods())
                            .action("onRename:", &RenameAttachmentController::onRename)
                            .action("onCancel:", &RenameAttachmentController::onCancel);
  return t;
}
