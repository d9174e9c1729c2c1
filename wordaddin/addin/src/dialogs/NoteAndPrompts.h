#pragma once

#include "mfc/CString.h"
#include "pf/Weak.h"
#include "pf/ui/TextField.h"
#include "wordaddin/dialogs/ModalDialog.h"

namespace pf {
class Button;
class NibRegistry;
}  // namespace pf

// The insert-note dialog, and the two questions asked before a document's citation fields
// become plain text.
namespace CocoaDialogs {

class CEditNoteDlg : public CModalDialog {
 public:
  pf::Ref<ModalDialogController> CreateController() override;
  CString m_note;
};

class EditNoteDialogController : public ModalDialogController, public pf::TextFieldDelegate {
 public:
  explicit EditNoteDialogController(CEditNoteDlg* data);
  static pf::Ref<EditNoteDialogController> initFromNib(CEditNoteDlg* data);
  void LoadDialogData() override;
  bool SaveDialogData() override;
  int GetHelpID() override { return 5006; }
  // OK only with a note to insert.
  void controlTextDidChange(const pf::Notification& notification) override;

  CEditNoteDlg* m_pData;
  pf::Weak<pf::TextField> m_pNoteField;
  pf::Weak<pf::Button> m_OKButton;
};

// The message of a string-table text with Continue and Cancel: 1001 for Continue, 1002 for
// any other way out.
class CFieldCodesContinueDlg {
 public:
  explicit CFieldCodesContinueDlg(unsigned message) : m_message(message) {}
  int DoModal();

 private:
  unsigned m_message;
};

// The document has not been saved: 1006 Save, 1007 Don't Save, 1002 Cancel.
class CFieldCodesUnsavedDlg {
 public:
  int DoModal();
};

void RegisterNoteNibs(pf::NibRegistry& nibs);

}  // namespace CocoaDialogs
