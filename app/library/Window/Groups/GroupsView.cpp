/*
 * Adapts a general outline view to the groups pane and links it to the objects around it. Display
 * requests are answered with the pane's own colours, triangles and node texts. Expanding and
 * collapsing run at once in the base class, while the delegate is told later from the main queue.
 * A context menu passes from the event's row through the data source's part codes to the group
 * controller, which may refuse it. Scripting requests become controller messages, nearly all
 * through one helper, and the engine finds the pane by matching the library's id and path.
 */
#include "app/library/Window/Groups/GroupsView.h"

#include "HVServices/IString.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/CBaseController.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Controllers/IGroupWindowCallbackImp.h"
#include "app/core/Controllers/OZProxyRegistry.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/OZColorExtensions.h"
#include "app/core/Window/OZImageExtensions.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Groups/GroupsTreeNode.h"
#include "pf/Dispatch.h"
#include "pf/MethodTable.h"
#include "pf/ui/Button.h"
#include "pf/ui/Window.h"

namespace {

constexpr double kGroupsDisclosureSize = 16;
constexpr double kGroupsDisclosureLeft = 16;
constexpr double kGroupsIndentPerLevel = 24;

}  // namespace

GroupsView::~GroupsView() {
  // Members are released only after this body has run, so the proxy is still alive while the
  // registry drops it.
  if (ozProxy_) Refloom::OZProxyRegistry::unregisterProxy(*ozProxy_);
}

GroupsView::GroupsView(pf::Rect frame) : pf::OutlineView(frame) {
  // The side bar's colour behind the pane shows through; the pane's colours are made for it.
  setBackgroundColor(pf::Color::clearColor());
  // The builder makes a bare toggle button; its two images are put on in
  // makeViewWithIdentifier_owner, which looks for the same key.
  registerViewBuilder(DisclosureButtonKey, [] {
    auto button =
        pf::make<pf::Button>(pf::Rect(0, 0, kGroupsDisclosureSize, kGroupsDisclosureSize));
    button->setIdentifier(DisclosureButtonKey);
    button->setButtonType(pf::ButtonType::PushOnPushOff);
    button->setBordered(false);
    return pf::Ref<pf::View>(button);
  });
}

pf::Ref<pf::Color> GroupsView::selectionBackgroundColor(bool focused) const {
  return focused ? OZColorExtensions::ozFocusedGroupTextBackgroundColor()
                 : OZColorExtensions::ozSelectedGroupTextBackgroundColor();
}

pf::Ref<pf::Color> GroupsView::disclosureColor() const {
  return OZColorExtensions::ozGroupTextColor();
}

pf::Ref<pf::View> GroupsView::makeViewWithIdentifier_owner(const std::string& identifier,
                                                           pf::Object* owner) {
  pf::Ref<pf::View> view = pf::OutlineView::makeViewWithIdentifier_owner(identifier, owner);
  if (identifier == DisclosureButtonKey) {
    // A view of another type under this key, or none at all, is passed back unchanged.
    if (auto* button = dynamic_cast<pf::Button*>(view.get())) {
      button->setImage(OZImageExtensions::imageNamed("list-closed-light"));
      button->setAlternateImage(OZImageExtensions::imageNamed("list-open-light"));
    }
  }
  return view;
}

pf::Rect GroupsView::frameOfOutlineCellAtRow(long row) {
  const pf::Rect standard = pf::OutlineView::frameOfOutlineCellAtRow(row);
  // An empty standard frame is handed back as it is, so a row without room for a triangle does not
  // gain one here.
  if (standard.width() <= 0 || standard.height() <= 0) return standard;
  // Only the vertical place comes from the standard frame. A row at level 2 gets x = 16 + 24 * 2 =
  // 64, and in a standard frame 20 high that starts at y 100 the button sits at y 102.
  return pf::Rect(kGroupsDisclosureLeft + kGroupsIndentPerLevel * double(levelForRow(row)),
                  standard.minY() + (standard.height() - kGroupsDisclosureSize) / 2,
                  kGroupsDisclosureSize, kGroupsDisclosureSize);
}

pf::Value GroupsView::tableView_objectValueForTableColumn_row(pf::TableView& table,
                                                              pf::TableColumn& column, long row) {
  // Items that are not nodes of the mirror tree fall through to the outline's standard value.
  if (auto* node = dynamic_cast<GroupsTreeNode*>(itemAtRow(row)))
    return pf::Value(pf::Ref<pf::Object>(node->text));
  return pf::OutlineView::tableView_objectValueForTableColumn_row(table, column, row);
}

void GroupsView::expandItem_expandChildren(pf::Object* item, bool expandChildren) {
  pf::OutlineView::expandItem_expandChildren(item, expandChildren);
  // The queued block may run after the view is gone, so it holds the view weakly; the item is held
  // strongly, so its pointer stays valid until then.
  pf::Weak<GroupsView> self(this);
  pf::Ref<pf::Object> kept(item);
  pf::dispatch::main().async([self, kept, expandChildren] {
    pf::Ref<GroupsView> view = self.lock();
    // The state is tested again because it may have changed while the block waited: an item
    // expanded and collapsed in the same turn reports no expansion.
    if (!view || !view->isItemExpanded(kept.get())) return;
    // The strong reference keeps the delegate alive through its own callback, even if the callback
    // replaces it on the view.
    pf::Ref<pf::Object> delegate(view->delegate());
    if (auto* d = dynamic_cast<GroupsViewDelegate*>(delegate.get()))
      d->outlineView_didExpandItem_expandChildren(*view, kept.get(), expandChildren);
  });
}

void GroupsView::firstResponderChanged(pf::Responder* responder) {
  pf::Ref<pf::Object> delegate(this->delegate());
  // A delegate need not listen to focus changes; the cast finds out whether it does.
  if (auto* d = dynamic_cast<OZFirstResponderChangedObserver*>(delegate.get()))
    d->firstResponderChanged(responder);
}

void GroupsView::collapseItem_collapseChildren(pf::Object* item, bool collapseChildren) {
  pf::OutlineView::collapseItem_collapseChildren(item, collapseChildren);
  pf::Weak<GroupsView> self(this);
  pf::Ref<pf::Object> kept(item);
  // The mirror of the expansion notice, with the test reversed. Each call queues its own block and
  // each block looks at the final state, so expand, collapse and expand in one turn gives two
  // expansion notices and no collapse notice.
  pf::dispatch::main().async([self, kept, collapseChildren] {
    pf::Ref<GroupsView> view = self.lock();
    if (!view || view->isItemExpanded(kept.get())) return;
    pf::Ref<pf::Object> delegate(view->delegate());
    if (auto* d = dynamic_cast<GroupsViewDelegate*>(delegate.get()))
      d->outlineView_didCollapseItem_collapseChildren(*view, kept.get(), collapseChildren);
  });
}

bool GroupsView::positionsFromEvent(const pf::Event& event, pf::Point* point, long* column,
                                    long* row) {
  // The point is required, since column and row are both found from it; either of those may be
  // null when the caller does not need it.
  if (!point) return false;
  *point = convertPointFrom(pf::Point{event.x, event.y}, nullptr);
  if (column) *column = columnAtPoint(*point);
  if (row) *row = rowAtPoint(*point);
  return true;
}

pf::Ref<pf::Menu> GroupsView::menuForEvent(const pf::Event& event) {
  // The last menu is dropped first, so after any early return menu() gives null and not the menu
  // of an earlier click.
  menu_ = nullptr;
  auto* source = dynamic_cast<GroupsViewDataSource*>(outlineDataSource());
  if (!source) return nullptr;
  pf::Point point;
  long column = -1, row = -1;
  std::int64_t part = 0, subpart = 0;
  // The row goes to the data source just as it was found, so the data source decides whether it
  // stands for a group.
  if (!positionsFromEvent(event, &point, &column, &row) ||
      !source->rowToPartCodes_part_subpart(row, part, subpart))
    return nullptr;
  // The controller is asked before anything changes: if it refuses, the clicked row and the
  // keyboard focus stay as they were.
  if (!groupController_ || !groupController_->RightClick(part, subpart, false)) return nullptr;
  // The menu's commands act on the row clicked, with the pane holding the keyboard.
  setClickedRow(row);
  if (pf::Window* w = window()) (void)w->makeFirstResponder(this);
  // Without a builder the result is null, although the clicked row and the focus have already been
  // set.
  if (menuBuilder_) menu_ = menuBuilder_(groupController_, part, subpart);
  return menu_;
}

void GroupsView::print(pf::Object* sender) {
  // The document is only held weakly by the pane; this reference keeps it alive while it prints. A
  // document that is gone or does not know the action makes the command do nothing.
  pf::Ref<pf::Object> document(libraryDocument());
  if (document && document->respondsTo(pf::Selector("print:")))
    document->performAction(pf::Selector("print:"), pf::Value(pf::Ref<pf::Object>(sender)));
}

const pf::MethodTable& GroupsView::methods() const {
  // Built once, at the first call, on top of the outline's own table, so the inherited actions
  // keep working.
  static const auto t = pf::MethodTable::of<GroupsView>(pf::OutlineView::methods())
                            .action("print:", &GroupsView::print);
  return t;
}

// ---- the engine's way in

bool GroupsView::matchID_andPath(const std::string& databaseId,
                                 const std::optional<std::string>& path) {
  pf::Ref<pf::Object> keep(libraryDocument());
  auto* document = dynamic_cast<LibraryDocument*>(keep.get());
  Ovalith::CBasePtr<HVServices::IDatabase> database =
      document ? document->getUserDatabase() : nullptr;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!database || !extension) return false;
  Ovalith::CBasePtr<HVServices::IString> id;
  // The id must be read with result 0, be present and equal the one asked for. A failed read
  // counts as no match, not as an error for the caller.
  if (extension->GetDatabaseProperty(database.get(), Controller::DatabaseProperty::kDatabaseId,
                                     id.Out()) != 0 ||
      !id || databaseId != id->c_str())
    return false;
  // Without a path the id alone decides. With one, the database's own path must be the same
  // string, character for character.
  if (!path) return true;
  Ovalith::CBasePtr<HVServices::IString> own;
  return database->GetPath(own.Out()) == 0 && own && *path == own->c_str();
}

bool GroupsView::getCallback(Refloom::IWindowCallback** callback) {
  // Without a proxy the answer is false and the caller's pointer is left untouched.
  return ozProxy_ && ozProxy_->getCallback(callback);
}

Refloom::IWindowCallback* GroupsView::createCallback(const std::string& key) {
  return Refloom::IGroupWindowCallbackImp::CreateInstance(key.c_str());
}

// ---- the group-set requests of scripting

namespace {

constexpr std::int16_t kNoController = 23008;
constexpr std::int64_t kNotSupported = 23004;

}  // namespace

std::int16_t GroupsView::ask(std::int64_t code, std::vector<std::int64_t> params) {
  // The parameters are mostly addresses of the caller's variables packed as integers, good only
  // while this call runs, so a controller must not keep them. Their order and types must match
  // what the controller expects for the code, as the compiler cannot check them. The result is cut
  // to 16 bits: 65537 would come back as 1.
  if (!groupController_) return kNoController;
  return static_cast<std::int16_t>(groupController_->AcceptMessage(code, &params));
}

std::int16_t GroupsView::GetName_wName(const std::string& setId, std::wstring& name) {
  return ask(Controller::BusMsg::kGroupSetName,
             {Controller::Wire::Word(&setId), Controller::Wire::Word(&name)});
}

std::int16_t GroupsView::GetMembers_members(const std::string& setId,
                                            std::vector<std::string>& members) {
  return ask(Controller::BusMsg::kGroupSetMembers,
             {Controller::Wire::Word(&setId), Controller::Wire::Word(&members)});
}

std::int64_t GroupsView::GetCreated(const std::string&) {
  // Answered here without asking the controller, so the result is the same whether or not there is
  // one.
  return kNotSupported;
}

std::int64_t GroupsView::GetModified(const std::string&) {
  return kNotSupported;
}

std::int16_t GroupsView::Rename_wName(const std::string& setId, const std::wstring& name) {
  return ask(Controller::BusMsg::kRenameGroupSet,
             {Controller::Wire::Word(&setId), Controller::Wire::Word(&name)});
}

std::int16_t GroupsView::AddMember_szGroupId(const std::string& setId, const char* groupId) {
  // The two words differ in kind: the set's id travels as the address of a std::string, the
  // group's id as the character pointer itself.
  return ask(Controller::BusMsg::kAddGroupSetMember,
             {Controller::Wire::Word(&setId), Controller::Wire::Word(groupId)});
}

std::int16_t GroupsView::RemoveMember_szGroupId(const std::string& setId, const char* groupId) {
  return ask(Controller::BusMsg::kRemoveGroupSetMember,
             {Controller::Wire::Word(&setId), Controller::Wire::Word(groupId)});
}

std::int16_t GroupsView::ClearMembers(const std::string& setId) {
  return ask(Controller::BusMsg::kClearGroupSet, {Controller::Wire::Word(&setId)});
}

std::int16_t GroupsView::GetRecords_ppList(const std::string& setId,
                                           HVServices::IRecordList** list) {
  // The list is already the address of the caller's pointer, so it is passed on without taking its
  // address again.
  return ask(Controller::BusMsg::kGroupSetRecords,
             {Controller::Wire::Word(&setId), Controller::Wire::Word(list)});
}

std::int16_t GroupsView::Create_position_setId(const std::wstring& name, std::int32_t position,
                                               std::string& setId) {
  // The position travels as a plain number between two addresses.
  return ask(Controller::BusMsg::kCreateGroupSet,
             {Controller::Wire::Word(&name), position, Controller::Wire::Word(&setId)});
}

std::int16_t GroupsView::Remove(const char* setId) {
  // This id is a character pointer, not the address of a std::string as in the requests above that
  // take a string reference; the controller must read it as such.
  return ask(Controller::BusMsg::kRemoveGroupSet, {Controller::Wire::Word(setId)});
}

std::int64_t GroupsView::GetCount() {
  // This request does not go through ask, so the count keeps its full 64 bits. A missing
  // controller gives -1, because 23008 could be read as a count.
  if (!groupController_) return -1;
  return groupController_->AcceptMessage(Controller::BusMsg::kGroupSetCount, nullptr);
}

std::int16_t GroupsView::FromID(const char* setId) {
  return ask(Controller::BusMsg::kGroupSetIdExists, {Controller::Wire::Word(setId)});
}

std::int16_t GroupsView::QuickList(std::vector<std::string>& setIds) {
  return ask(Controller::BusMsg::kGroupSetQuickList, {Controller::Wire::Word(&setIds)});
}
