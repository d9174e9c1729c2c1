// The search panel of a library window over a real library: a two-row search built with
// the row controls runs and narrows the list, is saved, and opens again into the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/library/Window/Layout/LibraryWindowLayout.h"
#include "app/library/Window/Layout/SearchBarLayoutController.h"
#include "app/library/Window/LibraryRecordList.h"
#include "app/library/Window/OZLibraryWindowController.h"
#include "app/library/Window/SearchTableController.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/search/CGlobalSearchSettings.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;
using F = HVServices::Fields;

class SearchPanelTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    const fs::path path = makeLibrary("Panel.ozk");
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
    CGlobalSearchSettings::SetFilePanels(
        {[&](const std::wstring&, const fs::path& folder, const std::string&,
             std::function<void(const fs::path&)> done) { done(saved = folder / "Shores.ozq"); },
         [&](const std::wstring&, const fs::path&, const std::string&,
             std::function<void(const fs::path&)> done) { done(saved); },
         nullptr});
  }
  void TearDown() override {
    CGlobalSearchSettings::SetFilePanels({});
    DocumentControllerTest::TearDown();
  }

  std::vector<std::wstring> titlesShown() {
    std::vector<std::wstring> titles;
    for (std::int64_t row = 0; row < list->numberOfRows(); ++row)
      titles.push_back(list->cellAt(static_cast<long>(row), F::kTitle).text);
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  // A person's choice in a pop-up of a row.
  static void choose(pf::PopUpButton& popUp, const char16_t* title) {
    const long index = popUp.indexOfItemWithTitle(pf::String(title));
    ASSERT_GE(index, 0);
    popUp.selectItemAtIndex(index);
    (void)popUp.sendAction(popUp.action(), popUp.target());
  }
  void typeTerm(std::size_t row, const char16_t* text) {
    pf::TextField& term = *panel->rows()[row].term;
    term.setStringValue(pf::String(text));
    (void)term.sendAction(term.action(), term.target());
  }

  pf::Ref<pf::Document> doc;
  LibraryDocument* library = nullptr;
  LibraryRecordList* list = nullptr;
  SearchTableController* panel = nullptr;
  fs::path saved;
};

TEST_F(SearchPanelTest, ATwoRowSearchBuiltInThePanelRunsSavesAndOpensAgain) {
  ASSERT_EQ(panel->rows().size(), 3u);
  EXPECT_TRUE(panel->rows()[0].joins->isHidden());
  EXPECT_EQ(panel->rows()[0].fields->titleOfSelectedItem(), pf::String(u"Author"));
  EXPECT_FALSE(panel->searchButton()->isEnabled());

  panel->rows()[2].remove->performClick();
  ASSERT_EQ(panel->rows().size(), 2u);
  choose(*panel->rows()[0].fields, u"Title");
  choose(*panel->rows()[1].fields, u"Title");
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
  EXPECT_EQ(list->numberOfRows(), 4);
  panel->loadQuery(nullptr);
  ASSERT_EQ(panel->rows().size(), 2u);
  EXPECT_EQ(panel->rows()[1].joins->titleOfSelectedItem(), pf::String(u"Or"));
  EXPECT_EQ(panel->rows()[1].term->stringValue(), pf::String(u"island"));
  panel->searchButton()->performClick();
  EXPECT_EQ(list->numberOfRows(), 3);
}

TEST_F(SearchPanelTest, ChoosingADateFieldGivesItsOperatorsAndToday) {
  choose(*panel->rows()[1].fields, u"Added to Library");
  EXPECT_EQ(panel->rows()[1].operators->numberOfItems(), 5);
  EXPECT_EQ(panel->rows()[1].term->stringValue(),
            pf::String::fromWide(SearchCriteriaTableModel::Today()).value());
  for (int i = 0; i < 7; ++i)
    panel->rows()[0].add->performClick();
  ASSERT_EQ(panel->rows().size(), 10u);
  EXPECT_FALSE(panel->rows()[0].add->isEnabled());
}

}  // namespace
