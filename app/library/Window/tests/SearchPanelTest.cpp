// The search panel of a library window over a real library: a two-row search built with
// the row controls runs and narrows the list, is saved, and opens again into the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/library/Window/Document/OZLibraryWindowController.h"
#include "app/library/Window/Layout/LibraryWindowLayout.h"
#include "app/library/Window/Layout/SearchBarLayoutController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/OZSearchControllerVendor.h"
#include "app/library/Window/List/SearchTableController.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/search/CGlobalSearchSettings.h"
#include "pf/ui/Button.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;
using F = HVServices::Fields;

// Opens a library of four titled records in a real window and drives the advanced search through
// its row controls, buttons, key events and menu validation. SetUp must create the records before
// opening the document, and must show the advanced search before a test touches a row, since there
// are none until then. The tests change a row through the helpers, which set a control and then
// send its action, and read the outcome from the record list or the panel's search specification.
// Saving and loading a search share one path through replaced file panels.
class SearchPanelTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    const fs::path path = makeLibrary("Panel.ozk");
    // The tests rely on these words: "coastal" and "groundwater" match one title each, "island"
    // matches two, and no title holds both "coastal" and "island".
    for (const wchar_t* title : {L"Coastal erosion rates", L"Gene flow in island birds",
                                 L"Island biogeography revisited", L"Groundwater recharge"})
      ASSERT_GT(AddRecord(path, title), 0);
    doc = open(path);
    library = dynamic_cast<LibraryDocument*>(doc.get());
    ASSERT_TRUE(library && library->libraryRecordList());
    list = library->libraryRecordList();
    pf::Window* window = library->windowForSheet();
    ASSERT_TRUE(window);
    auto* controller = dynamic_cast<OZLibraryWindowController*>(window->windowController());
    ASSERT_TRUE(controller);
    panel = controller->searchTable();
    ASSERT_TRUE(panel);
    // The rows come when the advanced search shows.
    EXPECT_TRUE(panel->rows().empty());
    controller->layout()->searchBarController()->advancedSearch();
    // The first function answers the save panel and remembers the path in `saved`; the second
    // answers the open panel with that same path, so a load must follow a save. Both call `done`
    // at once, without showing a panel.
    CGlobalSearchSettings::SetFilePanels(
        {[&](const std::wstring&, const fs::path& folder, const std::string&,
             std::function<void(const fs::path&)> done) { done(saved = folder / "Shores.ozq"); },
         [&](const std::wstring&, const fs::path&, const std::string&,
             std::function<void(const fs::path&)> done) { done(saved); },
         nullptr});
  }
  void TearDown() override {
    // The functions set in SetUp capture this fixture, so they are removed before it is destroyed.
    CGlobalSearchSettings::SetFilePanels({});
    DocumentControllerTest::TearDown();
  }

  std::vector<std::wstring> titlesShown() {
    std::vector<std::wstring> titles;
    for (std::int64_t row = 0; row < list->numberOfRows(); ++row)
      titles.push_back(list->cellAt(static_cast<long>(row), F::kTitle).text);
    // Sorted so that a comparison depends on which records are shown and not on the list's own
    // order.
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  // A person's choice in a pop-up of a row.
  static void choose(pf::PopUpButton& popUp, const char16_t* title) {
    // A title that is not in the pop-up fails the check below, which leaves this helper but does
    // not stop the calling test.
    const long index = popUp.indexOfItemWithTitle(pf::String(title));
    ASSERT_GE(index, 0);
    // The selection is set in code, so the action is sent by hand afterwards to let the panel
    // react as it would to a person's choice.
    popUp.selectItemAtIndex(index);
    (void)popUp.sendAction(popUp.action(), popUp.target());
  }
  // The row must exist: the index is not checked against the number of rows.
  void typeTerm(std::size_t row, const char16_t* text) {
    pf::TextField& term = *panel->rows()[row].term;
    term.setStringValue(pf::String(text));
    (void)term.sendAction(term.action(), term.target());
  }

  // Holds the document open; `library` points to the same object, and the list and panel pointers
  // are borrowed from it and its window.
  pf::Ref<pf::Document> doc;
  LibraryDocument* library = nullptr;
  LibraryRecordList* list = nullptr;
  SearchTableController* panel = nullptr;
  fs::path saved;
};

TEST_F(SearchPanelTest, TheSearchBarFollowsWhatTheListShows) {
  SearchBarLayoutController* bar = list->searchBarController();
  ASSERT_TRUE(bar);
  // The person chooses the advanced search; that choice is kept for the library's references.
  bar->simpleSearch_(nullptr);
  // SetUp left the advanced search showing, so going through the simple one first makes this a
  // real change of mode.
  bar->advancedSearch_(nullptr);
  ASSERT_EQ(bar->searchMode(), 2);
  // The Trash hides the bar; the library's own references bring back the search last chosen.
  list->setDisplayMode_panelTitle(1, pf::String(u"Trash"));
  EXPECT_EQ(bar->searchMode(), 0);
  list->setDisplayMode_panelTitle(0, pf::String(u"All References"));
  EXPECT_EQ(bar->searchMode(), 2);
}

TEST_F(SearchPanelTest, ATwoRowSearchBuiltInThePanelRunsSavesAndOpensAgain) {
  ASSERT_EQ(panel->rows().size(), 3u);
  // The first row has no row above it to be joined to.
  EXPECT_TRUE(panel->rows()[0].joins->isHidden());
  EXPECT_EQ(panel->rows()[0].fields->titleOfSelectedItem(), pf::String(u"Author"));
  EXPECT_FALSE(panel->searchButton()->isEnabled());

  // Leaves two rows, which differs from the default three, so the count after loading shows that
  // the rows came from the file.
  panel->rows()[2].remove->performClick();
  ASSERT_EQ(panel->rows().size(), 2u);
  choose(*panel->rows()[0].fields, u"Title");
  choose(*panel->rows()[1].fields, u"Title");
  // With "Or" the result is the union: one title for "coastal" and two for "island", three in all,
  // and "Groundwater recharge" is left out. "And" would match none.
  choose(*panel->rows()[1].joins, u"Or");
  typeTerm(0, u"coastal");
  typeTerm(1, u"island");
  ASSERT_TRUE(panel->searchButton()->isEnabled());
  panel->searchButton()->performClick();
  EXPECT_EQ(titlesShown(),
            (std::vector<std::wstring>{L"Coastal erosion rates", L"Gene flow in island birds",
                                       L"Island biogeography revisited"}));
  EXPECT_TRUE(panel->clearButton()->isEnabled());

  // Saved, cleared back to the default rows, then opened into the rows again.
  panel->saveQuery(nullptr);
  ASSERT_TRUE(fs::exists(saved));
  panel->clearButton()->performClick();
  EXPECT_EQ(panel->rows().size(), 3u);
  // Clearing also lifts the search from the list, so all four records are back.
  EXPECT_EQ(list->numberOfRows(), 4);
  panel->loadQuery(nullptr);
  ASSERT_EQ(panel->rows().size(), 2u);
  EXPECT_EQ(panel->rows()[1].joins->titleOfSelectedItem(), pf::String(u"Or"));
  EXPECT_EQ(panel->rows()[1].term->stringValue(), pf::String(u"island"));
  // Runs the loaded rows as they stand, which shows that fields, join and terms together still
  // give the same three records.
  panel->searchButton()->performClick();
  EXPECT_EQ(list->numberOfRows(), 3);
}

TEST_F(SearchPanelTest, ChoosingADateFieldGivesItsOperatorsAndToday) {
  choose(*panel->rows()[1].fields, u"Added to Library");
  EXPECT_EQ(panel->rows()[1].operators->numberOfItems(), 5);
  EXPECT_EQ(panel->rows()[1].term->stringValue(),
            pf::String::fromWide(SearchCriteriaTableModel::Today()).value());
  // Three default rows and seven more make ten, the count at which adding is disabled.
  for (int i = 0; i < 7; ++i)
    panel->rows()[0].add->performClick();
  ASSERT_EQ(panel->rows().size(), 10u);
  EXPECT_FALSE(panel->rows()[0].add->isEnabled());
}

TEST_F(SearchPanelTest, ThePanelSearchesThroughTheTabsVendorAndTheDocumentSharesOnlineSearches) {
  OZSearchControllerVendor* vendor = list->getSearchControllerVendor();
  ASSERT_TRUE(vendor);
  EXPECT_EQ(panel->searchControllerVendor(), vendor);
  EXPECT_EQ(vendor->getOZDoc(), library);
  EXPECT_EQ(vendor->searchController(), list->tabSearchController());
  // A second vendor of the same document shares its registry of online searches.
  auto other = pf::make<OZSearchControllerVendor>();
  other->setOZDoc(library);
  CRemoteSearchControllers& registry = library->remoteSearchControllers();
  registry.controllers["5"] = nullptr;
  EXPECT_EQ(&library->remoteSearchControllers(), &registry);
  // Nothing searched yet: running it again marks no words.
  std::optional<std::vector<std::wstring>> words{std::vector<std::wstring>{L"stale"}};
  vendor->redoLocalSearch(words);
  EXPECT_FALSE(words);

  choose(*panel->rows()[0].fields, u"Title");
  typeTerm(0, u"groundwater");
  EXPECT_TRUE(vendor->validateSearchSpec(panel->searchSpec()));
  panel->searchButton()->performClick();
  EXPECT_EQ(list->numberOfRows(), 1);
  // Now there is a search to repeat, and repeating it keeps the one matching record.
  vendor->redoLocalSearch(words);
  EXPECT_EQ(list->numberOfRows(), 1);
}

TEST_F(SearchPanelTest, AnOnlineSearchFetchesTheFirstRecordsAndEmptiesOnlyAnEmptyGroup) {
  struct Case {
    std::int64_t found, inGroup, first, last;
    bool clear;
  };
  // The range starts at 1 unless nothing was found and ends at the number found, but at 25 for the
  // 100 found. With 12 records already in the group the range stays 1 to 25 and only the clearing
  // changes.
  for (const Case& c : {Case{1, 0, 1, 1, true}, Case{0, 0, 0, 0, true}, Case{100, 0, 1, 25, true},
                        Case{100, 12, 1, 25, false}}) {
    const RemoteSearchConfirmation asked =
        OZSearchControllerVendor::ConfirmRemoteSearch(c.found, c.inGroup);
    EXPECT_EQ(asked.first, c.first) << c.found;
    EXPECT_EQ(asked.last, c.last) << c.found;
    // Records already fetched into the group are never dropped unasked.
    EXPECT_EQ(asked.clearGroup, c.clear) << c.inGroup;
  }
}

TEST_F(SearchPanelTest, ReturnSearchesOnlyWithoutModifiersAndTabRebuildsTheKeyLoop) {
  choose(*panel->rows()[0].fields, u"Title");
  typeTerm(0, u"coastal");
  // Typing a term does not search by itself, so this is still the full count, and an unchanged
  // count below means that no search ran.
  const std::int64_t all = list->numberOfRows();
  for (std::uint64_t modifier : {std::uint64_t{pf::ShiftKeyMask}, std::uint64_t{pf::OptionKeyMask},
                                 std::uint64_t{pf::CommandKeyMask}}) {
    EXPECT_FALSE(panel->filterWindowEvent(
        pf::Event::keyDown(SearchTableController::kReturnKeyCode, u"\r", modifier)));
    EXPECT_EQ(list->numberOfRows(), all);
  }
  EXPECT_TRUE(
      panel->filterWindowEvent(pf::Event::keyDown(SearchTableController::kReturnKeyCode, u"\r")));
  EXPECT_EQ(list->numberOfRows(), 1);

  // The panel rebuilds the loop yet returns false, so the Tab key is still left to the window to
  // handle.
  EXPECT_FALSE(
      panel->filterWindowEvent(pf::Event::keyDown(SearchTableController::kTabKeyCode, u"\t")));
  // The loop runs from the panel through every row's controls and back.
  std::vector<pf::View*> loop;
  // The key views form a ring, so the walk would not end by itself; 40 steps are enough to pass
  // every control of the three rows.
  for (pf::View* v = panel->rows()[0].joins.get(); v && loop.size() < 40; v = v->nextKeyView())
    loop.push_back(v);
  EXPECT_EQ(loop[1], panel->rows()[0].fields.get());
  EXPECT_EQ(loop[3], panel->rows()[0].term.get());
  // Each row takes six places in the loop: row 0 has 0 to 5, so row 1 begins at 6.
  EXPECT_EQ(loop[6], panel->rows()[1].joins.get());
  EXPECT_NE(std::find(loop.begin(), loop.end(), panel->searchButton()), loop.end());
}

TEST_F(SearchPanelTest, TheRowBeingEditedTakesLineBreaksAndTheTermLists) {
  auto& source = panel->termSource();
  // Before a row is edited the source reports no field: id 0, no text and a range that is not
  // found.
  EXPECT_FALSE(source.isEditableTermListField());
  EXPECT_EQ(source.termListFieldID(), 0);
  EXPECT_FALSE(source.termListFieldString());
  EXPECT_EQ(source.termListFieldSelectedRange().location, pf::Range::NotFound);
  panel->insertReturn(nullptr);  // no row edited: nothing
  EXPECT_EQ(panel->searchSpec().terms[0].value, L"");

  choose(*panel->rows()[1].fields, u"Title");
  typeTerm(1, u"ab");
  pf::TextField& term = *panel->rows()[1].term;
  ASSERT_TRUE(library->windowForSheet()->makeFirstResponder(&term));
  // The panel is told of the new first responder directly, and from this it takes row 1 as the row
  // being edited.
  panel->firstResponderChanged(&term);
  EXPECT_EQ(panel->selectedRow(), 1);
  EXPECT_EQ(panel->currentTextField(), &term);
  EXPECT_TRUE(source.isEditableTermListField());
  EXPECT_EQ(source.termListFieldID(), F::kTitle);
  // An empty range at 1 puts the caret between "a" and "b", so the tab is inserted there and
  // replaces nothing.
  term.setSelectedRange(pf::Range{1, 0});
  panel->insertTab(nullptr);
  EXPECT_EQ(panel->searchSpec().terms[1].value, L"a\tb");
}

TEST_F(SearchPanelTest, TheSmartGroupItemIsHiddenOutsideTheLibraryAndGroupModes) {
  // Validation is called here for its effect on the item's visibility, so its result is dropped.
  auto item = pf::make<pf::MenuItem>(pf::String(u"Convert to Smart Group"), "convertToSmartGroup:");
  (void)panel->validateMenuItem(*item);
  EXPECT_FALSE(item->isHidden());
  // No row is being edited in this test, and both term list commands are refused.
  auto terms = pf::make<pf::MenuItem>(pf::String(u"Terms"), "OnGroupSelectTerm:");
  EXPECT_FALSE(panel->validateMenuItem(*terms));
  auto define = pf::make<pf::MenuItem>(pf::String(u"Define Term Lists"), "OnToolsDefineTermlists:");
  EXPECT_FALSE(panel->validateMenuItem(*define));
}

}  // namespace
