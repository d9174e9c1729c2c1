// Menu commands of the library window: actions become menu ids, which go to the library
// controller when it handles them and to the group controller otherwise; the same route
// validates the items, and the File menu's close items follow the window and its tabs.
#include <optional>
#include <string>
#include <vector>

#include "app/core/Controllers/CGeneralController.h"
#include "app/core/Controllers/ControllerMenuTable.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/dynamic_menu_item.h"
#include "app/library/CompressedLibraryMaking.h"
#include "app/library/Window/LibraryDocument.h"
#include "app/library/Window/LibraryTabsController.h"
#include "app/library/controllers/CLibraryController.h"
#include "pf/Bundle.h"
#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"

namespace {

// The menu id a validation step sees for the groups submenu's items.
constexpr std::int64_t kAddToGroupMenuId = 589;
// Items shown checked instead of disabled.
constexpr std::int64_t kFirstCheckedMenuId = 582;
constexpr std::int64_t kLastCheckedMenuId = 585;
// The dynamic-menu kind that hides a disabled item, and the part of dynamic submenus.
constexpr std::int64_t kHideWhenDisabled = 3;
constexpr std::int64_t kDynamicMenuPart = -1000;

// Without a main bundle the key itself becomes the title, so a key has to be presentable text such
// as "Close Tab".
pf::String localizedMenuTitle(const char* key) {
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  return pf::String::literal(bundle ? bundle->localizedString(key) : std::string(key));
}

// An item without a number gives nullopt, which is not an error: validation falls back to the
// item's action, while onControllerCommandRange ignores the item.
std::optional<std::int64_t> representedMenuId(const pf::MenuItem& item) {
  if (!item.representedObject().isNumber()) return std::nullopt;
  return item.representedObject().integerValue();
}

// The File menu is found by position, as the second entry of the menu bar, so a change in the
// bar's order would make adjustFileMenu work on another menu. A missing bar, item or submenu gives
// null.
pf::Menu* fileMenu() {
  pf::Menu* bar = pf::Application::shared().mainMenu();
  pf::MenuItem* item = bar ? bar->itemAtIndex(1) : nullptr;
  return item ? item->submenu() : nullptr;
}

}  // namespace

void LibraryDocument::setGroupController(Controller::CGeneralController* controller,
                                         std::function<bool()> hasFocus) {
  m_groupController = controller;
  m_groupsHasFocus = std::move(hasFocus);
}

// The library controller gets the first chance, with the focus flag set; the group controller gets
// the rest with its pane's real focus. The result is true even without a controller or when
// neither took the command, so it tells the caller nothing about success.
bool LibraryDocument::onControllerCommand(const pf::Selector& action) {
  if (!m_pController) return true;
  // A command may lead to the closing of the document; this reference keeps it alive until the
  // controller returns.
  pf::Ref<pf::Object> keep(this);
  const std::int64_t id = m_pController->ConvertMenuID(MenuActionHandle(action));
  if (m_pController->IsMenuHandled(id))
    m_pController->Menu(id, true);
  else if (Controller::CGeneralController* groups = getGroupController())
    groups->Menu(id, groupsPaneHasFocus());
  return true;
}

// Same route as onControllerCommand, but the id comes from the item's represented object, since
// the dynamic items share one selector and could not be told apart by it. A sender that is not a
// menu item, or holds no number, is ignored.
void LibraryDocument::onControllerCommandRange(pf::Object* sender) {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  const std::optional<std::int64_t> id = item ? representedMenuId(*item) : std::nullopt;
  if (!id || !m_pController) return;
  pf::Ref<pf::Object> keep(this);
  if (m_pController->IsMenuHandled(*id))
    m_pController->Menu(*id, true);
  else if (Controller::CGeneralController* groups = getGroupController())
    groups->Menu(*id, groupsPaneHasFocus());
}

void LibraryDocument::onAddReferencesAddToGroup(pf::Object* sender) {
  onControllerCommandRange(sender);
}

// Without a controller the key is reported as not handled, unlike onControllerCommand, which
// returns true then.
bool LibraryDocument::onControllerKeyDown(const pf::Selector& action) {
  if (!m_pController) return false;
  const std::int64_t id = m_pController->ConvertMenuID(MenuActionHandle(action));
  return m_pController->KeyDown(1, -1, id);
}

// Asks the group controller alone, and converts the action through that same controller, not
// through the library's.
bool LibraryDocument::isMenuHandled(const pf::Selector& action) {
  Controller::CGeneralController* groups = getGroupController();
  if (!groups) return false;
  return groups->IsMenuHandled(groups->ConvertMenuID(MenuActionHandle(action)));
}

// Three answers: 1 enabled, 0 disabled, -1 when neither controller knows the item. A title, a
// submenu, the hidden flag or a tick may be set on the item along the way, so a call is more than
// a question.
std::int64_t LibraryDocument::validateControllerMenuItem(pf::MenuItem& item) {
  if (!m_pController) return -1;
  // A number on the item wins over its action, so dynamic items are checked under their own ids.
  std::int64_t id = representedMenuId(item).value_or(
      m_pController->ConvertMenuID(MenuActionHandle(item.action())));
  Controller::CGeneralController* handler = nullptr;
  bool focus = true;
  if (m_pController->IsMenuHandled(id)) {
    handler = m_pController.get();
  } else if (Controller::CGeneralController* groups = getGroupController();
             groups && groups->IsMenuHandled(id)) {
    handler = groups;
    focus = groupsPaneHasFocus();
    // The groups submenu's items name their group by their represented object.
    if (id == kAddToGroupMenuId) id = representedMenuId(item).value_or(id);
  }
  if (!handler) return -1;

  // These start values mean no change; the handler overwrites them where it has a new title or a
  // dynamic kind.
  std::wstring title;
  std::int64_t kind = -1;
  bool enabled = handler->IsMenuEnabled(id, focus, title, kind);
  // Kind 3 shows or hides the item by its enabled state, and -1 leaves it alone. Another value,
  // say 7, is the subpart from which a submenu is built anew at each validation.
  if (kind == kHideWhenDisabled)
    item.setHidden(!enabled);
  else if (kind != -1)
    item.setSubmenu(buildDynamicMenu_part_subpart(handler, kDynamicMenuPart, kind));
  if (!title.empty()) item.setTitle(pf::String::fromWide(title).value_or(item.title()));
  // For these ids a disabled answer means ticked: with 583 disabled, the item gets state 1 and the
  // method returns 1, so it stays selectable.
  if (id >= kFirstCheckedMenuId && id <= kLastCheckedMenuId && !enabled) {
    item.setState(1);
    enabled = true;
  }
  return enabled ? 1 : 0;
}

bool LibraryDocument::validateMenuItem(pf::MenuItem& item) {
  if (item.action() == pf::Selector("closeTab:")) return m_tabs && m_tabs->canRemoveTab();
  const std::int64_t answer = validateControllerMenuItem(item);
  // An item no controller knows is the document's own: enabled.
  return answer != 0;
}

// Null means no controller or no such menu; a menu without entries still comes back as an empty
// menu.
pf::Ref<pf::Menu> LibraryDocument::buildDynamicMenu_part_subpart(
    Controller::CGeneralController* controller, std::int64_t part, std::int64_t subpart) {
  if (!controller) return nullptr;
  std::vector<Controller::dynamic_menu_item> items;
  if (!controller->DynamicMenu(part, subpart, items)) return nullptr;
  auto menu = pf::make<pf::Menu>();
  for (const Controller::dynamic_menu_item& entry : items) {
    // Entry id 1 stands for a separator, so it can't be used for a command here.
    if (entry.id == 1) {
      menu->addItem(pf::MenuItem::separatorItem());
      continue;
    }
    // The id travels on the item: choosing an entry with id 612 calls onControllerCommandRange,
    // which reads 612 back and runs it. The explicit target brings the choice to this document.
    pf::Ref<pf::MenuItem> item = menu->addItemWithTitle(
        pf::String::fromWide(entry.title).value_or(pf::String()), "onControllerCommandRange:", u"");
    item->setRepresentedObject(pf::Value(entry.id));
    item->setTarget(this);
  }
  return menu;
}

// The menu bar belongs to the whole application, so an inactive window has to put back the plain
// Close item, its key included. While active the item reads Close Library, and with a tab that can
// be closed, Close Tab is added above it. Calls can be repeated, as title and key are set afresh.
void LibraryDocument::adjustFileMenu(bool active) {
  pf::Menu* file = fileMenu();
  pf::MenuItem* close = file ? file->itemWithTag(kCloseItemTag) : nullptr;
  if (!close) return;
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
  if (!m_tabs) return;
  if (!m_tabs->canRemoveTab()) {
    removeCloseTab();
    return;
  }
  // With tabs to close, Command-W closes a tab and the library moves to Command-Shift-W.
  close->setKeyEquivalent(u"W");
  // The item from an earlier call stays, which prevents a second Close Tab.
  if (file->itemWithTag(kCloseTabItemTag)) return;
  auto tab = pf::make<pf::MenuItem>(localizedMenuTitle("Close Tab"), "closeTab:", u"w");
  tab->setTag(kCloseTabItemTag);
  tab->setTarget(this);
  // Inserting at the index of Close puts the tab item directly above it.
  file->insertItem(tab, file->indexOfItem(close));
}

void LibraryDocument::closeTab(pf::Object* sender) {
  if (m_tabs) m_tabs->closeTab(sender);
}

// An action that names a controller command by its own selector.
#define LIBRARY_FORWARDED_COMMAND(name) \
  .action(name, &LibraryDocument::forwardControllerCommand<name>)

// Maps selector strings to methods, on top of the base class's table; it is built once, at the
// first call. The forwarded commands share one template, instantiated with the selector, so
// another plain controller command needs an entry here and no new method. The strings must match
// the menu items' selectors exactly, colon included.
const pf::MethodTable& LibraryDocument::classMethods() {
  static const auto table =
      pf::MethodTable::of<LibraryDocument>(pf::Document::classMethods())
          .method(ControllerMessage::kHandleControllerMessage,
                  &LibraryDocument::handleControllerMessage)
          .method("validateMenuItem:", &LibraryDocument::validateMenuItem)
          .action("onControllerCommandRange:", &LibraryDocument::onControllerCommandRange)
          .action("onAddReferencesAddToGroup:", &LibraryDocument::onAddReferencesAddToGroup)
          .action("closeTab:", &LibraryDocument::closeTab)
          .action("OnReferencesNewReference:", &LibraryDocument::OnReferencesNewReference)
          .action("OnPreviousTab:", &LibraryDocument::OnPreviousTab)
          .action("OnNextTab:", &LibraryDocument::OnNextTab)
          .action("print:", &LibraryDocument::print)
          .action("OnFileSaveCopy:", &LibraryDocument::OnFileSaveCopy)
          .action("OnFileSendPackage:", &LibraryDocument::OnFileSendPackage)
          .action("OnFileSendMail:", &LibraryDocument::OnFileSendMail)
          .action("OnFindFullText:", &LibraryDocument::OnFindFullText)
          .action("OnCancelFindFullText:", &LibraryDocument::OnCancelFindFullText)
          .action("OnFindFullTextAuthenticate:", &LibraryDocument::OnFindFullTextAuthenticate)
      // clang-format off
          LIBRARY_FORWARDED_COMMAND("OnFileImport:")
          LIBRARY_FORWARDED_COMMAND("OnReferencesEditReferences:")
          LIBRARY_FORWARDED_COMMAND("OnReferencesRemoveReferences:")
          LIBRARY_FORWARDED_COMMAND("OnReferencesRestoreTrash:")
          LIBRARY_FORWARDED_COMMAND("OnReferencesEmptyTrash:")
          LIBRARY_FORWARDED_COMMAND("OnReferencesMarkAsRead:")
          LIBRARY_FORWARDED_COMMAND("OnReferencesMarkAsUnread:")
          LIBRARY_FORWARDED_COMMAND("onGroupsCreateGroup:")
          LIBRARY_FORWARDED_COMMAND("onGroupsCreateSmartGroup:")
          LIBRARY_FORWARDED_COMMAND("onGroupsCreateFromGroups:")
          LIBRARY_FORWARDED_COMMAND("onGroupsRenameGroup:")
          LIBRARY_FORWARDED_COMMAND("onGroupsEditGroup:")
          LIBRARY_FORWARDED_COMMAND("onGroupsDeleteGroup:")
          LIBRARY_FORWARDED_COMMAND("onGroupsShareGroup:")
          LIBRARY_FORWARDED_COMMAND("onGroupsShareGroupStatus:")
          LIBRARY_FORWARDED_COMMAND("onAddReferencesTo:")
          LIBRARY_FORWARDED_COMMAND("onAddReferencesCreateGroup:")
          LIBRARY_FORWARDED_COMMAND("OnGroupsCreateGroupSet:")
          LIBRARY_FORWARDED_COMMAND("OnGroupsDeleteGroupSet:")
          LIBRARY_FORWARDED_COMMAND("OnGroupsRenameGroupSet:")
          LIBRARY_FORWARDED_COMMAND("OnGroupsCreateCitationReport:")
          LIBRARY_FORWARDED_COMMAND("OnGroupsVenuefit:")
          LIBRARY_FORWARDED_COMMAND("onLibrarySummary:")
          LIBRARY_FORWARDED_COMMAND("onRecordSummary:")
          LIBRARY_FORWARDED_COMMAND("OnFindDuplicates:")
          LIBRARY_FORWARDED_COMMAND("OnRecordUpdate:")
          LIBRARY_FORWARDED_COMMAND("OnReferencesCopyReferences:")
          LIBRARY_FORWARDED_COMMAND("OnReferencesCopyReferencesLocalLibrary:")
          LIBRARY_FORWARDED_COMMAND("OnReferencesChangeAndMoveFields:")
          LIBRARY_FORWARDED_COMMAND("OnEditChangeText:")
          LIBRARY_FORWARDED_COMMAND("OnFindMissingLinks:")
          LIBRARY_FORWARDED_COMMAND("OnRemoveMissingLinks:")
          LIBRARY_FORWARDED_COMMAND("OnShareLibraryInvite:")
          LIBRARY_FORWARDED_COMMAND("OnReferencesViewSourceRecord:")
          LIBRARY_FORWARDED_COMMAND("OnReferencesViewRelatedRecords:")
          LIBRARY_FORWARDED_COMMAND("OnReferencesCreateCitationReport:")
          LIBRARY_FORWARDED_COMMAND("OnSync:")
          LIBRARY_FORWARDED_COMMAND("OnSyncStatus:")
          LIBRARY_FORWARDED_COMMAND("OnSyncStatusRefresh:")
          LIBRARY_FORWARDED_COMMAND("OnResolveSyncConflicts:")
          LIBRARY_FORWARDED_COMMAND("onTransferToDesktop:")
          LIBRARY_FORWARDED_COMMAND("onTransferToWeb:");
  // clang-format on
  return table;
}

#undef LIBRARY_FORWARDED_COMMAND

const pf::MethodTable& LibraryDocument::methods() const {
  return classMethods();
}

// --- window state

bool LibraryDocument::OnLibrarySyncCompressLibrary() {
  Ovalith::CBasePtr<HVServices::IDatabase> database = getUserDatabase();
  if (!database) return false;
  // The user chooses where the backup goes.
  Ovalith::CP::v20::CPath destination;
  // Just the code 0 counts as a finished backup; other codes become false, so the caller learns no
  // reason.
  return SaveAsCompressedLibrary(database.get(), nullptr, destination, 0, false, "", false) == 0;
}
