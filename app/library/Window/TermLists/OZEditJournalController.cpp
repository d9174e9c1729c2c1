/*
 * Runs a modal dialog that adds journal entries or replaces one. The window is loaded first, then
 * given the texts to edit, if there are some, then the list and parent; the result is read after
 * the modal loop ends. Typing leads to setControls, which asks the list whether the current texts
 * would be accepted, while OK and Save both change the list through saveJournalName. The cancelled
 * flag starts out true and is cleared by a successful OK, so other ways out return nothing.
 */
#include "app/library/Window/TermLists/OZEditJournalController.h"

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

std::optional<std::int64_t> OZEditJournalController::run(Refloom::ITermList* list,
                                                         OZTermListDialogController* parent,
                                                         const std::optional<Texts>& edited) {
  auto dialog = pf::make<OZEditJournalController>();
  if (!pf::NibRegistry::shared().load(kNibName, *dialog) || !dialog->editJournalWindow()) {
    pf::Runtime::current().log("Load of New Journal Term Dialog NIB failed");
    return std::nullopt;
  }
  // A new entry needs no call here: the dialog starts in new mode with no old texts.
  if (edited) dialog->newTerm_termsToEdit(false, *edited);
  dialog->initJournalDialog_parentDlg(list, parent);
  (void)pf::Application::shared().runModalForWindow(*dialog->editJournalWindow());
  dialog->editJournalWindow()->close();
  if (dialog->userCancelled()) return std::nullopt;
  return dialog->termIndex();
}

void OZEditJournalController::newTerm_termsToEdit(bool isNew, const Texts& texts) {
  m_isEditDialog = !isNew;
  if (isNew) return;
  // Save adds an entry and leaves the dialog open for another, which has no meaning when one
  // existing entry is being replaced.
  if (pf::Button* save = m_saveTermButton.get()) save->setHidden(true);
  if (pf::Window* w = window()) w->setTitle(Common::localized("Edit Journal"));
  // These texts are kept for more than filling the fields: saveJournalName uses them to find the
  // old entry to delete and to put it back.
  m_arrayTerms = texts;
  initJournalName();
}

void OZEditJournalController::initJournalName() {
  if (!m_arrayTerms) return;
  const std::array<pf::TextField*, 4> fields = {fullJournal.get(), abbrev1.get(), abbrev2.get(),
                                                abbrev3.get()};
  for (std::size_t i = 0; i < 4; ++i)
    if (fields[i]) fields[i]->setStringValue((*m_arrayTerms)[i]);
}

void OZEditJournalController::initJournalDialog_parentDlg(Refloom::ITermList* list,
                                                          OZTermListDialogController* parent) {
  m_pTermList = list;
  m_pParentDlg = parent;
  // Without a parent there is no library state to ask, so the dialog falls back to read-only and
  // refuses to save.
  m_isReadOnly = !parent || parent->isReadOnly();
  // Both buttons stay off until the first text change runs setControls, so an edit cannot be
  // confirmed before something has been typed.
  if (pf::Button* ok = m_okButton.get()) ok->setEnabled(false);
  if (pf::Button* save = m_saveTermButton.get()) save->setEnabled(false);
}

// Gives the texts in the order the list calls expect: full name, then abbreviations 1 to 3. A
// field that is not connected yields an empty string.
std::array<std::wstring, 4> OZEditJournalController::fieldTexts() const {
  std::array<std::wstring, 4> out;
  const std::array<pf::TextField*, 4> fields = {fullJournal.get(), abbrev1.get(), abbrev2.get(),
                                                abbrev3.get()};
  for (std::size_t i = 0; i < 4; ++i)
    if (fields[i]) out[i] = Common::WideText(fields[i]->stringValue());
  return out;
}

void OZEditJournalController::controlTextDidChange(const pf::Notification&) {
  setControls();
}

void OZEditJournalController::setControls() {
  const std::array<std::wstring, 4> t = fieldTexts();
  bool ok = false;
  // The full name is required; the abbreviations may be empty as far as this test goes. An edit
  // asks CanReplaceJournal rather than CanAddJournal, since its old entry is still in the list
  // while the user types.
  if (m_pTermList && !t[0].empty())
    ok =
        m_isEditDialog
            ? m_pTermList->CanReplaceJournal(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str())
            : m_pTermList->CanAddJournal(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str());
  ok = ok && !m_isReadOnly;
  if (pf::Button* b = m_okButton.get()) b->setEnabled(ok);
  if (pf::Button* b = m_saveTermButton.get(); b && !m_isEditDialog) b->setEnabled(ok);
}

// Returns true when the entry is in the list. For an edit the delete comes first, and if it fails
// nothing is added, so the old and new texts do not end up side by side.
bool OZEditJournalController::saveJournalName() {
  if (!m_pTermList || m_isReadOnly) return false;
  std::array<std::wstring, 4> old;
  if (m_arrayTerms)
    for (std::size_t i = 0; i < 4; ++i)
      old[i] = Common::WideText((*m_arrayTerms)[i]);
  if (m_isEditDialog && m_pTermList->DeleteJournal(old[0].c_str(), old[1].c_str(), old[2].c_str(),
                                                   old[3].c_str()) != 0)
    return false;
  const std::array<std::wstring, 4> t = fieldTexts();
  std::int64_t row = 0;
  const HVServices::HVResult code =
      m_pTermList->AddJournal(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), &row);
  if (code != 0) {
    // The new texts were refused: the old entry goes back where it was.
    if (m_isEditDialog) {
      std::int64_t back = 0;
      (void)m_pTermList->AddJournal(old[0].c_str(), old[1].c_str(), old[2].c_str(), old[3].c_str(),
                                    &back);
    }
    // FailOnError reports the code by throwing; catching it here turns the failure into a plain
    // false, which makes onOK leave the dialog open.
    try {
      HVServices::FailOnError(code);
    } catch (short) {
      // The alert is queued; the dialog stays open with the refused texts.
    }
    return false;
  }
  // The row reported by AddJournal becomes termIndex(), which run() hands back to its caller.
  m_index = row;
  if (OZTermListDialogController* parent = m_pParentDlg.get())
    parent->notifyTableViewRowCountChanged();
  // The list has just changed, so the same texts are put to it again and the buttons follow its
  // new answer.
  setControls();
  return true;
}

// Hides the window and ends the modal loop; run() then resumes, closes the window and reads the
// result.
void OZEditJournalController::finish() {
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModal();
}

// The entry is written at once and the parent's table is told, so a later Cancel does not take it
// back. The cancelled flag is left alone.
void OZEditJournalController::onSaveJournal(pf::Object*) {
  if (!m_isEditDialog) (void)saveJournalName();
}

void OZEditJournalController::onOK(pf::Object*) {
  // Checks the button state again, so an action that arrives while OK is disabled does not save.
  if (pf::Button* ok = m_okButton.get(); ok && !ok->isEnabled()) return;
  if (!saveJournalName()) return;
  m_userCancelled = false;
  finish();
}

void OZEditJournalController::onCancel(pf::Object*) {
  finish();
}

void OZEditJournalController::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    using Common::localized;
    auto& owner = nib.owner<OZEditJournalController>();
    auto window = nib.make<pf::Window>(pf::Rect(0, 0, 460, 230));
    window->setTitle(localized("New Journal"));
    pf::View* content = window->contentView();
    std::array<pf::Ref<pf::TextField>, 4> fields;
    const char* labels[] = {
        "Full Journal:", "Abbreviation 1:", "Abbreviation 2:", "Abbreviation 3:"};
    for (std::size_t i = 0; i < 4; ++i) {
      // Rows step down by 36 from the top: 186, 150, 114 and 78.
      const double y = 186 - 36 * double(i);
      auto label = nib.make<pf::TextField>(pf::Rect(20, y, 120, 20), localized(labels[i]));
      label->setEditable(false);
      label->setSelectable(false);
      fields[i] = nib.make<pf::TextField>(pf::Rect(140, y - 2, 300, 24));
      content->addSubviews({label, fields[i]});
    }
    const DialogButtons button = DialogButtons(nib, owner, content).inRow(12, 28, 90);
    auto save = button(20, localized("Save"), "onSaveJournal:");
    (void)button(250, localized("Cancel"), "onCancel:", u"\x1b");
    auto ok = button(350, localized("OK"), "onOK:", u"\r");
    // The outlets are filled here, before run() tests for the window. Making the owner each
    // field's delegate is what brings text changes to controlTextDidChange; without it the buttons
    // would stay disabled.
    nib.connect([&owner, window, fields, save, ok] {
      owner.setWindow(window);
      owner.fullJournal = fields[0];
      owner.abbrev1 = fields[1];
      owner.abbrev2 = fields[2];
      owner.abbrev3 = fields[3];
      owner.m_saveTermButton = save;
      owner.m_okButton = ok;
      for (const auto& f : fields)
        f->setDelegate(&owner);
      window->makeFirstResponder(fields[0].get());
    });
    return true;
  });
}

const pf::MethodTable& OZEditJournalController::classMethods() {
  using C = OZEditJournalController;
  // The names must match the action strings given to the buttons in registerNibs. The table is
  // built on first use and then shared by all instances.
  static const auto t = pf::MethodTable::of<C>(pf::WindowController::classMethods())
                            .action("onSaveJournal:", &C::onSaveJournal)
                            .action("onOK:", &C::onOK)
                            .action("onCancel:", &C::onCancel)
                            .method("secretIdentity", &C::secretIdentity);
  return t;
}

const pf::MethodTable& OZEditJournalController::methods() const {
  return classMethods();
}
