// The quick search typed letter by letter on a real display (the process's own Xvfb), with
// a second tab open beside one that shows an imported group: the list narrows as the person
// types and no alert ever interrupts; when nothing matches, the list's count line says so
// and the list stays.
// Screenshots go under test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/List/LibraryListToolbarController.h"
#include "app/library/Window/List/LibraryQuickSearchField.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/search/CSearchController.h"
#include "pf/ui/Button.h"
#include "pf/ui/TextField.h"

namespace {

class QuickSearchOnScreen : public apptest::OnScreenTest {
 protected:
  QuickSearchOnScreen() : OnScreenTest("Quick Search.ozk") {}

  void prepare() override {
    risPath = home.path() / "lagoons.ris";
    std::ofstream(risPath) << "TY  - JOUR\nAU  - Okonkwo, Ada\nTI  - Lagoon margins\nT2  - "
                              "Invented Coastal Letters\nPY  - 2021\nER  - \n";
  }

  void beforeLaunch() override {
    // The import's file is typed into its dialog; every alert is counted and answered, so
    // a test that meets one goes on to fail.
    every(0.05, [this] {
      const std::optional<std::string> text = display->dialogText();
      if (!text) return;
      if (*text == "Import") {
        // The file dialog, still up a moment after its file was chosen, is no alert.
        if (!importFile.empty() && display->chooseFileInDialog(importFile.string()))
          importFile.clear();
        return;
      }
      alerts.push_back(*text);
      (void)display->writeDialogScreenshot(
          apptest::ScreenshotPath("quick-search-alert.png").string());
      (void)display->clickDialogButton("OK");
    });
  }

  // A view of the window by its identifier that shows.
  pf::View* shownView(const std::string& identifier) const {
    pf::View* found = nullptr;
    window->contentView()->visit([&](pf::View& v) {
      if (!found && v.identifier() == identifier && !v.isHiddenOrHasHiddenAncestor()) found = &v;
    });
    return found;
  }

  // One key, then the program's loop until the search that the pause after it starts has
  // shown its result (or found nothing).
  void typeAndWait(LibraryQuickSearchField& field, LibraryRecordList& list, char16_t key) {
    ASSERT_TRUE(display->type(*window, std::u16string(1, key)));
    const std::u16string before = field.stringValue().units();
    ASSERT_TRUE(display->runUntil([&] {
      const CSearchController* search = list.quickSearchController();
      return field.stringValue().units() != before && !field.isSearchPending() && search &&
             !search->IsSearching();
    }));
    display->processEvents();
  }

  std::string countLine(LibraryRecordList& list) const {
    LibraryListToolbarController* bar = list.libraryListToolbarController();
    pf::TextField* line = bar ? bar->currentSubHeader() : nullptr;
    return line ? line->stringValue().displayUtf8() : std::string();
  }

  std::filesystem::path risPath;
  std::filesystem::path importFile;
  std::vector<std::string> alerts;
};

TEST_F(QuickSearchOnScreen, TypingSearchesLetterByLetterWithoutAnyAlert) {
  // File > Import: the first tab shows the imported reference's group, a letter searched
  // there finds nothing, and says so in the count line; Escape ends the search.
  LibraryRecordList& first = *library->libraryRecordList();
  const std::int64_t all = first.numberOfRows();
  importFile = risPath;
  ASSERT_TRUE(display->clickMenuItem(*window, {"File", "Import..."}));
  ASSERT_TRUE(display->runUntil([&] { return first.numberOfRows() == 1; }, 30));
  auto* field =
      dynamic_cast<LibraryQuickSearchField*>(shownView(LibraryQuickSearchField::kIdentifier));
  ASSERT_TRUE(field);
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*field, field->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == field; }));
  ASSERT_NO_FATAL_FAILURE(typeAndWait(*field, first, u'z'));
  EXPECT_EQ(first.numberOfRows(), 1);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  EXPECT_EQ(countLine(first), "No references match the search.");
  ASSERT_TRUE(display->type(*window, u"\x1b"));
  ASSERT_TRUE(display->runUntil([&] {
    return field->stringValue().empty() && countLine(first) != "No references match the search.";
  }));

  // The "+" opens a second tab on the library's references.
  LibraryTabsController& tabs = *library->tabsController();
  pf::Button& plus = *tabs.addTabButton();
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(plus, plus.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return tabs.tabCount() == 2; }));
  LibraryRecordList& list = *library->libraryRecordList();
  ASSERT_NE(&list, &first);
  ASSERT_TRUE(display->runUntil([&] { return list.numberOfRows() == all + 1; }));

  // The quick search clicked and a word typed a letter at a time, each searched.
  field = dynamic_cast<LibraryQuickSearchField*>(shownView(LibraryQuickSearchField::kIdentifier));
  ASSERT_TRUE(field);
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*field, field->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == field; }));
  std::vector<std::int64_t> shown;
  for (char16_t key : std::u16string(u"lagoon")) {
    ASSERT_NO_FATAL_FAILURE(typeAndWait(*field, list, key));
    shown.push_back(list.numberOfRows());
    EXPECT_TRUE(alerts.empty()) << "after \"" << field->stringValue().displayUtf8()
                                << "\": " << alerts.front();
  }
  EXPECT_EQ(shown.back(), 1) << ::testing::PrintToString(shown);
  EXPECT_NE(countLine(list), "No references match the search.");
  // The hidden tab's search heard nothing of it (though its group holds the match): only the
  // shown tab searched.
  EXPECT_EQ(first.numberOfRows(), 1);
  ASSERT_TRUE(first.quickSearchController());
  EXPECT_EQ(first.quickSearchController()->LastSearchText(), L"");
  display->redraw(*window);
  ASSERT_TRUE(display->writeScreenshot(
      *window, apptest::ScreenshotPath("quick-search-letter-by-letter.png").string()));

  // A letter more and nothing matches: said in the count line, the list as it was.
  ASSERT_NO_FATAL_FAILURE(typeAndWait(*field, list, u'z'));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  EXPECT_EQ(list.numberOfRows(), 1);
  EXPECT_EQ(countLine(list), "No references match the search.");
  display->redraw(*window);
  ASSERT_TRUE(display->writeScreenshot(
      *window, apptest::ScreenshotPath("quick-search-no-match.png").string()));
  // Backspace: a match again, and the count line counts it.
  ASSERT_NO_FATAL_FAILURE(typeAndWait(*field, list, u'\b'));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  EXPECT_EQ(list.numberOfRows(), 1);
  EXPECT_NE(countLine(list), "No references match the search.");
}

// The keys of a list's records.
std::set<std::string> keysOf(HVServices::IRecordList* list) {
  std::set<std::string> keys;
  for (std::int64_t i = 0; list && i < list->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (list->GetRecordKey(i, key.Out()) == 0 && key) keys.insert(key->c_str());
  }
  return keys;
}

// A larger library: the search of a typed word runs in several slices, between which the
// window draws.
class QuickSearchOfManyOnScreen : public QuickSearchOnScreen {
 protected:
  static constexpr int kReferences = 6000;
  // Of every seven references, the authors by turns.
  static constexpr const char* kAuthors[] = {"Kowalski, Ida",   "Kowalewska, Bo", "Kowalczyk, Uma",
                                             "Quillfeather, A", "Osei, Kwame",    "Lindqvist, Eero",
                                             "Marchetti, Lia"};

  void prepare() override {
    risPath = home.path() / "estuaries.ris";
    std::ofstream out(risPath);
    for (int i = 0; i < kReferences; ++i)
      out << "TY  - JOUR\nAU  - " << kAuthors[i % 7] << "\nTI  - Estuary sediment budget " << i
          << "\nT2  - Invented Journal of Tides\nPY  - " << 1990 + i % 30 << "\nER  - \n";
  }

  // What a search of the whole library finds for the text, as the quick search asks it.
  std::set<std::string> wholeSearch(const std::wstring& text) {
    std::vector<std::wstring> words;
    Common::SearchSpec spec;
    std::string xml;
    if (!CSearchController::_build_search_spec(text, words, spec) || !spec.make_xml_query(xml))
      return {};
    Ovalith::CBasePtr<HVServices::IDatabase> db = library->getUserDatabase();
    Ovalith::CBasePtr<HVServices::IRecordList> found;
    if (!db || db->Search(xml.c_str(), nullptr, found.Out()) != 0) return {};
    return keysOf(found.get());
  }
};

TEST_F(QuickSearchOfManyOnScreen, AWordTypedAndPausedOnShowsWhatAWholeSearchFinds) {
  LibraryRecordList& list = *library->libraryRecordList();
  importFile = risPath;
  ASSERT_TRUE(display->clickMenuItem(*window, {"File", "Import..."}));
  ASSERT_TRUE(display->runUntil([&] { return list.numberOfRows() == kReferences; }, 120));
  auto* field =
      dynamic_cast<LibraryQuickSearchField*>(shownView(LibraryQuickSearchField::kIdentifier));
  ASSERT_TRUE(field);
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*field, field->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == field; }));

  // "Kowal" typed, then the pause: three authors of every seven.
  ASSERT_TRUE(display->type(*window, u"Kowal"));
  ASSERT_TRUE(display->runUntil([&] {
    const CSearchController* search = list.quickSearchController();
    return field->stringValue().units() == u"Kowal" && !field->isSearchPending() && search &&
           !search->IsSearching();
  }));
  display->processEvents();
  const std::set<std::string> kowal = wholeSearch(L"Kowal");
  EXPECT_EQ(kowal.size(), std::size_t(3 * kReferences / 7 + 1));
  EXPECT_EQ(keysOf(list.currentRecordList()), kowal);
  EXPECT_TRUE(alerts.empty()) << alerts.front();

  // One letter more once those are shown: one author of every seven.
  ASSERT_NO_FATAL_FAILURE(typeAndWait(*field, list, u's'));
  const std::set<std::string> kowals = wholeSearch(L"Kowals");
  EXPECT_EQ(kowals.size(), std::size_t(kReferences / 7 + 1));
  EXPECT_EQ(keysOf(list.currentRecordList()), kowals);
  EXPECT_EQ(list.quickSearchController()->LastSearchText(), L"Kowals");
  display->redraw(*window);
  ASSERT_TRUE(display->writeScreenshot(
      *window, apptest::ScreenshotPath("quick-search-many-one-more-letter.png").string()));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
