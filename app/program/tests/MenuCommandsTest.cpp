/*
 * Runs the application's main menu against the real engine and checks that its items are present,
 * validated and carried out. A fixture assembles the application and files the menu's items by
 * action, so a test can click one by its selector and then look at what changed: opened pages, the
 * focused text, a scripted run of dialogs or a library on disk. The later tests open a sample
 * library in a window, walk the whole menu tree in that state and send the actions found there.
 * Enabled states are read after a menu update, since an item keeps the state its last validation
 * gave it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/MiscFunctionsController.h"
#include "app/core/Window/MiscFunctionsParts.h"
#include "app/core/Window/OZApplication.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/preferences/Window/OZProgressWindowController.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/SampleLibrary.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/services/CheckForUpdates.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

using F = HVServices::Fields;

namespace fs = std::filesystem;
using pf::test::Ask;

// Every action of the commands that belong to no window.
const std::set<std::string> kCommands = {
    "doGlobalContextHelp:",
    "doGetQuickReferenceCard:",
    "doGetGettingStartedGuide:",
    "doWebSuppport:",
    "doWebStylesFinder:",
    "doGoToRefloomOnlineKnowledgeBase:",
    "doGoToRefloomUserForums:",
    "doGoToRefloomTraining:",
    "doGoToRefloomWeb:",
    "doInstallRefloomClick:",
    "doRefloomUpdates:",
    "doInstallPagrionExtensionForChrome:",
    "doInstallPagrionExtensionForEdge:",
    "doInstallPagrionExtensionForFirefox:",
    "doRecoverLibrary:",
    "doRemoveFormating:",
    "doSentenceCase:",
    "doLowerCase:",
    "doUpperCase:",
    "doEveryWordCase:",
    "doToggleCase:",
};

// Goes down into a submenu before filing the item that holds it. The action is the key, so when
// two items share one, the later in this order replaces the earlier.
void CollectItems(pf::Menu& menu, std::map<std::string, pf::Ref<pf::MenuItem>>& out) {
  for (const auto& item : menu.items()) {
    if (item->submenu()) CollectItems(*item->submenu(), out);
    // An item without an action, such as one that only holds a submenu, has no key to be filed
    // under and is left out.
    if (!item->action().text().empty()) out[item->action().text()] = item;
  }
}

// The application as main makes it (every subsystem's parts and the main menu nib),
// with the real engine.
class MenuCommands : public ::testing::Test {
 protected:
  // The order matters: the engine is loaded before the parts are assembled, and the application is
  // made from those parts. A failed ASSERT here returns at once, and googletest then skips the
  // test body but still calls TearDown.
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    Refloom::AssembleApplication();
    setup = Refloom::MakeApplication();
    ASSERT_TRUE(setup.application && setup.mainMenu);
    CollectItems(*setup.application->mainMenu(), items);
  }
  // Runs after a failed SetUp too, so the window and the application may both be null here. An
  // application that a test has already terminated is not terminated twice.
  void TearDown() override {
    if (window) window->close();
    if (setup.application && !setup.application->isTerminated()) setup.application->terminate();
  }

  // Throws on an unknown action because indexing the map would add an empty entry and hand back a
  // null item. Googletest reports the exception as a failure of the running test, with the action
  // in its message.
  pf::MenuItem& item(const std::string& action) {
    auto found = items.find(action);
    if (found == items.end()) throw std::runtime_error("no item for " + action);
    return *found->second;
  }
  // A text view with the keyboard focus in the main window.
  pf::Ref<pf::TextView> focusText(const char16_t* text, pf::Range selection) {
    // Kept in the fixture rather than in a local so that the window outlives this call and
    // TearDown can close it.
    window = pf::make<pf::Window>(pf::Rect{100, 100, 400, 300});
    window->setContentView(pf::make<pf::View>(pf::Rect{0, 0, 400, 300}));
    auto view = pf::make<pf::TextView>(pf::Rect{0, 0, 400, 300});
    window->contentView()->addSubview(view);
    window->makeKeyAndOrderFront();
    window->makeMainWindow();
    view->setString(pf::String(std::u16string(text)));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a view cannot do.
    EXPECT_TRUE(window->makeFirstResponder(view.get()));
    // Set after the string because the range counts within it: {4, 5} in "the quick brown fox"
    // starts at the q and covers "quick".
    view->setSelectedRange(selection);
    return view;
  }

  // Members are destroyed in reverse order, so the window, the items and the application's setup
  // go before the runtime and the home folder. Keep these two first.
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  Refloom::ApplicationSetup setup;
  std::map<std::string, pf::Ref<pf::MenuItem>> items;
  pf::Ref<pf::Window> window;
};

TEST_F(MenuCommands, EveryCommandOfNoWindowHasAnItemAimedAtTheOneController) {
  pf::Object* target = nullptr;
  for (const std::string& action : kCommands) {
    // Stops here with the action's name, before item() would throw for it.
    ASSERT_TRUE(items.count(action)) << action;
    pf::Object* itemTarget = item(action).target();
    EXPECT_TRUE(dynamic_cast<MiscFunctionsController*>(itemTarget)) << action;
    // The first item's target becomes the one that the later items are compared with, so a second
    // controller of the same class would also fail.
    if (!target) target = itemTarget;
    EXPECT_EQ(itemTarget, target) << action;
  }
  // The nib keeps the controller for the life of the menu.
  bool kept = false;
  for (const auto& object : setup.mainMenu.objects)
    kept = kept || object.get() == target;
  EXPECT_TRUE(kept);
  // Control-Command-C starts at sentence case.
  EXPECT_EQ(item("doSentenceCase:").keyEquivalent(), u"c");
  // Compares the whole mask, so an extra modifier such as Shift fails as well.
  EXPECT_EQ(item("doSentenceCase:").keyEquivalentModifierMask(),
            pf::ControlKeyMask | pf::CommandKeyMask);
}

TEST_F(MenuCommands, HelpItemsOpenTheHelpBookAndThePages) {
  pf::test::RecordingWorkspace workspace;
  item("doGlobalContextHelp:").performClick();
  item("doGetQuickReferenceCard:").performClick();
  // Help may be opened as a file or as a URL, so only the sum of the two is fixed: one for the
  // help, one for the card.
  EXPECT_EQ(workspace.openedFiles.size() + workspace.openedURLs.size(), 2u);
  // Fatal because back() on an empty vector is undefined.
  ASSERT_FALSE(workspace.openedURLs.empty());
  EXPECT_TRUE(workspace.openedURLs.back().ends_with("Quick-Reference-Card.pdf"))
      << workspace.openedURLs.back();
  // The application sends the same action along to the same target.
  ASSERT_TRUE(setup.application->sendAction(pf::Selector("doWebSuppport:"),
                                            item("doWebSuppport:").target(), nullptr));
  EXPECT_EQ(workspace.openedURLs.back(), "https://support.refloom.com/");
}

TEST_F(MenuCommands, TheUpdateItemIsOffWhileACheckRunsAndChecksWhenChosen) {
  auto& parts = MiscFunctionsParts::shared();
  ASSERT_TRUE(parts.check_for_updates_sync && parts.is_check_for_updates_running);
  pf::MenuItem& update = item("doRefloomUpdates:");
  // isEnabled() gives the result of the last validation, so update() is repeated after each change
  // of state below.
  setup.application->mainMenu()->update();
  EXPECT_TRUE(update.isEnabled());

  bool finished = false;
  // Returns while the check is still under way. The item is validated before the run loop turns,
  // so the callback has not yet set the flag.
  check_for_updates_async(kAppUpdateAutomatic, nullptr, [&] { finished = true; });
  setup.application->mainMenu()->update();
  EXPECT_FALSE(update.isEnabled()) << "a check is running";
  runtime.driver().runUntil([&] { return finished; }, 10);
  setup.application->mainMenu()->update();
  EXPECT_TRUE(update.isEnabled());
  update.performClick();
  // No run loop is turned between the click and this line, so a check begun by the click must have
  // ended before performClick returns.
  EXPECT_FALSE(is_check_for_updates_running());
}

TEST_F(MenuCommands, ChangeCaseAndRemoveFormattingWorkOnTheFocusedText) {
  auto text = focusText(u"the quick brown fox", pf::Range{4, 5});
  item("doUpperCase:").performClick();
  EXPECT_EQ(text->string().displayUtf8(), "the QUICK brown fox");
  EXPECT_TRUE(item("doUpperCase:").keyEquivalent().empty());
  EXPECT_EQ(item("doEveryWordCase:").keyEquivalent(), u"c");

  // The text carries no formatting of its own, so what is tested is that the characters and the
  // earlier upper case survive.
  item("doRemoveFormating:").performClick();
  EXPECT_EQ(text->string().displayUtf8(), "the QUICK brown fox");

  // With nothing selected the case items are off and do nothing.
  text->setSelectedRange(pf::Range{0, 0});
  // Had the command fallen back to the whole text or to the word at the caret, "QUICK" or another
  // word could change; the sentence has to stay as it was.
  item("doLowerCase:").performClick();
  EXPECT_EQ(text->string().displayUtf8(), "the QUICK brown fox");
}

TEST_F(MenuCommands, TheProgressWindowOfTheRecoveryIsTheApplicationsProgressWindow) {
  auto& make = MiscFunctionsParts::shared().initIndeterminateWithPrompt_makeThreaded;
  ASSERT_TRUE(make);
  auto progress = make(pf::String(u"Recovering Records"));
  ASSERT_TRUE(progress.beginProgressNoCancel && progress.endProgress);
  // Read before the progress begins, so that the true value below can only come from
  // beginProgressNoCancel. The flag belongs to the application's progress class, which ties the
  // generic part to that window.
  EXPECT_FALSE(OZProgressWindowController::ignoreRequestUserAttention());
  progress.beginProgressNoCancel();
  EXPECT_TRUE(OZProgressWindowController::ignoreRequestUserAttention());
  progress.endProgress();
  EXPECT_FALSE(OZProgressWindowController::ignoreRequestUserAttention());
}

TEST_F(MenuCommands, RecoverLibraryNamesTheNewLibraryInTheNewLibraryPanel) {
  const fs::path source = home.path() / "Damaged.ozk";
  {
    // The inner scope closes the library and releases its handle before the recovery opens the
    // same file.
    Ovalith::CBasePtr<HVServices::IDatabase> db;
    ASSERT_TRUE(apptest::CreateLibrary(source, db));
    // Two records, titled "Reference 0" and "Reference 1", give the count expected in the last
    // alert and in the recovered library.
    for (int i = 0; i < 2; ++i) {
      OZRecord r;
      r.SetField(F::kTitle, (L"Reference " + std::to_wstring(i)).c_str());
      StoreXML(db.get(), "", r, false);
    }
    ASSERT_EQ(db->Close(), 0);
  }
  const fs::path target = home.path() / "Damaged-Recovered.ozk";
  // The answers are scripted before the click, because the whole run of dialogs takes place inside
  // performClick.
  pf::test::ScriptedUserAgent agent;
  agent.expect(Ask::alert().message("Recover a damaged library")).click("OK");
  agent.expect(Ask::openPanel()).choose(source);
  agent.expect(Ask::savePanel()).choose(target);
  agent
      .expect(Ask::alert().message("2 references were recovered into \"" + target.string() + "\"."))
      .during([] { EXPECT_FALSE(OZProgressWindowController::ignoreRequestUserAttention()); })
      .click("OK");
  item("doRecoverLibrary:").performClick();
  agent.verify();
  // The four are the opening alert, the open panel, the save panel and the closing alert, so index
  // 2 below is the save panel.
  ASSERT_EQ(agent.asked().size(), 4u);
  // The name the panel proposed, which is separate from the path the script chose: "Damaged" gains
  // "-Recovered" and keeps its extension.
  EXPECT_EQ(agent.asked()[2].nameFieldValue, "Damaged-Recovered.ozk");
  Ovalith::CBasePtr<HVServices::IDatabase> recovered;
  // Counts the records through the engine, so the alert's text is not the only evidence of the
  // recovery.
  ASSERT_EQ(GetDatabaseService()->OpenDatabase(target.c_str(), 0, recovered.Out()), 0);
  EXPECT_EQ(recovered->GetRecordCount(), 2);
  EXPECT_EQ(recovered->Close(), 0);
}

}  // namespace

namespace {

// Every item of a menu and its submenus, validated as the menu bar validates them when it
// opens, with its place ("File > Print...").
struct WalkedItem {
  std::string place;
  pf::Ref<pf::MenuItem> item;
};
// Unlike CollectItems it keeps items that share an action, each with its own place. A submenu's
// items come before the item that holds them.
void WalkMenu(pf::Menu& menu, const std::string& place, std::vector<WalkedItem>& out) {
  // Comes before the items are read, so that the loop sees the menu as it stands after its update,
  // with fresh enabled states.
  menu.update();
  for (const auto& item : menu.items()) {
    if (item->isSeparatorItem()) continue;
    const std::string here = place + " > " + item->title().displayUtf8();
    if (item->submenu()) WalkMenu(*item->submenu(), here, out);
    if (!item->action().text().empty()) out.push_back({here, item});
  }
}

// The desktop's standard commands and their keys (a capital: with Shift).
struct StandardCommand {
  const char* action;
  // An empty string means the item must have no key at all.
  const char16_t* key;
  // False makes no claim: the test checks the state only where this is true, so an item marked
  // false may be on or off.
  bool onWithALibraryInFront;
};
constexpr StandardCommand kStandard[] = {
    {"newDocument:", u"n", true},
    {"openDocument:", u"o", true},
    {"performClose:", u"w", true},
    {"save:", u"s", false},
    {"runPageLayout:", u"P", false},
    {"print:", u"p", true},
    {"undo:", u"z", false},
    {"redo:", u"Z", false},
    {"cut:", u"x", false},
    {"copy:", u"c", true},
    {"paste:", u"v", false},
    {"selectAll:", u"a", true},
    {"OnNavigateSearch:", u"f", true},
    {"showPreferences:", u",", true},
    {"terminate:", u"q", true},
    {"OnFileImport:", u"", true},
    {"OnFileExport:", u"", true},
};

TEST_F(MenuCommands, EveryEnabledItemOfEveryMenuOfALibraryWindowReachesAHandler) {
  const fs::path path = home.path() / "Menus.ozk";
  std::string error;
  ASSERT_GT(Refloom::MakeSampleLibrary(path, error), 0) << error;
  setup.application->finishLaunching();
  pf::Ref<pf::Document> doc =
      pf::DocumentController::shared().openDocumentWithContentsOfFile_display(
          pf::String::literal(path.string()), true);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library);
  pf::Window* libraryWindow = library->windowForSheet();
  ASSERT_TRUE(libraryWindow);
  // What is enabled depends on the key and main window, the selected row and the focused view.
  // Commands such as Copy are expected to be on below because a row is selected and the list's
  // table has the focus.
  libraryWindow->makeKeyAndOrderFront();
  libraryWindow->makeMainWindow();
  ASSERT_TRUE(library->libraryRecordList());
  library->libraryRecordList()->selectRows({0});
  ASSERT_TRUE(libraryWindow->makeFirstResponder(library->libraryRecordList()->table()));

  std::vector<WalkedItem> walked;
  WalkMenu(*setup.application->mainMenu(), "Menu", walked);
  // Without a lower bound, a walk that found nothing would pass the loop below with no item
  // checked. The count of enabled items is bounded for the same reason.
  ASSERT_GT(walked.size(), 50u);
  int enabled = 0;
  for (const WalkedItem& w : walked) {
    if (!w.item->isEnabled()) continue;
    ++enabled;
    const pf::Selector action = w.item->action();
    // The item's own target goes in and may be null; what comes back must exist and respond to the
    // action.
    pf::Object* target = pf::Application::shared().targetForAction(action, w.item->target());
    EXPECT_TRUE(target && target->respondsTo(action))
        << w.place << " (" << action.text() << ") is on but nothing carries it out";
  }
  EXPECT_GT(enabled, 20);

  for (const StandardCommand& c : kStandard) {
    SCOPED_TRACE(c.action);
    // Takes the first match in walk order when several items share an action.
    auto found = std::find_if(walked.begin(), walked.end(), [&](const WalkedItem& w) {
      return w.item->action() == pf::Selector(c.action);
    });
    ASSERT_NE(found, walked.end()) << "the menu bar has no item for it";
    EXPECT_EQ(found->item->keyEquivalent(), std::u16string(c.key)) << found->place;
    if (c.onWithALibraryInFront) {
      EXPECT_TRUE(found->item->isEnabled()) << found->place;
    }
  }
  // Select All takes every row of the list.
  LibraryRecordList& list = *library->libraryRecordList();
  // With a null target the action is looked up from the focused view, so the list must still have
  // the focus here.
  ASSERT_TRUE(pf::Application::shared().sendAction(pf::Selector("selectAll:"), nullptr, nullptr));
  EXPECT_EQ(list.selectedRows().size(), static_cast<std::size_t>(list.numberOfRows()));
  // Find takes the keyboard from the list to the search pane.
  ASSERT_TRUE(
      pf::Application::shared().sendAction(pf::Selector("OnNavigateSearch:"), nullptr, nullptr));
  EXPECT_NE(libraryWindow->firstResponder(), static_cast<pf::Responder*>(list.table()));
  library->close();
}

// The Library menu's Open Term Lists: an item opens the list it stands for in a library
// where a list has no name to show (it gets no item, so the items after it move up) and two
// lists show one name (their stored names differ only in bytes that are not text).
TEST_F(MenuCommands, ATermListItemOfTheLibraryMenuOpensItsOwnList) {
  const fs::path path = home.path() / "Terms.ozk";
  std::string error;
  ASSERT_GT(Refloom::MakeSampleLibrary(path, error), 0) << error;
  // The shell sees the SQL in double quotes, which lets the SQL keep its single quotes. Joining
  // X'FF' or X'FE' to the text puts a raw byte in the name that is not valid UTF-8. It runs before
  // the library is opened and needs the sqlite3 program on the path.
  const std::string insert =
      "sqlite3 '" + path.string() +
      "' \"INSERT INTO term_list(name, kind, position) VALUES"
      " ('', 0, 10), ('Field sites ' || X'FF', 0, 11), ('Field sites ' || X'FE', 0, 12);\"";
  ASSERT_EQ(std::system(insert.c_str()), 0) << insert;
  setup.application->finishLaunching();
  pf::Ref<pf::Document> doc =
      pf::DocumentController::shared().openDocumentWithContentsOfFile_display(
          pf::String::literal(path.string()), true);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library);
  pf::Window* libraryWindow = library->windowForSheet();
  ASSERT_TRUE(libraryWindow);
  libraryWindow->makeKeyAndOrderFront();
  libraryWindow->makeMainWindow();

  std::vector<std::int32_t> opened;
  // Records the index instead of opening a window. The lambda refers to a local vector, so the
  // hooks are reset near the end of the test.
  TermListFieldHelper::windows().open = [&](std::int32_t index, TermSRC*, std::int32_t) {
    opened.push_back(index);
  };
  std::vector<WalkedItem> walked;
  WalkMenu(*setup.application->mainMenu(), "Menu", walked);
  const std::string lists = "Menu > Library > Open Term Lists > ";
  std::vector<WalkedItem> shown;
  for (const WalkedItem& w : walked)
    if (w.place.rfind(lists, 0) == 0) shown.push_back(w);
  // Authors, Journals, Keywords and the two of one name; the nameless one is left out.
  ASSERT_EQ(shown.size(), 5u) << (shown.empty() ? std::string() : shown.back().place);
  EXPECT_EQ(shown[3].item->title(), shown[4].item->title());
  // Both stray bytes are shown as U+FFFD, which is why the two titles are equal. The title ends in
  // a space.
  EXPECT_EQ(shown[4].place, lists + "Field sites \uFFFD Term List ");
  for (const WalkedItem& w : shown) {
    ASSERT_TRUE(w.item->isEnabled()) << w.place;
    // The item itself is passed as the sender, since two of the five cannot be told apart by
    // title.
    ASSERT_TRUE(
        pf::Application::shared().sendAction(w.item->action(), w.item->target(), w.item.get()))
        << w.place;
  }
  // Index 3 is the nameless list, which has no item. Counting by place in the menu would give 3
  // and 4 for the last two items, where their lists are 4 and 5.
  EXPECT_EQ(opened, (std::vector<std::int32_t>{0, 1, 2, 4, 5}));
  TermListFieldHelper::windows() = {};
  library->close();
}

}  // namespace
