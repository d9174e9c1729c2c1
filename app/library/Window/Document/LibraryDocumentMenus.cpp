// Menu commands of the library window: actions become menu ids, which go to the library
// controller when it handles them and to the group controller otherwise; the same route
// validates the items, and the File menu's close items follow the window and its tabs.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/ControllerCommands.h"
#include "app/core/Controllers/ControllerMenuTable.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/dynamic_menu_item.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "app/library/CompressedLibraryMaking.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/SubjectBib/OZSubjectBibliographyFactory.h"
#include "app/library/controllers/CLibraryController.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/ToolbarItem.h"
#include "pf/ui/Window.h"

namespace {

// Titles that are set and titles that are searched for go through this same lookup, so
// libraryTermListsItem compares the menu with the text in the language in use.
pf::String localizedMenuTitle(const char* key) {
  return Common::localized(key);
}

// Tells an item that carries a number from one that does not. Without a number the callers either
// fall back on the item's selector or ignore the item, so 0 must not stand for a missing id.
std::optional<std::int64_t> representedMenuId(const pf::MenuItem& item) {
  if (!item.representedObject().isNumber()) return std::nullopt;
  return item.representedObject().integerValue();
}

// The File menu is found by its place, index 1, the second item of the main menu bar. Putting
// another menu before it would make adjustFileMenu work on the wrong one. Null comes back when the
// bar, the item or its submenu is missing.
pf::Menu* fileMenu() {
  pf::Menu* bar = pf::Application::shared().mainMenu();
  pf::MenuItem* item = bar ? bar->itemAtIndex(1) : nullptr;
  return item ? item->submenu() : nullptr;
}

}  // namespace

// Once a focus function is given, groupsPaneHasFocus asks it and no longer looks at the pane's
// views. Passing an empty function brings the view test back.
void LibraryDocument::setGroupController(Controller::CGeneralController* controller,
                                         std::function<bool()> hasFocus) {
  m_groupController = controller;
  m_groupsHasFocus = std::move(hasFocus);
}

// The answer goes to the group controller with each command and validation, so that it knows
// whether the user is working in the groups. It comes from the function given to
// setGroupController or, without one, from the window's first responder.
bool LibraryDocument::groupsPaneHasFocus() const {
  if (m_groupsHasFocus) return m_groupsHasFocus();
  GroupsView* outline = m_groupsPane ? m_groupsPane->outline() : nullptr;
  pf::Window* window = outline ? outline->window() : nullptr;
  // A window keeps its first responder while another window is in front, so the responder counts
  // only when this window is the key window.
  if (!window || !window->isKeyWindow()) return false;
  // The first responder need not be a view. The cast then gives null, which the next line reads as
  // no focus.
  auto* focused = dynamic_cast<pf::View*>(window->firstResponder());
  return focused && (focused == outline || focused->isDescendantOf(*outline));
}

// The selector is turned into a menu id and sent to one controller only. True is returned in every
// case, even when no controller exists to act on the command.
bool LibraryDocument::onControllerCommand(const pf::Selector& action) {
  if (!m_pController) return true;
  // Holds a reference until the method returns, so a command that lets go of the document, such as
  // one that closes it, cannot destroy it while Menu is still running.
  pf::Ref<pf::Object> keep(this);
  const std::int64_t id = m_pController->ConvertMenuID(MenuActionHandle(action));
  // The library controller has first claim on an id and is always told it has the focus. The group
  // controller gets what is left, together with the real state of its pane.
  if (m_pController->IsMenuHandled(id))
    m_pController->Menu(id, true);
  else if (Controller::CGeneralController* groups = getGroupController())
    groups->Menu(id, groupsPaneHasFocus());
  return true;
}

// Serves items that share this one action and differ only by the number in their represented
// object, as the items made by buildDynamicMenu_part_subpart do. The selector could not tell them
// apart, so a sender that is no menu item or carries no number is ignored.
void LibraryDocument::onControllerCommandRange(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  const std::optional<std::int64_t> id = item ? representedMenuId(*item) : std::nullopt;
  if (!id || !m_pController) return;
  // The same guard as in onControllerCommand: the document has to outlive the command it started.
  pf::Ref<pf::Object> keep(this);
  if (m_pController->IsMenuHandled(*id))
    m_pController->Menu(*id, true);
  else if (Controller::CGeneralController* groups = getGroupController())
    groups->Menu(*id, groupsPaneHasFocus());
}

// The group is named by the item's represented object, so the shared path can carry it out
// unchanged.
void LibraryDocument::onAddReferencesAddToGroup(pf::Object* sender) {
  onControllerCommandRange(sender);
}

// Keys go to the library controller alone; the groups are not asked. Its answer is passed back,
// and without a controller the key counts as not taken.
bool LibraryDocument::onControllerKeyDown(const pf::Selector& action) {
  if (!m_pController) return false;
  const std::int64_t id = m_pController->ConvertMenuID(MenuActionHandle(action));
  return m_pController->KeyDown(1, -1, id);
}

// Asks only the group controller, with the id converted by that controller too. Commands of the
// library controller are not covered by the answer.
bool LibraryDocument::isMenuHandled(const pf::Selector& action) {
  Controller::CGeneralController* groups = getGroupController();
  if (!groups) return false;
  return groups->IsMenuHandled(groups->ConvertMenuID(MenuActionHandle(action)));
}

// Has three answers: -1 when no controller handles the item, 0 for disabled and 1 for enabled.
// validateMenuItem depends on -1 being distinct from 0, because only -1 lets it go on to its later
// checks. The item itself may be renamed, hidden, checked or given a submenu on the way.
std::int64_t LibraryDocument::validateControllerMenuItem(pf::MenuItem& item) {
  if (!m_pController) return -1;
  // A number on the item wins over its selector, as it does when the item is chosen through
  // onControllerCommandRange.
  std::int64_t id = representedMenuId(item).value_or(
      m_pController->ConvertMenuID(MenuActionHandle(item.action())));
  Controller::CGeneralController* handler = nullptr;
  bool focus = true;
  // The controllers are tried in the same order as when a command runs, so an item that both
  // handle is validated by the one that will carry it out.
  if (m_pController->IsMenuHandled(id)) {
    handler = m_pController.get();
  } else if (Controller::CGeneralController* groups = getGroupController();
             groups && groups->IsMenuHandled(id)) {
    handler = groups;
    focus = groupsPaneHasFocus();
    // The groups submenu's items name their group by their represented object.
    if (id == Controller::MenuId::kAddReferencesAddToGroup)
      id = representedMenuId(item).value_or(id);
  }
  if (!handler) return -1;

  std::wstring title;
  std::int64_t kind = Controller::MenuId::kNoSubmenu;
  // Title and kind go in as empty and kNoSubmenu, so a controller that leaves them alone leaves
  // the item's text and submenu alone too.
  bool enabled = handler->IsMenuEnabled(id, focus, title, kind);
  // kind carries either a marker or a submenu number. kHideWhenDisabled ties the item's visibility
  // to its enabled state, in both directions, so it reappears once enabled. Any value besides the
  // two markers is passed on as the subpart of a dynamic menu, which is built anew at each
  // validation.
  if (kind == Controller::MenuId::kHideWhenDisabled)
    item.setHidden(!enabled);
  else if (kind != Controller::MenuId::kNoSubmenu)
    item.setSubmenu(
        buildDynamicMenu_part_subpart(handler, Controller::MenuId::kDynamicMenuPart, kind));
  // An empty title means no change, and one that cannot be converted keeps the title the item
  // already has.
  if (!title.empty()) item.setTitle(pf::String::fromWide(title).value_or(item.title()));
  // For ids in this range, both ends included, the controller's false means that the item is the
  // current choice. With id equal to kFirstCheckedItem and enabled false, the item gets state 1
  // and the method returns 1, so it shows a check mark and is not greyed.
  if (id >= Controller::MenuId::kFirstCheckedItem && id <= Controller::MenuId::kLastCheckedItem &&
      !enabled) {
    item.setState(1);
    enabled = true;
  }
  return enabled ? 1 : 0;
}

// The Library menu's item whose submenu lists the term lists; the menu's title is never
// localized.
pf::MenuItem* libraryTermListsItem() {
  pf::Menu* bar = pf::Application::shared().mainMenu();
  pf::MenuItem* library = bar ? bar->itemWithTitle(pf::String(u"Library")) : nullptr;
  pf::Menu* menu = library ? library->submenu() : nullptr;
  return menu ? menu->itemWithTitle(localizedMenuTitle("Open Term Lists")) : nullptr;
}

// True only when the submenu was brought up to date. validateMenuItem returns this answer as the
// item's enabled state, so a library without term lists turns the item off.
bool LibraryDocument::updateTermListSubmenu(pf::MenuItem& item) {
  pf::Menu* submenu = item.submenu();
  if (!submenu) return false;
  Ovalith::CBasePtr<Refloom::ITermLists> lists;
  try {
    // Only a thrown short is read as a refusal. An exception of another type leaves this method.
    lists = GetTermLists(getUserDatabase().get());
  } catch (short) {
    return false;  // no library, or it refuses its term lists: the submenu stays as it is
  }
  return lists && TermListFieldHelper::updateSubmenus_termList(*submenu, lists.get());
}

// False also covers a menu bar in which the item cannot be found, for instance because no Library
// menu is there.
bool LibraryDocument::rebuildTermListsSubmenu() {
  pf::MenuItem* item = libraryTermListsItem();
  return item && updateTermListSubmenu(*item);
}

// Empties the submenu but leaves it attached to its item. updateTermListSubmenu fills an existing
// submenu and does not create one, so removing it here would keep the term lists from coming back.
void LibraryDocument::clearTermListsSubMenu() {
  pf::MenuItem* item = libraryTermListsItem();
  if (pf::Menu* submenu = item ? item->submenu() : nullptr) submenu->removeAllItems();
}

void LibraryDocument::OnToolsTermslistsSubmenuAction(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  // The term lists' windows are reached through functions that may not be set, so each use tests
  // the function before calling it.
  const auto& open = TermListFieldHelper::windows().open;
  // The item names its list's place among the library's lists: a list left out of the
  // submenu, or two lists of one name, would make its place in the menu another list's.
  if (!item || !open || !item->representedObject().isInteger()) return;
  open(static_cast<std::int32_t>(item->representedObject().integerValue()), nullptr, 0);
}

// The submenu is rebuilt after the call that opens the window, so changes made to the lists by the
// time it returns show up. The rebuild runs even when no window could be opened.
void LibraryDocument::OnToolsDefineTermlists(pf::Object*) {
  if (const auto& open = TermListFieldHelper::windows().open) open(0, nullptr, 1);
  (void)rebuildTermListsSubmenu();
}

// Works on the list being shown and not on the selected records.
void LibraryDocument::OnToolsSubjectBibliography(pf::Object*) {
  Ovalith::CBasePtr<HVServices::IRecordList> records = currentRecordList();
  OZSubjectBibliographyFactory::doSubjectBibliography(records.get());
}

void LibraryDocument::OnToolsLinkTermLists(pf::Object*) {
  const auto& link = TermListFieldHelper::windows().link;
  if (!link) return;
  try {
    // Having term lists is the condition for linking; the lists themselves are not passed on. The
    // lookup may also throw, which the handler below treats like having none.
    if (GetTermLists(getUserDatabase().get())) link();
  } catch (...) {
    // A library without term lists has nothing to link.
    Common::LogCaught();
  }
}

// The special cases come first because they are settled by the document, the term list functions
// or the tabs. What is left goes to the controllers, and only an item no controller knows reaches
// the command table at the end.
bool LibraryDocument::validateMenuItem(pf::MenuItem& item) {
  const std::string& action = item.action().text();
  // Validating this item also refreshes it: the submenu is filled from the current library when
  // the menu asks for the item's state.
  if (action == TermListFieldHelper::kUpdateAction) return updateTermListSubmenu(item);
  // The term lists' windows are their own subsystem's: without it the items are off.
  // "Open Term List" names the list of a field being edited: the library has none.
  if (action == TermListFieldHelper::kSubmenuAction)
    return TermListFieldHelper::canOpenWindows() &&
           item.tag() == TermListFieldHelper::kTermListItemTag;
  if (action == "OnToolsDefineTermlists:") return TermListFieldHelper::canOpenWindows();
  if (action == "OnToolsLinkTermLists:")
    return static_cast<bool>(TermListFieldHelper::windows().link);
  // The same test decides in adjustFileMenu whether the Close Tab item is present, so the item and
  // its state follow one rule.
  if (item.action() == pf::Selector("closeTab:")) return m_tabs && m_tabs->canRemoveTab();
  if (item.action() == pf::Selector("duplicateTab:") ||
      item.action() == pf::Selector("OnOpenInNewTab:"))
    return m_tabs && m_tabs->canAddTab();
  // Both 0 and 1 are a controller's decision and final. Reading -1 as a plain true or false would
  // enable items nobody handles.
  const std::int64_t answer = validateControllerMenuItem(item);
  if (answer != -1) return answer != 0;
  // A command the window forwards that no controller takes here would do nothing: off.
  const Controller::ControllerCommand* command = Controller::FindCommand(item.action().text());
  if (command && command->IsForwardedByLibraryWindow()) return false;
  // Any other item the document answers is its own: enabled.
  return true;
}

// A toolbar item is judged through a temporary menu item with the same action and tag; the tag is
// needed because the term list check reads it. Title, hidden state and submenu set during
// validation stay on the temporary item, and only the yes or no comes back.
bool LibraryDocument::validateToolbarItem(pf::ToolbarItem& item) {
  auto probe = pf::make<pf::MenuItem>(item.label(), item.action(), u"");
  probe->setTag(item.tag());
  return validateMenuItem(*probe);
}

// Turns a controller's list of entries into a menu. Null means there is no controller or it offers
// no menu for this part; validateControllerMenuItem hands either result to setSubmenu.
pf::Ref<pf::Menu> LibraryDocument::buildDynamicMenu_part_subpart(
    Controller::CGeneralController* controller, std::int64_t part, std::int64_t subpart) {
  if (!controller) return nullptr;
  std::vector<Controller::dynamic_menu_item> items;
  if (!controller->DynamicMenu(part, subpart, items)) return nullptr;
  auto menu = pf::make<pf::Menu>();
  for (const Controller::dynamic_menu_item& entry : items) {
    // Two id values are markers and not commands. They must be caught before the general case,
    // which would otherwise make them items that send the marker as a menu id.
    if (entry.id == Controller::MenuId::kSeparator) {
      menu->addItem(pf::MenuItem::separatorItem());
      continue;
    }
    if (entry.id == Controller::MenuId::kSectionTitle) {
      // A heading among the items: shown, never chosen.
      (void)menu->addItemWithTitle(pf::String::fromWide(entry.title).value_or(pf::String()),
                                   pf::Selector(), u"");
      continue;
    }
    pf::Ref<pf::MenuItem> item = menu->addItemWithTitle(
        pf::String::fromWide(entry.title).value_or(pf::String()), "onControllerCommandRange:", u"");
    // The number stored here is the one onControllerCommandRange reads back when the item is
    // chosen. An entry with id 42 sends 42 to the controllers.
    item->setRepresentedObject(pf::Value(entry.id));
    // With a fixed target the choice returns to this document, whichever object would otherwise
    // answer the action.
    item->setTarget(this);
  }
  return menu;
}

// The main menu belongs to the application and not to a window, so a document sets the close items
// when it becomes active and puts the plain Close back when it stops being so. The items are found
// by tag, because their titles change here and with the language.
void LibraryDocument::adjustFileMenu(bool active) {
  pf::Menu* file = fileMenu();
  pf::MenuItem* close = file ? file->itemWithTag(kCloseItemTag) : nullptr;
  if (!close) return;
  // Does nothing when the item is absent, so it can be called in any state.
  auto removeCloseTab = [file] {
    if (pf::MenuItem* tab = file->itemWithTag(kCloseTabItemTag)) file->removeItem(tab);
  };
  if (!active) {
    close->setTitle(localizedMenuTitle("Close"));
    close->setKeyEquivalent(u"w");
    removeCloseTab();
    return;
  }
  close->setTitle(localizedMenuTitle("Close Library"));
  close->setKeyEquivalent(u"w");
  // Before the tabs exist the item already reads Close Library, with the plain shortcut set above.
  if (!m_tabs) return;
  if (!m_tabs->canRemoveTab()) {
    removeCloseTab();
    return;
  }
  // With tabs to close, Command-W closes a tab and the library moves to Command-Shift-W.
  close->setKeyEquivalent(u"W");
  // Calling this again while tabs are open must not add a second Close Tab.
  if (file->itemWithTag(kCloseTabItemTag)) return;
  auto tab = pf::make<pf::MenuItem>(localizedMenuTitle("Close Tab"), "closeTab:", u"w");
  tab->setTag(kCloseTabItemTag);
  tab->setTarget(this);
  // Inserting at the index of the close item pushes that item down by one: if it stood at 3, Close
  // Tab takes 3 and Close Library moves to 4.
  file->insertItem(tab, file->indexOfItem(close));
}

void LibraryDocument::closeTab(pf::Object* sender) {
  if (m_tabs) m_tabs->closeTab(sender);
}

// Opens a second tab and selects in it the records that were clicked in the first. When nothing
// was clicked, the selection is left as duplicateTab made it.
void LibraryDocument::duplicateTab(pf::Object* sender) {
  if (!m_tabs || !m_tabs->canAddTab()) return;
  Ovalith::CBasePtr<HVServices::IRecordList> clicked;
  // Read before the tab is duplicated, since afterwards libraryRecordList may answer with the new
  // tab's list, in which nothing was clicked.
  if (LibraryRecordList* list = libraryRecordList()) clicked = list->clickedRecords();
  m_tabs->duplicateTab(sender);
  if (clicked && clicked->GetCount() > 0) selectRecords(clicked.get());
}

namespace {

// The actions of the command table's rows that the window forwards to its controllers.
template <std::size_t... Row>
void addForwardedCommands(pf::MethodTable& table, std::index_sequence<Row...>) {
  // The table is a compile-time constant, so each row number can be a template argument. Every
  // forwarded row thus gets its own instance of forwardControllerCommand, which knows its row from
  // its type. The fold below visits the rows in table order, and rows that are not forwarded add
  // nothing.
  constexpr auto rows = Controller::ControllerCommands();
  ((rows[Row].IsForwardedByLibraryWindow()
        ? (void)std::move(table).action(rows[Row].selector,
                                        &LibraryDocument::forwardControllerCommand<Row>)
        : void()),
   ...);
}

}  // namespace

// Maps selector text to methods, starting from the table of pf::Document. It is built once, on the
// first call, and shared by all library windows. A command named only in a menu does not reach
// this class unless it is bound here or forwarded by the command table.
const pf::MethodTable& LibraryDocument::classMethods() {
  static const pf::MethodTable table = [] {
    auto t =
        pf::MethodTable::of<LibraryDocument>(pf::Document::classMethods())
            .method(ControllerMessage::kHandleControllerMessage,
                    &LibraryDocument::handleControllerMessage)
            .method("validateMenuItem:", &LibraryDocument::validateMenuItem)
            .method("validateToolbarItem:", &LibraryDocument::validateToolbarItem)
            .action("onControllerCommandRange:", &LibraryDocument::onControllerCommandRange)
            .action("onAddReferencesAddToGroup:", &LibraryDocument::onAddReferencesAddToGroup)
            .action("closeTab:", &LibraryDocument::closeTab)
            .action("duplicateTab:", &LibraryDocument::duplicateTab)
            .action(TermListFieldHelper::kUpdateAction, &LibraryDocument::OnTermsSubmenuUpdate)
            .action(TermListFieldHelper::kSubmenuAction,
                    &LibraryDocument::OnToolsTermslistsSubmenuAction)
            .action("OnToolsDefineTermlists:", &LibraryDocument::OnToolsDefineTermlists)
            .action("OnToolsSubjectBibliography:", &LibraryDocument::OnToolsSubjectBibliography)
            .action("OnToolsLinkTermLists:", &LibraryDocument::OnToolsLinkTermLists)
            .action("OnReferencesNewReference:", &LibraryDocument::OnReferencesNewReference)
            .action("OnPreviousTab:", &LibraryDocument::OnPreviousTab)
            .action("OnNextTab:", &LibraryDocument::OnNextTab)
            .action("print:", &LibraryDocument::print)
            .action("OnFileSaveCopy:", &LibraryDocument::OnFileSaveCopy)
            .action("OnActivityFeed:", &LibraryDocument::OnActivityFeed)
            .action("OnFileSendPackage:", &LibraryDocument::OnFileSendPackage)
            .action("OnFileSendMail:", &LibraryDocument::OnFileSendMail)
            .action("OnFindFullText:", &LibraryDocument::OnFindFullText)
            .action("OnCancelFindFullText:", &LibraryDocument::OnCancelFindFullText)
            .action("OnFindFullTextAuthenticate:", &LibraryDocument::OnFindFullTextAuthenticate);
    // The number of rows comes from the command table itself, so a row added there is picked up
    // without a change here.
    addForwardedCommands(t, std::make_index_sequence<Controller::ControllerCommands().size()>());
    return t;
  }();
  return table;
}

const pf::MethodTable& LibraryDocument::methods() const {
  return classMethods();
}

// --- window state

bool LibraryDocument::OnLibrarySyncCompressLibrary() {
  Ovalith::CBasePtr<HVServices::IDatabase> database = getUserDatabase();
  if (!database) return false;
  // The user chooses where the backup goes.
  Ovalith::CP::v20::CPath destination;
  // Passing null for the records leaves the selection out of it, unlike OnFileSendMail, which
  // passes the selected list. Only 0 counts as success; the sync request that calls this answers 1
  // for true and 0 for false.
  return SaveAsCompressedLibrary(database.get(), nullptr, destination, 0, false, "", false) == 0;
}
