#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "Refloom/ITermList.h"
#include "Refloom/ITermLists.h"
#include "app/library/Window/TermLists/OZLinkedFieldsHelper.h"
#include "pf/NotificationObservation.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/WindowController.h"

namespace pf {
class NibRegistry;
}
class LibraryDocument;

// Chooses the fields whose terms Update List adds to an ordinary list, starting from the
// fields linked to it, and whether the selected references or all those shown are read.
// It only collects the choice; the term lists window runs the update.
class OZAddTermsFromFieldsController : public pf::WindowController, public pf::TableViewDataSource {
 public:
  static constexpr const char* kNibName = "AddTermsFromFieldsDialog";

  struct Choice {
    std::vector<std::int32_t> fields;
    bool selectedOnly = false;
  };
  // Runs the dialog for the list at position listIndex; nothing when cancelled or not
  // loaded (logged).
  static std::optional<Choice> run(std::int32_t listIndex, Refloom::ITermLists* lists,
                                   const pf::String& listName, LibraryDocument* document);

  ~OZAddTermsFromFieldsController() override;

  void loadPopups();
  void initDialog_termslist_termName_doc(std::int32_t listIndex, Refloom::ITermLists* lists,
                                         const pf::String& listName, LibraryDocument* document);
  void setLinkedFields();
  // The heading names the list the terms go to.
  void addTermtoStaticText();
  void setControls();
  void initControls();
  void onAddField(pf::Object* sender);
  void onDeleteField(pf::Object* sender);
  void onOK(pf::Object* sender);
  void onCancel(pf::Object* sender);
  std::string secretIdentity() const { return "Term Lists Update"; }

  bool userCancelled() const { return m_userCancelled; }
  pf::Window* addTermsWindow() { return window(); }
  std::vector<std::int32_t> fieldsIDs() const;
  bool useSelectedRecordList() const;

  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;

  pf::Weak<pf::TextField> addTermsToStaticText;
  pf::Weak<pf::TableView> tableView;
  pf::Weak<pf::Button> m_useSelRecListCheck, m_deleteFieldButton, m_updateButton;
  pf::Weak<pf::PopUpButton> m_addFieldButton;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  void finish();

  std::unique_ptr<OZLinkedFieldsHelper> m_fieldIDs;
  bool m_userCancelled = true;
  bool m_isReadOnly = true;
  pf::String m_sTermListName;
  Ovalith::CBasePtr<Refloom::ITermLists> m_pTermsList;
  Ovalith::CBasePtr<Refloom::ITermList> m_pTermList;
  std::int32_t m_selTermList = 0;
  pf::Weak<LibraryDocument> m_pLibDoc;
  pf::Ref<pf::NotificationObservation> m_selectionObserver;
};
