#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/IGroupSettings.h"
#include "app/library/Window/Groups/GroupsTreeNode.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Font.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/TextView.h"

namespace Controller {
class CGeneralController;
}
class LibraryDocument;
struct DisplayGroupParams;
struct DisplaySharedGroupsParams;
namespace HVServices {
class IDatabase;
}

// The display data of one row of the groups pane: the row's settings, asked live of the
// group controller. A copy refers to the same settings.
class OGroupCellData {
 public:
  explicit OGroupCellData(Ovalith::CBasePtr<Controller::IGroupSettings> settings)
      : pSettings(std::move(settings)) {}

  std::wstring label() const;
  bool partCodes_subpart(std::int64_t& part, std::int64_t& subpart) const;
  bool isBolded() const { return pSettings->IsBolded(); }
  bool isCollapsed() const { return pSettings->IsCollapsed(); }
  bool isHierarchical() const { return pSettings->IsHierarchical(); }
  std::int32_t groupCount() const { return pSettings->GetCount(); }
  std::int32_t indent() const { return static_cast<std::int32_t>(pSettings->GetIndent()); }
  // 0 none, 1 above the row, 2 below it.
  int separator() const;
  bool isDivider() const;
  std::string description() const;

  Ovalith::CBasePtr<Controller::IGroupSettings> pSettings;
};

// The groups pane's side of the group controller. It keeps a mirror tree of the
// controller's rows (the sets' headings with their groups below them), one node per row
// that the pane shows, and applies the controller's row changes to it incrementally; the
// outline shows the tree. A selection, a disclosure or a filter the user makes becomes the
// controller's click or message.
class GroupsPaneController : public pf::Object,
                             public pf::OutlineViewDataSource,
                             public pf::OutlineViewDelegate,
                             public pf::TextViewDelegate,
                             public OZResponderChainNotifications,
                             public GroupsViewDelegate,
                             public GroupsViewDataSource {
 public:
  GroupsPaneController(GroupsView& view, LibraryDocument& library);
  // A pane on a controller of its own (a library window passes its document instead).
  GroupsPaneController(GroupsView& view, Controller::CGeneralController& groups);
  ~GroupsPaneController() override;

  // Binds the pane to the group controller and the library (either may be null: a test's
  // pane has a controller of its own), takes the library list's font and builds the tree.
  void initialize_libraryDocument(Controller::CGeneralController* groups, LibraryDocument* library);
  // The font of the names; the counts are 2 points smaller.
  pf::Font* font() const { return m_font.get(); }
  void setFont(const pf::Ref<pf::Font>& font);
  pf::Font* countFont() const { return m_countFont.get(); }

  // The pane's outline; null once it has gone.
  GroupsView* outline() const { return m_view.get(); }

  // A pane message of the group controller (its codes for the pane); 0 when not one.
  std::int64_t handleMessage(std::int64_t code, Controller::ParameterVector* params);
  // The handlers of those messages.
  std::int64_t onGroupRequestSelectedRow();
  std::int64_t onGroupRequestFocusRow();
  std::int64_t onGroupReorientSelectedRow(const Controller::ParameterVector* params);
  std::int64_t onGroupRedrawPart(const Controller::ParameterVector* params);
  std::int64_t onGroupSetHasResized(const Controller::ParameterVector* params);
  std::int64_t onGroupHiliteGroup(const Controller::ParameterVector* params);
  std::int64_t onGroupDisplayRecordList(const DisplayGroupParams& params);
  // The account set's status or configure row: the list area shows the sync panel.
  std::int64_t onGroupDisplaySyncPanel(const DisplayGroupParams& params);
  // A shared group or the whole shared-groups set: the list area shows their links.
  std::int64_t onGroupDisplaySharedGroups(const DisplaySharedGroupsParams& params);
  std::int64_t onGroupEditName(const Controller::ParameterVector* params);
  std::int64_t onGroupConfirmDeletion(const Controller::ParameterVector* params);
  std::int64_t onGroupRequestNewName(const Controller::ParameterVector* params);
  // Runs the smart group editor; 1 confirmed, with the name and search written back.
  std::int64_t onGroupRequestSmartSettings(const Controller::ParameterVector* params);
  // Runs the Create-from-groups dialog the program installed; 1 confirmed.
  std::int64_t onGroupRequestCreateFromGroupSettings_database(
      const Controller::ParameterVector* params, HVServices::IDatabase* database);
  std::int64_t onGroupMoveRows(const Controller::ParameterVector* params);
  // A new tab of the window, which the controller then has show the group at the position.
  std::int64_t onGroupOpenInTab(Controller::ParameterVector* params);
  // 1 when the window can open another tab.
  std::int64_t onGroupWindowHasTabs();
  // The activity popover beside the row of the part codes.
  std::int64_t onGroupShowActivityFeed(std::int64_t part, std::int64_t subPart);

  // ---- the tree
  // Builds the tree again from every controller row, expanding the rows not collapsed.
  void reloadData();
  void reload() { reloadData(); }
  // Controller rows start..start+count-1 were added to (removed from) the controller's model.
  void insertRows_startRow_rowCount(std::int64_t part, std::int64_t startRow, std::int64_t count);
  void deleteRows_startRow_rowCount(std::int64_t part, std::int64_t startRow, std::int64_t count);
  void redrawRow(std::int64_t controllerRow);
  void redrawItem(GroupsTreeNode* node);
  void redrawGroup(std::int64_t part);
  void redrawPartRange_subPartFirst_subPartLast(std::int64_t part, std::int64_t first,
                                                std::int64_t last);
  GroupsTreeNode* partCodesToItem_subpart(std::int64_t part, std::int64_t subpart);
  long PartCodesToViewRow_subpart(std::int64_t part, std::int64_t subpart);
  const std::vector<pf::Ref<GroupsTreeNode>>& treeNodes() const { return m_treeNodes; }
  GroupsTreeNode* rootNode() const { return m_rootNode.get(); }

  // ---- the rows' display data
  std::optional<OGroupCellData> cellDataFromPart_subpart(std::int64_t part, std::int64_t subpart);
  std::optional<OGroupCellData> cellDataFromControllerRow(std::int64_t row);
  std::optional<OGroupCellData> cellDataFromTreeNode(GroupsTreeNode* node);
  std::optional<OGroupCellData> itemToCellData(pf::Object* item);
  std::optional<OGroupCellData> rowToCellData(long outlineRow);

  // ---- questions of the window and the controller
  // The outline row clicked, or the selected one; -1 for neither.
  long focusRow();
  long editedRow() const { return m_editedRow; }
  // The text of the row being renamed in place; empty when none is.
  std::wstring editedName() const;
  // Puts the row's name into in-place editing (editRow) and ends it (endLabelEditing).
  void editRow(long outlineRow);
  void endLabelEditing();
  // The user typed into the name field of the row being edited.
  void setEditedText(const std::wstring& text);
  // The name field lost the focus: the controller commits the rename.
  void controlTextDidEndEditing();
  // The filter field's text changed.
  void filterGroups(const std::wstring& text);
  bool isFiltering() const { return m_isFiltering; }
  // Return on the selected row, and a click of a row's hot-spot button.
  bool keyDown(std::uint16_t keyCode, std::uint64_t modifierFlags);
  void clickedHotSpot(long outlineRow);
  void doubleClick();

  // Outline rows as shown.
  std::string dumpRows();
  std::int64_t rowCount() const;
  std::wstring rowText(long row) const;
  bool rowCodes(long row, std::int64_t& part, std::int64_t& subPart) const;
  bool rowToPartCodes_part_subpart(long row, std::int64_t& part, std::int64_t& subpart) override {
    return rowCodes(row, part, subpart);
  }
  // Selects the row as a click of the user does: the controller is told.
  void userSelectsRow(long row);

  long outlineView_numberOfChildrenOfItem(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::Object> outlineView_child_ofItem(pf::OutlineView& outline, long index,
                                               pf::Object* item) override;
  bool outlineView_isItemExpandable(pf::OutlineView& outline, pf::Object* item) override;
  // Expansion and collapse the user makes reach the controller as its disclosure click.
  void outlineView_didExpandItem_expandChildren(GroupsView& view, pf::Object* item,
                                                bool expandChildren) override;
  void outlineView_didCollapseItem_collapseChildren(GroupsView& view, pf::Object* item,
                                                    bool collapseChildren) override;
  // The outline's delegate: a cell of one of the six kinds configured from the row's settings,
  // the row view (hovering where a click would select), the row's height, and expansion,
  // refused while a group or a set is being dragged.
  pf::Ref<pf::View> outlineView_viewForTableColumn_item(pf::OutlineView& outline,
                                                        pf::TableColumn* column,
                                                        pf::Object* item) override;
  pf::Ref<pf::View> outlineView_rowViewForItem(pf::OutlineView& outline, pf::Object* item) override;
  double outlineView_heightOfRowByItem(pf::OutlineView& outline, pf::Object* item) override;
  bool outlineView_shouldExpandItem(pf::OutlineView& outline, pf::Object* item) override;
  void outlineViewItemWillExpand(pf::OutlineView& outline, pf::Object* item) override;
  void outlineViewItemWillCollapse(pf::OutlineView& outline, pf::Object* item) override;
  // The in-place editor's Return or Tab commits the rename.
  void textDidEndEditing(const pf::Notification& n) override;
  // The focus entered the in-place editor of a row: that row is the one edited.
  void firstResponderChanged(pf::Responder* responder) override;

  // Drags of groups and sets out of the pane, and drops of groups, sets and references on it:
  // each asks the controller for the row under the drag.
  bool outlineView_writeItems_toPasteboard(pf::OutlineView& outline,
                                           const std::vector<pf::Object*>& items,
                                           pf::Pasteboard& pasteboard) override;
  pf::DragOperation outlineView_validateDrop_proposedItem_proposedChildIndex(
      pf::OutlineView& outline, const pf::DraggingInfo& info, pf::Object* item,
      long childIndex) override;
  bool outlineView_acceptDrop_item_childIndex(pf::OutlineView& outline,
                                              const pf::DraggingInfo& info, pf::Object* item,
                                              long childIndex) override;

 private:
  void construct();
  Controller::CGeneralController* controller() const;
  bool rowPartCodes(std::int64_t row, std::int64_t& part, std::int64_t& subPart) const;
  std::int64_t partCodesToRow(std::int64_t part, std::int64_t subPart) const;
  std::int64_t controllerRowCount() const;
  // Builds nodes for a run of controller rows under parent, after the sibling; the nodes
  // to expand are returned.
  std::vector<GroupsTreeNode*> insertRows_insertAfter_startRow_rowCount(GroupsTreeNode* parent,
                                                                        GroupsTreeNode* after,
                                                                        std::int64_t startRow,
                                                                        std::int64_t count);
  void renumberFrom(std::size_t start);
  void showTree(const std::vector<GroupsTreeNode*>& expand);
  void disclosed(pf::Object* item, bool expanded);
  void updateText(GroupsTreeNode& node);
  GroupsTreeNode* nodeOfOutlineRow(long row) const;
  void selectControllerRow(std::int64_t row);
  void selectionChanged();
  void selectShownGroup();
  void setResized(const Controller::ParameterVector& v);
  // The row a drop lands on: on an item its own codes; between rows the set above them
  // (its end row for a set, its heading otherwise).
  bool dropCodes(pf::Pasteboard& pasteboard, pf::Object* item, long childIndex, std::int64_t& part,
                 std::int64_t& subPart);
  void rowsMoved(const Controller::ParameterVector& v);

  pf::Weak<GroupsView> m_view;
  pf::Weak<LibraryDocument> m_library;
  Controller::CGeneralController* m_groups = nullptr;  // not owned; a test's own controller
  pf::Ref<GroupsTreeNode> m_rootNode;
  std::vector<pf::Ref<GroupsTreeNode>> m_treeNodes;  // by controller row; null: no node
  bool m_isFiltering = false;
  bool m_isCreatingNewGroup = false;
  bool m_shouldAlwaysExpandItems = false;
  long m_editedRow = -1;
  std::wstring m_editedText;
  std::int64_t m_lockMessages = 0;
  pf::Ref<pf::Font> m_font;
  pf::Ref<pf::Font> m_countFont;  // programmatic selection changes are not the user's clicks
};
