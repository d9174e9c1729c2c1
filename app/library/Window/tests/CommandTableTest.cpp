// The command table against the program as it stands: the main menu built from the
// table, a library window with the real engine and no group controller, and the dialogs
// and window messages the window answers. A command either reaches a handler or is off.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/core/Controllers/ControllerCommands.h"
#include "app/core/Controllers/ControllerMenuTable.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/core/Window/OZApplicationDelegate.h"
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

void collectItems(pf::Menu& menu, std::map<std::string, pf::Ref<pf::MenuItem>>& out) {
  for (const auto& item : menu.items()) {
    if (item->submenu()) collectItems(*item->submenu(), out);
    if (!item->action().text().empty()) out[item->action().text()] = item;
  }
}

class CommandTable : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    pf::NibRegistry::shared().add(Refloom::CoreWindow::kMainMenuNibName,
                                  &Refloom::CoreWindow::buildMainMenu);
    ASSERT_TRUE(pf::NibRegistry::shared().load(Refloom::CoreWindow::kMainMenuNibName,
                                               pf::Application::shared()));
    collectItems(*pf::Application::shared().mainMenu(), items);
  }
  void TearDown() override {
    pf::Application::shared().setMainMenu(nullptr);
    DocumentControllerTest::TearDown();
  }

  LibraryDocument& openedWith(int records) {
    const fs::path path = makeLibrary("Commands.ozk");
    for (int i = 0; i < records; ++i)
      EXPECT_GT(AddRecord(path, L"Title " + std::to_wstring(i)), 0);
    pf::Ref<pf::Document> doc = open(path);
    auto* library = dynamic_cast<LibraryDocument*>(doc.get());
    EXPECT_TRUE(library);
    library->windowForSheet()->makeKeyAndOrderFront();
    library->windowForSheet()->makeMainWindow();
    return *library;
  }

  // Every command with an action, validated as the platform validates a menu item: by
  // the object the action would reach. An enabled command must be built, and one the
  // window forwards must reach a controller that takes its id.
  void expectEveryCommandReachesAHandlerOrIsOff(LibraryDocument& doc, const char* state) {
    CLibraryController* controller = doc.libraryController();
    ASSERT_TRUE(controller);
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
      pf::Object* target = pf::Application::shared().targetForAction(item->action());
      ASSERT_TRUE(target);
      if (target == &doc && c.IsForwardedByLibraryWindow()) {
        EXPECT_NE(c.performer, Performer::kGroupController) << "no group controller here";
        EXPECT_TRUE(controller->IsMenuHandled(c.menuId));
      }
    }
  }

  std::map<std::string, pf::Ref<pf::MenuItem>> items;
};

TEST_F(CommandTable, RowsAreUniqueAndEveryActionConvertsToItsMenuId) {
  std::set<std::int64_t> ids;
  std::set<std::string> selectors;
  for (const ControllerCommand& c : ControllerCommands()) {
    EXPECT_TRUE(ids.insert(c.menuId).second) << c.menuId;
    if (c.dialog) {
      EXPECT_TRUE(Controller::DialogId::Find(c.dialog)) << c.menuId;
    }
    if (!c.selector) {
      EXPECT_FALSE(c.titleKey) << c.menuId << ": a main-menu item needs an action";
      continue;
    }
    EXPECT_TRUE(selectors.insert(c.selector).second) << c.selector;
    EXPECT_EQ(GCU_ConvertMenuID(MenuActionHandle(pf::Selector(c.selector))), c.menuId)
        << c.selector;
    EXPECT_EQ(c.titleKey != nullptr, c.place != Controller::MainMenuPlace::kNone) << c.selector;
  }
  EXPECT_EQ(GCU_ConvertMenuID(MenuActionHandle(pf::Selector("noSuchCommand:"))),
            Controller::MenuId::kNone);
}

TEST_F(CommandTable, TheMainMenuShowsEveryTitledCommandAndTheWindowAnswersItsForwardedOnes) {
  for (const ControllerCommand& c : ControllerCommands()) {
    if (!c.titleKey) continue;
    ASSERT_TRUE(items.count(c.selector)) << c.selector;
    EXPECT_EQ(items[c.selector]->title().displayUtf8(), c.titleKey);
  }
  for (const ControllerCommand& c : ControllerCommands()) {
    if (c.IsForwardedByLibraryWindow()) {
      EXPECT_TRUE(LibraryDocument::classMethods().find(pf::Selector(c.selector))) << c.selector;
    }
  }
}

TEST_F(CommandTable, EveryCommandOfALibraryWindowReachesAHandlerOrIsOff) {
  LibraryDocument& doc = openedWith(3);
  LibraryRecordList* list = doc.libraryRecordList();
  ASSERT_TRUE(list);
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
    if (!c.titleKey || (c.IsBuilt() && c.performer != Performer::kGroupController)) continue;
    EXPECT_FALSE(items[c.selector]->isEnabled()) << c.selector;
  }
}

TEST_F(CommandTable, EveryDialogIsShownByItsHostOrListedAsNotBuilt) {
  std::set<std::int64_t> view, application;
  for (const OZLibraryView::DialogHandler& h : OZLibraryView::dialogHandlers())
    EXPECT_TRUE(view.insert(h.dialog).second) << h.dialog;
  for (const OZApplicationDelegate::DialogHandler& h : OZApplicationDelegate::dialogHandlers())
    EXPECT_TRUE(application.insert(h.dialog).second) << h.dialog;
  std::set<std::int64_t> ids;
  for (const Controller::DialogId::Dialog& d : Controller::DialogId::Dialogs()) {
    SCOPED_TRACE(d.name);
    EXPECT_TRUE(ids.insert(d.id).second);
    const auto& host = d.host == Controller::DialogId::Host::kLibraryWindow ? view : application;
    EXPECT_EQ(host.count(d.id) == 1, d.built) << "a built dialog has a handler, no other does";
  }
  for (std::int64_t id : view)
    EXPECT_TRUE(Controller::DialogId::Find(id)) << id;
  for (std::int64_t id : application)
    EXPECT_TRUE(Controller::DialogId::Find(id)) << id;
}

TEST_F(CommandTable, TheWindowAnswersEachOfItsMessagesOnceAndOnlyWindowMessages) {
  std::set<std::int64_t> codes;
  for (const LibraryDocument::WindowMessageHandler& h : LibraryDocument::windowMessageHandlers()) {
    EXPECT_TRUE(codes.insert(h.code).second) << h.code;
    EXPECT_LT(h.code, Controller::kFirstBroadcastCode) << h.code;
    EXPECT_FALSE(h.code >= Controller::WindowMsg::kFirstGroupsPaneCode &&
                 h.code <= Controller::WindowMsg::kLastGroupsPaneCode)
        << h.code;
  }
  std::set<std::int64_t> controllerCodes;
  for (const CLibraryController::MessageHandler& h : CLibraryController::MessageHandlers())
    EXPECT_TRUE(controllerCodes.insert(h.code).second) << h.code;
}

// The Library menu's term lists follow the key library window and go with its close; the
// items that would open a term-list window stay off while that window is not built.
TEST_F(CommandTable, TheLibraryMenuListsTheTermListsOfTheKeyLibraryUntilItCloses) {
  LibraryDocument& doc = openedWith(1);
  pf::Menu* bar = pf::Application::shared().mainMenu();
  pf::MenuItem* library = bar->itemWithTitle(pf::String(u"Library"));
  ASSERT_TRUE(library && library->submenu());
  pf::MenuItem* termLists = library->submenu()->itemAtIndex(0);
  ASSERT_TRUE(termLists && termLists->submenu());
  library->submenu()->update();
  EXPECT_TRUE(termLists->isEnabled());
  pf::Menu& lists = *termLists->submenu();
  ASSERT_GT(lists.numberOfItems(), 0);
  EXPECT_EQ(lists.itemAtIndex(0)->tag(), TermListFieldHelper::kTermListItemTag);
  EXPECT_EQ(lists.itemAtIndex(0)->representedObject().integerValue(), 0);
  EXPECT_FALSE(lists.itemAtIndex(0)->isEnabled());
  for (long i = 1; i < library->submenu()->numberOfItems(); ++i)
    EXPECT_FALSE(library->submenu()->itemAtIndex(i)->isEnabled())
        << library->submenu()->itemAtIndex(i)->action().text();

  // With the term-list windows, the items open them; choosing the third opens index 2.
  std::vector<std::int32_t> opened;
  TermListFieldHelper::windows().open = [&](std::int32_t index, TermSRC* editor, std::int32_t) {
    EXPECT_EQ(editor, nullptr);
    opened.push_back(index);
  };
  library->submenu()->update();
  ASSERT_GE(lists.numberOfItems(), 3);
  EXPECT_TRUE(lists.itemAtIndex(2)->isEnabled());
  EXPECT_TRUE(pf::Application::shared().sendAction(lists.itemAtIndex(2)->action(), nullptr,
                                                   lists.itemAtIndex(2)));
  EXPECT_EQ(opened, std::vector<std::int32_t>{2});
  TermListFieldHelper::windows() = {};

  EXPECT_TRUE(doc.rebuildTermListsSubmenu());
  doc.close();
  EXPECT_EQ(lists.numberOfItems(), 0);
}

}  // namespace
