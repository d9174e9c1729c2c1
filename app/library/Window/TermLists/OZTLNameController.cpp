/*
 * Asks for a term list's name in a modal dialog and hands the answer back to the caller. An empty
 * old name means a new list, which also offers the journal box; any other means a rename. Typing
 * copies the field into m_newListName and runs the checks, whose outcome is held in OK's enabled
 * state alone. onOKButton goes by that state, takes the final values and stops the modal loop,
 * after which the static entry builds the result.
 */
#include "app/library/Window/TermLists/OZTLNameController.h"

#include "HVServices/IWideString.h"
#include "Refloom/ITermList.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/DialogButtons.h"
#include "app/core/Window/OZBasicAlert.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/TextCase.h"
#include "pf/ui/Application.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

std::optional<OZTLNameController::Result> OZTLNameController::run(Refloom::ITermLists* lists,
                                                                  const pf::String& oldName) {
  auto dialog = pf::make<OZTLNameController>();
  if (!pf::NibRegistry::shared().load(kNibName, *dialog) || !dialog->tlNameWindow()) {
    pf::Runtime::current().log("Load of New Term List Name Dialog NIB failed");
    return std::nullopt;
  }
  dialog->initDialog_oldName(lists, oldName);
  (void)pf::Application::shared().runModalForWindow(*dialog->tlNameWindow());
  dialog->tlNameWindow()->close();
  // The flag starts true and onOKButton alone clears it, so a loop that ends in another way counts
  // as cancelled.
  if (dialog->userCancelled()) return std::nullopt;
  return Result{dialog->newListName(), dialog->isJournalList()};
}

void OZTLNameController::initDialog_oldName(Refloom::ITermLists* lists, const pf::String& oldName) {
  m_pTermsList = lists;
  m_pOldTerm = oldName;
  m_bJournalList = false;
  // A rename leaves the kind of list as it is, so the journal box is hidden, and onOKButton then
  // reports false for it.
  if (!oldName.empty()) {
    if (pf::TextField* field = nameTextField.get()) field->setStringValue(oldName);
    if (pf::Button* check = m_JournalListCheck.get()) check->setHidden(true);
    if (pf::Window* w = window()) w->setTitle(Common::localized("Rename Term List"));
  }
  // Disabled after the old name is filled in, so that a rename cannot be confirmed before the text
  // has changed.
  if (pf::Button* ok = m_OkButton.get()) ok->setEnabled(false);
}

void OZTLNameController::controlTextDidChange(const pf::Notification&) {
  if (pf::TextField* field = nameTextField.get()) m_newListName = field->stringValue();
  setControlState();
}

// The checks run from the cheapest to the dearest: empty, too long, then a walk over the lists'
// names in the engine. A failed check disables OK and returns; only a name that passes them all
// reaches the last line.
void OZTLNameController::setControlState() {
  pf::Button* ok = m_OkButton.get();
  if (!ok) return;
  if (m_newListName.empty()) {
    ok->setEnabled(false);
    return;
  }
  // 31 units pass and 32 do not. The alert comes again with each further change while the name is
  // still too long.
  if (m_newListName.length() > kMaxNameLength) {
    ok->setEnabled(false);
    (void)OZBasicAlert(Common::localized("Refloom"),
                       Common::localized("Length of Term has exceeded Maximum characters allowed."),
                       std::nullopt, std::nullopt, std::nullopt);
    return;
  }
  // With no lists to compare against, OK keeps the disabled state that initDialog_oldName gave it.
  if (!m_pTermsList) return;
  const std::wstring typed = Common::WideText(m_newListName);
  try {
    // In a rename the list's own present name takes part too: with "Keywords" stored, "keywords"
    // counts as taken.
    for (std::int16_t i = 0; i < m_pTermsList->GetCount(); ++i) {
      Ovalith::CBasePtr<Refloom::ITermList> list;
      // A list that cannot be fetched is passed over, whereas a name that cannot be read throws
      // and ends the walk with OK disabled.
      if (m_pTermsList->GetTermList(i, list.Out()) != 0 || !list) continue;
      Ovalith::CBasePtr<HVServices::IWideString> name;
      HVServices::FailOnError(list->GetName(name.Out()));
      if (name && pf::lowercased(typed) == pf::lowercased(name->c_str())) {
        ok->setEnabled(false);
        return;
      }
    }
  } catch (short) {
    // The names could not be read: the alert is queued, and no name can be confirmed.
    ok->setEnabled(false);
    return;
  }
  ok->setEnabled(true);
}

void OZTLNameController::finish() {
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModal();
}

void OZTLNameController::onOKButton(pf::Object*) {
  // The checks are not run again here, so a disabled OK has to stop the action itself.
  if (pf::Button* ok = m_OkButton.get(); ok && !ok->isEnabled()) return;
  m_userCancelled = false;
  if (pf::TextField* field = nameTextField.get()) m_newListName = field->stringValue();
  pf::Button* check = m_JournalListCheck.get();
  // A hidden or unconnected box counts as unticked, which is how a rename gives false.
  m_bJournalList = check && !check->isHidden() && check->state() != 0;
  finish();
}

void OZTLNameController::onCancelButton(pf::Object*) {
  // m_userCancelled is still true at this point, so ending the loop is enough.
  finish();
}

void OZTLNameController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    using Common::localized;
    auto& owner = nib.owner<OZTLNameController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 380, 150));
    window->setTitle(localized("New Term List"));
    pf::View* content = window->contentView();
    auto label = nib.make<pf::TextField>(pf::Rect(20, 112, 340, 20), localized("Term list name:"));
    label->setEditable(false);
    label->setSelectable(false);
    auto name = nib.make<pf::TextField>(pf::Rect(20, 84, 340, 24));
    name->setIdentifier("termListName");
    content->addSubviews({label, name});
    const DialogButtons button(nib, owner, content);
    // The journal box has no handler of its own; its state is read when OK is pressed.
    auto journal = button.ofType(pf::ButtonType::Switch)(pf::Rect(20, 54, 340, 20),
                                                         localized("Journal list"), "");
    (void)button(pf::Rect(170, 12, 90, 28), localized("Cancel"), "onCancelButton:", u"\x1b");
    auto ok = button(pf::Rect(270, 12, 90, 28), localized("OK"), "onOKButton:", u"\r");
    // The outlets are filled here, before run() prepares the dialog, and the delegate link makes
    // typing reach the checks.
    nib.connect([&owner, window, name, journal, ok] {
      owner.setWindow(window);
      owner.nameTextField = name;
      owner.m_JournalListCheck = journal;
      owner.m_OkButton = ok;
      name->setDelegate(&owner);
      window->makeFirstResponder(name.get());
    });
    return true;
  });
}

const pf::MethodTable& OZTLNameController::classMethods() {
  using C = OZTLNameController;
  // Each name must be the same as the action string of its button in registerNibs.
  static const auto t = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                            .action("onOKButton:", &C::onOKButton)
                            .action("onCancelButton:", &C::onCancelButton);
  return t;
}

const pf::MethodTable& OZTLNameController::methods() const {
  return classMethods();
}
