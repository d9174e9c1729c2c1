#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/wt/Citation.h"
#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/EditCitationsTools.h"
#include "wordaddin/dialogs/ModalDialog.h"
#include "wordaddin/dialogs/TableSupport.h"

namespace pf {
class Menu;
class MenuItem;
class NibRegistry;
class NotificationObservation;
class PopUpButton;
class TextView;
}  // namespace pf

// The Edit and Manage Citations dialog: every citation of the document in one outline,
// grouped by citation group or flat by cited count or library, with the selected citation's
// prefix, suffix, pages, formatting and note to edit; a row's menu removes, adds, replaces
// or opens its reference; up and down reorder a group. The document changes only on OK or
// when a tool button writes the list first.
namespace CocoaDialogs {

class EditCitationDialogController;

// Queries of the list by citation id (its index).
int CountInGroup(const WT::EditedCitations& list, int id);
bool IsFirstInGroup(const WT::EditedCitations& list, int id);
bool IsLastInGroup(const WT::EditedCitations& list, int id);

class CEditCitationDlg : public CModalDialog {
 public:
  explicit CEditCitationDlg(WT::IDocument* document);
  pf::Ref<ModalDialogController> CreateController() override;
  // The document's list in, the edited list out.
  CEditCitationDlg& operator<<(const WT::EditedCitations& list);
  const CEditCitationDlg& operator>>(WT::EditedCitations& list) const;
  // The tools callback read the document again: the dialog shows its list.
  void ReloadList(const WT::EditedCitations& list);

  int m_initialSelection = -1;
  WT::EditedCitations m_citations;
  WT::CEditCitationsToolsCallback m_tools;

  EditCitationDialogController* Controller() const;
};

// One row of the outline: a group's header, or a citation of the list. What the detail
// controls edit: its properties read and write the citation in the list.
class OZEditCitationNode : public pf::Object {
 public:
  static pf::Ref<OZEditCitationNode>
  citationNodeWithDisplayText_citedCount_library_sortKey_EditedCitation(
      const pf::String& displayText, const pf::String& citedCount, const pf::String& library,
      long sortKey, WT::EditedCitation* edited);

  bool isHeader() const { return m_pEditedCitation == nullptr; }
  bool isCitation() const {
    return m_pEditedCitation && m_pEditedCitation->citation.Note.IsEmpty();
  }
  bool isNote() const { return m_pEditedCitation && !m_pEditedCitation->citation.Note.IsEmpty(); }
  WT::EditedCitation* editedCitation() const { return m_pEditedCitation; }
  WT::Citation* citation() const {
    return m_pEditedCitation ? &m_pEditedCitation->citation : nullptr;
  }
  void setEditedCitation(WT::EditedCitation* edited) { m_pEditedCitation = edited; }

  pf::String prefix() const;
  pf::String suffix() const;
  pf::String pages() const;
  void setPrefix(const pf::String* text);
  void setSuffix(const pf::String* text);
  void setPages(const pf::String* text);
  pf::String note() const;
  void setNote(const pf::AttributedString* note);
  int excludeAuthor() const;
  int excludeYear() const;
  void setExcludeAuthor(int value);
  void setExcludeYear(int value);
  // 0 default, 1 author (year), 2 exclude author, 3 exclude year, 4 exclude both, 5 hidden.
  int formatting() const;
  void setFormatting(int code);
  void refreshDisplayText();
  // The cited record as labels in bold and their values, a line each.
  pf::Ref<pf::AttributedString> preview() const;

  pf::String displayText;
  pf::String citedCount;
  pf::String library;
  long sortKey = 0;
  // A header's citations.
  std::vector<pf::Ref<OZEditCitationNode>> children;

 private:
  WT::EditedCitation* m_pEditedCitation = nullptr;
};

// The citation column's view in the grouped outline: the citation's text and its up and
// down buttons.
class OZEditCitationTableCellView : public pf::View {
 public:
  // The text starts at `inset` (past the outline's indentation).
  OZEditCitationTableCellView(pf::Rect frame, double inset);
  // The arrows as the buttons show them.
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;
  pf::TextField& textField() const { return *m_textField; }
  pf::Button* downButton() const { return m_downButton.get(); }
  pf::Button* upButton() const { return m_upButton.get(); }

 private:
  pf::Ref<pf::TextField> m_textField;
  pf::Ref<pf::Button> m_downButton, m_upButton;
};

// The outline: a click on a button of a row's view presses it; a right click gives the
// row's menu.
class EditCitationOutlineView : public pf::OutlineView {
 public:
  using pf::OutlineView::OutlineView;
  void mouseDown(const pf::Event& e) override;
  pf::Ref<pf::Menu> menuForEvent(const pf::Event& e) override;
  pf::Ref<pf::Menu> rowMenu;
};

class EditCitationDialogController : public ModalDialogController,
                                     public pf::OutlineViewDataSource,
                                     public pf::OutlineViewDelegate,
                                     public pf::TextFieldDelegate,
                                     public pf::TextViewDelegate {
 public:
  explicit EditCitationDialogController(CEditCitationDlg* data);
  static pf::Ref<EditCitationDialogController> initFromNib(CEditCitationDlg* data);

  void LoadDialogData() override;
  bool SaveDialogData() override;
  int GetHelpID() override { return 5026; }
  void InitWindow();
  void InitStatuBar();
  void InitOutlineView();
  void RefreshList();
  void RefreshListRetaingSelection();
  std::vector<pf::Ref<OZEditCitationNode>> generateTree();
  bool isOutlined() const;
  bool isSortedAscending() const;
  OZEditCitationNode* GetCitationNodeForRow(long row) const;
  pf::View* viewForSender(pf::Object* sender) const;
  OZEditCitationNode* GetCitationNodeForClickedRow(pf::Object* sender) const;
  OZEditCitationNode* GetSelectedCitationNode() const;
  int GetCitationID(const OZEditCitationNode* node) const;
  int GetCitationIDForClickedRow(pf::Object* sender) const;
  int GetSelectedCitationID() const;
  OZEditCitationNode* treeNodeForCitationID_citationID(
      const std::vector<pf::Ref<OZEditCitationNode>>& nodes, int id) const;
  void SetSelectedCitation(int id);
  void swapRows_firstCitationID(long row, int id);
  void OnCiteUp(pf::Object* sender);
  void OnCiteDown(pf::Object* sender);
  void OnRemoveCitation(pf::Object* sender);
  void OnInsertCitation(pf::Object* sender);
  void OnUpdateReference(pf::Object* sender);
  void OnEditReference(pf::Object* sender);
  bool FindCitations_citationID_Citations(const CString& search, int id,
                                          WT::EditedCitations& found);
  void onUpdateBibliography(pf::Object* sender);
  void onFormatBibliography(pf::Object* sender);
  void onExportEmbeddedLibrary(pf::Object* sender);
  bool validateMenuItem(pf::MenuItem& item);
  // The detail controls write into the selected node: their actions, the end of a field's
  // editing and each change of the note.
  void onChangeDetail(pf::Object* sender);
  void controlTextDidEndEditing(const pf::Notification& n) override;
  void textDidChange(const pf::Notification& n) override;

  // The outline's data source and delegate.
  long outlineView_numberOfChildrenOfItem(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::Object> outlineView_child_ofItem(pf::OutlineView& outline, long index,
                                               pf::Object* item) override;
  bool outlineView_isItemExpandable(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::View> outlineView_viewForTableColumn_item(pf::OutlineView& outline,
                                                        pf::TableColumn* column,
                                                        pf::Object* item) override;
  bool outlineView_shouldSelectItem(pf::OutlineView& outline, pf::Object* item) override;
  bool outlineView_isGroupItem(pf::OutlineView& outline, pf::Object* item) const;
  void outlineView_didAddRowView_forRow(pf::OutlineView& outline, pf::View& rowView, long row);
  void outlineViewSelectionDidChange(const pf::Notification& n);
  void outlineView_sortDescriptorsDidChange(pf::OutlineView& outline,
                                            const std::vector<SortDescriptor>& old);
  void tableView_didClickTableColumn(pf::TableView& table, pf::TableColumn& column);

  const pf::MethodTable& methods() const override;

  CEditCitationDlg* m_pData;
  pf::Weak<EditCitationOutlineView> m_outlineView;
  pf::Weak<pf::TextField> m_statusBarText, m_formatLabel;
  pf::Weak<pf::PopUpButton> m_formatPopup;
  pf::Weak<pf::Button> m_excludeAuthorBtn, m_excludeYearBtn;
  pf::Weak<pf::TextField> m_prefixField, m_suffixField, m_pagesField;
  pf::Weak<pf::TextView> m_noteView, m_previewView;
  std::string m_strItemCountFormat;
  std::string m_strGroupFormat[2], m_strCitationFormat[2], m_strReferenceFormat[2];
  TableSort m_sort;

 private:
  void ShowDetails();
  void UpdateRow(OZEditCitationNode* node);
  std::vector<pf::Ref<OZEditCitationNode>> m_roots;
  pf::Ref<pf::NotificationObservation> m_selectionObserver;
  bool m_showingDetails = false;
};

void RegisterEditCitationNibs(pf::NibRegistry& nibs);

}  // namespace CocoaDialogs
