/*
 * Runs a modal dialog that adds terms to a term list or replaces the text of one. The static entry
 * loads the nib, prepares the controls and blocks in the modal loop until finish() stops it, then
 * reads the cancelled flag and the stored row. Typing re-evaluates the buttons through the
 * engine's CanAddTerm, and both Save and OK go through saveTermName, where the list is changed.
 * After a store the parent dialog is told, so that its table can catch up.
 */
#include "app/library/Window/TermLists/OZNewTermController.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/DialogButtons.h"
#include "app/library/Window/TermLists/OZTermListDialogController.h"
#include "foundation/Common/TextRule.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

std::optional<std::int64_t> OZNewTermController::run(Refloom::ITermList* list,
                                                     OZTermListDialogController* parent,
                                                     const std::optional<pf::String>& edited) {
  auto dialog = pf::make<OZNewTermController>();
  if (!pf::NibRegistry::shared().load(kNibName, *dialog) || !dialog->newTermWindow()) {
    pf::Runtime::current().log("Load of New Term Dialog NIB failed");
    return std::nullopt;
  }
  // The old text goes in before initTermDialog_parentDlg, which then leaves OK disabled whatever
  // the field holds, so an edit opens with nothing to confirm.
  if (edited) dialog->newTerm_termToEdit(false, *edited);
  dialog->initTermDialog_parentDlg(list, parent);
  (void)pf::Application::shared().runModalForWindow(*dialog->newTermWindow());
  dialog->newTermWindow()->close();
  // Cancel undoes nothing: terms already stored with Save stay in the list, though the caller gets
  // no row for them.
  if (dialog->userCancelled()) return std::nullopt;
  return dialog->termIndex();
}

// An edit replaces a single term, so Save is hidden. The old text is kept in m_editedTerm because
// saveTermName needs it to find the term to delete.
void OZNewTermController::newTerm_termToEdit(bool isNew, const pf::String& term) {
  m_isEditDialog = !isNew;
  if (isNew) return;
  m_editedTerm = term;
  if (pf::Button* save = saveTermButton.get()) save->setHidden(true);
  const pf::String title = Common::localized("Edit Term");
  if (pf::Window* w = window()) w->setTitle(title);
  if (pf::TextField* heading = titleTextBox.get()) heading->setStringValue(title);
  if (pf::TextField* field = newTermText.get()) field->setStringValue(term);
}

void OZNewTermController::initTermDialog_parentDlg(Refloom::ITermList* list,
                                                   OZTermListDialogController* parent) {
  m_pTermList = list;
  m_pParentDlg = parent;
  // Without a parent the dialog counts as read-only: setControls then keeps OK disabled and
  // saveTermName refuses.
  m_isReadOnly = !parent || parent->isReadOnly();
  if (pf::Button* ok = okButton.get()) ok->setEnabled(false);
  if (pf::Button* save = saveTermButton.get()) save->setEnabled(false);
}

void OZNewTermController::controlTextDidChange(const pf::Notification&) {
  setControls();
}

// The engine is asked on each change of text, and not at all for an empty field or without a list.
// In an edit the hidden Save button is left alone.
void OZNewTermController::setControls() {
  pf::TextField* field = newTermText.get();
  const std::wstring text = field ? Common::WideText(field->stringValue()) : std::wstring();
  const bool ok =
      m_pTermList && !text.empty() && m_pTermList->CanAddTerm(text.c_str()) && !m_isReadOnly;
  if (pf::Button* b = okButton.get()) b->setEnabled(ok);
  if (pf::Button* b = saveTermButton.get(); b && !m_isEditDialog) b->setEnabled(ok);
}

// FailOnError leaves by throwing a short, so a refused AddTerm skips the deletion, the new index
// and the parent's refresh.
bool OZNewTermController::saveTermName() {
  pf::TextField* field = newTermText.get();
  if (!m_pTermList || !field || m_isReadOnly) return false;
  const std::wstring text = Common::WideText(field->stringValue());
  try {
    std::int64_t row = 0;
    HVServices::FailOnError(m_pTermList->AddTerm(text.c_str(), &row));
    if (m_isEditDialog && !m_editedTerm.empty()) {
      (void)m_pTermList->DeleteTerm(Common::WideText(m_editedTerm).c_str());
      // The old term's removal may move the new one up a row.
      bool exact = false;
      // If the old term was at row 2 and the new one was stored at row 5, deleting row 2 leaves
      // the new one at row 4, so it is looked up again. When the lookup gives no row, the one from
      // AddTerm is kept.
      std::int64_t found = -1;
      if (m_pTermList->FindTerm(text.c_str(), &found, nullptr, nullptr, &exact) == 0 && found >= 0)
        row = found;
    }
    m_index = row;
  } catch (short) {
    // Refused: the engine's alert is queued and the dialog stays as it was.
    return false;
  }
  if (OZTermListDialogController* parent = m_pParentDlg.get())
    parent->notifyTableViewRowCountChanged();
  // The text just stored is still in the field, so the buttons are set again from what the engine
  // now says about it.
  setControls();
  return true;
}

void OZNewTermController::finish() {
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModal();
}

void OZNewTermController::onSaveTerm(pf::Object*) {
  if (!m_isEditDialog) (void)saveTermName();
}

void OZNewTermController::onOK(pf::Object*) {
  // The button's state carries setControls' verdict, so an action that arrives while OK is
  // disabled stores nothing.
  if (pf::Button* ok = okButton.get(); ok && !ok->isEnabled()) return;
  if (!saveTermName()) return;
  // Cleared only after a successful store, so run() returns a row only when saveTermName has set
  // one.
  m_userCancelled = false;
  finish();
}

void OZNewTermController::onCancel(pf::Object*) {
  finish();
}

void OZNewTermController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    using Common::localized;
    auto& owner = nib.owner<OZNewTermController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 420, 140));
    window->setTitle(localized("New Term"));
    pf::View* content = window->contentView();
    auto heading = nib.make<pf::TextField>(pf::Rect(20, 104, 380, 20), localized("New Term"));
    heading->setEditable(false);
    heading->setSelectable(false);
    auto text = nib.make<pf::TextField>(pf::Rect(20, 70, 380, 24));
    content->addSubviews({heading, text});
    const DialogButtons button = DialogButtons(nib, owner, content).inRow(12, 28, 90);
    auto save = button(20, localized("Save"), "onSaveTerm:");
    (void)button(210, localized("Cancel"), "onCancel:", u"\x1b");
    auto ok = button(310, localized("OK"), "onOK:", u"\r");
    // Making the owner the field's delegate is what brings typing to controlTextDidChange; without
    // it OK would stay disabled.
    nib.connect([&owner, window, heading, text, save, ok] {
      owner.setWindow(window);
      owner.titleTextBox = heading;
      owner.newTermText = text;
      owner.saveTermButton = save;
      owner.okButton = ok;
      text->setDelegate(&owner);
      window->makeFirstResponder(text.get());
    });
    return true;
  });
}

const pf::MethodTable& OZNewTermController::classMethods() {
  using C = OZNewTermController;
  // These names must match the action strings given to the buttons in registerNibs. The table is
  // built once, on the first call, on top of the base class's.
  static const auto t = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                            .action("onSaveTerm:", &C::onSaveTerm)
                            .action("onOK:", &C::onOK)
                            .action("onCancel:", &C::onCancel);
  return t;
}

const pf::MethodTable& OZNewTermController::methods() const {
  return classMethods();
}
