// The filter and connection editor window: its page trees, page switches that store and
// load without marking the window, rows that name no page, the frames kept per kind, the
// close item's title, the help topic, and a grid's cell handing Select All and its rows'
// paste to the grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/content/Window/ConnectionDocumentFactory.h"
#include "app/content/Window/ContentManagerConntroller.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "app/content/Window/Editors/ConnectionEditorPages.h"
#include "app/content/Window/Editors/EditorParts.h"
#include "app/content/Window/Editors/FilterEditorPages.h"
#include "app/content/Window/Editors/OZFilterEditorController.h"
#include "app/content/Window/FilterDocumentFactory.h"
#include "app/content/Window/tests/EditorTestSupport.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Window/MainMenuNib.h"
#include "app/core/Window/OZPasteboardSeam.h"
#include "pf/Bundle.h"
#include "pf/PlistCodec.h"
#include "pf/ui/Application.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;
using editortest::EditorTest;

// Walks the tree depth first and appends to out without clearing it, so the caller passes an empty
// vector. A row with a negative index adds nothing itself, but its children are still visited.
// Duplicates are kept, which lets the caller notice a page listed twice.
void CollectIndexes(const std::vector<pf::Ref<FilterTreeItem>>& items, std::vector<long>& out) {
  for (const auto& item : items) {
    if (item->index >= 0) out.push_back(item->index);
    CollectIndexes(item->children, out);
  }
}

// Opens one editor of either kind on a sample file. Each helper writes its file only if it is
// missing, so a second call in the same test opens the file as it then stands instead of a fresh
// one.
class FilterEditorWindowTest : public EditorTest {
 protected:
  // The values written here are what the tests read back: parameter 2 holds "Wetlands", which the
  // About page shows as the category.
  pf::Ref<FilterEditorDocument> filter() {
    const fs::path file = filters() / "Marsh.ozf";
    if (!fs::exists(file))
      MakeFile(GetFilterService(), file, {{2, 0, L"Wetlands"}, {38, 0, L"3"}, {39, 0, L"TY  - "}});
    return Open<FilterEditorDocument>(file);
  }
  // Called twice in the window frame test; the second call finds the file already there and just
  // opens it again.
  pf::Ref<ConnectionEditorDocument> connection() {
    const fs::path file = connections() / "Fen Library.ozz";
    if (!fs::exists(file)) MakeFile(GetConnectionService(), file, {{56, 0, L"fen.example"}});
    return Open<ConnectionEditorDocument>(file);
  }
};

TEST_F(FilterEditorWindowTest, EachKindsPageTreeShowsEveryPageOnce) {
  for (const int kind :
       {OZFilterEditorController::kFilterKind, OZFilterEditorController::kConnectionKind}) {
    // Adds the kind to any failure message, since both kinds run through the same checks.
    SCOPED_TRACE(kind);
    // The tree the program ships, read as the window reads it.
    const char* name = kind == 0 ? "FilterEditorTree" : "ConnectionEditorTree";
    const fs::path file = pf::Bundle::mainBundle()->resourcePath() / "English.lproj" / name;
    // Stops here with the path if the resource is missing, rather than failing later on a tree
    // with no pages in it.
    ASSERT_TRUE(fs::exists(file)) << file;
    std::vector<long> shown;
    CollectIndexes(OZFilterEditorController::parseTree(OZFilterEditorController::filterProps(kind)),
                   shown);
    // The order of pages in the tree is free, so a sorted copy is compared. For the filter kind it
    // must be exactly 0 to 9: a page left out makes a gap, and one listed twice makes the list
    // longer than ten.
    std::vector<long> sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    std::vector<long> every(kind == 0 ? 10 : 12);
    for (std::size_t i = 0; i < every.size(); ++i)
      every[i] = static_cast<long>(i);
    EXPECT_EQ(sorted, every);
  }
  // Rows that name no page: a heading, an index past the slots, an index with no page of
  // the kind, a text that is no number (page 0).
  pf::Value::Array rows{pf::Value("About/0"), pf::Value("Far/12"), pf::Value("Empty slot/10"),
                        pf::Value("Heading only"), pf::Value("Odd/x")};
  // Parsing checks an index against the slots, not against the pages of a kind. "Far/12" becomes
  // -1, like a heading, while "Empty slot/10" keeps its 10 although the filter tree ends at 9.
  // Refusing that one is left to selectPage, as the next test shows.
  const auto items = OZFilterEditorController::parseTree(pf::Value(rows));
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0]->index, 0);
  EXPECT_EQ(items[1]->index, -1);
  EXPECT_EQ(items[2]->index, 10);
  EXPECT_EQ(items[3]->index, -1);
  EXPECT_EQ(items[4]->index, 0);
  // The title is the part before the slash; the page number is not shown.
  EXPECT_EQ(items[0]->string().displayUtf8(), "About");
}

TEST_F(FilterEditorWindowTest, PagesStoreWhenLeftAndLoadWithoutMarkingTheWindow) {
  auto doc = filter();
  OZFilterEditorController& controller = ControllerOf(*doc);
  EXPECT_EQ(controller.currentIndex(), 0);
  // Every page of the kind shows and loads; none marks the window.
  for (long index = 0; index < 10; ++index) {
    // From the second round on, each call also leaves the page before it, so storing an untouched
    // page is covered as well as loading the next one.
    ASSERT_TRUE(controller.selectPage(index)) << index;
    EXPECT_EQ(controller.currentIndex(), index);
    EXPECT_FALSE(doc->isDocumentEdited()) << index;
  }
  // An index without a page of the kind leaves the page shown.
  EXPECT_FALSE(controller.selectPage(10));
  // 9 is the last page the loop showed, so the refused call neither moved the selection nor
  // emptied the window.
  EXPECT_EQ(controller.currentIndex(), 9);
  // A heading row selected changes nothing either.
  pf::OutlineView& outline = *controller.filterEditOutlineView();
  // Looks for the first row whose item has a negative index and selects it in the outline itself,
  // so the change arrives the way a click in the tree would, not through selectPage.
  for (long row = 0; row < outline.numberOfRows(); ++row)
    if (auto* item = dynamic_cast<FilterTreeItem*>(outline.itemAtRow(row));
        item && item->index < 0) {
      outline.selectRowIndexes_byExtendingSelection({row}, false);
      break;
    }
  EXPECT_EQ(controller.currentIndex(), 9);

  auto& about = ShowPage<FilterAboutPage>(*doc, 0);
  EXPECT_EQ(about.m_strCategory->stringValue(), pf::String(u"Wetlands"));
  // Goes in as typing by the user, which marks the document at once. The parameter follows later,
  // when the page is left.
  about.m_strCategory->userReplaceText(u"Saltmarsh");
  EXPECT_TRUE(doc->isDocumentEdited());
  EXPECT_EQ(doc->GetParam(2), pf::String(u"Wetlands"));  // still on the page
  (void)ShowPage<FilterTemplates>(*doc, 1);
  EXPECT_EQ(doc->GetParam(2), pf::String(u"Saltmarsh"));  // stored when left
}

TEST_F(FilterEditorWindowTest, EachKindKeepsItsOwnWindowFrame) {
  auto conn = connection();
  pf::Window& connWindow = *conn->windowForSheet();
  // The x of 40 serves as a marker: the checks below look for it to tell whose frame was used.
  connWindow.setFrame(pf::Rect(40, 60, 900, 560));
  connWindow.performClose(nullptr);
  // The stored frame is an array that begins with x, kept under a key that carries the name of the
  // kind's window.
  auto frame =
      Refloom::ApplicationUserDefaults().arrayForKey("NSWindow Frame ConnectionEditorWindow");
  ASSERT_TRUE(frame);
  EXPECT_EQ((*frame)[0].realValue(), 40);
  // No filter window has been opened yet in this test, so an entry here would mean the connection
  // window had written to the other kind's key.
  EXPECT_FALSE(Refloom::ApplicationUserDefaults().arrayForKey("NSWindow Frame FilterEditorWindow"));
  auto doc = filter();
  EXPECT_NE(doc->windowForSheet()->frame().origin.x, 40);
  auto again = connection();
  EXPECT_EQ(again->windowForSheet()->frame().origin.x, 40);
}

TEST_F(FilterEditorWindowTest, TheCloseItemNamesTheKindWhileItsEditorIsMain) {
  auto menu = pf::make<pf::Menu>(pf::String(u"Main"));
  (void)menu->addItemWithTitle(pf::String(u"Refloom"));
  // File stands second in the main menu, after the application's own menu.
  auto file = menu->addItemWithTitle(pf::String(u"File"));
  auto items = pf::make<pf::Menu>(pf::String(u"File"));
  items->addItemWithTitle(pf::String(u"Close"), pf::Selector("performClose:"))
      ->setTag(Refloom::CoreWindow::kFileCloseItemTag);
  file->setSubmenu(items);
  pf::Application::shared().setMainMenu(menu);
  // The item is fetched by its tag because its title is what changes. The reference stays good for
  // the whole test, as the same item is retitled each time.
  pf::MenuItem& close = *items->itemWithTag(Refloom::CoreWindow::kFileCloseItemTag);
  auto doc = filter();
  doc->windowForSheet()->makeMainWindow();
  EXPECT_EQ(close.title(), pf::String(u"Close Filter"));
  auto conn = connection();
  conn->windowForSheet()->makeMainWindow();
  EXPECT_EQ(close.title(), pf::String(u"Close Connection"));
  // A plain window with no editor document: once it is main, the title must drop the kind and go
  // back to "Close".
  auto other = pf::make<pf::Window>(pf::Rect(0, 0, 100, 100));
  other->makeKeyAndOrderFront();
  other->makeMainWindow();
  EXPECT_EQ(close.title(), pf::String(u"Close"));
  other->close();
}

TEST_F(FilterEditorWindowTest, TheHelpTopicIsThePageShown) {
  auto conn = connection();
  OZFilterEditorController& controller = ControllerOf(*conn);
  // Topics start with "Filter" for a connection editor too; the rest of the text follows the page
  // shown.
  EXPECT_EQ(controller.secretIdentity(), pf::String(u"Filter About this Connection"));
  ASSERT_TRUE(controller.selectPage(2));
  EXPECT_EQ(controller.secretIdentity(), pf::String(u"Filter Search Attributes"));
  // The About page of a connection file shows no full name and writes none.
  auto& about = ShowPage<ConnectionAboutPage>(*conn, 0);
  EXPECT_TRUE(about.m_strFullName->isHidden());
  about.m_strCategory->userReplaceText(u"Marshes");
  (void)ShowPage<ConnectionSettingsPage>(*conn, 1);
  // Parameter 1 must be absent, not stored as empty text. The category check after it proves that
  // the page really was stored, so the absence is not just a page that never wrote.
  EXPECT_FALSE(conn->HasParam(1, 0));
  EXPECT_EQ(conn->GetParam(2), pf::String(u"Marshes"));
}

TEST_F(FilterEditorWindowTest, ACellBeingTypedIntoHandsSelectAllAndItsRowsPasteToTheGrid) {
  // The second number of each entry packs the row into its high 16 bits: row 0 gives 13 and row 1
  // gives 65536 + 13 = 65549. Parameter 10 at row 0 is the "{Author}" found in column 1 below. The
  // file thus holds two rows.
  MakeFile(GetFilterService(), filters() / "Reed.ozf",
           {{9, (0 << 16) | 13, L"AU  - "},
            {10, (0 << 16) | 13, L"{Author}"},
            {9, (1 << 16) | 13, L"TI  - "},
            {10, (1 << 16) | 13, L"{Title}"}});
  auto doc = Open<FilterEditorDocument>(filters() / "Reed.ozf");
  auto& templates = ShowPage<FilterTemplates>(*doc, 1);
  // Set on the grid before anything is copied, so that the test neither reads nor replaces the
  // contents of the system's pasteboard.
  auto pasteboard = OZPasteboardSeam::inMemory();
  FilterGridTable& grid = *templates.m_tableTemplates;
  grid.setPasteboard(pasteboard);
  pf::Window& window = *doc->windowForSheet();
  // Column comes first, then row: this edits column 1 of row 0, with its text selected.
  grid.editColumn_row_withEvent_select(1, 0, nullptr, true);
  auto* editor = dynamic_cast<OZFilterTextView*>(grid.currentEditor());
  ASSERT_TRUE(editor) << "the window's field editor edits the cell";
  // The action sent below has no target, so it starts at the first responder. It reaches the
  // cell's editor only if that editor holds this place.
  EXPECT_EQ(window.firstResponder(), editor);
  EXPECT_EQ(editor->tableView(), &grid);
  EXPECT_EQ(editor->string(), pf::String(u"{Author}"));
  // Select All: the rows, not the cell's text.
  EXPECT_TRUE(pf::Application::shared().sendAction(pf::Selector("selectAll:"), nullptr, nullptr));
  // Both rows of the file are selected, although the action went to the editor of a single cell.
  EXPECT_EQ(grid.numberOfSelectedRows(), 2);
  // Rows copied from a grid of this kind are pasted as rows.
  grid.copy(nullptr);
  // Editing starts again in another cell so that the paste arrives through a cell's editor. The
  // editor is asked for anew from here on, since the earlier pointer belongs to the previous edit.
  grid.editColumn_row_withEvent_select(0, 1, nullptr, true);
  ASSERT_TRUE(grid.currentEditor());
  pf::MenuItem paste(pf::String(u"Paste"), pf::Selector("pasteAsPlainText:"));
  EXPECT_TRUE(dynamic_cast<OZFilterTextView*>(grid.currentEditor())->validateMenuItem(paste));
  pf::MenuItem find(pf::String(u"Find"), pf::Selector("OnNavigateSearch:"));
  EXPECT_FALSE(dynamic_cast<OZFilterTextView*>(grid.currentEditor())->validateMenuItem(find));
  dynamic_cast<OZFilterTextView*>(grid.currentEditor())->pasteAsPlainText(nullptr);
  // Two rows plus the two pasted ones make four. A paste of plain text into the cell would have
  // left the count at two.
  EXPECT_EQ(templates.m_columns[0].size(), 4u);
}

TEST_F(FilterEditorWindowTest, TheToolsMenuAndTheManagersOpenEditorsOnceAFile) {
  Refloom::ContentEditors::RegisterApplicationParts(Refloom::OZApplicationParts::shared());
  // This local hides the fixture's filters(), which is why the folder is written as
  // this->filters() in this test.
  FilterDocumentFactory& filters = FilterDocumentFactory::shared();
  MakeFile(GetFilterService(), this->filters() / "Marsh.ozf", {{2, 0, L"Wetlands"}});
  // Edit Filter names the current filter and opens it, once.
  Common::Preferences::strLastFilter = L"Marsh.ozf";
  pf::MenuItem edit(pf::String(u"Edit Filter"), pf::Selector("recentFilterDoc:"));
  // Validation also sets the title: "Marsh.ozf" loses its extension and appears as "Marsh" in
  // quotes.
  ASSERT_TRUE(filters.validateMenuItem(edit));
  EXPECT_EQ(edit.title().displayUtf8(), "Edit \"Marsh\"");
  ASSERT_TRUE(filters.performAction(pf::Selector("recentFilterDoc:"), pf::Value()));
  // Gathers the open filter editors afresh on each call. The pointers are not owning, so a result
  // must not be used once its documents have closed.
  auto editors = [] {
    std::vector<FilterEditorDocument*> out;
    for (const auto& doc : pf::DocumentController::shared().documents())
      if (auto* f = dynamic_cast<FilterEditorDocument*>(doc.get())) out.push_back(f);
    return out;
  };
  ASSERT_EQ(editors().size(), 1u);
  EXPECT_EQ(fs::path(editors()[0]->fileName().displayUtf8()), this->filters() / "Marsh.ozf");
  (void)filters.performAction(pf::Selector("recentFilterDoc:"), pf::Value());
  EXPECT_EQ(editors().size(), 1u);
  // A current filter the engine does not know: the item is off.
  Common::Preferences::strLastFilter = L"Gone.ozf";
  EXPECT_FALSE(filters.validateMenuItem(edit));
  // A name the engine knows whose file is no longer there: the file of that name in the
  // user's folder is edited, and becomes the current filter.
  EXPECT_EQ(filters.doEditFilterNotification(pf::String(u"Nowhere")), nullptr);
  Common::Preferences::strLastFilter.Synch();
  // The preference held "Gone.ozf" before the call, so the empty name shows that the call replaced
  // it even though it returned no editor.
  EXPECT_EQ(std::wstring(Common::Preferences::strLastFilter), L"");

  // New Filter: an untitled editor, kept until it closes.
  ASSERT_TRUE(filters.performAction(pf::Selector("newFilterDoc:"), pf::Value()));
  ASSERT_EQ(filters.registeredEditors().size(), 1u);
  // An untitled editor has no file yet, so it is looked up by its display name.
  ContentEditorDocument* made = filters.registeredDoc(pf::String(u"Untitled Filter"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->displayName().displayUtf8(), "Untitled Filter");
  made->close();
  EXPECT_TRUE(filters.registeredEditors().empty());

  // The filter manager's New and Edit; the style manager has neither here.
  ASSERT_TRUE(ContentManagerFactory::shared().performAction(pf::Selector("showFilterManager:"),
                                                            pf::Value()));
  ContentManagerConntroller* manager =
      ContentManagerFactory::shared().manager(ContentDataMode::kFilters);
  ASSERT_TRUE(manager);
  ASSERT_TRUE(manager->performAction(pf::Selector("OnNewItem:"), pf::Value()));
  EXPECT_EQ(filters.registeredEditors().size(), 1u);
  // Nothing is selected in the manager yet, so there is nothing for Edit to open.
  EXPECT_FALSE(manager->editButton()->isEnabled());
  manager->selectItems({L"Marsh"});
  ASSERT_TRUE(manager->editButton()->isEnabled());
  // Closes the untitled editor and the one already open on Marsh, so that the single editor
  // counted after the click must come from the button. The list is a separate vector, so closing
  // does not disturb the loop.
  for (auto* open : editors())
    open->close();
  manager->editButton()->performClick(nullptr);
  ASSERT_EQ(editors().size(), 1u);
  EXPECT_EQ(fs::path(editors()[0]->fileName().displayUtf8()), this->filters() / "Marsh.ozf");
  ASSERT_TRUE(ContentManagerFactory::shared().performAction(pf::Selector("showConnectionManager:"),
                                                            pf::Value()));
  ContentManagerConntroller* connections =
      ContentManagerFactory::shared().manager(ContentDataMode::kConnections);
  ASSERT_TRUE(connections->performAction(pf::Selector("OnNewItem:"), pf::Value()));
  EXPECT_EQ(ConnectionDocumentFactory::shared().registeredEditors().size(), 1u);
  // Loops over a copy of the registry, because closing an editor takes its entry out and would
  // invalidate the iterator of a loop over the registry itself.
  for (const auto& [name, editor] :
       std::multimap(ConnectionDocumentFactory::shared().registeredEditors()))
    editor->close();
  for (const auto& [name, editor] : std::multimap(filters.registeredEditors()))
    editor->close();
}

}  // namespace
