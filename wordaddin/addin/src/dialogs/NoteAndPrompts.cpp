/*
 * Runs the insert-note dialog and two alert questions about field codes. The note travels from
 * CEditNoteDlg into the text field when the dialog loads and back when it is saved, while the
 * controller keeps OK enabled only as long as the field has text. The two questions have no
 * controller: they show an alert and turn the number of the pressed button into a dialog response.
 */
#include "wordaddin/addin/src/dialogs/NoteAndPrompts.h"

#include "formats/link/AddinEventHandler.h"
#include "pf/Notification.h"
#include "pf/TextConversion.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/dialogs/DialogBuilder.h"
#include "wordaddin/dialogs/PlatformExtensions.h"
#include "wordaddin/dialogs/StyledTextConversion.h"

namespace CocoaDialogs {

namespace {

constexpr unsigned kMsgDocumentUnsaved = 22049;

// The alert's answer, from its first button on.
long RunPrompt(unsigned message, std::initializer_list<const char*> buttons) {
  pf::Ref<pf::Alert> alert = pf::make<pf::Alert>();
  OZAlertHelpers::setServerIcon(*alert);
  OZAlertHelpers::setMessageAndInformativeText(*alert, ToNSString(WT::LoadCommandString(message)));
  // The order of the titles fixes the answers the callers test: 1000 for the first button, 1001
  // for the second, 1002 for the third.
  for (const char* title : buttons)
    (void)alert->addButtonWithTitle(NSLoadString(title, title));
  return alert->runModal();
}

}  // namespace

pf::Ref<ModalDialogController> CEditNoteDlg::CreateController() {
  return EditNoteDialogController::initFromNib(this);
}

// The name must match the one in RegisterNoteNibs. The data is held by plain pointer and has to
// outlive the controller.
EditNoteDialogController::EditNoteDialogController(CEditNoteDlg* data)
    : ModalDialogController("EditNoteDialog"), m_pData(data) {}

pf::Ref<EditNoteDialogController> EditNoteDialogController::initFromNib(CEditNoteDlg* data) {
  return pf::make<EditNoteDialogController>(data);
}

void EditNoteDialogController::LoadDialogData() {
  if (pf::Window* w = window()) {
    // The server's name takes the place of %@; a title without that mark is shown as it is.
    std::u16string title = NSLoadString("InsertNoteWindowTitle", "%@ Insert Note").units();
    if (const std::size_t at = title.find(u"%@"); at != std::u16string::npos)
      title.replace(at, 2, pf::wideToUtf16Replacing(WT::GetActiveServerName()));
    w->setTitle(pf::String(title));
  }
  pf::TextField* field = m_pNoteField.get();
  if (field) {
    // Being the delegate is what brings controlTextDidChange here while the user types.
    field->setDelegate(this);
    field->setStringValue(ToNSString(m_pData->m_note));
  }
  // OK follows the note the field shows, a note given to the dialog included.
  if (pf::Button* ok = m_OKButton.get()) ok->setEnabled(field && !field->stringValue().empty());
}

// A notice from another object counts as no text and turns OK off.
void EditNoteDialogController::controlTextDidChange(const pf::Notification& notification) {
  pf::TextField* field = m_pNoteField.get();
  const bool fromField = field && notification.object().isObject() &&
                         notification.object().objectValue().get() == field;
  if (pf::Button* ok = m_OKButton.get()) ok->setEnabled(fromField && !field->stringValue().empty());
}

bool EditNoteDialogController::SaveDialogData() {
  if (pf::TextField* field = m_pNoteField.get())
    m_pData->m_note = ToMFCString(field->stringValue());
  return true;
}

int CFieldCodesContinueDlg::DoModal() {
  return RunPrompt(m_message, {"Continue", "Cancel"}) == 1000 ? kDialogOK : kDialogCancel;
}

// Cancel is the second button, 1001, and shares the default case with every unexpected answer, so
// nothing unclear is taken as Save or Don't Save.
int CFieldCodesUnsavedDlg::DoModal() {
  switch (RunPrompt(kMsgDocumentUnsaved, {"Save", "Cancel", "Don't Save"})) {
    case 1000:
      return kDialogYes;
    case 1002:
      return kDialogNo;
    default:
      return kDialogCancel;
  }
}

void RegisterNoteNibs(pf::NibRegistry& nibs) {
  nibs.add("EditNoteDialog", [](pf::NibContext& nib) {
    auto& owner = nib.owner<EditNoteDialogController>();
    constexpr double kWidth = 460, kHeight = 150;
    DialogBuilder b(nib, owner, pf::Size{kWidth, kHeight}, NSLoadString("Insert Note"));
    b.label(pf::Rect(20, 110, 300, 20), NSLoadString("Note:"));
    auto field = b.field(pf::Rect(20, 76, kWidth - 40, 26), "note");
    field->setPlaceholderString(NSLoadString("The text of the note"));
    const std::vector<pf::Ref<pf::Button>> buttons =
        b.foot({{NSLoadString("Cancel"), "OnCancel:", kDialogCancel, u"\x1b", "cancel"},
                {NSLoadString("OK"), "OnOK:", kDialogOK, u"\r", "ok"}},
               true);
    b.window().setDefaultResponse(kDialogOK);
    // The second button is a first guess; the loop then prefers the one tagged kDialogOK, so
    // reordering the list does no harm.
    pf::Ref<pf::Button> ok = buttons.size() > 1 ? buttons[1] : nullptr;
    for (const pf::Ref<pf::Button>& button : buttons)
      if (button->tag() == kDialogOK) ok = button;
    nib.connect([&owner, b, field, ok] {
      owner.setWindow(b.windowRef());
      owner.m_pNoteField = pf::Weak<pf::TextField>(field.get());
      owner.m_OKButton = pf::Weak<pf::Button>(ok.get());
    });
    return true;
  });
}

}  // namespace CocoaDialogs
