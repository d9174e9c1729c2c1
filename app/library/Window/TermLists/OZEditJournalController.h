#pragma once

#include <array>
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

// A new entry of a journal list (full name and three abbreviations), or the new texts of
// one. An edit removes the old entry and adds the new one; when the new one is refused the
// old one is put back, so an edit never loses the entry.
class OZEditJournalController : public pf::WindowController, public pf::TextFieldDelegate {
 public:
  static constexpr const char* kNibName = "EditJournalDialog";
  using Texts = std::array<pf::String, 4>;

  static std::optional<std::int64_t> run(Refloom::ITermList* list,
                                         OZTermListDialogController* parent,
                                         const std::optional<Texts>& edited);

  void newTerm_termsToEdit(bool isNew, const Texts& texts);
  // The four texts of the entry being edited into the four fields.
  void initJournalName();
  void initJournalDialog_parentDlg(Refloom::ITermList* list, OZTermListDialogController* parent);
  void controlTextDidChange(const pf::Notification& n) override;
  void setControls();
  bool saveJournalName();
  void onSaveJournal(pf::Object* sender);
  void onOK(pf::Object* sender);
  void onCancel(pf::Object* sender);
  std::string secretIdentity() const { return m_isEditDialog ? "Edit Journal" : "New Journal"; }

  bool userCancelled() const { return m_userCancelled; }
  std::int64_t termIndex() const { return m_index; }
  pf::Window* editJournalWindow() { return window(); }

  pf::Weak<pf::TextField> fullJournal, abbrev1, abbrev2, abbrev3;
  pf::Weak<pf::Button> m_saveTermButton, m_okButton;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  std::array<std::wstring, 4> fieldTexts() const;
  void finish();

  pf::Weak<OZTermListDialogController> m_pParentDlg;
  Ovalith::CBasePtr<Refloom::ITermList> m_pTermList;
  bool m_isEditDialog = false;
  bool m_userCancelled = true;
  std::int64_t m_index = 0;
  bool m_isReadOnly = true;
  std::optional<Texts> m_arrayTerms;
};
