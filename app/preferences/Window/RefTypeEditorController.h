#pragma once

#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "app/core/Services/RefTypesMap.h"
#include "app/preferences/Window/PrefsTableView.h"
#include "pf/Notification.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/Font.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TextView.h"
#include "pf/ui/WindowController.h"

class LeftColumnRefTypeTableSource;
class MainRefTypeTableSource;
class MasterScrollView;
namespace pf {
class NibRegistry;
}

// The modal dialog in which the user renames reference types and the fields each uses: one
// type at a time, its name and its field names in a column beside the generic type's. It
// edits a copy of the preferences' map; OK ends the run with 1, Cancel with 0, and the
// opener takes refTypesMap after an OK. Nothing reaches the engine from here.
class RefTypeEditorController : public pf::WindowController,
                                public PrefsTableViewDelegate,
                                public pf::TextViewDelegate {
 public:
  static constexpr const char* kNibName = "RefTypeEditor";

  RefTypeEditorController();
  ~RefTypeEditorController() override;
  static void registerNibs(pf::NibRegistry& nibs);

  // A copy of the opener's map and field list, and the type shown first; before the window.
  void setRefTypesMap_withFieldIDs_defaultRefType(const Refloom::RefTypesMap& map,
                                                  const Refloom::RefTypeFieldList& fields,
                                                  HVServices::ReferenceTypeID defaultRefType);
  const Refloom::RefTypesMap& refTypesMap() const { return _refTypesMap; }
  const Refloom::RefTypeFieldList& fieldIDList() const { return _fieldIDList; }
  // Runs the window modally: 1 after OK, 0 after Cancel; 0 when it does not load (logged).
  long runModal();

  void awakeFromNib() override;
  void updateMainDataSource();
  void onPopupChanged(pf::Object* sender);
  void onTableViewSelChanged(pf::Object* sender);
  void onRefloomDefaultsButton(pf::Object* sender);
  void onApplyToAllRefsButton(pf::Object* sender);
  void onOKButton(pf::Object* sender);
  void onCancelButton(pf::Object* sender);
  static void setGridLines(pf::TableView& table);
  // The font a row is drawn in: the type's name bold above its fields.
  static pf::Ref<pf::Font> tableView_willDisplayCell_forTableColumn_row(long row);
  // Typing in a row: the defaults button on, a field row remembered as changed.
  void controlTextDidChange();
  // The edited text of the row goes into the table's source; the edit always ends.
  bool control_textShouldEndEditing(pf::TableView& table, const pf::String& text);
  void textDidChange(const pf::Notification& n) override;
  void textDidEndEditing(const pf::Notification& n) override;
  bool tableView_shouldSelectRow(pf::TableView& table, long row) override { return true; }

  HVServices::ReferenceTypeID currentRefTypeID() const { return m_currentRefTypeID; }
  const std::vector<std::string>& modifiedRows() const { return m_modifiedRows; }

  // Outlets.
  pf::Weak<PrefsTableView> mainView;
  pf::Weak<pf::TableView> leftView;
  pf::Weak<pf::PopUpButton> refTypePopup;
  pf::Weak<pf::Button> m_RefloomDefaultsButton, m_ApplyToAllButton;
  pf::Weak<MasterScrollView> rightSView;
  pf::Weak<pf::ScrollView> leftSSView;
  pf::Weak<MainRefTypeTableSource> mainTableDataSource;
  pf::Weak<LeftColumnRefTypeTableSource> leftTableDataSource;

  const pf::MethodTable& methods() const override;

 private:
  bool rowIsModified(long row) const;
  // Commits an edit that is running.
  void endRowEditing();
  void reloadMainView(bool toTop);

  Refloom::RefTypesMap _refTypesMap;
  Refloom::RefTypeFieldList _fieldIDList;
  HVServices::ReferenceTypeID _defaultRefType = 0;
  HVServices::ReferenceTypeID m_currentRefTypeID = 0;
  std::vector<std::string> m_modifiedRows;
  long m_editedRow = -1;
};
