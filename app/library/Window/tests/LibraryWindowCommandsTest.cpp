// The library window's commands with the real engine: menu routing and validation, the
// File menu's close items, tabs saved with the library and reopened, and confirmations that
// stay suppressed across a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HVServices/IString.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IFilter.h"
#include "app/core/Controllers/ConfirmationSettings.h"
#include "app/core/Controllers/DatabaseProperties.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/library/GroupWindowParams.h"
#include "app/library/Window/Dialogs/OZConfirmDeleteRefsController.h"
#include "app/library/Window/Dialogs/OZConfirmDialogController.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/RemoteLibraryDocumentFactory.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "foundation/Common/Preferences.h"
#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Panel.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;
using Ovalith::CBasePtr;
using pf::test::Ask;
using namespace Controller;
namespace MenuId = Controller::MenuId;
namespace DatabaseProperty = Controller::DatabaseProperty;
// A group command shown checked rather than disabled.
constexpr std::int64_t kCheckedItem = MenuId::kFirstCheckedItem + 1;

// Reads slot i as a pointer to T. Slots hold plain integers, so a pointer travels as its numeric
// value and T must match what the sender put there. A null vector or an index past its end gives
// null.
template <class T>
T* at(const Controller::ParameterVector* params, std::size_t i) {
  return params && i < params->size()
             ? reinterpret_cast<T*>(static_cast<std::intptr_t>((*params)[i]))
             : nullptr;
}

// The group controller as far as the window asks it: the groups it knows by id (stored
// with a "G:" prefix), the first group, the trash, and two group commands.
class FakeGroups : public CLibraryCoreController {
 public:
  // The database is ignored, since the fake keeps its groups in memory. The relay, refresh, select
  // and click codes that AcceptMessage also answers are not registered here.
  void Initialize(const CBasePtr<HVServices::IDatabase>&) override {
    for (std::int64_t code :
         {DisplayedGroupMsg::kCode, IsGroupIdMsg::kCode, GetGlobalGroupIdMsg::kCode,
          GetLocalGroupIdMsg::kCode, PostGroupMsg::kCode})
      Listen(code);
  }
  // The return value is what the asker gets back, so the tests can compare it directly. Codes
  // without a case answer 0.
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override {
    switch (code) {
      case DisplayedGroupMsg::kCode:  // the displayed group: the trash, or nothing known
        // With trash false the fake answers 0, so the menu tests switch between a normal group and
        // the trash by setting one flag.
        if (!trash || !params) return 0;
        // The answer is written into the caller's vector, which is why a null vector is turned
        // away first.
        DisplayedGroupMsg::Answer(*params, Controller::GroupSetPart::kAutomatic,
                                  DisplayedGroupMsg::kTrashGroup, 0);
        return 1;
      case IsGroupIdMsg::kCode:
        // Slot 0 must hold a C string in the local form, without prefix: "A" is known, "G:A" is
        // not.
        return known.count(at<const char>(params, 0)) ? 1 : 0;
      // Slot 0 carries the id in and slot 1 points to the caller's string for the result, so "B"
      // comes back as "G:B".
      case GetGlobalGroupIdMsg::kCode:
        *at<std::string>(params, 1) = std::string("G:") + at<const char>(params, 0);
        return 1;
      // The reverse of the global form. Searching backwards from position 0 tests just the start
      // of the id, so "G:C" becomes "C" and an id without the prefix passes through unchanged.
      case GetLocalGroupIdMsg::kCode: {
        const std::string id = at<const char>(params, 0);
        *at<std::string>(params, 1) = id.rfind("G:", 0) == 0 ? id.substr(2) : id;
        return 1;
      }
      // Stands in for a click in the groups pane. The id and label are the ones the tab tests
      // expect of a newly opened library's single tab.
      case ClickPartMsg::kCode:
        show("first", L"All References");
        return 1;
      case RelayMsg::kCode:  // a request of the window: the defer flag and the code ride at the end
        // The code is the last element, so back() finds it however many parameters the caller
        // passed.
        relayed.push_back(params->back());
        // A value unlike the 0 and 1 of the other cases, so a test can tell that this answer came
        // back through the window unchanged.
        return 5;
      case PostGroupMsg::kCode:  // a group to show, by kind and name
        // A message that does not unpack, or one without a name, is still answered with 1 but
        // leaves no entry in postedGroups.
        if (auto posted = PostGroupMsg::Unpack(params); posted && posted->name)
          postedGroups.push_back({posted->type, *posted->name});
        return 1;
      case RefreshGroupListMsg::kCode:
        // A refresh without parameters is recorded as -1, which keeps it apart from a real set
        // number.
        refreshedSets.push_back(params ? params->at(0) : -1);
        return 1;
      case SelectGroupByIdMsg::kCode: {
        const auto* select = at<SelectGroupByIDParams>(params, 0);
        // Recorded as id/mode, for example "A/0", and before the check for known ids, so a request
        // for an unknown group leaves a trace too.
        selections.push_back(select->groupID + "/" + std::to_string(select->mode));
        if (!known.count(select->groupID)) return 0;
        // Other modes are recorded and answered with 1 but leave the list as it is. The label is
        // the id widened character by character, which is enough for the plain ids used here.
        if (select->mode == SelectGroupByIDParams::kRevealAndClick)
          show(select->groupID, std::wstring(select->groupID.begin(), select->groupID.end()));
        return 1;
      }
      default:
        return 0;
    }
  }
  // Ids outside these three are left to the library's own controller, or to nobody, in which case
  // validation gives -1.
  bool IsMenuHandled(std::int64_t id) override {
    return id == MenuId::kCreateGroup || id == MenuId::kDeleteGroup || id == kCheckedItem;
  }
  // Create is the one enabled command. Delete and the checked item are handled but disabled, which
  // lets the tests tell a plain disabled item from one shown with a check mark.
  bool IsMenuEnabled(std::int64_t id, bool focus, std::wstring& title, std::int64_t&) override {
    focuses.push_back(focus);
    // The title is an in-out argument: it is replaced for this command and left alone for the
    // others, so an item named "Old" turns into "New Group".
    if (id == MenuId::kCreateGroup) title = L"New Group";
    return id == MenuId::kCreateGroup;
  }
  // Records whatever arrives, without asking IsMenuHandled, so a command passed on with id -1 is
  // visible to the tests.
  void Menu(std::int64_t id, bool focus) override { commands.push_back({id, focus}); }
  bool DynamicMenu(std::int64_t part, std::int64_t subPart,
                   std::vector<Controller::dynamic_menu_item>& items) override {
    // Subpart 7 is the one that has a menu. Answering false for the rest lets a test see that no
    // menu is built at all.
    if (part != MenuId::kDynamicMenuPart || subPart != 7) return false;
    // The middle entry has id 1, which the window turns into a separator, so its empty title does
    // not show.
    items = {{10, L"Ten"}, {1, L""}, {11, L"Eleven"}};
    return true;
  }

  // Does what showing a group does to the window: the selected tab's list gets the group id and
  // the records, and the tab gets the label. It uses the document's one record list for whatever
  // id it is given, so tabs on different groups have the same rows.
  void show(const std::string& id, const std::wstring& label) {
    LibraryRecordList* list = m_document->libraryRecordList();
    list->tabInfo().strID = id;
    list->displayRecordList_recordSelection_selectedRecordList(
        m_document->GetRecordList().get(), LibraryRecordList::kSelectFirst, nullptr);
    m_document->tabsController()->setCurrentTabTitle(&label);
  }

  // Not owned. The fixture's factory sets it before the controller is handed over, and show()
  // needs it.
  LibraryDocument* m_document = nullptr;
  // Local ids. "gone" and "deleted" are missing on purpose, so that saved tabs naming them count
  // as tabs of deleted groups.
  std::set<std::string> known{"first", "A", "B", "C"};
  bool trash = false;
  // Selection requests in the order they came, as id/mode. Tests clear it just before the step
  // they check.
  std::vector<std::string> selections;
  // Command id and whether the groups pane had the focus, in order of arrival.
  std::vector<std::pair<std::int64_t, bool>> commands;
  std::vector<bool> focuses;
  std::vector<std::int64_t> refreshedSets;
  std::vector<std::int64_t> relayed;
  std::vector<std::pair<std::int64_t, std::wstring>> postedGroups;
};

using Groups = TMacGeneralControllerImp<FakeGroups>;

// Opens real library files through the document controller and gives each library window a fake
// group controller, through which the tests steer groups and see what the window asked for. The
// documents own the fakes; the fixture keeps bare pointers that are good while the document lives.
class LibraryWindowCommandsTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    // The factory is shared by all library documents, so it has to be in place before a test opens
    // one, and it captures this fixture.
    LibraryDocument::groupControllerFactory() = [this](LibraryDocument& doc) {
      auto made = std::make_unique<Groups>(&doc);
      made->m_document = &doc;
      made->Initialize(doc.getDatabase());
      // The bare pointers are taken while made still holds the object; the return below moves
      // ownership to the document.
      groups = made.get();
      groupsOf[&doc] = made.get();
      return std::unique_ptr<Controller::CGeneralController>(std::move(made));
    };
  }
  void TearDown() override {
    DocumentControllerTest::TearDown();
    // Cleared after the base class has torn down, because the lambda refers to this fixture and
    // must not be called once the fixture is gone.
    LibraryDocument::groupControllerFactory() = nullptr;
  }
  // Records are titled "Title 0" up to "Title n-1". They are added before the library is opened in
  // a window, so the list has them from the start.
  fs::path libraryWith(const std::string& name, int records) {
    const fs::path path = makeLibrary(name);
    for (int i = 0; i < records; ++i)
      EXPECT_GT(AddRecord(path, L"Title " + std::to_wstring(i)), 0);
    return path;
  }
  LibraryDocument& opened(const fs::path& path) {
    pf::Ref<pf::Document> doc = open(path);
    EXPECT_TRUE(doc);
    // The reference outlives the local Ref because the document controller keeps the open
    // document. It is no longer valid after closeAll().
    return *dynamic_cast<LibraryDocument*>(doc.get());
  }
  // Reads the stored tab ids straight from the file through the engine, without a window. Call it
  // after closeAll(), when the tabs have been written. A missing or unreadable property gives an
  // empty string.
  std::string savedTabs(const fs::path& path) {
    CBasePtr<HVServices::IDatabase> db;
    EXPECT_EQ(GetDatabaseService()->OpenDatabase(path.c_str(), 0, db.Out()), 0);
    CBasePtr<HVServices::IString> value;
    std::string text;
    if (GetDatabaseExtension()->GetDatabaseProperty(db.get(), DatabaseProperty::kOpenTabs,
                                                    value.Out()) == 0 &&
        value)
      text = value->c_str();
    (void)db->Close();
    return text;
  }
  // Plants a tab list in a closed library, for the next opening to find.
  void saveTabs(const fs::path& path, const std::string& ids) {
    CBasePtr<HVServices::IDatabase> db;
    ASSERT_EQ(GetDatabaseService()->OpenDatabase(path.c_str(), 0, db.Out()), 0);
    EXPECT_EQ(GetDatabaseExtension()->SetDatabaseProperty(db.get(), DatabaseProperty::kOpenTabs,
                                                          ids.c_str()),
              0);
    (void)db->Close();
  }
  // The group ids from left to right: recordLists() follows the order of the tabs, which is how
  // the tests see a moved tab.
  static std::vector<std::string> tabIds(LibraryDocument& doc) {
    std::vector<std::string> ids;
    for (const auto& list : doc.tabsController()->recordLists())
      ids.push_back(list->tabInfo().strID);
    return ids;
  }
  void closeAll() {
    // Works on a copy of the list, since closing a document takes it out of the controller's own
    // list during the loop.
    for (auto& doc : std::vector<pf::Ref<pf::Document>>(dc->documents())) {
      auto* library = dynamic_cast<LibraryDocument*>(doc.get());
      ASSERT_TRUE(library->canCloseLibraryDocument());
      // Asking, announcing and closing go in this order, as for a library window the user closes.
      // The saved tabs are expected in the file once this sequence is done.
      library->libraryDocumentWillClose();
      doc->close();
    }
  }

  // The fake of the library opened last. Opening a second library in a test moves it to that one.
  Groups* groups = nullptr;
  // For tests with two open libraries, where the pointer above is not enough.
  std::map<LibraryDocument*, Groups*> groupsOf;
};

TEST_F(LibraryWindowCommandsTest, MenuItemsAreEnabledByTheSelectionTheLibraryAndTheTrash) {
  const fs::path path = libraryWith("Menus.ozk", 3);
  const fs::path fixed = libraryWith("Fixed.ozk", 3);
  LibraryDocument& doc = opened(path);
  ASSERT_TRUE(doc.libraryRecordList());
  ASSERT_EQ(doc.libraryRecordList()->numberOfRows(), 3);

  // One menu command and its expected validation result in five situations: 1 is enabled and 0
  // disabled. The readOnly and trash columns are checked with one reference selected.
  struct Row {
    const char* action;
    std::int64_t none, one, many, readOnly, trash;
  };
  // -1: no controller handles the command and the platform decides.
  const Row table[] = {
      {"OnFileSaveCopy:", 1, 1, 1, 1, 1},
      {"OnReferencesNewReference:", 1, 1, 1, 0, 0},
      {"OnReferencesEditReferences:", 0, 1, 1, 0, 1},
      {"OnLinkToPDF:", 0, 1, 0, 0, 0},
      {"OnFindFullText:", 0, 1, 1, 0, 0},
      {"OnReferencesRestoreTrash:", 0, 0, 0, 0, 1},
      {"OnEditCopyFormatted:", 0, 1, 1, 1, 1},
      {"OnReferencesMarkAsRead:", 0, 1, 1, 0, 1},
      {"OnShareLibraryInvite:", 1, 1, 1, 0, 1},
      {"onGroupsCreateGroup:", 1, 1, 1, 1, 1},
      {"onGroupsDeleteGroup:", 0, 0, 0, 0, 0},
      {"OnPreviousTab:", -1, -1, -1, -1, -1},
  };
  // Makes a new item for each check, so a title, hidden state or submenu left by an earlier
  // validation cannot colour the next.
  auto state = [](LibraryDocument& d, const char* action) {
    auto item = pf::make<pf::MenuItem>(pf::String(u"Item"), action);
    return d.validateControllerMenuItem(*item);
  };
  for (const Row& row : table) {
    doc.libraryRecordList()->selectRows({});
    EXPECT_EQ(state(doc, row.action), row.none) << row.action << " with no selection";
    doc.libraryRecordList()->selectRows({1});
    EXPECT_EQ(state(doc, row.action), row.one) << row.action << " with one selected";
    doc.libraryRecordList()->selectRows({0, 1, 2});
    EXPECT_EQ(state(doc, row.action), row.many) << row.action << " with three selected";
    // Changes the answer about the displayed group while the records stay the same, so a
    // difference from the one-selected column comes from the trash alone. It is reset below before
    // the next row runs.
    groups->trash = true;
    doc.libraryRecordList()->selectRows({1});
    EXPECT_EQ(state(doc, row.action), row.trash) << row.action << " in the trash";
    groups->trash = false;
  }

  // The write permission has to go before the library is opened, since the file's state is met at
  // opening.
  fs::permissions(fixed, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Opening a library that cannot be written puts up an alert, so the answer is scripted before
  // the call that raises it.
  agent.expect(Ask::alert().title("Refloom")).click("OK");
  LibraryDocument& readOnly = opened(fixed);
  ASSERT_TRUE(readOnly.libraryRecordList());
  readOnly.libraryRecordList()->selectRows({1});
  for (const Row& row : table)
    EXPECT_EQ(state(readOnly, row.action), row.readOnly) << row.action << " read-only";
  closeAll();
  // Given back after closing, so the library is closed while its file is still read-only.
  fs::permissions(fixed, fs::perms::owner_all);
}

TEST_F(LibraryWindowCommandsTest, CommandsGoToTheControllerThatHandlesThemWithItsFocus) {
  LibraryDocument& doc = opened(libraryWith("Route.ozk", 2));
  // Captured by reference below: changing this variable changes the focus the document sees,
  // without setting the controller again.
  bool groupsFocused = true;
  doc.setGroupController(groups, [&groupsFocused] { return groupsFocused; });

  // The group controller's command, with the groups pane's focus; the answer is always YES.
  EXPECT_TRUE(doc.onControllerCommand("onGroupsCreateGroup:"));
  groupsFocused = false;
  // The fake reports Delete Group as disabled, yet the command is expected to arrive: performing a
  // command does not ask for validation first.
  EXPECT_TRUE(doc.onControllerCommand("onGroupsDeleteGroup:"));
  EXPECT_EQ(groups->commands, (std::vector<std::pair<std::int64_t, bool>>{
                                  {MenuId::kCreateGroup, true}, {MenuId::kDeleteGroup, false}}));
  // A command the library controller does not handle is the group controller's.
  EXPECT_TRUE(doc.onControllerCommand("OnPreviousTab:"));
  // The action has no command number, so it arrives as -1, with the focus now false.
  EXPECT_EQ(groups->commands.back(), (std::pair<std::int64_t, bool>{-1, false}));
  // Without a group controller it reaches nobody and still answers YES.
  doc.setGroupController(nullptr);
  // groups is read again after being taken out of the routing and is then put back, so
  // setGroupController(nullptr) must not destroy it.
  const std::size_t before = groups->commands.size();
  EXPECT_TRUE(doc.onControllerCommand("OnPreviousTab:"));
  EXPECT_EQ(groups->commands.size(), before);
  doc.setGroupController(groups, [&groupsFocused] { return groupsFocused; });

  // An item is validated and performed by its represented number, whatever its action.
  auto item = pf::make<pf::MenuItem>(pf::String(u"Old"), "OnPreviousTab:");
  // By its action this item would be sent as -1, as seen above. The number stored here takes
  // precedence, both for validating and for performing.
  item->setRepresentedObject(pf::Value(MenuId::kCreateGroup));
  EXPECT_EQ(doc.validateControllerMenuItem(*item), 1);
  EXPECT_EQ(item->title().displayUtf8(), "New Group");
  doc.onControllerCommandRange(item.get());
  // The focus is false because groupsFocused was cleared earlier and the new lambda reads the same
  // variable.
  EXPECT_EQ(groups->commands.back(), (std::pair<std::int64_t, bool>{MenuId::kCreateGroup, false}));

  // The checked items, when disabled, show checked and enabled; an unhandled item keeps
  // its state.
  auto checked = pf::make<pf::MenuItem>(pf::String(u"Sort"), "OnPreviousTab:");
  checked->setRepresentedObject(pf::Value(kCheckedItem));
  // The fake answers false for this id, so the 1 here and the check mark below come from the
  // window's treatment of the checked range.
  EXPECT_EQ(doc.validateControllerMenuItem(*checked), 1);
  EXPECT_EQ(checked->state(), 1);
  auto unknown = pf::make<pf::MenuItem>(pf::String(u"Unknown"), "OnNextTab:");
  // Neither controller knows this action, and -1 leaves the decision to the platform.
  EXPECT_EQ(doc.validateControllerMenuItem(*unknown), -1);
  EXPECT_EQ(unknown->title().displayUtf8(), "Unknown");

  // The library controller hides Restore while it is disabled (kind 3) and gives Copy
  // References its submenu of libraries, each item performing by its own id.
  auto restore = pf::make<pf::MenuItem>(pf::String(u"Restore"), "OnReferencesRestoreTrash:");
  EXPECT_EQ(doc.validateControllerMenuItem(*restore), 0);
  EXPECT_TRUE(restore->isHidden());
  groups->trash = true;
  // The same item is validated again, to show that the hidden state is undone when the command
  // becomes available.
  EXPECT_EQ(doc.validateControllerMenuItem(*restore), 1);
  EXPECT_FALSE(restore->isHidden());
  groups->trash = false;
  auto copy = pf::make<pf::MenuItem>(pf::String(u"Copy"), "OnReferencesCopyReferences:");
  EXPECT_EQ(doc.validateControllerMenuItem(*copy), 1);
  ASSERT_TRUE(copy->submenu());
  bool separator = false;
  for (const auto& entry : copy->submenu()->items()) {
    if (entry->isSeparatorItem()) {
      separator = true;
      continue;
    }
    // The entries share one action, and its handler tells them apart by the represented number, so
    // an entry without a number could not be routed.
    EXPECT_EQ(entry->action(), pf::Selector("onControllerCommandRange:"));
    EXPECT_TRUE(entry->representedObject().isNumber());
  }
  EXPECT_TRUE(separator);

  // A controller's items become menu items, id 1 a separator, each performing by its id.
  pf::Ref<pf::Menu> dynamic =
      doc.buildDynamicMenu_part_subpart(groups, MenuId::kDynamicMenuPart, 7);
  ASSERT_TRUE(dynamic);
  ASSERT_EQ(dynamic->numberOfItems(), 3);
  EXPECT_EQ(dynamic->itemAtIndex(0)->title().displayUtf8(), "Ten");
  EXPECT_EQ(dynamic->itemAtIndex(0)->representedObject(), pf::Value(std::int64_t{10}));
  EXPECT_TRUE(dynamic->itemAtIndex(1)->isSeparatorItem());
  EXPECT_EQ(dynamic->itemAtIndex(2)->representedObject(), pf::Value(std::int64_t{11}));
  // The fake has nothing for subpart 8. The result is a null menu and not an empty one.
  EXPECT_FALSE(doc.buildDynamicMenu_part_subpart(groups, MenuId::kDynamicMenuPart, 8));
  closeAll();
}

TEST_F(LibraryWindowCommandsTest, TheFileMenuCloseItemsFollowTheTabCount) {
  auto bar = pf::make<pf::Menu>(pf::String(u"Main"));
  auto file = pf::make<pf::Menu>(pf::String(u"File"));
  bar->addItemWithTitle(pf::String(u"Refloom"));
  bar->addItemWithTitle(pf::String(u"File"))->setSubmenu(file);
  file->addItemWithTitle(pf::String(u"Open..."), "openDocument:", u"o");
  // The tag is what the document looks the item up by, since its title changes; it has to agree
  // with kFileCloseItemTag for the lookup below to succeed.
  file->addItemWithTitle(pf::String(u"Close"), "performClose:", u"w")->setTag(4);
  // Installed before the library opens, because a library window edits the main menu when it
  // becomes key.
  pf::Application::shared().setMainMenu(bar);

  LibraryDocument& doc = opened(libraryWith("Menu.ozk", 1));
  pf::MenuItem* close = file->itemWithTag(Refloom::CoreWindow::kFileCloseItemTag);
  // The window that becomes key rewrites the items; one that resigns gives them back.
  doc.windowForSheet()->makeKeyAndOrderFront();
  EXPECT_EQ(close->title().displayUtf8(), "Close Library");
  // A window that is not a library's. Making it key makes the library window resign, which must
  // restore the plain Close item.
  auto other = pf::make<pf::Window>(pf::Rect(0, 0, 100, 100), pf::WindowStyleStandard);
  other->makeKeyAndOrderFront();
  EXPECT_EQ(close->title().displayUtf8(), "Close");
  doc.windowForSheet()->makeKeyAndOrderFront();
  EXPECT_EQ(close->title().displayUtf8(), "Close Library");
  EXPECT_EQ(close->keyEquivalent(), u"w");
  EXPECT_FALSE(file->itemWithTag(LibraryDocument::kCloseTabItemTag));

  // Adding a tab does not count on the menu being adjusted by itself, so the test asks for it on
  // the next line.
  doc.tabsController()->addTab(nullptr);
  doc.adjustFileMenu(true);
  // With two tabs the plain w goes to Close Tab, and closing the library moves to the capital W.
  EXPECT_EQ(close->keyEquivalent(), u"W");
  pf::MenuItem* closeTab = file->itemWithTag(LibraryDocument::kCloseTabItemTag);
  ASSERT_TRUE(closeTab);
  EXPECT_EQ(closeTab->keyEquivalent(), u"w");
  // Close Tab sits directly before the Close item.
  EXPECT_EQ(file->indexOfItem(closeTab) + 1, file->indexOfItem(close));
  // Adjusting twice must not insert a second Close Tab: Open, Close Tab and Close make three
  // items.
  doc.adjustFileMenu(true);
  EXPECT_EQ(file->numberOfItems(), 3);

  // Choosing it closes the selected tab; back at one tab the item goes.
  closeTab->performClick();
  EXPECT_EQ(doc.tabsController()->tabCount(), 1);
  // This takes the Close Tab item out of the menu, so the bare closeTab pointer must not be used
  // from here on.
  doc.adjustFileMenu(true);
  EXPECT_FALSE(file->itemWithTag(LibraryDocument::kCloseTabItemTag));
  EXPECT_EQ(close->keyEquivalent(), u"w");

  doc.tabsController()->addTab(nullptr);
  doc.adjustFileMenu(true);
  // Giving up the menu with two tabs open has to undo both changes at once, the title and the
  // extra item.
  doc.adjustFileMenu(false);
  EXPECT_EQ(close->title().displayUtf8(), "Close");
  EXPECT_FALSE(file->itemWithTag(LibraryDocument::kCloseTabItemTag));
  closeAll();
  // The menu bar belongs to the shared application, so it is removed to keep it from reaching the
  // next test.
  pf::Application::shared().setMainMenu(nullptr);
}

TEST_F(LibraryWindowCommandsTest, TabsCloseSelectAndMoveWithinTheirLimits) {
  LibraryDocument& doc = opened(libraryWith("Tabs.ozk", 2));
  LibraryTabsController& tabs = *doc.tabsController();
  LibrarySegmentControl& header = *tabs.libraryTabsHeader();
  ASSERT_EQ(tabs.tabCount(), 1);
  EXPECT_EQ(tabIds(doc), std::vector<std::string>{"first"});
  EXPECT_EQ(header.labelForSegment(0).displayUtf8(), "All References");
  EXPECT_TRUE(tabs.libraryTabsPopup()->isHidden());
  EXPECT_FALSE(tabs.canRemoveTab());
  // Closing the last remaining tab is ignored, in line with canRemoveTab() being false.
  tabs.closeTabAtIndex(0);
  EXPECT_EQ(tabs.tabCount(), 1);

  // Four tabs on A, B, C after the first; the header splits its width and the menu shows.
  const double fullWidth = header.frame().size.width;
  // The new tab becomes the selected one, so show() fills it and leaves the earlier tabs alone.
  // Three rounds give tabs 1, 2 and 3.
  for (const char* id : {"A", "B", "C"}) {
    tabs.addTab(nullptr);
    groups->show(id, std::wstring(1, static_cast<wchar_t>(id[0])));
  }
  ASSERT_EQ(tabs.tabCount(), 4);
  EXPECT_EQ(tabIds(doc), (std::vector<std::string>{"first", "A", "B", "C"}));
  EXPECT_EQ(tabs.selectedTabIndex(), 3);
  EXPECT_FALSE(tabs.libraryTabsPopup()->isHidden());
  // The menu takes its room from the header, which shrinks by exactly the menu's width.
  EXPECT_EQ(header.frame().size.width, fullWidth - tabs.libraryTabsPopup()->frame().size.width);
  // Four tabs and the menu's own first item.
  EXPECT_EQ(tabs.libraryTabsPopup()->numberOfItems(), 5);
  // The local ids, one per line and without a final line break. The form stored in the library has
  // the global prefix in addition.
  EXPECT_EQ(tabs.openTabIds(), "first\nA\nB\nC");

  // Selecting a tab tells the group controller which group it shows (mode 0).
  groups->selections.clear();
  // Setting the segment changes just the control. Calling tabSelected with it afterwards does what
  // a click by the user would do.
  header.setSelectedSegment(1);
  tabs.tabSelected(&header);
  EXPECT_EQ(doc.libraryRecordList()->tabInfo().strID, "A");
  EXPECT_EQ(groups->selections, std::vector<std::string>{"A/0"});

  // Closing a tab before the selected one keeps the same tab selected, without activation.
  groups->selections.clear();
  tabs.closeTabAtIndex(0);
  EXPECT_EQ(tabIds(doc), (std::vector<std::string>{"A", "B", "C"}));
  // Tab A was at index 1 and moves to 0 when the tab before it goes, so the index changes while
  // the shown list does not.
  EXPECT_EQ(tabs.selectedTabIndex(), 0);
  EXPECT_EQ(doc.libraryRecordList()->tabInfo().strID, "A");
  EXPECT_TRUE(groups->selections.empty());
  // Closing the selected tab at index 2 selects index 1.
  header.setSelectedSegment(2);
  tabs.tabSelected(&header);
  tabs.closeTabAtIndex(2);
  // Index 2 no longer exists among the two tabs left, so the selection falls back to the tab
  // before it.
  EXPECT_EQ(tabs.selectedTabIndex(), 1);
  EXPECT_EQ(doc.libraryRecordList()->tabInfo().strID, "B");

  // Dragging segment 1 onto segment 0 moves its label and its list there.
  tabs.addTab(nullptr);
  groups->show("C", L"C");
  ASSERT_EQ(tabIds(doc), (std::vector<std::string>{"A", "B", "C"}));
  // Segments are equally wide, so w + w/2 is the middle of segment 1 and w/2 the middle of segment
  // 0. The drag therefore takes B and drops it on A.
  const double w = header.widthForSegment(0);
  header.dragSegment(pf::Point{w + w / 2, 5}, pf::Point{w / 2, 5});
  EXPECT_EQ(tabIds(doc), (std::vector<std::string>{"B", "A", "C"}));
  EXPECT_EQ(header.labelForSegment(0).displayUtf8(), "B");
  EXPECT_EQ(header.labelForSegment(1).displayUtf8(), "A");
  // C at index 2 was selected before the drag, so the 0 shows that the dragged tab becomes the
  // selected one.
  EXPECT_EQ(tabs.selectedTabIndex(), 0);
  // A drop on itself or past the last segment changes nothing.
  header.dragSegment(pf::Point{w / 2, 5}, pf::Point{w / 3, 5});
  // Ten widths lie well past the three segments, so there is no segment to drop on.
  header.dragSegment(pf::Point{w / 2, 5}, pf::Point{10 * w, 5});
  EXPECT_EQ(tabIds(doc), (std::vector<std::string>{"B", "A", "C"}));

  // The close button of a segment closes it without selecting it.
  const pf::Rect button = LibrarySegmentControl::iconRectForFrame_andSize(
      pf::Rect(w + 1, 0, w, header.bounds().size.height), pf::Size{16, 16});
  // The rectangle is worked out for segment 1, which starts one point after the first segment's
  // width. Adding 8 to each side of the 16 by 16 icon hits its centre, so tab A is closed while B
  // stays selected.
  header.mouseDown(pf::Point{button.origin.x + 8, button.origin.y + 8});
  EXPECT_EQ(tabIds(doc), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(tabs.selectedTabIndex(), 0);

  // Close Others keeps the right-clicked tab; back at one tab the menu hides again.
  const double half = header.widthForSegment(0);
  header.rightMouseDown(pf::Point{half + half / 2, 5});
  EXPECT_EQ(header.rightClickedSegment(), 1);
  // The right-clicked segment decides, not the selected one: B at index 0 is selected, yet C is
  // the tab that stays.
  tabs.closeOtherTabs(nullptr);
  EXPECT_EQ(tabIds(doc), std::vector<std::string>{"C"});
  EXPECT_TRUE(tabs.libraryTabsPopup()->isHidden());
  EXPECT_EQ(header.frame().size.width, fullWidth);
  header.rightMouseDown(pf::Point{10 * fullWidth, 5});
  // A right click outside the segments clears the remembered one to -1.
  EXPECT_EQ(header.rightClickedSegment(), -1);

  // At most 50 tabs.
  while (tabs.canAddTab())
    tabs.addTab(nullptr);
  EXPECT_EQ(tabs.tabCount(), LibraryTabsController::kMaxTabs);
  tabs.addTab(nullptr);
  // Both ways of making a tab have to respect the limit by themselves, as they are called here
  // without asking canAddTab() first.
  tabs.duplicateTab(nullptr);
  EXPECT_EQ(tabs.tabCount(), LibraryTabsController::kMaxTabs);
  closeAll();
}

TEST_F(LibraryWindowCommandsTest, ADuplicatedTabShowsTheSameGroupAndTheTabMenuSelectsTabs) {
  LibraryDocument& doc = opened(libraryWith("Twins.ozk", 3));
  LibraryTabsController& tabs = *doc.tabsController();
  tabs.addTab(nullptr);
  groups->show("A", L"Alpha");
  // A selection other than the first row, so the check on the copy cannot pass by a default
  // selection.
  doc.libraryRecordList()->selectRows({2});
  groups->selections.clear();
  tabs.duplicateTab(nullptr);
  ASSERT_EQ(tabs.tabCount(), 3);
  EXPECT_EQ(tabs.selectedTabIndex(), 2);
  // The duplicate asks for its group with mode 2, unlike the mode 0 used when a tab is merely
  // selected.
  EXPECT_EQ(groups->selections, std::vector<std::string>{"A/2"});
  LibraryRecordList& copy = *doc.libraryRecordList();
  EXPECT_EQ(copy.tabInfo().strID, "A");
  EXPECT_EQ(copy.tabInfo().strLabel, L"Alpha");
  EXPECT_EQ(copy.numberOfRows(), 3);
  EXPECT_EQ(copy.selectedRows(), std::vector<std::int64_t>{2});

  // The tab menu lists the tabs after its own first item; choosing one selects its tab.
  pf::PopUpButton& menu = *tabs.libraryTabsPopup();
  ASSERT_EQ(menu.numberOfItems(), 4);
  EXPECT_EQ(menu.itemTitleAtIndex(1).displayUtf8(), "All References");
  // Menu positions are one higher than tab positions because of the first item, so the tab at
  // index 2 is item 3.
  EXPECT_EQ(menu.indexOfSelectedItem(), 3);
  menu.selectItemAtIndex(1);
  tabs.tabSelected(&menu);
  EXPECT_EQ(tabs.selectedTabIndex(), 0);
  EXPECT_EQ(tabs.libraryTabsHeader()->selectedSegment(), 0);
  // With tab 0 selected, its item 1 validates and item 2, which belongs to an unselected tab, does
  // not.
  EXPECT_TRUE(tabs.validateMenuItem(*menu.itemAtIndex(1)));
  EXPECT_FALSE(tabs.validateMenuItem(*menu.itemAtIndex(2)));
  closeAll();
}

TEST_F(LibraryWindowCommandsTest, ATabWhoseGroupWasDeletedShowsItsNewGroupWhenSelected) {
  LibraryDocument& doc = opened(libraryWith("Deleted.ozk", 1));
  LibraryTabsController& tabs = *doc.tabsController();
  groups->show("A", L"A");
  tabs.addTab(nullptr);
  groups->show("B", L"B");
  // Group A is gone and "first" takes its place. Tab 0 showed A but tab 1 is selected, so the new
  // group is brought up later, when tab 0 is chosen.
  doc.onGroupDeleted(GroupDeletedParams{"A", "first", L"All References"});
  groups->selections.clear();
  tabs.libraryTabsHeader()->setSelectedSegment(0);
  tabs.tabSelected(tabs.libraryTabsHeader());
  // The mode 0 request already names the new group, and the extra mode 1 request is the postponed
  // refresh.
  EXPECT_EQ(groups->selections, (std::vector<std::string>{"first/0", "first/1"}));
  // The mark is cleared once the refresh has been asked for; otherwise each later selection would
  // repeat it.
  EXPECT_FALSE(doc.libraryRecordList()->tabInfo().bRefreshRecordList);
  // Shown once; selecting it again asks nothing more than the usual.
  tabs.libraryTabsHeader()->setSelectedSegment(1);
  tabs.tabSelected(tabs.libraryTabsHeader());
  groups->selections.clear();
  tabs.libraryTabsHeader()->setSelectedSegment(0);
  tabs.tabSelected(tabs.libraryTabsHeader());
  EXPECT_EQ(groups->selections, std::vector<std::string>{"first/0"});
  closeAll();
}

// The Copy References To submenu names the first 500 other open libraries, whose items
// the library controller takes; the 501st is left out, and the last item copies into the
// 500th.
TEST_F(LibraryWindowCommandsTest, TheCopySubmenuOffersAtMostFiveHundredOtherLibraries) {
  LibraryDocument& doc = opened(libraryWith("Source.ozk", 1));
  // One library made and copied: making each of 501 costs most of a minute.
  std::vector<CBasePtr<HVServices::IDatabase>> others(501);
  const auto otherPath = [&](std::size_t i) {
    return home.path() / ("Other " + std::to_string(i) + ".ozk");
  };
  ASSERT_TRUE(apptest::CreateLibrary(otherPath(0), others[0]));
  // The folder's location is asked from the open database, so this has to come before Close() and
  // reset().
  const std::filesystem::path madeData = apptest::DataFolderOf(others[0].get());
  ASSERT_EQ(others[0]->Close(), 0);
  others[0].reset();
  for (std::size_t i = 1; i < others.size(); ++i) {
    std::filesystem::copy_file(otherPath(0), otherPath(i));
    // A library may have no data folder; then copying the file alone is enough.
    if (!madeData.empty() && std::filesystem::exists(madeData))
      std::filesystem::copy(madeData,
                            madeData.parent_path() / ("Other " + std::to_string(i) + ".Data"),
                            std::filesystem::copy_options::recursive);
  }
  // Opened in number order, library 0 included. The submenu is expected to follow that order,
  // which makes Other 0 to Other 499 the five hundred offered and leaves out Other 500.
  for (std::size_t i = 0; i < others.size(); ++i)
    ASSERT_EQ(GetDatabaseService()->OpenDatabase(otherPath(i).c_str(), 0, others[i].Out()), 0);
  // The copy command needs a selected reference, and it is this one that arrives in the target
  // library.
  doc.libraryRecordList()->selectRows({0});
  auto copy = pf::make<pf::MenuItem>(pf::String(u"Copy"), "OnReferencesCopyReferences:");
  ASSERT_TRUE(doc.validateMenuItem(*copy));
  ASSERT_TRUE(copy->submenu());
  pf::Menu& targets = *copy->submenu();
  // New library, a chosen library, the separator, then the libraries.
  ASSERT_EQ(targets.numberOfItems(), 3 + 500);
  pf::MenuItem& last = *targets.itemAtIndex(targets.numberOfItems() - 1);
  EXPECT_EQ(last.representedObject(), pf::Value(std::int64_t{MenuId::kLastCopyTarget}));
  // Counting starts at 0, so number 499 is the five hundredth library.
  EXPECT_EQ(last.title().displayUtf8(), "Other 499.ozk");
  ASSERT_TRUE(doc.validateMenuItem(last));
  // Sent by the item's own action and target, as choosing it in the menu would do, so the whole
  // route from the id to the copy is exercised.
  ASSERT_TRUE(pf::Application::shared().sendAction(last.action(), last.target(), &last));
  EXPECT_EQ(others[499]->GetRecordCount(), 1);
  EXPECT_EQ(others[500]->GetRecordCount(), 0);
  // The test opened these databases itself, without documents, so closeAll() does not reach them.
  for (const CBasePtr<HVServices::IDatabase>& other : others)
    EXPECT_EQ(other->Close(), 0);
  closeAll();
}

TEST_F(LibraryWindowCommandsTest, ChangedFavouriteConnectionsRebuildTheOnlineSearchGroups) {
  LibraryDocument& doc = opened(libraryWith("Online.ozk", 1));
  for (const char* name :
       {"AddConnectionFavorite", "RemoveConnectionFavorite", "ConnectionFavoritesChanged"})
    pf::NotificationCenter::defaultCenter().post(name, pf::Value());
  // One refresh for each of the three notifications, and for the online search set alone.
  EXPECT_EQ(groups->refreshedSets,
            (std::vector<std::int64_t>(3, Controller::GroupSetPart::kOnlineSearch)));
  // The 1 is the fake's answer, handed back by the document. The set number is passed on as it is.
  EXPECT_EQ(doc.refreshGroupSet(7), 1);

  // The window's own requests go through the group controller; the caller's vector is
  // left as it was.
  // Two window codes of no message: the relay carries whatever it is given.
  constexpr std::int64_t kOne = Controller::WindowMsg::kFirstGroupsPaneCode - 25;
  constexpr std::int64_t kTwo = kOne + 1;
  // The relay puts the flag and the code after the parameters, so it has to do this on a copy for
  // the caller's three values to survive.
  Controller::ParameterVector three{1, 2, 3};
  EXPECT_EQ(doc.sendControllerNotification_pParams_bDefer(kOne, &three, true), 5);
  EXPECT_EQ(three, (Controller::ParameterVector{1, 2, 3}));
  // Null parameters are allowed: the code is still sent and is the last element again.
  EXPECT_EQ(doc.sendControllerNotification_pParams_bDefer(kTwo, nullptr, false), 5);
  EXPECT_EQ(groups->relayed, (std::vector<std::int64_t>{kOne, kTwo}));
  closeAll();
}

TEST_F(LibraryWindowCommandsTest, AChosenConnectionBecomesAFavouriteAndAnOnlineGroupOfItsWindow) {
  // With two libraries open, groups points to the second, so the checks below go through groupsOf.
  LibraryDocument& asking = opened(libraryWith("Asking.ozk", 1));
  LibraryDocument& other = opened(libraryWith("Other.ozk", 1));
  RemoteLibraryDocumentFactory& factory = RemoteLibraryDocumentFactory::shared();
  // A choice that no window waits for changes nothing.
  pf::NotificationCenter::defaultCenter().post("ConnectionSelectionChanged",
                                               pf::Value("Tidewater Catalogue"));
  EXPECT_TRUE(groupsOf[&asking]->postedGroups.empty());

  // The window that asked gets the group even when another became current while the
  // connection picker was open.
  const fs::path connections = home.path() / "Connections";
  fs::create_directories(connections);
  // A single equals sign is meant here: the preference is assigned, and the assertion tests the
  // result of the assignment.
  ASSERT_TRUE(Common::Preferences::strConnectionsFolder = connections.wstring().c_str());
  {
    Ovalith::CBasePtr<Refloom::IFilter> made;
    // The connection has to exist as a file in the folder set above before the picker can offer
    // it.
    ASSERT_EQ(GetConnectionService()->CreateNew(L"Tidewater Catalogue", made.Out()), 0);
    ASSERT_EQ(GetConnectionService()->SaveFile(
                  made.get(), (connections / "Tidewater Catalogue.ozz").wstring().c_str(), true),
              0);
  }
  // The block runs while the picker is open. It checks that the asking window is remembered and
  // then brings the other library forward.
  documenttest::ExpectContentPick(agent, "Choose a Connection", "Tidewater Catalogue", [&] {
    EXPECT_EQ(factory.target(), &asking);
    other.showWindows();
  });
  // The pick is made during this call, so it had to be scripted beforehand, and the results can be
  // checked right after it.
  factory.createNewLibrary(&asking);
  EXPECT_EQ(groupsOf[&asking]->postedGroups,
            (std::vector<std::pair<std::int64_t, std::wstring>>{
                {RemoteLibraryDocumentFactory::kOnlineSearchGroup, L"Tidewater Catalogue"}}));
  EXPECT_TRUE(groupsOf[&other]->postedGroups.empty());
  bool favourite = false;
  ASSERT_EQ(GetConnectionService()->IsFavorite(L"Tidewater Catalogue", &favourite), 0);
  EXPECT_TRUE(favourite);
  // The choice is used up: a second one goes nowhere.
  EXPECT_EQ(factory.target(), nullptr);
  pf::NotificationCenter::defaultCenter().post("ConnectionSelectionChanged",
                                               pf::Value("Tidewater Catalogue"));
  // Still the one group from the first choice; a second would mean the factory had kept its
  // target.
  EXPECT_EQ(groupsOf[&asking]->postedGroups.size(), 1u);

  // The command waits for the connection picker, so the library keeps it off.
  pf::MenuItem item(u"New Online Library...", pf::Selector("createNewLibrary:"));
  EXPECT_FALSE(factory.validateMenuItem(item));
  pf::MenuItem otherItem(u"Other", pf::Selector("somethingElse:"));
  EXPECT_TRUE(factory.validateMenuItem(otherItem));
  closeAll();
}

TEST_F(LibraryWindowCommandsTest, TabsAreSavedWithTheLibraryAndReopenedSkippingUnknownGroups) {
  const fs::path path = libraryWith("Kept.ozk", 2);
  {
    LibraryDocument& doc = opened(path);
    LibraryTabsController& tabs = *doc.tabsController();
    // B before A, so the saved text can only match if it follows the order of the tabs and not
    // that of the names.
    for (const char* id : {"B", "A"}) {
      tabs.addTab(nullptr);
      groups->show(id, std::wstring(1, static_cast<wchar_t>(id[0])));
    }
    closeAll();
  }
  // Stored in the group controller's global form, one id per line.
  EXPECT_EQ(savedTabs(path), "G:first\nG:B\nG:A");

  {
    LibraryDocument& doc = opened(path);
    EXPECT_EQ(tabIds(doc), (std::vector<std::string>{"first", "B", "A"}));
    // Tab 2 was selected when the library was closed. The selection is not part of the stored
    // text, and the first tab is selected on reopening.
    EXPECT_EQ(doc.tabsController()->selectedTabIndex(), 0);
    EXPECT_EQ(doc.libraryRecordList()->tabInfo().strID, "first");
    // The stored text holds ids without labels, so the label has to be set anew when the tab is
    // reopened.
    EXPECT_EQ(doc.tabsController()->libraryTabsHeader()->labelForSegment(1).displayUtf8(), "B");
    closeAll();
  }

  // A deleted group's id is skipped; tabs open by position, so the first tab keeps the
  // first group and the next valid id opens a tab of its own.
  saveTabs(path, "G:gone\nG:C\nG:deleted\nG:A");
  {
    LibraryDocument& doc = opened(path);
    // "gone" is in first place and is skipped without taking the first tab with it. C then opens
    // the second tab, "deleted" is skipped too, and A opens the third.
    EXPECT_EQ(tabIds(doc), (std::vector<std::string>{"first", "C", "A"}));
    EXPECT_EQ(doc.tabsController()->selectedTabIndex(), 0);
    closeAll();
  }
  saveTabs(path, "");
  {
    LibraryDocument& doc = opened(path);
    // An empty stored list still leaves one tab, on the first group.
    EXPECT_EQ(tabIds(doc), std::vector<std::string>{"first"});
    closeAll();
  }
}

// The check box of the alert that is up.
void tickDoNotShowAgain() {
  // Meant to be called from during(), while an alert is running; at other times there is no modal
  // window and the assertion fails.
  pf::Window* window = pf::Application::shared().modalWindow();
  ASSERT_TRUE(window);
  // A work list in place of recursion: a view is taken from the end and its subviews are added,
  // until the check box is found by its title.
  std::vector<pf::View*> views{window->contentView()};
  while (!views.empty()) {
    pf::View* view = views.back();
    views.pop_back();
    if (auto* box = dynamic_cast<pf::Button*>(view);
        box && box->title().displayUtf8() == "Do not show this message again") {
      // The state is set directly, without a click; the dialog reads it when it is answered.
      box->setState(1);
      return;
    }
    for (const auto& sub : view->subviews())
      views.push_back(sub.get());
  }
  // Reached when the whole view tree was searched in vain. Without it, a missing box would look
  // like a box left unticked.
  ADD_FAILURE() << "no check box";
}

TEST_F(LibraryWindowCommandsTest, ASuppressedConfirmationStaysSuppressedAfterARestart) {
  // Declared outside both blocks below, so the second set of preferences reads the files the first
  // one wrote.
  pf::test::TempDir folder;
  LibraryDocument& doc = opened(libraryWith("Ask.ozk", 1));
  // Sends the message a controller sends to ask a confirmation of the given kind, and returns the
  // document's answer.
  auto confirm = [&doc](std::int32_t kind) {
    Controller::ParameterVector v{kind, 0};
    return doc.handleControllerMessage(
        ControllerMessage::MakeDictionary(ConfirmDialogMsg::kCode, &v, nullptr));
  };
  {
    pf::test::ScopedPreferences prefs(folder.path());
    // Kind 11 with the box ticked; kind 0 cancelled with the box ticked stays asked.
    agent.expect(Ask::alert().message("All selected references are up to date."))
        .during(tickDoNotShowAgain)
        .click("OK");
    EXPECT_EQ(confirm(11), 1);
    agent.expect(Ask::alert().message("")).during(tickDoNotShowAgain).click("Cancel");
    // Cancel gives 0. The ticked box must not count here, which the second block proves by
    // expecting the same alert again.
    EXPECT_EQ(confirm(0), 0);
    // The older text form of a key, as the nib dialogs wrote it.
    ASSERT_TRUE(pf::UserDefaults::standard().setString("ShowSaveDialog", "F").ok());
    ASSERT_TRUE(pf::UserDefaults::standard().setString("ShowFindFullTextDialog", "T").ok());
    // Written out before the scope ends, so that the restart below finds the values on disk.
    ASSERT_TRUE(pf::UserDefaults::standard().synchronize().ok());
  }
  {
    // A restart: the same folder read afresh.
    pf::test::ScopedPreferences prefs(folder.path());
    // No alert is scripted for this call, because the suppressed message must not appear. The
    // answer is then 0, not the 1 that OK gave.
    EXPECT_EQ(confirm(11), 0);
    EXPECT_FALSE(ConfirmationSettings::shouldShow("ShowRecordUpdateNoUpdateDialog"));
    EXPECT_EQ(pf::UserDefaults::standard().objectForKey("ShowRecordUpdateNoUpdateDialog"),
              pf::Value(false));
    agent.expect(Ask::alert().message("")).click("Delete");
    // The alert came up again, so the box ticked before cancelling was not kept.
    EXPECT_EQ(confirm(0), 1);
    // The text forms read once, then stored as booleans.
    EXPECT_FALSE(ConfirmationSettings::shouldShow("ShowSaveDialog"));
    // Checked after shouldShow(), since it is that call which replaces the text "F" with the
    // boolean.
    EXPECT_EQ(pf::UserDefaults::standard().objectForKey("ShowSaveDialog"), pf::Value(false));
    EXPECT_TRUE(ConfirmationSettings::shouldShow("ShowFindFullTextDialog"));
    EXPECT_EQ(pf::UserDefaults::standard().objectForKey("ShowFindFullTextDialog"), pf::Value(true));
    // Save (kind 2) answered Don't Save gives -1, kind 7 gives 0; both are No.
    OZConfirmDialogController save(2, false), quick(7, false);
    // The setting was just read as off, so it is turned on again; otherwise the save dialog would
    // have nothing to ask.
    EXPECT_TRUE(ConfirmationSettings::setShow("ShowSaveDialog", true));
    agent.expect(Ask::alert()).click("Don't Save");
    EXPECT_EQ(save.doModal(nullptr), -1);
    EXPECT_TRUE(save.isNo());
    agent.expect(Ask::alert()).click("Don't Save");
    EXPECT_EQ(quick.doModal(nullptr), 0);
    EXPECT_TRUE(quick.isNo());
    // The 0 of kind 7 is the same number that a cancelled confirmation gave above, so callers must
    // use isNo() and isCancel() to tell the two apart.
    EXPECT_FALSE(quick.isCancel());
  }
  closeAll();
}

}  // namespace

namespace {

TEST(ConfirmDeleteRefs, ThePromptSplitsAndOnlyAnAnswerThatGoesOnWritesTheSetting) {
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::test::ScopedPreferences prefs;

  // Without a double carriage return the text is the prompt as a whole, and the message part stays
  // empty.
  auto whole = pf::make<OZConfirmDeleteRefsController>(0, pf::String(u"Delete 3 references?"));
  EXPECT_EQ(whole->promptText().displayUtf8(), "Delete 3 references?");
  EXPECT_TRUE(whole->messageText().empty());

  // No cancels: the ticked box is not kept.
  auto refused = pf::make<OZConfirmDeleteRefsController>(
      0, pf::String(u"Delete 3 references?\r\rThey go to the trash."));
  // The text is split at the double carriage return, and neither half keeps it.
  EXPECT_EQ(refused->messageText().displayUtf8(), "They go to the trash.");
  agent.expect(Ask::alert().message("Delete 3 references?").informative("They go to the trash."))
      .during(tickDoNotShowAgain)
      .click("No");
  EXPECT_FALSE(refused->doModal(nullptr));
  EXPECT_TRUE(refused->userCancelled());
  // The key is absent, not stored as true: an answer that stops leaves the preferences untouched.
  EXPECT_FALSE(pf::UserDefaults::standard().objectForKey("ShowDeleteDialog"));

  agent.expect(Ask::alert()).during(tickDoNotShowAgain).click("Yes");
  // The same tick as before, now with an answer that goes on, so this time the setting is written
  // as false.
  EXPECT_TRUE(whole->doModal(nullptr));
  EXPECT_FALSE(ConfirmationSettings::shouldShow("ShowDeleteDialog"));
  EXPECT_EQ(pf::UserDefaults::standard().objectForKey("ShowDeleteDialog"), pf::Value(false));
  // The controllers read and write the same setting in their "T"/"F" form.
  Groups controller(nullptr);
  std::wstring text;
  // Preference 6 is the delete confirmation seen from the controllers' side: the boolean false
  // just stored is read as the text "F".
  ASSERT_TRUE(controller.GetPreference(6, text));
  EXPECT_EQ(text, L"F");
  ASSERT_TRUE(controller.SetPreference(6, std::wstring(L"T")));
  EXPECT_TRUE(ConfirmationSettings::shouldShow("ShowDeleteDialog"));
  // The text "T" is turned into a boolean on the way in, so the store keeps one form whichever
  // side writes.
  EXPECT_EQ(pf::UserDefaults::standard().objectForKey("ShowDeleteDialog"), pf::Value(true));

  // Don't Save goes on without saving; Cancel stops and writes nothing.
  auto save = pf::make<OZConfirmDeleteRefsController>(2, pf::String(u"Save?"));
  agent.expect(Ask::alert()).click("Don't Save");
  // True means that the caller may go on, not that it should save; saveReference() carries that
  // second answer.
  EXPECT_TRUE(save->doModal(nullptr));
  EXPECT_FALSE(save->saveReference());
  // The box was left unticked, and an answer that goes on stores this as true.
  EXPECT_EQ(pf::UserDefaults::standard().objectForKey("ShowSaveDialog"), pf::Value(true));
  agent.expect(Ask::alert()).during(tickDoNotShowAgain).click("Cancel");
  EXPECT_FALSE(save->doModal(nullptr));
  // Still the true from the answer before. The box ticked before Cancel has no effect.
  EXPECT_TRUE(ConfirmationSettings::shouldShow("ShowSaveDialog"));
}

}  // namespace
