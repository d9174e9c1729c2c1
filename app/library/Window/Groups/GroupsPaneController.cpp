/*
 * Mirrors the group controller's flat list of rows as a tree and serves it to the outline view.
 * m_treeNodes has an entry for each controller row, null where the row is not shown, and a node
 * stores only its row number, through which its settings are fetched again whenever needed. User
 * actions go to the controller as clicks, drags and messages; its own messages arrive in
 * handleMessage(), which patches, redraws or reloads the tree. While m_lockMessages is above 0,
 * selection changes are not passed on as clicks. The numbering must match the controller's before
 * a node's settings are read.
 */
#include "app/library/Window/Groups/GroupsPaneController.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <sstream>

#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Common/SetSearch/CSetSearchQuery.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/core/Controllers/IClipSource.h"
#include "app/core/Controllers/OZProxyRegistry.h"
#include "app/core/Controllers/SharedGroupParams.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/library/Window/Dialogs/OZConfirmDeleteRefsController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/MacClipSourceImp.h"
#include "app/library/Window/Groups/GroupsTableCellView.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/Groups/SmartGroupsEditorController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/FontManager.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Window.h"

using Controller::ParameterVector;
namespace WindowMsg = Controller::WindowMsg;
namespace Wire = Controller::Wire;

namespace {

constexpr const char* kGroupsColumn = "groups";
// Rows of this part get a node even when they take no click; see
// insertRows_insertAfter_startRow_rowCount().
constexpr std::int64_t kProfilePart = 4;
constexpr std::int64_t kAutomaticPart = 5;
// Negative codes stand for places rather than groups. The heading and the end of a set occur as
// subparts of rows, while the disclosure and the hot spot are sent along with clicks.
constexpr std::int64_t kHeadingRow = -1;
constexpr std::int64_t kDisclosure = -5;
constexpr std::int64_t kEndOfSet = -6;
constexpr std::int64_t kHotSpot = -8;
constexpr std::uint16_t kReturnKey = 36;
// Bits 17 to 20 of the event's flags. keyDown() leaves the key alone if one of them is set.
constexpr std::uint64_t kModifierMask = 0x1E0000;

// Raises a counter for a scope.
class Raised {
 public:
  // A counter rather than a flag, because the scopes nest: setResized() holds one while showTree()
  // raises it again, and the inner end must not unlock the outer. The destructor also lowers it
  // when an exception leaves the scope.
  explicit Raised(std::int64_t& counter) : m_counter(counter) { ++m_counter; }
  ~Raised() { --m_counter; }
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;

 private:
  std::int64_t& m_counter;
};

}  // namespace

// ---- the cell data

std::wstring OGroupCellData::label() const {
  std::wstring text;
  // Whatever a failed GetLabel() left in the string is dropped.
  return pSettings->GetLabel(text) ? text : std::wstring();
}

// The callers set both codes to 0 first and, apart from description(), use them only when this
// returns true.
bool OGroupCellData::partCodes_subpart(std::int64_t& part, std::int64_t& subpart) const {
  return pSettings->GetPartCodes(part, subpart);
}

// Gives 0 for no separator, 1 for one at the top and 2 for one at the bottom; the cell code
// chooses its view by this number.
int OGroupCellData::separator() const {
  bool bottom = false;
  if (!pSettings->HasSeparator(bottom)) return 0;
  return bottom ? 2 : 1;
}

// A row whose codes cannot be read does not count as a divider.
bool OGroupCellData::isDivider() const {
  std::int64_t part = 0, subpart = 0;
  return partCodes_subpart(part, subpart) && subpart == kEndOfSet;
}

// For an end-of-set row in part 3 at indent 1 this reads "---, part:3, subpart:-6, isHierarchical:
// 0, indent:1". Codes that cannot be read appear as 0.
std::string OGroupCellData::description() const {
  std::int64_t part = 0, subpart = 0;
  (void)partCodes_subpart(part, subpart);
  std::ostringstream out;
  out << (subpart == kEndOfSet ? std::string("---") : pf::wideToUtf8Replacing(label()))
      << ", part:" << part << ", subpart:" << subpart
      << ", isHierarchical: " << (isHierarchical() ? 1 : 0) << ", indent:" << indent();
  return out.str();
}

// ---- set-up

GroupsPaneController::GroupsPaneController(GroupsView& view, LibraryDocument& library)
    : m_view(&view), m_library(&library) {
  construct();
}

// Takes the controller directly and leaves m_library empty until initialize_libraryDocument() is
// given a document. Until then the handlers that display something through the document do
// nothing.
GroupsPaneController::GroupsPaneController(GroupsView& view, Controller::CGeneralController& groups)
    : m_view(&view), m_groups(&groups) {
  construct();
}

// The last step loads the tree, so the column, the delegate, the data source and the proxy have to
// be in place before it.
void GroupsPaneController::construct() {
  pf::Ref<GroupsView> view = m_view.lock();
  if (view->tableColumns().empty()) {
    auto column = pf::make<pf::TableColumn>(kGroupsColumn, view->frame().width());
    view->addTableColumn(column);
  }
  // A delegate the view already has is kept, and the destructor likewise removes only this object.
  if (!view->delegate()) view->setDelegate(this);
  view->setOutlineDataSource(this);
  // The engine finds the outline by its proxy's key.
  if (!view->ozProxy()) {
    auto proxy = pf::make<Refloom::OZProxy>(view.get());
    Refloom::OZProxyRegistry::registerProxy(*proxy);
    view->setOzProxy(proxy);
  }
  // The observers capture a plain this, which is why the destructor must remove them.
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::TableView::SelectionDidChangeNotification, pf::Value(pf::Ref<pf::Object>(view)),
      [this](const pf::Notification&) { selectionChanged(); });
  // A command chosen from a menu acts on the name being typed, as when the focus leaves it.
  pf::NotificationCenter::defaultCenter().addObserver(
      this, pf::MenuItem::WillSendActionNotification, pf::Value(), [this](const pf::Notification&) {
        if (m_editedRow >= 0) endLabelEditing();
      });
  pf::Ref<LibraryDocument> library = m_library.lock();
  initialize_libraryDocument(m_groups, library.get());
}

// A null argument leaves the earlier value alone, so this can be called again once a document is
// there. It ends in setFont(), which loads the tree.
void GroupsPaneController::initialize_libraryDocument(Controller::CGeneralController* groups,
                                                      LibraryDocument* library) {
  if (groups) m_groups = groups;
  if (library) m_library = pf::Weak<LibraryDocument>(library);
  if (pf::Ref<GroupsView> view = m_view.lock()) {
    if (Controller::CGeneralController* c = controller())
      view->setGroupController(c->AsBaseController());
    if (library) {
      view->setLibraryDocument(library);
      // A right click on a row opens the group controller's menu for it, built by the
      // library window, whose commands its items then run.
      pf::Weak<GroupsPaneController> self(this);
      // Holds the pane weakly, since the view keeps this function and may outlive the pane. With
      // the pane or its document gone the menu is null.
      view->setDynamicMenuBuilder([self](Controller::CBaseController*, std::int64_t part,
                                         std::int64_t subpart) {
        pf::Ref<GroupsPaneController> pane = self.lock();
        pf::Ref<LibraryDocument> document = pane ? pane->m_library.lock() : nullptr;
        return document ? document->buildDynamicMenu_part_subpart(pane->controller(), part, subpart)
                        : pf::Ref<pf::Menu>();
      });
    }
  }
  // -1 means that no row is being edited. It is set before the reload, which may give the old
  // number to another row.
  m_editedRow = -1;
  setFont(libraryListFont());
}

// Reloads the tree as well, because both cells and row heights depend on the font. The count is
// two points smaller, 11 beside a 13 point name, but a font of 3 points or less is used as it is,
// so the size stays above 1.
void GroupsPaneController::setFont(const pf::Ref<pf::Font>& font) {
  m_font = font;
  m_countFont = font && font->pointSize() > 3
                    ? pf::FontManager::shared().convertFont_toSize(font, font->pointSize() - 2)
                    : font;
  reloadData();
}

GroupsPaneController::~GroupsPaneController() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  // The outline may outlive the controller it asked.
  if (pf::Ref<GroupsView> view = m_view.lock()) {
    view->setGroupController(nullptr);
    // A delegate that someone else has set is left in place.
    if (view->delegate() == this) view->setDelegate(nullptr);
  }
}

// A controller given directly comes before the document's. The result can be null, also later on
// when the document has gone, so the callers test it each time.
Controller::CGeneralController* GroupsPaneController::controller() const {
  if (m_groups) return m_groups;
  pf::Ref<LibraryDocument> library = m_library.lock();
  return library ? library->getGroupController() : nullptr;
}

// ---- the controller's row model

bool GroupsPaneController::rowPartCodes(std::int64_t row, std::int64_t& part,
                                        std::int64_t& subPart) const {
  Controller::CGeneralController* groups = controller();
  if (!groups || row < 0) return false;
  // The first word chooses the direction: 1 turns a row into codes, 0 turns codes into a row. The
  // codes are appended, so {1, 7} comes back as {1, 7, part, subpart}; with fewer than four words
  // there is no answer to read.
  ParameterVector v{1, row};
  if (groups->AcceptMessage(WindowMsg::kPartConversion, &v) != 0 || v.size() < 4) return false;
  part = v[2];
  subPart = v[3];
  return true;
}

// Here the row is the message's own result. Callers treat a negative row as not found, which is
// also the answer without a controller.
std::int64_t GroupsPaneController::partCodesToRow(std::int64_t part, std::int64_t subPart) const {
  Controller::CGeneralController* groups = controller();
  if (!groups) return -1;
  ParameterVector v{0, part, subPart};
  return groups->AcceptMessage(WindowMsg::kPartConversion, &v);
}

std::int64_t GroupsPaneController::controllerRowCount() const {
  Controller::CGeneralController* groups = controller();
  return groups ? groups->AcceptMessage(WindowMsg::kGroupRowCount, nullptr) : 0;
}

std::optional<OGroupCellData> GroupsPaneController::cellDataFromPart_subpart(std::int64_t part,
                                                                             std::int64_t subpart) {
  Controller::CGeneralController* groups = controller();
  Controller::ISettings* settings = nullptr;
  if (!groups || !groups->GetSettings(part, subpart, &settings) || !settings) return std::nullopt;
  Ovalith::CBasePtr<Controller::IGroupSettings> row;
  // GetSettings() hands over a reference. Attach() takes it without adding another; if the cast
  // fails nobody has taken it, and it has to be released by hand below.
  row.Attach(dynamic_cast<Controller::IGroupSettings*>(settings));
  if (!row) {
    settings->Release();
    return std::nullopt;
  }
  return OGroupCellData(std::move(row));
}

std::optional<OGroupCellData> GroupsPaneController::cellDataFromControllerRow(std::int64_t row) {
  std::int64_t part = 0, subPart = 0;
  if (!rowPartCodes(row, part, subPart)) return std::nullopt;
  return cellDataFromPart_subpart(part, subPart);
}

// The node's value is a controller row number, so a node that has not been renumbered after a
// change would show another row's settings.
std::optional<OGroupCellData> GroupsPaneController::cellDataFromTreeNode(GroupsTreeNode* node) {
  return node ? cellDataFromControllerRow(node->value()) : std::nullopt;
}

// An item that is null or not one of the tree's nodes yields no data.
std::optional<OGroupCellData> GroupsPaneController::itemToCellData(pf::Object* item) {
  return cellDataFromTreeNode(dynamic_cast<GroupsTreeNode*>(item));
}

std::optional<OGroupCellData> GroupsPaneController::rowToCellData(long outlineRow) {
  return cellDataFromTreeNode(nodeOfOutlineRow(outlineRow));
}

// Two numberings meet here. Outline rows count only what is showing, while controller rows count
// hidden and spacing rows too; the node is the link between them.
GroupsTreeNode* GroupsPaneController::nodeOfOutlineRow(long row) const {
  pf::Ref<GroupsView> view = m_view.lock();
  return view ? dynamic_cast<GroupsTreeNode*>(view->itemAtRow(row)) : nullptr;
}

// The range check matters because the controller may already have rows that the tree has yet to
// take in. A row that is in range but not shown gives null as well.
GroupsTreeNode* GroupsPaneController::partCodesToItem_subpart(std::int64_t part,
                                                              std::int64_t subpart) {
  const std::int64_t row = partCodesToRow(part, subpart);
  if (row < 0 || row >= static_cast<std::int64_t>(m_treeNodes.size())) return nullptr;
  return m_treeNodes[static_cast<std::size_t>(row)].get();
}

// A row inside a collapsed set has a node but no outline row, and so gives -1.
long GroupsPaneController::PartCodesToViewRow_subpart(std::int64_t part, std::int64_t subpart) {
  GroupsTreeNode* node = partCodesToItem_subpart(part, subpart);
  pf::Ref<GroupsView> view = m_view.lock();
  return node && view ? view->rowForItem(node) : -1;
}

// ---- the mirror tree

void GroupsPaneController::renumberFrom(std::size_t start) {
  // Keeps each node's value equal to its index in m_treeNodes. When two rows go in at 3, the node
  // that was at 3 now sits at 5 and must say 5.
  for (std::size_t i = start; i < m_treeNodes.size(); ++i)
    if (m_treeNodes[i]) m_treeNodes[i]->representedObject->value = static_cast<std::int64_t>(i);
}

// Requires startRow to lie between 0 and the number of entries; the callers see to that. It
// changes only the tree and returns the sets to open, which the caller hands to showTree() once
// the outline can learn of the new nodes.
std::vector<GroupsTreeNode*> GroupsPaneController::insertRows_insertAfter_startRow_rowCount(
    GroupsTreeNode* parent, GroupsTreeNode* after, std::int64_t startRow, std::int64_t count) {
  std::vector<GroupsTreeNode*> expand;
  Controller::CGeneralController* groups = controller();
  const auto start = static_cast<std::size_t>(startRow);
  // Null entries go in first and the nodes behind them are renumbered, so that the indexes match
  // the controller's rows before any settings are read.
  m_treeNodes.insert(m_treeNodes.begin() + static_cast<std::ptrdiff_t>(start),
                     static_cast<std::size_t>(count), nullptr);
  renumberFrom(start + static_cast<std::size_t>(count));
  if (!groups) return expand;
  // The parent of each level: a row goes under the last hierarchical row one level up.
  std::map<std::int64_t, GroupsTreeNode*> parents{{0, m_rootNode.get()}};
  if (parent != m_rootNode.get()) {
    if (std::optional<OGroupCellData> data = cellDataFromTreeNode(parent);
        data && data->isHierarchical()) {
      // The set that receives the rows is listed too, so that showTree() opens it if the
      // controller has it open.
      if (!data->isCollapsed()) expand.push_back(parent);
      parents[data->indent() + 1] = parent;
    }
  }
  // Used only for rows that go directly under the given parent: just behind "after", or in front
  // when there is none. Rows under other nodes are appended.
  std::size_t position = after ? static_cast<std::size_t>(after->indexInParent() + 1) : 0;
  for (std::int64_t row = startRow; row < startRow + count; ++row) {
    std::int64_t part = 0, subPart = 0;
    // A skipped row keeps its null entry, so the rows behind it still sit at their own index.
    if (!rowPartCodes(row, part, subPart)) continue;
    // Rows outside the profile set that take no click (the ends of sets) are spacing.
    if (part != kProfilePart && !groups->Click(part, subPart, true)) continue;
    std::optional<OGroupCellData> data = cellDataFromPart_subpart(part, subPart);
    const std::int64_t indent = data ? data->indent() : 0;
    // Finds the deepest known level that is not deeper than the row. With the root at 0 and set A
    // at 1, a row of indent 1 goes under A, and so does one of indent 3; indent 0 goes under the
    // root, as does a negative one.
    auto level = parents.upper_bound(indent);
    GroupsTreeNode* under = level == parents.begin() ? m_rootNode.get() : std::prev(level)->second;
    auto node = pf::make<GroupsTreeNode>(GroupsTreeRepresentedObject::numberWithValue(row));
    // A plain pointer upwards. The references that keep nodes alive run the other way, through the
    // children and m_treeNodes.
    node->parent = under;
    if (under == parent) {
      // Kept within the children so that the insertion point is valid. Stepping it on after each
      // row keeps the new rows in the controller's order.
      position = std::min(position, under->children.size());
      under->children.insert(under->children.begin() + static_cast<std::ptrdiff_t>(position++),
                             node);
    } else {
      under->children.push_back(node);
    }
    m_treeNodes[static_cast<std::size_t>(row)] = node;
    updateText(*node);
    if (data && data->isHierarchical()) {
      if (!data->isCollapsed()) expand.push_back(node.get());
      // A new set ends the deeper sets before it. With A at level 1 and B at level 2, a set C of
      // indent 0 leaves only the root and C at level 1; otherwise a later deep row could land
      // under B.
      parents.erase(parents.upper_bound(indent), parents.end());
      parents[indent + 1] = node.get();
    }
  }
  return expand;
}

// Makes the outline read the tree again, opens the listed sets and puts the selection back. All of
// it runs with messages locked, or selectionChanged() would send the restored selection as a
// click.
void GroupsPaneController::showTree(const std::vector<GroupsTreeNode*>& expand) {
  pf::Ref<GroupsView> view = m_view.lock();
  if (!view) return;
  Raised locked(m_lockMessages);
  // The selection stays on its item, as the outline's own insertions keep it.
  pf::Ref<pf::Object> selected(view->itemAtRow(view->selectedRow()));
  // The reference taken above keeps the selected node alive through the reload, even if it has
  // just been deleted from the tree.
  view->reloadItems();
  // The list is in row order, so a set is opened before the sets inside it. Children are not
  // opened along with it, as each set has its own collapsed state.
  for (GroupsTreeNode* node : expand)
    view->expandItem_expandChildren(node, false);
  // A selected item that is no longer showing leaves nothing selected. An unchanged row is not
  // selected again.
  const long row = selected ? view->rowForItem(selected.get()) : -1;
  if (row < 0)
    view->deselectAll();
  else if (row != view->selectedRow())
    view->selectRowIndexes_byExtendingSelection({row}, false);
}

// Builds the whole tree anew from controller row 0. Without a controller the old tree stays.
void GroupsPaneController::reloadData() {
  if (!controller()) return;
  // A drag may have lowered this, and the sets could then fail to open in showTree().
  m_shouldAlwaysExpandItems = true;
  m_treeNodes.clear();
  m_rootNode = pf::make<GroupsTreeNode>(nullptr);
  const std::vector<GroupsTreeNode*> expand =
      insertRows_insertAfter_startRow_rowCount(m_rootNode.get(), nullptr, 0, controllerRowCount());
  showTree(expand);
  // The nodes are all new, so the old selected item cannot be found again; the selection is worked
  // out from the group that the record list shows.
  selectShownGroup();
}

void GroupsPaneController::insertRows_startRow_rowCount(std::int64_t, std::int64_t startRow,
                                                        std::int64_t count) {
  if (count <= 0) return;
  // The controller already has the new rows when it reports them. A tree of 10 with 2 to insert
  // must therefore meet a controller with 12.
  if (!m_rootNode || startRow < 0 || startRow > static_cast<std::int64_t>(m_treeNodes.size()) ||
      static_cast<std::int64_t>(m_treeNodes.size()) + count != controllerRowCount()) {
    // The tree and the controller disagree: read everything again.
    reloadData();
    return;
  }
  // The first new row's indent decides where the block goes; a row without data counts as indent
  // 0.
  std::optional<OGroupCellData> first = cellDataFromControllerRow(startRow);
  const std::int64_t indent = first ? first->indent() : 0;
  // The nearest earlier row with a node, passing over deeper rows.
  GroupsTreeNode* before = nullptr;
  std::int64_t beforeIndent = 0;
  // Rows before startRow have the same number in the tree and in the controller, so settings and
  // nodes can be looked up by the same index although the tree is still shorter.
  for (std::int64_t row = startRow - 1; row >= 0 && !before; --row) {
    std::optional<OGroupCellData> data = cellDataFromControllerRow(row);
    const std::int64_t rowIndent = data ? data->indent() : 0;
    if (rowIndent > indent) continue;
    if (GroupsTreeNode* node = m_treeNodes[static_cast<std::size_t>(row)].get()) {
      before = node;
      beforeIndent = rowIndent;
    }
  }
  GroupsTreeNode* parent = m_rootNode.get();
  GroupsTreeNode* after = nullptr;
  // A row of the same indent is a sibling, and the new rows follow it under its parent. A
  // shallower one is the set itself, and they become its first children. So inserting right after
  // a heading leads to the front of the set, and after its second group to the third place.
  if (before && beforeIndent == indent) {
    parent = before->parent ? before->parent : m_rootNode.get();
    after = before;
  } else if (before) {
    parent = before;
  }
  const std::vector<GroupsTreeNode*> expand =
      insertRows_insertAfter_startRow_rowCount(parent, after, startRow, count);
  // A new group's row appears at once; the outline here does not animate either way.
  m_isCreatingNewGroup = false;
  showTree(expand);
}

// Takes entries out of the tree after the controller has dropped its rows. A range that does not
// fit the tree leads to a full reload.
void GroupsPaneController::deleteRows_startRow_rowCount(std::int64_t, std::int64_t startRow,
                                                        std::int64_t count) {
  if (count <= 0) return;
  if (!m_rootNode || startRow < 0 ||
      startRow + count > static_cast<std::int64_t>(m_treeNodes.size())) {
    reloadData();
    return;
  }
  const auto first = m_treeNodes.begin() + static_cast<std::ptrdiff_t>(startRow);
  const auto last = first + static_cast<std::ptrdiff_t>(count);
  // The range can begin with spacing rows, which have no node. If it holds nothing else, only the
  // entries go and the tree's shape stays.
  auto firstNode = std::find_if(first, last, [](const auto& node) { return bool(node); });
  if (firstNode != last) {
    // The rows' nodes directly under the first one's parent go; deeper ones go with them.
    GroupsTreeNode* parent = (*firstNode)->parent;
    std::vector<GroupsTreeNode*> leaving;
    // These plain pointers stay valid after the children are erased, because m_treeNodes holds its
    // own references until the range is erased from it below.
    for (auto it = firstNode; it != last; ++it)
      if (*it && (*it)->parent == parent) leaving.push_back(it->get());
    if (parent) {
      auto& children = parent->children;
      children.erase(std::remove_if(children.begin(), children.end(),
                                    [&](const pf::Ref<GroupsTreeNode>& child) {
                                      return std::find(leaving.begin(), leaving.end(),
                                                       child.get()) != leaving.end();
                                    }),
                     children.end());
    }
    // A node can live on in a reference held elsewhere, such as the selected item, and must not
    // point to a parent that may go before it.
    for (GroupsTreeNode* node : leaving)
      node->parent = nullptr;
  }
  m_treeNodes.erase(first, last);
  // Must precede showTree() and the redraws, since both may read settings through the nodes'
  // numbers.
  renumberFrom(static_cast<std::size_t>(startRow));
  showTree({});
  // Redraws the rows that moved up into the gap. Deleting 2 rows at 4 when 5 rows remain gives an
  // end of min(5, 6) = 5, so only row 4 is redrawn.
  const std::int64_t end = std::min(controllerRowCount(), startRow + count);
  for (std::int64_t row = startRow; row < end; ++row)
    redrawRow(row);
}

// Keeps the text that rowText() returns. A label "Recent" with a count of 12 becomes "Recent (12)"
// and a count of 0 is written too; a negative count or an end-of-set row adds nothing.
void GroupsPaneController::updateText(GroupsTreeNode& node) {
  std::optional<OGroupCellData> data = cellDataFromTreeNode(&node);
  std::wstring text;
  if (data) {
    text = data->label();
    std::int64_t part = 0, subPart = 0;
    const std::int32_t count = data->groupCount();
    if (count >= 0 && data->partCodes_subpart(part, subPart) && subPart != kEndOfSet)
      text += L" (" + std::to_wstring(count) + L")";
  }
  const pf::String shown = pf::String::fromWide(text).value_or(pf::String());
  // Text that has not changed is not replaced, which spares the storage a needless edit.
  if (shown != node.text->string()) node.text->replaceCharacters({0, node.text->length()}, shown);
}

// A row out of range is ignored, so the -1 of partCodesToRow() can be passed straight in. Spacing
// rows are stopped in redrawItem().
void GroupsPaneController::redrawRow(std::int64_t controllerRow) {
  if (controllerRow >= 0 && controllerRow < static_cast<std::int64_t>(m_treeNodes.size()))
    redrawItem(m_treeNodes[static_cast<std::size_t>(controllerRow)].get());
}

void GroupsPaneController::redrawItem(GroupsTreeNode* node) {
  pf::Ref<GroupsView> view = m_view.lock();
  if (!node || !view) return;
  // Updated even for a node hidden in a collapsed set; only the step that drops its cell needs the
  // row to be showing.
  updateText(*node);
  // The row's cell is configured anew from its settings at the next drawing.
  if (view->rowForItem(node) >= 0) view->forgetViewsOfItem(node);
}

// Starts at the set's heading and goes on while rows belong to the same part. It stops at the next
// part or when a row has no codes, as past the last row.
void GroupsPaneController::redrawGroup(std::int64_t part) {
  std::int64_t row = partCodesToRow(part, kHeadingRow);
  if (row < 0) return;
  std::int64_t rowPart = 0, subPart = 0;
  for (; rowPartCodes(row, rowPart, subPart) && rowPart == part; ++row)
    redrawRow(row);
}

void GroupsPaneController::redrawPartRange_subPartFirst_subPartLast(std::int64_t part,
                                                                    std::int64_t first,
                                                                    std::int64_t last) {
  // Both ends are included. If either is unknown, or they come in the wrong order, nothing is
  // redrawn.
  const std::int64_t from = partCodesToRow(part, first);
  const std::int64_t to = partCodesToRow(part, last);
  if (from < 0 || to < 0 || to < from) return;
  for (std::int64_t row = from; row <= to; ++row)
    redrawRow(row);
}

// ---- the outline's data source

long GroupsPaneController::outlineView_numberOfChildrenOfItem(pf::OutlineView&, pf::Object* item) {
  // A null item stands for the root, which the outline itself does not show.
  auto* node = item ? dynamic_cast<GroupsTreeNode*>(item) : m_rootNode.get();
  return node ? static_cast<long>(node->children.size()) : 0;
}

pf::Ref<pf::Object> GroupsPaneController::outlineView_child_ofItem(pf::OutlineView&, long index,
                                                                   pf::Object* item) {
  auto* node = item ? dynamic_cast<GroupsTreeNode*>(item) : m_rootNode.get();
  // An index outside the children, or an item of another type, yields null rather than a read past
  // the end.
  if (!node || index < 0 || index >= static_cast<long>(node->children.size())) return nullptr;
  return node->children[static_cast<std::size_t>(index)];
}

// Asks the controller's settings and not the children, so an empty set can still be opened.
bool GroupsPaneController::outlineView_isItemExpandable(pf::OutlineView&, pf::Object* item) {
  std::optional<OGroupCellData> data = itemToCellData(item);
  return data && data->isHierarchical();
}

void GroupsPaneController::disclosed(pf::Object* item, bool expanded) {
  Controller::CGeneralController* groups = controller();
  std::optional<OGroupCellData> data = itemToCellData(item);
  std::int64_t part = 0, subPart = 0;
  // Sets opened by showTree() are reported here as well, and the test below tells them from a
  // click. Opening a set the controller holds as collapsed compares true with true and is sent;
  // opening one it already holds as open compares false with true and is not. Closing an open set
  // compares false with false and is sent.
  if (!groups || !data || !data->partCodes_subpart(part, subPart)) return;
  // Only a change the controller has not recorded yet is a click of the disclosure.
  if (data->isCollapsed() == expanded) (void)groups->Click(part, kDisclosure, false);
}

void GroupsPaneController::outlineView_didExpandItem_expandChildren(GroupsView&, pf::Object* item,
                                                                    bool) {
  disclosed(item, true);
}

void GroupsPaneController::outlineView_didCollapseItem_collapseChildren(GroupsView&,
                                                                        pf::Object* item, bool) {
  disclosed(item, false);
}

// ---- drag and drop

namespace {

Ovalith::CBasePtr<Controller::IClipSource> paneClipOver(pf::Pasteboard& pasteboard) {
  return Ovalith::CBasePtr<Controller::IClipSource>(MacClipSourceImp::CreateInstance(&pasteboard));
}

}  // namespace

// Only a single row can be dragged: with several items there is no data and the drag is refused.
// The controller fills the clip laid over the pasteboard, and its answer decides whether the drag
// starts.
bool GroupsPaneController::outlineView_writeItems_toPasteboard(
    pf::OutlineView&, const std::vector<pf::Object*>& items, pf::Pasteboard& pasteboard) {
  Controller::CGeneralController* groups = controller();
  std::optional<OGroupCellData> data =
      items.size() == 1 ? itemToCellData(items.front()) : std::nullopt;
  std::int64_t part = 0, subPart = 0;
  if (!groups || !data || !data->partCodes_subpart(part, subPart)) return false;
  Ovalith::CBasePtr<Controller::IClipSource> clip = paneClipOver(pasteboard);
  return clip && groups->Drag(part, subPart, clip.get(), false);
}

// Turns a drop place into the codes the controller understands. A negative childIndex means on the
// item, any other the gap before that child. False means that the place belongs to no row.
bool GroupsPaneController::dropCodes(pf::Pasteboard& pasteboard, pf::Object* item, long childIndex,
                                     std::int64_t& part, std::int64_t& subPart) {
  const bool set =
      pasteboard.hasType(MacClipSourceImp::PasteboardType(Controller::ClipKind::kGroupSet));
  if (childIndex < 0) {
    std::optional<OGroupCellData> data = itemToCellData(item);
    if (!data || !data->partCodes_subpart(part, subPart)) return false;
    // A set dropped on a heading goes after that set.
    if (set && subPart == kHeadingRow) subPart = kEndOfSet;
    return true;
  }
  // For a gap, the row that counts is the set containing it or, at the top level, the set above
  // it: gap 3 looks at child 2. Gap 0 at the top level has nothing above and is refused.
  GroupsTreeNode* above = nullptr;
  if (auto* parent = dynamic_cast<GroupsTreeNode*>(item)) {
    above = parent;
  } else if (m_rootNode && childIndex > 0 &&
             childIndex <= static_cast<long>(m_rootNode->children.size())) {
    above = m_rootNode->children[static_cast<std::size_t>(childIndex - 1)].get();
  }
  std::optional<OGroupCellData> data = cellDataFromTreeNode(above);
  if (!data || !data->partCodes_subpart(part, subPart)) return false;
  // The part comes from the row found above, and the kind of clip sets the rest: a set goes behind
  // that set's end, a group to its heading.
  subPart = set ? kEndOfSet : kHeadingRow;
  return true;
}

pf::DragOperation GroupsPaneController::outlineView_validateDrop_proposedItem_proposedChildIndex(
    pf::OutlineView& outline, const pf::DraggingInfo& info, pf::Object* item, long childIndex) {
  Controller::CGeneralController* groups = controller();
  std::int64_t part = 0, subPart = 0;
  // Lowered before the checks, so that even over a place that refuses the drop a dragged group
  // opens no set. It stays down until rows are next reloaded, resized or moved.
  m_shouldAlwaysExpandItems = false;
  if (!groups || !info.pasteboard || !dropCodes(*info.pasteboard, item, childIndex, part, subPart))
    return pf::DragOperation::None;
  Ovalith::CBasePtr<Controller::IClipSource> clip = paneClipOver(*info.pasteboard);
  // True only asks whether the drop would be taken; outlineView_acceptDrop_item_childIndex()
  // repeats the call with false to carry it out.
  if (!clip || !groups->Drop(part, subPart, clip.get(), true)) return pf::DragOperation::None;
  // Index -1 marks the item as a whole rather than a gap between its children.
  if (childIndex < 0) outline.setDropItem_dropChildIndex(item, -1);
  return pf::DragOperation::Copy;
}

bool GroupsPaneController::outlineView_acceptDrop_item_childIndex(pf::OutlineView&,
                                                                  const pf::DraggingInfo& info,
                                                                  pf::Object* item,
                                                                  long childIndex) {
  Controller::CGeneralController* groups = controller();
  std::int64_t part = 0, subPart = 0;
  // The codes are worked out again from the place of the drop, so nothing has to be remembered
  // from the validation.
  if (!groups || !info.pasteboard || !dropCodes(*info.pasteboard, item, childIndex, part, subPart))
    return false;
  Ovalith::CBasePtr<Controller::IClipSource> clip = paneClipOver(*info.pasteboard);
  // Keeps the pane alive until the return, in case handling the drop releases the last other
  // reference.
  pf::Ref<pf::Object> keep(this);
  return clip && groups->Drop(part, subPart, clip.get(), false);
}

// ---- rows as shown

std::int64_t GroupsPaneController::rowCount() const {
  pf::Ref<GroupsView> view = m_view.lock();
  return view ? view->numberOfRows() : 0;
}

// The text as updateText() built it, count included. For the bare label use rowToCellData().
std::wstring GroupsPaneController::rowText(long row) const {
  GroupsTreeNode* node = nodeOfOutlineRow(row);
  return node ? Common::WideText(node->text->string()) : std::wstring();
}

// Goes from the outline row to its node, from there to the controller row and then to the codes;
// if a step fails the result is false.
bool GroupsPaneController::rowCodes(long row, std::int64_t& part, std::int64_t& subPart) const {
  GroupsTreeNode* node = nodeOfOutlineRow(row);
  return node && rowPartCodes(node->value(), part, subPart);
}

// Lists the rows showing now, so groups in collapsed sets are absent. A line looks like: group 3 7
// "Recent" 12, without the last number when the count is negative.
std::string GroupsPaneController::dumpRows() {
  std::ostringstream out;
  for (long row = 0; row < rowCount(); ++row) {
    std::int64_t part = 0, subPart = 0;
    std::optional<OGroupCellData> data = rowToCellData(row);
    if (!data || !data->partCodes_subpart(part, subPart)) continue;
    const std::wstring label = data->label();
    // Headings without a label (the automatic set's) are spacing.
    if (label.empty()) continue;
    out << "  group " << part << " " << subPart << " \"" << pf::wideToUtf8Replacing(label) << "\"";
    if (data->groupCount() >= 0) out << " " << data->groupCount();
    out << "\n";
  }
  return out.str();
}

// ---- selection

void GroupsPaneController::selectControllerRow(std::int64_t row) {
  // Selects on the controller's behalf, hence the lock: no click is sent back. A row of -1, a
  // spacing row and one hidden in a collapsed set all clear the selection.
  pf::Ref<GroupsView> view = m_view.lock();
  if (!view) return;
  Raised locked(m_lockMessages);
  GroupsTreeNode* node = row >= 0 && row < static_cast<std::int64_t>(m_treeNodes.size())
                             ? m_treeNodes[static_cast<std::size_t>(row)].get()
                             : nullptr;
  const long shown = node ? view->rowForItem(node) : -1;
  if (shown < 0)
    view->deselectAll();
  else
    view->selectRowIndexes_byExtendingSelection({shown}, false);
}

void GroupsPaneController::selectShownGroup() {
  pf::Ref<LibraryDocument> library = m_library.lock();
  LibraryRecordList* list = library ? library->libraryRecordList() : nullptr;
  Controller::CGeneralController* groups = controller();
  if (!list || !groups) return;
  // The controller writes the codes through the pointer packed in the message, so the pair has to
  // live until the call returns.
  std::pair<std::int64_t, std::int64_t> parts{0, 0};
  ParameterVector v = Controller::GroupPartCodesMsg{list->tabInfo().strID.c_str(), &parts}.Pack();
  // 0 means that the controller has no group for the list's id, and then no row is selected.
  if (groups->AcceptMessage(Controller::GroupPartCodesMsg::kCode, &v) == 0) {
    selectControllerRow(-1);
    return;
  }
  selectControllerRow(partCodesToRow(parts.first, parts.second));
}

// Stands in for the user's own click and so, unlike selectControllerRow(), does not lock the
// messages.
void GroupsPaneController::userSelectsRow(long row) {
  pf::Ref<GroupsView> view = m_view.lock();
  if (!view || row < 0 || row >= view->numberOfRows()) return;
  // The table's selection notice carries the click to the controller.
  view->selectRowIndexes_byExtendingSelection({row}, false);
}

void GroupsPaneController::selectionChanged() {
  // The selection was changed by this class, not by the user, so no click must follow.
  if (m_lockMessages != 0) return;
  pf::Ref<GroupsView> view = m_view.lock();
  Controller::CGeneralController* groups = controller();
  // A cleared selection is not a click either; the group shown stays as it is.
  if (!view || !groups || view->selectedRow() < 0) return;
  std::int64_t part = 0, subPart = 0;
  // The click can set off messages to this object, which has to survive them until the return.
  pf::Ref<pf::Object> keep(this);
  // Asks first with true; the click itself, with false, follows only if the row takes one.
  if (!rowCodes(view->selectedRow(), part, subPart) || !groups->Click(part, subPart, true)) {
    // A row that takes no click gives the selection back to the group shown.
    selectShownGroup();
    return;
  }
  (void)groups->Click(part, subPart, false);
}

// A row under the mouse click, as with a right click, comes before the selected one, so a menu
// command acts on the row it was opened on.
long GroupsPaneController::focusRow() {
  pf::Ref<GroupsView> view = m_view.lock();
  if (!view) return -1;
  return view->clickedRow() >= 0 ? view->clickedRow() : view->selectedRow();
}

// ---- in-place rename, keys, filter

void GroupsPaneController::editRow(long outlineRow) {
  pf::Ref<GroupsView> view = m_view.lock();
  // Also turns away the -1 that PartCodesToViewRow_subpart() gives for a hidden group.
  if (!view || outlineRow < 0 || outlineRow >= view->numberOfRows()) return;
  view->scrollRowToVisible(outlineRow);
  // Set together with m_editedText before the editor opens, so editedName() has an answer even if
  // the view provides no editor.
  m_editedRow = outlineRow;
  GroupsTreeNode* node = nodeOfOutlineRow(outlineRow);
  std::optional<OGroupCellData> data = cellDataFromTreeNode(node);
  // The plain label, without the count that the node's text carries.
  m_editedText = data ? data->label() : std::wstring();
  // The name becomes a field editor over the row's name, all of it selected, so that typing
  // replaces it; Return or Tab commits (textDidEndEditing).
  view->editColumn_row_withEvent_select(0, outlineRow, nullptr, true);
  if (pf::TextView* editor = view->currentEditor()) {
    if (auto* cell = dynamic_cast<GroupsTableCellView*>(
            view->viewAtColumn_row_makeIfNecessary(0, outlineRow, true))) {
      // Places the editor over the name, past the icon. For an icon row with a leading inset of 64
      // it starts at 84, and in a cell 200 wide it gets 200 - 84 - 8 = 108. It is never narrower
      // than 40.
      const double left = cell->leadingConstraint() + (cell->hasImageView() ? 20 : 0);
      const pf::Rect r = view->frameOfCellAtColumn_row(0, outlineRow);
      editor->setFrame(
          pf::Rect(r.minX() + left, r.minY(), std::max(40.0, r.width() - left - 8), r.height()));
    }
    editor->setFieldEditor(true);
    // As delegate this object receives textDidEndEditing(), through which Return, Tab or a lost
    // focus commits the name.
    editor->setDelegate(this);
    editor->setString(pf::String::fromWide(m_editedText).value_or(pf::String()));
    editor->selectAll(nullptr);
  }
}

// Commits an open rename and does nothing when there is none, so it may be called before any
// change that could move the edited row.
void GroupsPaneController::endLabelEditing() {
  pf::Ref<GroupsView> view = m_view.lock();
  if (view && view->currentEditor()) {
    // Ending the edit commits it, as the editor's own end does.
    m_editedText = Common::WideText(view->currentEditor()->string());
    // The text was copied first because the editor goes away here. From now on editedName() can
    // fall back on that copy when the controller asks for the name.
    view->abortEditing();
    if (pf::Window* window = view->window()) (void)window->makeFirstResponder(view.get());
  }
  // Runs without an editor too, since the edited row alone marks a rename as open.
  if (m_editedRow >= 0) controlTextDidEndEditing();
}

void GroupsPaneController::textDidEndEditing(const pf::Notification& n) {
  pf::Ref<GroupsView> view = m_view.lock();
  // Notices from any other text view are ignored.
  if (view && view->currentEditor() &&
      n.object().objectAs<pf::Object>().get() == view->currentEditor())
    endLabelEditing();
}

void GroupsPaneController::firstResponderChanged(pf::Responder* responder) {
  pf::Ref<GroupsView> view = m_view.lock();
  // Picks up the row from the view itself, so an edit that did not start in editRow() can still be
  // committed.
  if (view && responder && responder == view->currentEditor()) m_editedRow = view->editedRow();
}

// The text goes to both places: editedName() reads the editor while there is one and m_editedText
// otherwise.
void GroupsPaneController::setEditedText(const std::wstring& text) {
  m_editedText = text;
  pf::Ref<GroupsView> view = m_view.lock();
  if (pf::TextView* editor = view ? view->currentEditor() : nullptr)
    editor->setString(pf::String::fromWide(text).value_or(pf::String()));
}

// The name as typed so far. It is empty when no row is being edited, whatever m_editedText still
// holds from the last time.
std::wstring GroupsPaneController::editedName() const {
  if (m_editedRow < 0) return std::wstring();
  pf::Ref<GroupsView> view = m_view.lock();
  if (pf::TextView* editor = view ? view->currentEditor() : nullptr)
    return Common::WideText(editor->string());
  return m_editedText;
}

void GroupsPaneController::controlTextDidEndEditing() {
  Controller::CGeneralController* groups = controller();
  std::int64_t part = 0, subPart = 0;
  // If the row no longer leads to codes there is nothing to rename, and the edit is closed without
  // a commit.
  if (!groups || m_editedRow < 0 || !rowCodes(m_editedRow, part, subPart)) {
    m_editedRow = -1;
    return;
  }
  // The commit can bring messages that rebuild the tree and move the selection, and these must not
  // come back as clicks.
  Raised locked(m_lockMessages);
  ParameterVector v{part, subPart};
  // The controller asks for the text (editedName) while the row is still the edited one.
  (void)groups->AcceptMessage(WindowMsg::kCommitRename, &v);
  // Reset only now: before the commit, editedName() would have returned an empty name.
  m_editedRow = -1;
}

void GroupsPaneController::doubleClick() {
  pf::Ref<GroupsView> view = m_view.lock();
  Controller::CGeneralController* groups = controller();
  std::int64_t part = 0, subPart = 0;
  if (!view || !groups || !rowCodes(view->selectedRow(), part, subPart)) return;
  // DoubleClick() is only asked here; the action itself is opening the editor on the selected row.
  if (groups->DoubleClick(part, subPart, true)) editRow(view->selectedRow());
}

// A plain Return acts as a click on the selected row's hot spot. True means that the key has been
// used; for other keys, with a modifier held or without a row it is false.
bool GroupsPaneController::keyDown(std::uint16_t keyCode, std::uint64_t modifierFlags) {
  pf::Ref<GroupsView> view = m_view.lock();
  Controller::CGeneralController* groups = controller();
  std::int64_t part = 0, subPart = 0;
  if (keyCode != kReturnKey || (modifierFlags & kModifierMask) != 0 || !view || !groups ||
      !rowCodes(view->selectedRow(), part, subPart))
    return false;
  (void)groups->ClickEx(part, subPart, kHotSpot, false);
  return true;
}

// Acts on the row passed in, which need not be the selected one.
void GroupsPaneController::clickedHotSpot(long outlineRow) {
  Controller::CGeneralController* groups = controller();
  std::int64_t part = 0, subPart = 0;
  if (groups && rowCodes(outlineRow, part, subPart))
    (void)groups->ClickEx(part, subPart, kHotSpot, false);
}

void GroupsPaneController::filterGroups(const std::wstring& text) {
  Controller::CGeneralController* groups = controller();
  // An empty text counts only while a filter is on. After "ab" the first empty text is sent and
  // clears the filter; a second one is dropped.
  if (!groups || (!m_isFiltering && text.empty())) return;
  m_isFiltering = !text.empty();
  if (pf::Ref<GroupsView> view = m_view.lock()) {
    Raised locked(m_lockMessages);
    // The filtered list may lack the selected group. The lock keeps the cleared selection to the
    // view.
    view->deselectAll();
  }
  // The message carries a pointer to a string that is not const, so it gets a copy, which lives
  // until the call returns.
  std::wstring filter = text;
  ParameterVector v{Wire::Word(&filter)};
  (void)groups->AcceptMessage(WindowMsg::kGroupFilterChanged, &v);
}

// ---- the controller's messages

void GroupsPaneController::setResized(const ParameterVector& v) {
  // The words are the part, the change in its number of rows and the first row concerned, or -1
  // when that is not given.
  const std::int64_t part = v[0], delta = v[1];
  if (delta == 0) {
    reloadData();
    return;
  }
  Raised locked(m_lockMessages);
  m_shouldAlwaysExpandItems = true;
  // With -1 the change is taken to start right below the heading. {3, 2, -1} with the heading of
  // part 3 at row 5 inserts two rows at 6. An unknown heading gives -1 + 1 = 0, which the next
  // test catches. With a row given, {3, -2, 8} deletes rows 8 and 9.
  const std::int64_t first = v[2] == -1 ? partCodesToRow(part, kHeadingRow) + 1 : v[2];
  if (v[2] == -1 && first <= 0) {
    reloadData();
    return;
  }
  if (delta > 0)
    insertRows_startRow_rowCount(part, first, delta);
  else
    deleteRows_startRow_rowCount(part, first, -delta);
  // Without an exact row the change may have been elsewhere in the set, so all its rows are
  // redrawn from their present settings.
  if (v[2] == -1) redrawGroup(part);
}

void GroupsPaneController::rowsMoved(const ParameterVector& v) {
  // Held over both steps, so the tree in between, which lacks the moved rows, causes no click.
  Raised locked(m_lockMessages);
  m_shouldAlwaysExpandItems = true;
  const std::int64_t size = static_cast<std::int64_t>(m_treeNodes.size());
  // The words are the part, the old row, the new row and the number of rows. Both blocks must fit
  // in the tree as it is, or everything is read again.
  if (v[3] <= 0 || v[1] < 0 || v[1] + v[3] > size || v[2] < 0 || v[2] + v[3] > size) {
    reloadData();
    return;
  }
  // The rows are taken out at their old place and built again at the new one; the tree
  // then holds the controller's rows as they are now.
  const std::size_t before = m_treeNodes.size();
  deleteRows_startRow_rowCount(v[0], v[1], v[3]);
  // The size the insertion relies on: short by exactly the moved rows, so that adding them matches
  // the controller's count again.
  m_treeNodes.resize(before - static_cast<std::size_t>(v[3]));
  // The new place is counted without the moved rows. Moving 2 of 10 rows from 3 to 6 leaves 8
  // entries, and the rows then stand at 6 and 7.
  insertRows_startRow_rowCount(v[0], v[2], v[3]);
}

// Each handler takes the message's parameters (null: none); too few and it does nothing.

std::int64_t GroupsPaneController::onGroupRequestSelectedRow() {
  // Controller rows, never outline rows: a collapsed set hides outline rows only.
  pf::Ref<GroupsView> view = m_view.lock();
  std::int64_t part = 0, subPart = 0;
  if (!view || !rowCodes(view->selectedRow(), part, subPart)) return -1;
  return partCodesToRow(part, subPart);
}

// Like the selected row, but a row just clicked comes first; see focusRow(). The answer is a
// controller row, or -1.
std::int64_t GroupsPaneController::onGroupRequestFocusRow() {
  std::int64_t part = 0, subPart = 0;
  if (!rowCodes(focusRow(), part, subPart)) return -1;
  return partCodesToRow(part, subPart);
}

std::int64_t GroupsPaneController::onGroupReorientSelectedRow(const ParameterVector* params) {
  // Moves only the highlight; the controller already knows its group and gets no click.
  if (params && !params->empty()) selectControllerRow((*params)[0]);
  return 0;
}

std::int64_t GroupsPaneController::onGroupRedrawPart(const ParameterVector* params) {
  if (!params || params->size() < 2) return 0;
  // After the part, a second word other than 0 asks for a full reload. Otherwise the third word is
  // -1 for a range or the number of subparts that follow: {3, 0, -1, 2, 5} redraws 2 through 5 of
  // part 3, and {3, 0, 2, 7, 9} just 7 and 9. The number is checked against the message's length
  // before the list is read.
  const ParameterVector& v = *params;
  if (v[1] != 0) {
    reloadData();
  } else if (v.size() >= 3 && v[2] == -1) {
    if (v.size() >= 5) redrawPartRange_subPartFirst_subPartLast(v[0], v[3], v[4]);
  } else if (v.size() >= 3 && v[2] > 0 && v.size() >= 3 + static_cast<std::size_t>(v[2])) {
    for (std::int64_t i = 0; i < v[2]; ++i)
      redrawRow(partCodesToRow(v[0], v[3 + static_cast<std::size_t>(i)]));
  }
  return 0;
}

std::int64_t GroupsPaneController::onGroupSetHasResized(const ParameterVector* params) {
  if (params && params->size() >= 3) setResized(*params);
  return 0;
}

std::int64_t GroupsPaneController::onGroupHiliteGroup(const ParameterVector* params) {
  pf::Ref<GroupsView> view = m_view.lock();
  if (!params || params->size() < 2 || !view) return 0;
  const long row = PartCodesToViewRow_subpart((*params)[0], (*params)[1]);
  // A group hidden in a collapsed set leaves the selection as it was, whereas
  // selectControllerRow() would clear it.
  if (row < 0) return 0;
  Raised locked(m_lockMessages);
  view->selectRowIndexes_byExtendingSelection({row}, false);
  view->scrollRowToVisible(row);
  return 0;
}

std::int64_t GroupsPaneController::onGroupDisplayRecordList(const DisplayGroupParams& params) {
  if (pf::Ref<LibraryDocument> library = m_library.lock()) library->OnDisplayGroup(params);
  return 0;
}

std::int64_t GroupsPaneController::onGroupDisplaySyncPanel(const DisplayGroupParams& params) {
  if (pf::Ref<LibraryDocument> library = m_library.lock()) library->OnDisplaySyncPanel(params);
  return 0;
}

std::int64_t GroupsPaneController::onGroupDisplaySharedGroups(
    const DisplaySharedGroupsParams& params) {
  if (pf::Ref<LibraryDocument> library = m_library.lock()) library->OnDisplaySharedGroups(params);
  return 0;
}

std::int64_t GroupsPaneController::onGroupEditName(const ParameterVector* params) {
  if (!params || params->size() < 3) return 0;
  // The third word says whether to start the edit, when it is not 0, or to end it.
  if ((*params)[2] != 0) {
    editRow(PartCodesToViewRow_subpart((*params)[0], (*params)[1]));
    return 0;
  }
  // The controller ends the edit while it commits the name: the editor only goes away.
  pf::Ref<GroupsView> view = m_view.lock();
  if (view && view->currentEditor()) {
    m_editedText = Common::WideText(view->currentEditor()->string());
    // Does not go through endLabelEditing(), which would send the commit message a second time
    // while the controller is still handling the first.
    view->abortEditing();
    if (pf::Window* window = view->window()) (void)window->makeFirstResponder(view.get());
  }
  m_editedRow = -1;
  return 0;
}

std::int64_t GroupsPaneController::onGroupConfirmDeletion(const ParameterVector* params) {
  if (!params || params->size() < 2 || (*params)[1] == 0) return 0;
  // The sender's string, only borrowed for the call; the sheet is given a converted copy.
  const auto* prompt = Wire::Pointer<const std::wstring>((*params)[1]);
  pf::Ref<LibraryDocument> library = m_library.lock();
  auto sheet =
      pf::make<OZConfirmDeleteRefsController>(static_cast<std::int32_t>((*params)[0]),
                                              pf::String::fromWide(*prompt).value_or(pf::String()));
  // Runs until the user answers, so the controller gets 1 or 0 as the message's result. Without a
  // document the sheet has no window to hang on.
  return sheet->doModal(library ? library->windowForSheet() : nullptr) ? 1 : 0;
}

std::int64_t GroupsPaneController::onGroupRequestNewName(const ParameterVector* params) {
  if (!params || params->empty() || (*params)[0] == 0) return 0;
  // The sender owns this string and the name is written into it. The result is its length, so 0
  // can mean an empty name as well as no edit.
  auto* out = Wire::Pointer<std::wstring>((*params)[0]);
  *out = editedName();
  return static_cast<std::int64_t>(out->size());
}

std::int64_t GroupsPaneController::onGroupRequestSmartSettings(const ParameterVector* params) {
  if (!params || params->size() < 3 || (*params)[1] == 0 || (*params)[2] == 0) return 0;
  auto* name = Wire::Pointer<std::wstring>((*params)[1]);
  auto* spec = Wire::Pointer<Common::SearchSpec>((*params)[2]);
  pf::Ref<LibraryDocument> library = m_library.lock();
  auto editor = pf::make<SmartGroupsEditorController>();
  // A first word of 0 opens the editor for changing a group, any other for a new one. The search
  // and the name are handed in as starting values.
  if (!library || !editor->initWithDocument_isEditDialog_searchSpec_groupName(
                      library.get(), (*params)[0] == 0, *spec, *name))
    return 0;
  // Both are written back only after the dialog ends with 1; otherwise the sender's search and
  // name stay as they were.
  if (editor->runModal() != 1) return 0;
  *spec = editor->searchSpec();
  *name = editor->groupName();
  return 1;
}

std::int64_t GroupsPaneController::onGroupRequestCreateFromGroupSettings_database(
    const ParameterVector* params, HVServices::IDatabase* database) {
  Controller::CGeneralController* groups = controller();
  // The dialog is supplied from outside as a function and may not be set. That case is logged and
  // answered with 0, as a cancelled dialog is.
  const auto& run = Refloom::OZApplicationParts::shared().runCreateFromGroupsDialog;
  if (!params || params->size() < 3 || !database || !groups || (*params)[1] == 0 ||
      (*params)[2] == 0)
    return 0;
  if (!run) {
    pf::Runtime::current().log("Error loading Nib for CreateFromGroups panel!");
    return 0;
  }
  // The sort order is asked of the controller, so the dialog can follow the order of the groups
  // panel.
  const std::int64_t order =
      groups->AcceptMessage(Controller::BusMsg::kGroupPanelSortOrder, nullptr);
  return run(*Wire::Pointer<Common::CSetSearchQuery>((*params)[2]),
             *Wire::Pointer<std::wstring>((*params)[1]), (*params)[0] != 0, database, order)
             ? 1
             : 0;
}

std::int64_t GroupsPaneController::onGroupOpenInTab(ParameterVector* params) {
  Controller::CGeneralController* groups = controller();
  pf::Ref<LibraryDocument> library = m_library.lock();
  LibraryTabsController* tabs = library ? library->tabsController() : nullptr;
  // All conditions are tested before the tab is added, so a message that cannot be carried out
  // leaves no empty tab behind.
  if (!params || params->empty() || (*params)[0] == 0 || !groups || !tabs || !tabs->canAddTab())
    return 0;
  // Adding a tab and showing a group in it can move the selection, which must not send a further
  // click.
  Raised locked(m_lockMessages);
  tabs->addTab(nullptr);
  // The new tab is the current one: the click shows the group there.
  (void)groups->AcceptMessage(Controller::BusMsg::kClickPart, params);
  return 0;
}

std::int64_t GroupsPaneController::onGroupWindowHasTabs() {
  pf::Ref<LibraryDocument> library = m_library.lock();
  LibraryTabsController* tabs = library ? library->tabsController() : nullptr;
  // The answer is whether another tab can be added, the same test that onGroupOpenInTab() makes.
  return tabs && tabs->canAddTab() ? 1 : 0;
}

std::int64_t GroupsPaneController::onGroupMoveRows(const ParameterVector* params) {
  if (params && params->size() >= 4) rowsMoved(*params);
  return 0;
}

// The single entry for the controller's messages. The result goes back to the sender, and 0 also
// stands for an unknown code or unusable parameters. Some parameters are pointers sent as numbers,
// valid only during the call.
std::int64_t GroupsPaneController::handleMessage(std::int64_t code, ParameterVector* params) {
  Controller::CGeneralController* groups = controller();
  if (!groups) return 0;
  // A message can close the window that owns this pane, so a reference is held until the handler
  // has returned.
  pf::Ref<pf::Object> keep(this);
  // Reads the first word as a pointer value. A missing or empty message gives 0, which becomes a
  // null pointer and skips the handler.
  auto record = [params]() -> std::int64_t {
    return params && !params->empty() ? (*params)[0] : 0;
  };
  try {
    switch (code) {
      case WindowMsg::kSelectedGroupRow:
        return onGroupRequestSelectedRow();
      case WindowMsg::kFocusGroupRow:
        return onGroupRequestFocusRow();
      case WindowMsg::kReorientSelectedRow:
        return onGroupReorientSelectedRow(params);
      case WindowMsg::kRedrawPart:
        return onGroupRedrawPart(params);
      case WindowMsg::kPartSizeChanged:
        return onGroupSetHasResized(params);
      case WindowMsg::kChangeActiveGroup:
        return onGroupHiliteGroup(params);
      case WindowMsg::kDisplayGroup:
        if (const auto* shown = Wire::Pointer<const DisplayGroupParams>(record()))
          return onGroupDisplayRecordList(*shown);
        return 0;
      case WindowMsg::kDisplaySyncPanel:
        if (const auto* shown = Wire::Pointer<const DisplayGroupParams>(record()))
          return onGroupDisplaySyncPanel(*shown);
        return 0;
      case WindowMsg::kDisplaySharedGroups:
        if (const auto* shown = Wire::Pointer<const DisplaySharedGroupsParams>(record()))
          return onGroupDisplaySharedGroups(*shown);
        return 0;
      case WindowMsg::kReloadGroups:
        reloadData();
        return 0;
      case WindowMsg::kEditGroupName:
        return onGroupEditName(params);
      case WindowMsg::kConfirmDeletion:
        return onGroupConfirmDeletion(params);
      case WindowMsg::kIsEditingGroupName:
        return m_editedRow != -1 ? 1 : 0;
      case WindowMsg::kGetEditedGroupName:
        return onGroupRequestNewName(params);
      case WindowMsg::kSmartGroupSettings:
        return onGroupRequestSmartSettings(params);
      case WindowMsg::kCreateFromGroupsSettings: {
        pf::Ref<LibraryDocument> library = m_library.lock();
        // Holds the database for as long as the dialog runs; the handler itself only borrows it.
        Ovalith::CBasePtr<HVServices::IDatabase> database =
            library ? library->getUserDatabase() : nullptr;
        return onGroupRequestCreateFromGroupSettings_database(params, database.get());
      }
      case WindowMsg::kCreatingNewGroup:
        // Stays set until the next rows are inserted, where insertRows_startRow_rowCount() clears
        // it.
        m_isCreatingNewGroup = true;
        return 0;
      case WindowMsg::kMoveGroupRows:
        return onGroupMoveRows(params);
      case WindowMsg::kOpenGroupInTab:
        return onGroupOpenInTab(params);
      case WindowMsg::kWindowHasTabs:
        return onGroupWindowHasTabs();
      case WindowMsg::kShowActivityFeed:
        return params && params->size() >= 2 ? onGroupShowActivityFeed((*params)[0], (*params)[1])
                                             : 0;
      default:
        return 0;
    }
  } catch (...) {
    // No exception passes into the controller. One may have left the tree half changed, so after
    // logging it the tree is built again from the controller's rows.
    Common::LogCaught();
    reloadData();
    return 0;
  }
}

std::int64_t GroupsPaneController::onGroupShowActivityFeed(std::int64_t part,
                                                           std::int64_t subPart) {
  pf::Ref<LibraryDocument> library = m_library.lock();
  GroupsView* view = outline();
  // The feed is placed by the row's rectangle, so a group without an outline row, such as one in a
  // collapsed set, gives 0 and shows nothing.
  const long row = PartCodesToViewRow_subpart(part, subPart);
  if (!library || !view || row < 0) return 0;
  library->showActivityFeed_ofView(view->rectOfRow(row), *view);
  return 1;
}
