#pragma once

#include <cstddef>
#include <optional>

#include "Ovalith/CBasePtr.h"
#include "Refloom/ITermLists.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

namespace pf {
class NibRegistry;
}

// The name of a new term list (with whether it is a journal list) or the new name of a
// list. A name must be 1 to 31 UTF-16 units and differ, ignoring case, from every list's
// name; it stores nothing itself.
class OZTLNameController : public pf::WindowController, public pf::TextFieldDelegate {
 public:
  static constexpr const char* kNibName = "NewTermListNameDialog";
  static constexpr std::size_t kMaxNameLength = 31;

  struct Result {
    pf::String name;
    bool journalList = false;
  };
  // Runs the dialog; nothing when it was cancelled or could not be loaded (logged).
  static std::optional<Result> run(Refloom::ITermLists* lists, const pf::String& oldName);

  void initDialog_oldName(Refloom::ITermLists* lists, const pf::String& oldName);
  void controlTextDidChange(const pf::Notification& n) override;
  void setControlState();
  void onOKButton(pf::Object* sender);
  void onCancelButton(pf::Object* sender);

  bool userCancelled() const { return m_userCancelled; }
  const pf::String& newListName() const { return m_newListName; }
  bool isJournalList() const { return m_bJournalList; }
  pf::Window* tlNameWindow() { return window(); }

  pf::Weak<pf::TextField> nameTextField;
  pf::Weak<pf::Button> m_OkButton;
  pf::Weak<pf::Button> m_JournalListCheck;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  void finish();

  bool m_userCancelled = true;
  pf::String m_pOldTerm;
  pf::String m_newListName;
  Ovalith::CBasePtr<Refloom::ITermLists> m_pTermsList;
  bool m_bJournalList = false;
};
