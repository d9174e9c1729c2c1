// The command table against the program as it stands: the main menu built from the
// table, a library window with the real engine and no group controller, and the dialogs
// and window messages the window answers. A command either reaches a handler or is off.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Controllers/ControllerCommands.h"
#include "app/core/Controllers/ControllerMenuTable.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/core/Window/MiscFunctionsController.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/core/Window/PreferencesFactory.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "app/library/Window/Document/OZLibraryView.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/library/controllers/CLibraryController.h"
#include "pf/ui/Application.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;
using Controller::ControllerCommand;
using Controller::ControllerCommands;
using Controller::Performer;

// Walks the menu depth first and files each item under its action text. Items without an action
// are left out, though their submenus are still searched. If two items share an action, the one
// met last replaces the earlier one.
void collectItems(pf::Menu& menu, std::map<std::string, pf::Ref<pf::MenuItem>>& out) {
  for (const auto& item : menu.items()) {
    if (item->submenu()) collectItems(*item->submenu(), out);
    if (!item->action().text().empty()) out[item->action().text()] = item;
  }
}

// The main menu as lines: each item indented by its depth, with its title, action, key (and
// its modifiers when they are not Command alone), tag and explicit target, named by the
// caller.
void describeMenu(const pf::Menu& menu, int depth,
                  const std::map<const pf::Object*, std::string>& targets,
                  std::vector<std::string>& out) {
  for (const auto& item : menu.items()) {
    // Two spaces stand for each level, so an item in a submenu of a top-level menu, at depth 2,
    // starts after four spaces.
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    if (item->isSeparatorItem()) {
      out.push_back(line + "---");
      continue;
    }
    line += item->title().displayUtf8();
    if (!item->action().text().empty()) line += " | " + item->action().text();
    // Command alone is the usual case and goes unmarked, so "key c" is Command-C and "key c with
    // control" is Control-Command-C. Other masks are printed as a number, so an unexpected
    // modifier shows up in the comparison.
    if (!item->keyEquivalent().empty()) {
      line += " | key " + pf::String(item->keyEquivalent()).displayUtf8();
      if (item->keyEquivalentModifierMask() == (pf::ControlKeyMask | pf::CommandKeyMask))
        line += " with control";
      else if (item->keyEquivalentModifierMask() != pf::CommandKeyMask)
        line += " mask " + std::to_string(item->keyEquivalentModifierMask());
    }
    if (item->tag() != 0) line += " | tag " + std::to_string(item->tag());
    // The first two kinds of target are known by their type, as the caller holds no pointer to
    // them. The rest are looked up by address, and one the caller did not name prints as
    // "unknown". An item with no explicit target gets no such part.
    if (const pf::Object* target = item->target()) {
      if (dynamic_cast<const MiscFunctionsController*>(target))
        line += " | misc";
      else if (dynamic_cast<const PreferencesFactory*>(target))
        line += " | preferences";
      else
        line += " | " + (targets.count(target) ? targets.at(target) : std::string("unknown"));
    }
    // The item's own line goes out before its submenu is walked, so a parent always stands
    // directly above its children.
    out.push_back(line);
    if (item->submenu()) describeMenu(*item->submenu(), depth + 1, targets, out);
  }
}

// Each test starts with the main menu freshly loaded and its items indexed by action. Tests that
// need a window open a library through openedWith, which also makes that window the one commands
// are sent to.
class CommandTable : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    // The builder must be registered under the nib's name before the load below can find it.
    // Loading also installs the menu on the shared application, where collectItems then reads it.
    pf::NibRegistry::shared().add(Refloom::CoreWindow::kMainMenuNibName,
                                  &Refloom::CoreWindow::buildMainMenu);
    // The nib's objects (the targets of the commands of no window) live while the test does.
    nib = pf::NibRegistry::shared().load(Refloom::CoreWindow::kMainMenuNibName,
                                         pf::Application::shared());
    ASSERT_TRUE(nib);
    collectItems(*pf::Application::shared().mainMenu(), items);
  }
  void TearDown() override {
    // The application object is shared by all tests, so the menu is taken off it before the
    // fixture and the nib's objects go away.
    pf::Application::shared().setMainMenu(nullptr);
    DocumentControllerTest::TearDown();
  }

  // Builds a library on disk with the given number of records, titled "Title 0", "Title 1" and so
  // on, and opens it. The records are added before the open, so the document starts with them.
  LibraryDocument& openedWith(int records) {
    const fs::path path = makeLibrary("Commands.ozk");
    for (int i = 0; i < records; ++i)
      EXPECT_GT(AddRecord(path, L"Title " + std::to_wstring(i)), 0);
    pf::Ref<pf::Document> doc = open(path);
    auto* library = dynamic_cast<LibraryDocument*>(doc.get());
    EXPECT_TRUE(library);
    // Actions without a target are looked up through the key and main windows, so the new window
    // has to be both for its document to be found.
    library->windowForSheet()->makeKeyAndOrderFront();
    library->windowForSheet()->makeMainWindow();
    return *library;
  }

  // Every command with an action, validated as the platform validates a menu item: by
  // the object the action would reach. An enabled command must be built, and one the
  // window forwards must reach a controller that takes its id.
  void expectEveryCommandReachesAHandlerOrIsOff(LibraryDocument& doc, const char* state) {
    // The check is made anew for each selection, because validation depends on it. A command that
    // is off passes without further questions; one that is on must be built and have a target.
    CLibraryController* controller = doc.libraryController();
    ASSERT_TRUE(controller);
    // A menu of its own holds every command with a selector, including those that have no place in
    // the main menu. Its single update validates them all in the current state.
    auto menu = pf::make<pf::Menu>(pf::String(u"Commands"));
    for (const ControllerCommand& c : ControllerCommands())
      if (c.selector) menu->addItemWithTitle(pf::String(u"Command"), c.selector, u"");
    menu->update();
    for (const ControllerCommand& c : ControllerCommands()) {
      if (!c.selector) continue;
      SCOPED_TRACE(std::string(c.selector) + " " + state);
      pf::MenuItem* item = nullptr;
      for (const auto& i : menu->items())
        if (i->action() == pf::Selector(c.selector)) item = i.get();
      ASSERT_TRUE(item);
      if (!item->isEnabled()) continue;
      EXPECT_TRUE(c.IsBuilt()) << "an enabled command that nothing carries out";
      // This asks for the object a click would reach. The stricter checks below apply just when
      // that object is this document and the command is one it forwards; for others, having a
      // target is enough.
      pf::Object* target = pf::Application::shared().targetForAction(item->action());
      ASSERT_TRUE(target);
      if (target == &doc && c.IsForwardedByLibraryWindow()) {
        EXPECT_NE(c.performer, Performer::kGroupController) << "no group controller here";
        EXPECT_TRUE(controller->IsMenuHandled(c.menuId));
      }
    }
  }

  pf::NibObjects nib;
  std::map<std::string, pf::Ref<pf::MenuItem>> items;
};

// The main menu item by item: its menus, titles, actions, keys, tags and targets, as the
// program has always shown them.
TEST_F(CommandTable, TheMainMenuKeepsEveryItemWithItsTitleKeyAndTarget) {
  // Plain objects stand in for the targets that other parts of the program supply. Each is a
  // distinct address, so describeMenu can tell which provider an item was wired to.
  auto statusWindow = pf::make<pf::Object>();
  auto styleMenus = pf::make<pf::Object>();
  auto contentManagers = pf::make<pf::Object>();
  auto paperScan = pf::make<pf::Object>();
  auto filterDocuments = pf::make<pf::Object>();
  auto connectionDocuments = pf::make<pf::Object>();
  auto& parts = Refloom::OZApplicationParts::shared();
  // The providers are shared by the whole program. They are put back before the first assertion,
  // because a failed assertion returns at once and would otherwise leave lambdas that refer to
  // dead locals.
  const auto keptStatus = parts.connectionStatusController;
  const auto keptStyles = parts.styleMenusTarget;
  const auto keptManagers = parts.contentManagersTarget;
  const auto keptPaperScan = parts.paperScanTarget;
  const auto keptFilters = parts.filterDocumentsTarget;
  const auto keptConnections = parts.connectionDocumentsTarget;
  parts.connectionStatusController = [&] { return statusWindow.get(); };
  parts.styleMenusTarget = [&] { return styleMenus.get(); };
  parts.contentManagersTarget = [&] { return contentManagers.get(); };
  parts.filterDocumentsTarget = [&] { return filterDocuments.get(); };
  parts.connectionDocumentsTarget = [&] { return connectionDocuments.get(); };
  parts.paperScanTarget = [&] { return paperScan.get(); };
  pf::NibObjects again = pf::NibRegistry::shared().load(Refloom::CoreWindow::kMainMenuNibName,
                                                        pf::Application::shared());
  parts.connectionStatusController = keptStatus;
  parts.styleMenusTarget = keptStyles;
  parts.contentManagersTarget = keptManagers;
  parts.paperScanTarget = keptPaperScan;
  parts.filterDocumentsTarget = keptFilters;
  parts.connectionDocumentsTarget = keptConnections;
  ASSERT_TRUE(again);
  std::vector<std::string> lines;
  describeMenu(*pf::Application::shared().mainMenu(), 0,
               {{statusWindow.get(), "connection status"},
                {styleMenus.get(), "style menus"},
                {contentManagers.get(), "content managers"},
                {paperScan.get(), "paper scan"},
                {filterDocuments.get(), "filter documents"},
                {connectionDocuments.get(), "connection documents"}},
               lines);
  // Each line follows describeMenu's format: title, action, key, tag and target, with absent parts
  // left out. For example, Close carries a key and a tag but no target, while "No Term Lists
  // Available" has only its title. An upper-case key letter, as in Save As, is part of the key
  // itself and not a printed modifier.
  const std::vector<std::string> expected = {
      "Refloom",
      "  Preferences... | showPreferences: | key , | preferences",
      "  Check for Updates... | doRefloomUpdates: | misc",
      "  ---",
      "  Quit Refloom | terminate: | key q",
      "File",
      "  New... | newDocument: | key n",
      "  Open... | openDocument: | key o",
      "  Open Shared Library... | openSharedLibrary:",
      "  Import... | OnFileImport:",
      "  Export... | OnFileExport:",
      "  Save a Copy... | OnFileSaveCopy:",
      "  Share Library... | OnShareLibraryInvite:",
      "  Activity Feed | OnActivityFeed:",
      "  New Online Library... | createNewLibrary:",
      "  Save | save: | key s",
      "  Save As... | saveDocumentAs: | key S",
      "  Revert to Saved | revertDocumentToSaved:",
      "  Close | performClose: | key w | tag 4",
      "  ---",
      "  Page Setup... | runPageLayout: | key P",
      "  Print... | print: | key p",
      "  ---",
      "  Recover Library... | doRecoverLibrary: | misc",
      "Edit",
      "  Undo | undo: | key z",
      "  Redo | redo: | key Z",
      "  ---",
      "  Cut | cut: | key x",
      "  Copy | copy: | key c",
      "  Paste | paste: | key v",
      "  Select All | selectAll: | key a",
      "  Find | OnNavigateSearch: | key f",
      "  Quick Search | gotToSearchField: | key F",
      "  ---",
      "  Delete | delete:",
      "  Change Text... | OnEditChangeText:",
      "  Copy Formatted | OnEditCopyFormatted:",
      "  Paste as Plain Text | pasteAsPlainText:",
      "  ---",
      "  Remove Formatting | doRemoveFormating: | misc",
      "  Change Case",
      "    Sentence case. | doSentenceCase: | key c with control | misc",
      "    lowercase | doLowerCase: | misc",
      "    UPPERCASE | doUpperCase: | misc",
      "    Capitalize Each Word | doEveryWordCase: | misc",
      "    tOGGLE cASE | doToggleCase: | misc",
      "References",
      "  New Reference | OnReferencesNewReference:",
      "  Edit References | OnReferencesEditReferences:",
      "  Move References to Trash | OnReferencesDeleteReferences:",
      "  Remove References from Group | OnReferencesRemoveReferences:",
      "  Mark as Read | OnReferencesMarkAsRead:",
      "  Mark as Unread | OnReferencesMarkAsUnread:",
      "  Restore to Library | OnReferencesRestoreTrash:",
      "  Empty Trash | OnReferencesEmptyTrash:",
      "  Copy References To | OnReferencesCopyReferences:",
      "  Copy to Local Library | OnReferencesCopyReferencesLocalLibrary:",
      "  Change/Move/Copy Fields... | OnReferencesChangeAndMoveFields:",
      "  Find Duplicates | OnFindDuplicates:",
      "  Find Reference Updates... | OnRecordUpdate:",
      "  Find Full Text | OnFindFullText:",
      "  Authenticate... | OnFindFullTextAuthenticate:",
      "  Attach PDF... | OnLinkToPDF:",
      "  Convert PDF Links | OnConvertPDFLinks:",
      "  Rename PDFs... | OnRenamePDFs:",
      "  Convert Figures | OnReferencesConvertFigures:",
      "  Find Broken Attachment Links | OnFindMissingLinks:",
      "  Remove Broken Attachment Links | OnRemoveMissingLinks:",
      "  Source Record | OnReferencesViewSourceRecord:",
      "  Related Records | OnReferencesViewRelatedRecords:",
      "  Citation Report | OnReferencesCreateCitationReport:",
      "  Reference Summary... | onRecordSummary:",
      "  Library Summary... | onLibrarySummary:",
      "Groups",
      "  Create Group | onGroupsCreateGroup:",
      "  Create Smart Group... | onGroupsCreateSmartGroup:",
      "  Create From Groups... | onGroupsCreateFromGroups:",
      "  Rename Group | onGroupsRenameGroup:",
      "  Edit Group... | onGroupsEditGroup:",
      "  Delete Group | onGroupsDeleteGroup:",
      "  Share Group... | onGroupsShareGroup:",
      "  Sharing Status... | onGroupsShareGroupStatus:",
      "  Add References To | onAddReferencesTo:",
      "  Add References to New Group | onAddReferencesCreateGroup:",
      "  Create Group Set | OnGroupsCreateGroupSet:",
      "  Delete Group Set | OnGroupsDeleteGroupSet:",
      "  Rename Group Set | OnGroupsRenameGroupSet:",
      "  Group Citation Report | OnGroupsCreateCitationReport:",
      "  Journal Matching | OnGroupsVenuefit:",
      "Library",
      "  Open Term Lists | OnTermsSubmenuUpdate:",
      "    No Term Lists Available",
      "  Open Term List | OnToolsTermslistsSubmenuAction:",
      "  Define Term Lists… | OnToolsDefineTermlists:",
      "  Link Term Lists… | OnToolsLinkTermLists:",
      "  Subject Bibliography… | OnToolsSubjectBibliography:",
      "Tools",
      "  Output Styles",
      "    New Style | newStyleDoc: | style menus",
      "    Edit Style | recentStyleDoc: | style menus",
      "    Open Style... | openStyleDoc: | style menus",
      "    Open Style Manager | showStyleManager: | content managers",
      "    ---",
      "  Open Filter Manager | showFilterManager: | content managers",
      "  New Filter | newFilterDoc: | filter documents",
      "  Edit Filter | recentFilterDoc: | filter documents",
      "  ---",
      "  Open Connection Manager | showConnectionManager: | content managers",
      "  New Connection | newConnectionDoc: | connection documents",
      "  Edit Connection | recentConnectionDoc: | connection documents",
      "  ---",
      "  Format Paper",
      "    Format Paper... | openScanDocumentFile: | paper scan",
      "  ---",
      "  Connection Status | OnShowConnectionStatus: | connection status",
      "  ---",
      "  Go to Word | OnPNWSReturnToWord:",
      "  Format Bibliography | OnPNWSFormat:",
      "  Import Embedded Library | OnPNWSImport:",
      "  Word Add-in Preferences | OnPNWSPreferences:",
      "Window",
      "  Zoom | performZoom:",
      "  Enter Full Screen | toggleFullScreen:",
      "Help",
      "  Refloom Help | doGlobalContextHelp: | key ? | misc",
      "  Getting Started | ShowGettingStarted:",
      "  Guided Tour (PDF) | doGetGettingStartedGuide: | misc",
      "  Quick Reference Card (PDF) | doGetQuickReferenceCard: | misc",
      "  ---",
      "  Refloom Support | doWebSuppport: | misc",
      "  Knowledge Base | doGoToRefloomOnlineKnowledgeBase: | misc",
      "  User Forums | doGoToRefloomUserForums: | misc",
      "  Training | doGoToRefloomTraining: | misc",
      "  Output Styles | doWebStylesFinder: | misc",
      "  Refloom Online | doGoToRefloomWeb: | misc",
      "  ---",
      "  Pagrion | doInstallRefloomClick: | misc",
      "  Install Pagrion in Chrome | doInstallPagrionExtensionForChrome: | misc",
      "  Install Pagrion in Edge | doInstallPagrionExtensionForEdge: | misc",
      "  Install Pagrion in Firefox | doInstallPagrionExtensionForFirefox: | misc",
  };
  // The whole lists are compared, so a missing, added or moved item fails just as a changed title
  // does.
  EXPECT_EQ(lines, expected);
}

TEST_F(CommandTable, RowsAreUniqueAndEveryActionConvertsToItsMenuId) {
  std::set<std::int64_t> ids;
  std::set<std::string> selectors;
  std::map<Controller::MainMenuPlace, int> opened;
  for (const ControllerCommand& c : ControllerCommands()) {
    // Inserting into a set reports false for a value already there, so a repeated menu id fails at
    // the row that repeats it. The selectors below are checked in the same way.
    EXPECT_TRUE(ids.insert(c.menuId).second) << c.menuId;
    if (c.dialog) {
      EXPECT_TRUE(Controller::DialogId::Find(c.dialog)) << c.menuId;
    }
    const bool opensMenu = c.submenu != Controller::MainMenuPlace::kNone;
    // Counts how many rows open each menu; the loops after this one rely on the finished count, so
    // they cannot be folded into it.
    if (opensMenu) ++opened[c.submenu];
    // An item that only opens a menu performs nothing; one with an action may open one too.
    EXPECT_EQ(opensMenu && !c.selector, c.performer == Performer::kSubmenu) << c.menuId;
    // A title and a place go together: a row has both or neither. Comparing the two conditions
    // catches a titled row that is shown nowhere as well as a placed row without a title.
    EXPECT_EQ(c.titleKey != nullptr, c.place != Controller::MainMenuPlace::kNone) << c.menuId;
    if (!c.selector) {
      EXPECT_TRUE(!c.titleKey || opensMenu) << c.menuId << ": a main-menu item needs an action";
      continue;
    }
    EXPECT_TRUE(selectors.insert(c.selector).second) << c.selector;
    // The round trip from selector to menu id must return to the same row, since the id is what
    // identifies the command to the controllers.
    EXPECT_EQ(GCU_ConvertMenuID(MenuActionHandle(pf::Selector(c.selector))), c.menuId)
        << c.selector;
  }
  // Each menu is opened by one item, and every row placed in a menu is in one that opens.
  for (const auto& [place, count] : opened)
    EXPECT_EQ(count, 1) << static_cast<int>(place);
  // Rows in the menu bar are left out because no item opens the bar itself.
  for (const ControllerCommand& c : ControllerCommands())
    if (c.titleKey && c.place != Controller::MainMenuPlace::kMenuBar) {
      EXPECT_TRUE(opened.count(c.place)) << c.menuId;
    }
  // An action outside the table must give the "none" id and not the id of some real command.
  EXPECT_EQ(GCU_ConvertMenuID(MenuActionHandle(pf::Selector("noSuchCommand:"))),
            Controller::MenuId::kNone);
}

TEST_F(CommandTable, TheMainMenuShowsEveryTitledCommandAndTheWindowAnswersItsForwardedOnes) {
  for (const ControllerCommand& c : ControllerCommands()) {
    if (!c.titleKey || !c.selector) continue;
    // The assertion has to come before the lookup below, because indexing the map with an unknown
    // action would insert a null item and then use it.
    ASSERT_TRUE(items.count(c.selector)) << c.selector;
    EXPECT_EQ(items[c.selector]->title(), Refloom::CoreWindow::commandTitle(c)) << c.selector;
  }
  for (const ControllerCommand& c : ControllerCommands()) {
    if (c.IsForwardedByLibraryWindow()) {
      // The window's method table is searched directly, so no library has to be open. This shows
      // that a method exists for the action, not that it does the right work; the test with open
      // libraries goes further.
      EXPECT_TRUE(LibraryDocument::classMethods().find(pf::Selector(c.selector))) << c.selector;
    }
  }
}

// Every item of the main menu is a row of the table, in the table's order: a command by its
// action and title, a menu by its title. What a menu lists when it is validated (the term
// lists, the favourite styles) is not.
TEST_F(CommandTable, EveryItemOfTheMainMenuIsARowOfTheTable) {
  // The walk calls itself for submenus, which a lambda can do only through a named std::function
  // captured by reference.
  std::function<void(const pf::Menu&, Controller::MainMenuPlace)> walk =
      [&](const pf::Menu& menu, Controller::MainMenuPlace place) {
        // Gathers the titled rows of this one menu in table order. The items are then matched
        // against them one by one, so a swapped pair fails even though both commands exist.
        std::vector<const ControllerCommand*> rows;
        for (const ControllerCommand& c : ControllerCommands())
          if (c.place == place && c.titleKey) rows.push_back(&c);
        std::size_t next = 0;
        for (const auto& item : menu.items()) {
          // Separators belong to the layout and have no row, so they are skipped without moving on
          // in the rows.
          if (item->isSeparatorItem()) continue;
          // The favourite styles follow the style commands.
          if (place == Controller::MainMenuPlace::kOutputStyles && next == rows.size()) break;
          SCOPED_TRACE(item->title().displayUtf8());
          ASSERT_LT(next, rows.size()) << "an item of no row";
          const ControllerCommand& row = *rows[next++];
          EXPECT_EQ(item->title(), Refloom::CoreWindow::commandTitle(row));
          // A row that only opens a menu has no selector, and its item is expected to have an
          // empty action text.
          EXPECT_EQ(item->action().text(), row.selector ? row.selector : "");
          EXPECT_EQ(item->submenu() != nullptr, row.submenu != Controller::MainMenuPlace::kNone);
          if (item->submenu() && row.submenu != Controller::MainMenuPlace::kTermLists)
            walk(*item->submenu(), row.submenu);
        }
        // Catches the opposite gap: if the menu runs out of items first, the rows left over are
        // commands that are never shown.
        EXPECT_EQ(next, rows.size()) << "rows of no item";
      };
  walk(*pf::Application::shared().mainMenu(), Controller::MainMenuPlace::kMenuBar);
}

TEST_F(CommandTable, EveryCommandOfALibraryWindowReachesAHandlerOrIsOff) {
  LibraryDocument& doc = openedWith(3);
  LibraryRecordList* list = doc.libraryRecordList();
  ASSERT_TRUE(list);
  // The same window is tried with none, one and three of its three records selected, as commands
  // may need a selection, a single reference or several. The selection is set before each check
  // because validation reads the current state.
  list->selectRows({});
  expectEveryCommandReachesAHandlerOrIsOff(doc, "with no selection");
  list->selectRows({0});
  expectEveryCommandReachesAHandlerOrIsOff(doc, "with one selected");
  list->selectRows({0, 1, 2});
  expectEveryCommandReachesAHandlerOrIsOff(doc, "with three selected");

  // Commands of no built performer, and the group controller's without one, are off
  // in the main menu too.
  pf::Application::shared().mainMenu()->update();
  for (const ControllerCommand& c : ControllerCommands()) {
    // What gets past this line is a titled command that is not built or that belongs to the group
    // controller. With no group controller in this fixture, both kinds must be off.
    if (!c.titleKey || (c.IsBuilt() && c.performer != Performer::kGroupController)) continue;
    EXPECT_FALSE(items[c.selector]->isEnabled()) << c.selector;
  }
}

TEST_F(CommandTable, EveryDialogIsShownByItsHostOrListedAsNotBuilt) {
  // Handlers are gathered by host, so that a dialog handled in the wrong place is noticed. A
  // repeated id within one host fails on insertion.
  std::set<std::int64_t> view, application;
  for (const OZLibraryView::DialogHandler& h : OZLibraryView::dialogHandlers())
    EXPECT_TRUE(view.insert(h.dialog).second) << h.dialog;
  for (const OZApplicationDelegate::DialogHandler& h : OZApplicationDelegate::dialogHandlers())
    EXPECT_TRUE(application.insert(h.dialog).second) << h.dialog;
  std::set<std::int64_t> ids;
  for (const Controller::DialogId::Dialog& d : Controller::DialogId::Dialogs()) {
    SCOPED_TRACE(d.name);
    EXPECT_TRUE(ids.insert(d.id).second);
    // The dialog's own row names its host, and only that host's handlers are searched. The
    // comparison works both ways: a built dialog without a handler fails, and so does a handler
    // for a dialog listed as not built.
    const auto& host = d.host == Controller::DialogId::Host::kLibraryWindow ? view : application;
    EXPECT_EQ(host.count(d.id) == 1, d.built) << "a built dialog has a handler, no other does";
  }
  // The loop above starts from the listed dialogs and would miss a handler whose id is not in the
  // list. These two lookups start from the handlers and close that gap.
  for (std::int64_t id : view)
    EXPECT_TRUE(Controller::DialogId::Find(id)) << id;
  for (std::int64_t id : application)
    EXPECT_TRUE(Controller::DialogId::Find(id)) << id;
}

TEST_F(CommandTable, TheWindowAnswersEachOfItsMessagesOnceAndOnlyWindowMessages) {
  std::set<std::int64_t> codes;
  for (const LibraryDocument::WindowMessageHandler& h : LibraryDocument::windowMessageHandlers()) {
    EXPECT_TRUE(codes.insert(h.code).second) << h.code;
    // The window's codes must stay below the first broadcast code and outside the groups pane's
    // range, both ends included, so that it never claims a message meant for either.
    EXPECT_LT(h.code, Controller::kFirstBroadcastCode) << h.code;
    EXPECT_FALSE(h.code >= Controller::WindowMsg::kFirstGroupsPaneCode &&
                 h.code <= Controller::WindowMsg::kLastGroupsPaneCode)
        << h.code;
  }
  // The controller's codes are kept in a set of their own: they must be unique among themselves,
  // but may repeat a code the window also handles.
  std::set<std::int64_t> controllerCodes;
  for (const CLibraryController::MessageHandler& h : CLibraryController::MessageHandlers())
    EXPECT_TRUE(controllerCodes.insert(h.code).second) << h.code;
}

// The Library menu's term lists follow the key library window and go with its close; the
// items that would open a term-list window stay off while that window is not built, and
// Subject Bibliography is on.
TEST_F(CommandTable, TheLibraryMenuListsTheTermListsOfTheKeyLibraryUntilItCloses) {
  LibraryDocument& doc = openedWith(1);
  pf::Menu* bar = pf::Application::shared().mainMenu();
  pf::MenuItem* library = bar->itemWithTitle(pf::String(u"Library"));
  ASSERT_TRUE(library && library->submenu());
  // The term lists hang on the first item of the Library menu, which is why the loop over the
  // other items starts at 1.
  pf::MenuItem* termLists = library->submenu()->itemAtIndex(0);
  ASSERT_TRUE(termLists && termLists->submenu());
  // Validating the Library menu is also what fills the submenu; the list items are read only after
  // it.
  library->submenu()->update();
  EXPECT_TRUE(termLists->isEnabled());
  pf::Menu& lists = *termLists->submenu();
  ASSERT_GT(lists.numberOfItems(), 0);
  // Each item carries its list's index as its represented object, starting at 0. The item is off
  // here because no function for opening a term-list window has been installed yet.
  EXPECT_EQ(lists.itemAtIndex(0)->tag(), TermListFieldHelper::kTermListItemTag);
  EXPECT_EQ(lists.itemAtIndex(0)->representedObject().integerValue(), 0);
  EXPECT_FALSE(lists.itemAtIndex(0)->isEnabled());
  // The subject bibliography's windows are built: it is on over the references shown.
  for (long i = 1; i < library->submenu()->numberOfItems(); ++i) {
    pf::MenuItem& item = *library->submenu()->itemAtIndex(i);
    EXPECT_EQ(item.isEnabled(), item.action().text() == "OnToolsSubjectBibliography:")
        << item.action().text();
  }

  // With the term-list windows, the items open them; choosing the third opens index 2.
  std::vector<std::int32_t> opened;
  TermListFieldHelper::windows().open = [&](std::int32_t index, TermSRC* editor, std::int32_t) {
    EXPECT_EQ(editor, nullptr);
    opened.push_back(index);
  };
  // The items have to be validated again to notice the new function, and only then can the third
  // one be on.
  library->submenu()->update();
  ASSERT_GE(lists.numberOfItems(), 3);
  EXPECT_TRUE(lists.itemAtIndex(2)->isEnabled());
  EXPECT_TRUE(pf::Application::shared().sendAction(lists.itemAtIndex(2)->action(), nullptr,
                                                   lists.itemAtIndex(2)));
  EXPECT_EQ(opened, std::vector<std::int32_t>{2});
  // The window functions are shared and the lambda refers to a local vector, so they are cleared
  // before the test ends.
  TermListFieldHelper::windows() = {};

  // The rebuild succeeds while the library is open. Closing it must then empty the submenu by
  // itself, with no further validation. The submenu belongs to the main menu, so it can still be
  // read after the document has closed.
  EXPECT_TRUE(doc.rebuildTermListsSubmenu());
  doc.close();
  EXPECT_EQ(lists.numberOfItems(), 0);
}

}  // namespace
