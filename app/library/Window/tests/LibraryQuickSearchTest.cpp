// The quick-search field of a library window over a real library: Return searches any
// field of the shown references for the field's words and quoted phrases, the hits are
// marked, and emptying the field shows the library's references again. An import with no
// groups pane shows what it brought in, and the quick search finds it there.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/ISearchRun.h"
#include "Refloom/ImportTypes.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/library/ImportSpec.h"
#include "app/library/Window/List/LibraryQuickSearchField.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/search/CQuickSearchTask.h"
#include "app/search/CSearchController.h"
#include "pf/Event.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;
using F = HVServices::Fields;

class LibraryQuickSearchTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    const fs::path path = makeLibrary("Quick.ozk");
    for (const wchar_t* title : {L"Coastal erosion rates", L"Gene flow in island birds",
                                 L"Island biogeography revisited", L"Groundwater recharge"})
      ASSERT_GT(AddRecord(path, title), 0);
    doc = open(path);
    library = dynamic_cast<LibraryDocument*>(doc.get());
    ASSERT_TRUE(library && library->libraryRecordList());
    list = library->libraryRecordList();
    ASSERT_EQ(list->numberOfRows(), 4);
    window = library->windowForSheet();
    ASSERT_TRUE(window && window->contentView());
    window->contentView()->visit([&](pf::View& v) {
      if (!field && v.identifier() == LibraryQuickSearchField::kIdentifier)
        field = dynamic_cast<LibraryQuickSearchField*>(&v);
    });
    ASSERT_TRUE(field);
  }

  std::vector<std::wstring> titlesShown() {
    std::vector<std::wstring> titles;
    for (std::int64_t row = 0; row < list->numberOfRows(); ++row)
      titles.push_back(list->cellAt(static_cast<long>(row), F::kTitle).text);
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  void type(const std::u16string& text) {
    for (char16_t c : text)
      field->keyDown(pf::Event::keyDown(0, std::u16string(1, c)));
  }
  // A key, then the idle turns that follow it: a search the frame could not finish (a
  // loaded machine) goes on at idle and shows its result there.
  void press(std::uint16_t keyCode, char16_t c) {
    field->keyDown(pf::Event::keyDown(keyCode, std::u16string(1, c)));
    runIdleTasks();
  }
  void click() {
    field->performClick();
    runIdleTasks();
  }
  static void runIdleTasks() {
    gIdleTasks.ResetIdleTasks();
    while (gIdleTasks.DoIdleTasks()) {
    }
  }

  pf::Ref<pf::Document> doc;
  LibraryDocument* library = nullptr;
  LibraryRecordList* list = nullptr;
  pf::Window* window = nullptr;
  LibraryQuickSearchField* field = nullptr;
};

TEST_F(LibraryQuickSearchTest, TheFieldSitsInTheSimpleSearchBarAndReturnSearchesItsText) {
  ASSERT_TRUE(field->superview());
  EXPECT_EQ(field->superview()->identifier(), "simpleSearch");
  EXPECT_EQ(field->action().text(), "searchHit:");
  ASSERT_TRUE(window->makeFirstResponder(field));

  // Typing edits the field and waits for a pause; Return sends the whole text at once.
  type(u"island");
  EXPECT_EQ(field->stringValue(), pf::String(u"island"));
  EXPECT_EQ(list->numberOfRows(), 4);
  EXPECT_TRUE(field->isSearchPending());
  press(36, u'\r');
  EXPECT_FALSE(field->isSearchPending());
  EXPECT_EQ(titlesShown(), (std::vector<std::wstring>{L"Gene flow in island birds",
                                                      L"Island biogeography revisited"}));
  EXPECT_TRUE(list->highlightSearchTerms());
  EXPECT_EQ(list->searchTerms(), std::vector<std::wstring>{L"island"});
  EXPECT_EQ(list->highlightedField(), 0x5003);
  ASSERT_TRUE(list->quickSearchController());
  EXPECT_EQ(list->quickSearchController()->LastSearchKind(), CSearchController::kQuickSearchKind);

  // A quoted phrase and a word: both must be there, both are marked.
  field->setStringValue(pf::String(u"\"gene flow\" island"));
  click();
  EXPECT_EQ(titlesShown(), std::vector<std::wstring>{L"Gene flow in island birds"});
  EXPECT_EQ(list->searchTerms(), (std::vector<std::wstring>{L"gene flow", L"island"}));

  // Escape empties the field and ends the search: every reference again, unmarked.
  press(53, 0x1B);
  EXPECT_TRUE(field->stringValue().empty());
  EXPECT_EQ(list->numberOfRows(), 4);
  EXPECT_FALSE(list->highlightSearchTerms());
}

TEST_F(LibraryQuickSearchTest, DeletingTheLastLetterEndsTheSearchAndTheMenuChoosesTheMarkedField) {
  auto menu = pf::make<pf::Menu>(pf::String(u"Search"));
  auto title = menu->addItemWithTitle(pf::String(u"Title"), pf::Selector());
  title->setRepresentedObject(pf::Value(static_cast<long long>(F::kTitle)));
  field->setSearchMenuTemplate(menu);
  list->setQuickSearchQuery(pf::String(u"Title"));
  field->setStringValue(pf::String(u"groundwater"));
  click();
  EXPECT_EQ(titlesShown(), std::vector<std::wstring>{L"Groundwater recharge"});
  EXPECT_EQ(list->highlightedField(), F::kTitle);

  ASSERT_TRUE(window->makeFirstResponder(field));
  field->setStringValue(pf::String(u"x"));
  press(51, 0x7F);
  EXPECT_TRUE(field->stringValue().empty());
  EXPECT_FALSE(list->highlightSearchTerms());
  EXPECT_EQ(list->numberOfRows(), 4);
}

TEST_F(LibraryQuickSearchTest, ImportedReferencesAreShownWithoutAGroupsPaneAndFoundThere) {
  ASSERT_FALSE(library->getGroupController());
  const fs::path ris = home.path() / "two.ris";
  std::ofstream(ris) << "TY  - JOUR\nTI  - Tidal inlet sediment budgets\nPY  - 2018\nER  - \n"
                        "TY  - JOUR\nTI  - Island dune migration\nPY  - 2020\nER  - \n";
  Controller::ImportSpec spec;
  spec.importOption = Refloom::ImportType::kRIS;
  spec.path = ris.wstring();
  spec.findFullTextAfterImport = false;
  (void)library->DoImport(&spec);
  EXPECT_EQ(library->getUserDatabase()->GetRecordCount(), 6);
  EXPECT_EQ(titlesShown(),
            (std::vector<std::wstring>{L"Island dune migration", L"Tidal inlet sediment budgets"}));

  // The quick search then finds an imported reference; emptying it shows the library.
  ASSERT_TRUE(window->makeFirstResponder(field));
  type(u"tidal");
  press(36, u'\r');
  EXPECT_EQ(titlesShown(), std::vector<std::wstring>{L"Tidal inlet sediment budgets"});
  press(53, 0x1B);
  EXPECT_EQ(list->numberOfRows(), 6);
}

// Typing searches once the typing pauses, on the run loop's clock: each letter puts the
// search off again, so a word typed quickly is searched once.
TEST_F(LibraryQuickSearchTest, TypingSearchesAfterAPauseAndEachLetterPutsItOff) {
  ASSERT_TRUE(window->makeFirstResponder(field));
  type(u"isl");
  runtime.driver().runFor(LibraryQuickSearchField::kTypingPause / 2);
  EXPECT_EQ(list->numberOfRows(), 4);
  type(u"and");
  runtime.driver().runFor(LibraryQuickSearchField::kTypingPause * 0.75);
  EXPECT_EQ(list->numberOfRows(), 4);
  EXPECT_TRUE(field->isSearchPending());
  runtime.driver().runFor(LibraryQuickSearchField::kTypingPause / 2);
  runIdleTasks();
  EXPECT_FALSE(field->isSearchPending());
  EXPECT_EQ(titlesShown(), (std::vector<std::wstring>{L"Gene flow in island birds",
                                                      L"Island biogeography revisited"}));
  EXPECT_EQ(list->searchTerms(), std::vector<std::wstring>{L"island"});

  // More letters narrow it further; deleting all of them ends the search at once.
  type(u" birds");
  runtime.driver().runFor(LibraryQuickSearchField::kTypingPause);
  runIdleTasks();
  EXPECT_EQ(titlesShown(), std::vector<std::wstring>{L"Gene flow in island birds"});
  field->setStringValue(pf::String(u"x"));
  type(u"y");
  press(51, 0x7F);
  press(51, 0x7F);
  EXPECT_FALSE(field->isSearchPending());
  EXPECT_EQ(list->numberOfRows(), 4);
  runtime.driver().runFor(LibraryQuickSearchField::kTypingPause);
  EXPECT_EQ(list->numberOfRows(), 4);
}

// The hits are shown a turn after the slice that found the last of them, and a change made in
// between is in what is shown: a reference found and then moved to the trash is not.
TEST_F(LibraryQuickSearchTest, HitsShowTheTurnAfterTheirSliceAndHoldAChangeMadeBetween) {
  Ovalith::CBasePtr<HVServices::IDatabase> db = library->getUserDatabase();
  ASSERT_TRUE(db);
  std::vector<std::wstring> words;
  Common::SearchSpec spec;
  std::string xml;
  ASSERT_TRUE(CSearchController::_build_search_spec(L"island", words, spec));
  ASSERT_TRUE(spec.make_xml_query(xml));
  Ovalith::CBasePtr<HVServices::ISearchRun> run;
  ASSERT_EQ(db->StartSearch(xml.c_str(), nullptr, run.Out()), 0);
  int finished = 0;
  HVServices::HVResult code = -1;
  CQuickSearchTask task(run, [&](HVServices::HVResult rc) {
    ++finished;
    code = rc;
  });
  // Four references: the first turn searches them all, and shows nothing yet.
  EXPECT_TRUE(task.OnIdleTask());
  EXPECT_EQ(finished, 0);
  Ovalith::CBasePtr<HVServices::IRecordList> found, first, moved;
  ASSERT_EQ(run->GetResult(found.Out()), 0);
  ASSERT_EQ(found->GetCount(), 2);
  ASSERT_EQ(found->CopyRange(0, 1, first.Out()), 0);
  ASSERT_EQ(db->MoveToTrash(first.get(), moved.Out(), false), 0);
  for (int turn = 0; turn < 10 && finished == 0; ++turn)
    (void)task.OnIdleTask();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(code, 0);
  Ovalith::CBasePtr<HVServices::IRecordList> shown, whole;
  ASSERT_EQ(run->GetResult(shown.Out()), 0);
  ASSERT_EQ(db->Search(xml.c_str(), nullptr, whole.Out()), 0);
  EXPECT_EQ(shown->GetCount(), 1);
  EXPECT_EQ(whole->GetCount(), 1);
}

// A search that goes on at idle shows what the same search shows at once, marks its words
// only when it shows them, and a newer search or an emptied field drops it.
TEST_F(LibraryQuickSearchTest, ASearchAtIdleAnswersAsAtOnceAndANewerSearchWins) {
  list->searchHit(L"island");
  const std::vector<std::wstring> atOnce = titlesShown();
  ASSERT_EQ(atOnce.size(), 2u);
  list->searchHit(L"");
  ASSERT_EQ(list->numberOfRows(), 4);
  CSearchController* search = list->quickSearchController();
  ASSERT_TRUE(search);
  search->SetFirstSliceMicroseconds(-1);

  // Nothing changes until the search is done.
  list->searchHit(L"island");
  EXPECT_TRUE(search->IsSearching());
  EXPECT_EQ(list->numberOfRows(), 4);
  EXPECT_FALSE(list->highlightSearchTerms());
  runIdleTasks();
  EXPECT_FALSE(search->IsSearching());
  EXPECT_EQ(titlesShown(), atOnce);
  EXPECT_TRUE(list->highlightSearchTerms());
  EXPECT_EQ(list->searchTerms(), std::vector<std::wstring>{L"island"});
  EXPECT_EQ(search->LastSearchText(), L"island");

  // Another Return before the first is done: only the newer one is shown.
  list->searchHit(L"");
  list->searchHit(L"coastal");
  list->searchHit(L"groundwater");
  runIdleTasks();
  EXPECT_EQ(titlesShown(), std::vector<std::wstring>{L"Groundwater recharge"});
  EXPECT_EQ(list->searchTerms(), std::vector<std::wstring>{L"groundwater"});
  EXPECT_EQ(search->LastSearchText(), L"groundwater");

  // Emptying the field while a search runs: every reference, unmarked, and the search
  // never shows.
  list->searchHit(L"coastal");
  list->searchHit(L"");
  EXPECT_FALSE(search->IsSearching());
  runIdleTasks();
  EXPECT_EQ(list->numberOfRows(), 4);
  EXPECT_FALSE(list->highlightSearchTerms());
}

}  // namespace
