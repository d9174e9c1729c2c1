#pragma once

#include <cstdint>
#include <optional>

#include "Ovalith/CBasePtr.h"
#include "Refloom/ITermList.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

namespace pf {
class NibRegistry;
}
class OZTermListDialogController;

// A new term of an ordinary list, or the new text of a term. Save stores the term and
// keeps the dialog open for the next; OK stores it and closes. An edit is confirmed only
// once the new text is stored, and only then is the old term removed, so a refused text
// never costs the old one.
class OZNewTermController : public pf::WindowController, public pf::TextFieldDelegate {
 public:
  static constexpr const char* kNibName = "NewTermDialog";

  // Runs the dialog for a new term (no text) or an edit of text; the row of the term stored
  // last, or nothing when the dialog was cancelled or could not be loaded (logged).
  static std::optional<std::int64_t> run(Refloom::ITermList* list,
                                         OZTermListDialogController* parent,
                                         const std::optional<pf::String>& edited);

  void newTerm_termToEdit(bool isNew, const pf::String& term);
  void initTermDialog_parentDlg(Refloom::ITermList* list, OZTermListDialogController* parent);
  void controlTextDidChange(const pf::Notification& n) override;
  void setControls();
  // Stores the field's text; false when the engine refused it (its alert queued).
  bool saveTermName();
  void onSaveTerm(pf::Object* sender);
  void onOK(pf::Object* sender);
  void onCancel(pf::Object* sender);

  bool userCancelled() const { return m_userCancelled; }
  std::int64_t termIndex() const { return m_index; }
  pf::Window* newTermWindow() { return window(); }

  pf::Weak<pf::TextField> titleTextBox, newTermText;
  pf::Weak<pf::Button> saveTermButton, okButton;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  void finish();

  pf::Weak<OZTermListDialogController> m_pParentDlg;
  Ovalith::CBasePtr<Refloom::ITermList> m_pTermList;
  bool m_isEditDialog = false;
  bool m_userCancelled = true;
  std::int64_t m_index = 0;
  bool m_isReadOnly = true;
  pf::String m_editedTerm;
};
