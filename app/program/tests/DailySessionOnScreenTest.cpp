// A researcher's day on a real display (the process's own Xvfb with a window manager), from
// a fresh home, every step given as a person gives it: a library made with File > New...,
// thirty references imported from a RIS file, two sent to the Trash with the Delete key and
// one restored, an author and a keyword added on new lines in the panel, a quick search
// typed letter by letter, an edit in a second tab's panel, the library saved, a row
// double-clicked and another opened with Edit References. The window model is checked after
// each step and a screenshot of each is kept in test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibrarySegmentControl.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/OZLibraryWindowController.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsTableCellView.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/Layout/LibraryWindowLayout.h"
#include "app/library/Window/Layout/ListDetailLayoutController.h"
#include "app/library/Window/List/LibraryListToolbarController.h"
#include "app/library/Window/List/LibraryQuickSearchField.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/preferences/Window/OZGSController.h"
#include "app/preferences/Window/OZSplashController.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZPreviewView.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "app/search/CSearchController.h"
#include "pf/Event.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"

namespace {

namespace fs = std::filesystem;
using HVServices::Fields;

// The keys of the session, as the window model names them.
constexpr char16_t kDailyDeleteKey = 0xF728;
constexpr char16_t kDailyEndKey = 0xF72B;

// The invented library: ten studies at each of three invented places.
constexpr std::array<const char*, 10> kDailyTopics = {
    "Salt marsh accretion", "Dune migration",
    "Tidal channel scour",  "Seagrass recovery",
    "Shoreline retreat",    "Barrier island breaching",
    "Estuarine turbidity",  "Mangrove sediment trapping",
    "Storm surge deposits", "Cliff erosion rates"};
constexpr std::array<const char*, 3> kDailyPlaces = {"Corrin Bay", "Skerravik", "Port Anselm"};
constexpr std::array<const char*, 10> kDailyAuthors = {
    "Okafor, Chidi",    "Lindqvist, Maja", "Brennan, Aoife", "Haddad, Rami",      "Sato, Emi",
    "Marchetti, Lucia", "Novak, Pavel",    "Quispe, Rosa",   "Abernethy, Fergus", "Tamura, Kenji"};
constexpr int kDailyReferences = int(kDailyTopics.size() * kDailyPlaces.size());
// The word searched for: one of the places, in a third of the titles and nowhere else.
constexpr char16_t kDailySearchWord[] = u"skerravik";

std::string DailyRis() {
  std::string ris;
  for (int i = 0; i < kDailyReferences; ++i) {
    const std::string place = kDailyPlaces[std::size_t(i) / kDailyTopics.size()];
    ris += "TY  - JOUR\n";
    ris += std::string("AU  - ") + kDailyAuthors[std::size_t(i) % 10] + "\n";
    ris += std::string("AU  - ") + kDailyAuthors[std::size_t(i + 3) % 10] + "\n";
    ris += std::string("TI  - ") + kDailyTopics[std::size_t(i) % 10] + " at " + place + "\n";
    ris += "T2  - Invented Coastal Letters\n";
    ris += "PY  - " + std::to_string(1995 + i) + "\n";
    ris += "KW  - sediment\nKW  - field survey\nKW  - tides\n";
    ris += "ER  - \n\n";
  }
  return ris;
}

class DailySessionOnScreen : public apptest::OnScreenTest {
 protected:
  DailySessionOnScreen() : OnScreenTest("Unopened.ozk", false) {}

  void SetUp() override {
    std::string why;
    if (!pf::qt::VirtualDisplay::ensureWindowManager(&why)) GTEST_SKIP() << why;
    OnScreenTest::SetUp();
  }

  void prepare() override {
    // A new user's home: the fixture's library goes.
    fs::remove_all(libraryPath);
    for (const auto& entry : fs::directory_iterator(home.path()))
      if (entry.path().filename().string().rfind("Unopened", 0) == 0) fs::remove_all(entry.path());
    risPath = files.path() / "coastal studies.ris";
    std::ofstream(risPath) << DailyRis();
  }

  // The file dialogs are answered by typing a path; any other dialog is an alert, kept and
  // answered, and the session fails on it.
  void beforeLaunch() override {
    every(0.05, [this] {
      const std::optional<std::string> text = display->dialogText();
      if (!text) return;
      if (!answer.empty()) {
        if (display->chooseFileInDialog(answer.string())) {
          fileDialogs.push_back(*text);
          answer.clear();
        }
        return;
      }
      // A file dialog is still up a moment after its file was chosen.
      if (std::find(fileDialogs.begin(), fileDialogs.end(), *text) != fileDialogs.end()) return;
      alerts.push_back(*text);
      (void)display->writeDialogScreenshot(
          apptest::ScreenshotPath("daily-alert-" + std::to_string(alerts.size()) + ".png")
              .string());
      (void)(display->clickDialogButton("OK") || display->clickDialogButton("Cancel"));
    });
  }

  void TearDown() override {
    quitDroppingUnsavedWork();
    OnScreenTest::TearDown();
  }

  // A click on a group of the pane, and the wait until the list shows it.
  bool clickGroup(const std::wstring& label) {
    GroupsView& outline = *pane().outline();
    const long row = groupRow(label);
    return row >= 0 &&
           display->click(*window, apptest::CentreInWindow(outline, outline.rectOfRow(row))) &&
           display->runUntil(
               [&] { return outline.selectedRow() == row && list().tabInfo().strLabel == label; });
  }
  pf::Point rowPoint(std::int64_t row) {
    pf::TableView& table = *list().table();
    table.scrollRowToVisible(row);
    return apptest::CentreInWindow(table, table.rectOfRow(row));
  }
  // A click on a row of the list, with Shift held to add it to the selection.
  bool clickRow(std::int64_t row, bool extend = false) {
    const pf::Point at = rowPoint(row);
    return extend ? display->drag(*window, at, at, pf::ShiftKeyMask) : display->click(*window, at);
  }
  // The titles of the selected rows and of all rows, in order; a reference in the Trash
  // has an id of the Trash's own.
  std::vector<std::string> selectedTitles() {
    std::vector<std::string> titles;
    for (std::int64_t row : list().selectedRows())
      titles.push_back(listTitle(row));
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  std::vector<std::string> shownTitles() {
    std::vector<std::string> titles;
    for (std::int64_t row = 0; row < list().numberOfRows(); ++row)
      titles.push_back(listTitle(row));
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  std::int64_t rowTitled(const std::string& title) {
    for (std::int64_t row = 0; row < list().numberOfRows(); ++row)
      if (listTitle(row) == title) return row;
    return -1;
  }
  std::int64_t rowOf(const std::string& id) {
    for (std::int64_t row = 0; row < list().numberOfRows(); ++row)
      if (list().recordIDAtRow(row) == id) return row;
    return -1;
  }
  std::wstring stored(const std::string& id, HVServices::FieldID field) {
    OZRecord record;
    library->readRecord_record(id.c_str(), &record);
    return record.GetField(field).text;
  }
  std::string storedUtf8(const std::string& id, HVServices::FieldID field) {
    return pf::String::fromWide(stored(id, field)).value_or(pf::String()).displayUtf8();
  }
  std::string listTitle(std::int64_t row) {
    return pf::String::fromWide(list().cellAt(long(row), Fields::kTitle).text)
        .value_or(pf::String())
        .displayUtf8();
  }
  std::int64_t inLibrary() { return library->getUserDatabase()->GetRecordCount(); }
  // The reference panel the window shows in its detail pane: the shown tab's.
  OZQuickEditController* shownPanel() {
    auto* controller = dynamic_cast<OZLibraryWindowController*>(window->windowController());
    pf::View* detail = controller && controller->layout()
                           ? controller->layout()->pane("referenceSummary")
                           : nullptr;
    for (const pf::Ref<LibraryRecordList>& each : library->tabsController()->recordLists()) {
      OZQuickEditController* panel = each->quickEditController();
      if (detail && panel->isViewLoaded() && panel->view()->isDescendantOf(*detail)) return panel;
    }
    return nullptr;
  }
  bool panelShows(const std::string& id) {
    OZQuickEditController* panel = shownPanel();
    return panel && panel->recordID() == id;
  }
  // The panel's Reference tab, chosen with a click on its segment; its field rows.
  OZRefItemTable* showReferenceTab(OZQuickEditController& panel) {
    pf::SegmentedControl& tabs = *panel.referenceSegmentedCtrl();
    const pf::Rect referenceTab(tabs.bounds().width() / 3, 0, tabs.bounds().width() / 3,
                                tabs.bounds().height());
    if (!display->click(*window, apptest::CentreInWindow(tabs, referenceTab)) ||
        !display->runUntil([&] { return panel.tab() == 1; }))
      return nullptr;
    return panel.altReferenceViewController()->refsDetail();
  }
  // A field's editor, its row scrolled into sight and clicked, the caret put at the end of
  // its text with Control-End.
  OZRefAutoCompleteText* clickToEndOfField(OZRefItemTable& rows, HVServices::FieldID field) {
    // Rows that grew are placed again a moment later; the click goes where they end up.
    if (!display->runUntil([&] { return !rows.hasPendingReshuffle(); })) return nullptr;
    const std::int64_t row = rows.RowIDforFieldID(field);
    OZRefAutoCompleteText* editor = row >= 0 ? rows.cellAt(row)->editor() : nullptr;
    if (!editor) return nullptr;
    if (auto* scroll = rows.enclosing<pf::ScrollView>()) {
      scroll->contentView()->scrollRectToVisible(rows.rowAt(std::int32_t(row))->frame());
      scroll->reflectScrolledClipView(scroll->contentView());
    }
    display->redraw(*window);
    if (!display->click(*window, apptest::CentreInWindow(*editor, editor->bounds())))
      return nullptr;
    // Leaving a changed field may build the rows again: the field's editor is asked anew.
    OZRefAutoCompleteText* focused = nullptr;
    if (!display->runUntil([&] {
          const std::int64_t now = rows.RowIDforFieldID(field);
          focused = now >= 0 ? rows.cellAt(now)->editor() : nullptr;
          return focused && window->firstResponder() == focused;
        }) ||
        !display->pressKey(*window, kDailyEndKey, pf::CommandKeyMask))
      return nullptr;
    return focused;
  }
  pf::View* quickSearchField() {
    pf::View* found = nullptr;
    window->contentView()->visit([&](pf::View& v) {
      if (!found && v.identifier() == LibraryQuickSearchField::kIdentifier &&
          !v.isHiddenOrHasHiddenAncestor())
        found = &v;
    });
    return found;
  }
  std::string countLine() {
    LibraryListToolbarController* bar = list().libraryListToolbarController();
    pf::TextField* line = bar ? bar->currentSubHeader() : nullptr;
    return line ? line->stringValue().displayUtf8() : std::string("?");
  }
  // The window's preview pane, and its text.
  OZPreviewView* previewPane() {
    auto* controller = dynamic_cast<OZLibraryWindowController*>(window->windowController());
    pf::View* pane = controller && controller->layout()
                         ? controller->layout()->pane("referencePreview")
                         : nullptr;
    OZPreviewView* found = nullptr;
    if (pane)
      pane->visit([&](pf::View& v) {
        if (!found) found = dynamic_cast<OZPreviewView*>(&v);
      });
    return found;
  }
  std::string previewText() {
    OZPreviewView* preview = previewPane();
    return preview ? preview->string().displayUtf8() : std::string();
  }
  // Whether anything as dark as text is drawn inside a view's rectangle.
  bool inkDrawnIn(const pf::View& view, const pf::Rect& r) {
    return apptest::InkDrawnIn(*display, *window, view, r);
  }
  // The library window as drawn now, kept as the step's picture.
  void step(const std::string& name) { shot("daily-" + name + ".png"); }

  pf::test::TempDir files{"refloom-daily"};
  fs::path risPath;
  fs::path answer;
  std::vector<std::string> fileDialogs;
  std::vector<std::string> alerts;
};

TEST_F(DailySessionOnScreen, ImportTrashRestoreEditSearchTabsSaveAndOpenAsAPersonDoes) {
  // A fresh home: the splash, clicked away, then the welcome window and File > New....
  setup.application->finishLaunching();
  auto* splash = dynamic_cast<OZSplashController*>(spc.get());
  ASSERT_TRUE(splash && splash->window());
  pf::Window& splashWindow = *splash->window();
  ASSERT_TRUE(display->runUntil([&] { return display->isShown(splashWindow); }));
  const pf::Rect picture = splashWindow.contentView()->bounds();
  ASSERT_TRUE(display->click(splashWindow, pf::Point{picture.width() / 2, picture.height() / 2}));
  OZGSController& gs = OZGSController::shared();
  ASSERT_TRUE(display->runUntil(
      [&] { return gs.window() && display->isShown(*gs.window()) && !gs.isUpdating(); }, 10));
  answer = home.path() / "Coastal Studies.ozk";
  ASSERT_TRUE(display->clickMenuItem(*gs.window(), {"File", "New..."}));
  ASSERT_TRUE(display->runUntil(
      [&] {
        library = apptest::FirstOpenLibrary();
        return library && library->windowForSheet() &&
               display->isShown(*library->windowForSheet()) && library->libraryRecordList();
      },
      20))
      << ::testing::PrintToString(fileDialogs);
  window = library->windowForSheet();
  ASSERT_EQ(inLibrary(), 0);

  // 1. File > Import..., the RIS file typed into its dialog: thirty references, listed and
  // counted.
  answer = risPath;
  ASSERT_TRUE(display->clickMenuItem(*window, {"File", "Import..."}));
  ASSERT_TRUE(display->runUntil(
      [&] { return inLibrary() == kDailyReferences && list().numberOfRows() == kDailyReferences; },
      30))
      << inLibrary() << " in the library, " << list().numberOfRows() << " listed";
  ASSERT_TRUE(clickGroup(L"All References"));
  ASSERT_TRUE(display->runUntil([&] {
    return list().numberOfRows() == kDailyReferences && shownCount(L"All References") == "30";
  })) << shownCount(L"All References");
  EXPECT_EQ(countLine(), "30 References");
  step("1-imported");

  // 2. Two rows selected, a click and a Shift-click, then the Delete key: both go to the
  // Trash, which counts and lists them; one is restored from there.
  ASSERT_TRUE(clickRow(0));
  ASSERT_TRUE(clickRow(1, true));
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfSelectedRows() == 2; }));
  const std::vector<std::string> trashed = selectedTitles();
  ASSERT_TRUE(display->pressKey(*window, kDailyDeleteKey, 0));
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() == kDailyReferences - 2; }));
  EXPECT_EQ(inLibrary(), kDailyReferences - 2);
  for (const std::string& title : trashed)
    EXPECT_LT(rowTitled(title), 0) << title << " is still listed";
  EXPECT_TRUE(display->runUntil([&] {
    return shownCount(L"All References") == "28" && shownCount(L"Trash") == "2";
  })) << shownCount(L"All References")
      << " / " << shownCount(L"Trash");
  step("2a-deleted");
  ASSERT_TRUE(clickGroup(L"Trash"));
  ASSERT_TRUE(display->runUntil([&] { return shownTitles() == trashed; }))
      << ::testing::PrintToString(shownTitles()) << " for " << ::testing::PrintToString(trashed);
  step("2b-trash");
  ASSERT_TRUE(clickRow(0));
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfSelectedRows() == 1; }));
  const std::string restored = listTitle(0);
  ASSERT_TRUE(display->clickMenuItem(*window, {"References", "Restore from Trash"}));
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() == 1; }));
  EXPECT_EQ(inLibrary(), kDailyReferences - 1);
  EXPECT_TRUE(display->runUntil([&] {
    return shownCount(L"All References") == "29" && shownCount(L"Trash") == "1";
  })) << shownCount(L"All References")
      << " / " << shownCount(L"Trash");
  step("2c-restored");
  ASSERT_TRUE(clickGroup(L"All References"));
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() == kDailyReferences - 1; }));
  EXPECT_GE(rowTitled(restored), 0) << restored;

  // 3. A reference selected, and in the panel's Reference tab three stars typed into its
  // Rating and stored with Control-S; then a third author and a fourth keyword, each typed
  // on a new line after Return, and Control-S: the stored record has them in Author and
  // Keywords, and its rating as it was.
  ASSERT_TRUE(clickRow(2));
  const std::string edited = list().recordIDAtRow(2);
  ASSERT_TRUE(display->runUntil([&] { return panelShows(edited); }));
  OZQuickEditController& panel = *shownPanel();
  OZRefItemTable* rows = showReferenceTab(panel);
  ASSERT_TRUE(rows);
  ASSERT_TRUE(clickToEndOfField(*rows, Fields::kRating));
  ASSERT_TRUE(display->type(*window, u"***"));
  ASSERT_TRUE(display->pressKey(*window, u's', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return stored(edited, Fields::kRating) == L"60"; }))
      << storedUtf8(edited, Fields::kRating);
  step("3a-rated");
  const std::wstring authors = stored(edited, Fields::kAuthor);
  const std::wstring keywords = stored(edited, Fields::kKeywords);
  ASSERT_EQ(std::count(authors.begin(), authors.end(), L'\r'), 1)
      << storedUtf8(edited, Fields::kAuthor);
  ASSERT_EQ(std::count(keywords.begin(), keywords.end(), L'\r'), 2)
      << storedUtf8(edited, Fields::kKeywords);
  OZRefAutoCompleteText* authorField = clickToEndOfField(*rows, Fields::kAuthor);
  ASSERT_TRUE(authorField);
  ASSERT_TRUE(display->type(*window, u"\rFerreira, In\u00eas"));
  ASSERT_TRUE(display->runUntil([&] {
    return authorField->string().displayUtf8().ends_with("Ferreira, In\u00eas");
  })) << authorField->string().displayUtf8();
  OZRefAutoCompleteText* keywordsField = clickToEndOfField(*rows, Fields::kKeywords);
  ASSERT_TRUE(keywordsField);
  ASSERT_TRUE(display->type(*window, u"\rlagoons"));
  ASSERT_TRUE(display->runUntil([&] {
    return keywordsField->layoutLineRanges().size() == 4 &&
           keywordsField->string().displayUtf8().ends_with("lagoons");
  })) << keywordsField->string().displayUtf8();
  step("3b-typed");
  ASSERT_TRUE(display->pressKey(*window, u's', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] {
    return stored(edited, Fields::kAuthor) == authors + L"\rFerreira, In\u00eas" &&
           stored(edited, Fields::kKeywords) == keywords + L"\rlagoons";
  })) << storedUtf8(edited, Fields::kAuthor)
      << " / " << storedUtf8(edited, Fields::kKeywords);
  EXPECT_EQ(stored(edited, Fields::kRating), L"60");
  step("3c-saved");

  // 4. The quick search, clicked, and a place typed a letter at a time: each letter is
  // searched, the list narrows to the references of that place, and no alert comes.
  std::int64_t atThePlace = 0;
  for (std::int64_t row = 0; row < list().numberOfRows(); ++row)
    atThePlace += listTitle(row).find("Skerravik") != std::string::npos ? 1 : 0;
  ASSERT_GT(atThePlace, 0);
  auto* search = dynamic_cast<LibraryQuickSearchField*>(quickSearchField());
  ASSERT_TRUE(search);
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(*search, search->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == search; }));
  std::vector<std::int64_t> narrowing{list().numberOfRows()};
  for (char16_t key : std::u16string(kDailySearchWord)) {
    const std::u16string before = search->stringValue().units();
    ASSERT_TRUE(display->type(*window, std::u16string(1, key)));
    ASSERT_TRUE(display->runUntil([&] {
      const CSearchController* searching = list().quickSearchController();
      return search->stringValue().units() != before && !search->isSearchPending() && searching &&
             !searching->IsSearching();
    }));
    display->processEvents();
    EXPECT_TRUE(alerts.empty()) << "after \"" << search->stringValue().displayUtf8()
                                << "\": " << alerts.front();
    EXPECT_LE(list().numberOfRows(), narrowing.back()) << search->stringValue().displayUtf8();
    narrowing.push_back(list().numberOfRows());
  }
  EXPECT_EQ(narrowing.back(), atThePlace) << ::testing::PrintToString(narrowing);
  for (std::int64_t row = 0; row < list().numberOfRows(); ++row)
    EXPECT_NE(listTitle(row).find("Skerravik"), std::string::npos) << listTitle(row);
  step("4-searched");
  ASSERT_TRUE(display->type(*window, u"\x1b"));
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() == kDailyReferences - 1; }));

  // 5. "+" opens a second tab; a row clicked there is what the panel shows, and a title
  // edited there goes to that reference, not to the one the first tab selects.
  LibraryRecordList& firstTab = list();
  const std::string firstSelected = firstTab.selectedRefID();
  LibraryTabsController& tabs = *library->tabsController();
  pf::Button& plus = *tabs.addTabButton();
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(plus, plus.bounds())));
  ASSERT_TRUE(display->runUntil([&] {
    return tabs.tabCount() == 2 && &list() != &firstTab &&
           list().numberOfRows() == kDailyReferences - 1;
  }));
  std::int64_t other = 5;
  if (list().recordIDAtRow(other) == firstSelected) ++other;
  const std::string chosen = list().recordIDAtRow(other);
  ASSERT_TRUE(clickRow(other));
  ASSERT_TRUE(display->runUntil([&] { return panelShows(chosen); }))
      << "the panel shows " << (shownPanel() ? shownPanel()->recordID() : "nothing");
  EXPECT_EQ(shownPanel(), list().quickEditController());
  // The tab bar draws both tabs with their groups' names.
  LibrarySegmentControl& bar = *tabs.libraryTabsHeader();
  ASSERT_EQ(bar.segmentCount(), 2);
  for (long segment = 0; segment < 2; ++segment) {
    EXPECT_EQ(bar.labelForSegment(segment).displayUtf8(), "All References");
    const pf::Rect drawn = bar.frameForSegment(segment);
    EXPECT_TRUE(
        inkDrawnIn(bar, pf::Rect(drawn.minX(), drawn.minY(), drawn.width() / 2, drawn.height())))
        << "no label drawn on tab " << segment;
  }
  const std::wstring firstTitle = stored(firstSelected, Fields::kTitle);
  const std::wstring chosenTitle = stored(chosen, Fields::kTitle);
  OZQuickEditController& secondPanel = *shownPanel();
  OZRefItemTable* secondRows = showReferenceTab(secondPanel);
  ASSERT_TRUE(secondRows);
  OZRefAutoCompleteText* title = clickToEndOfField(*secondRows, Fields::kTitle);
  ASSERT_TRUE(title);
  ASSERT_TRUE(display->type(*window, u", revisited"));
  ASSERT_TRUE(display->runUntil([&] {
    return window->isDocumentEdited() && title->string().displayUtf8().ends_with(", revisited");
  }));
  // Changes not saved yet: the window's title is marked.
  EXPECT_TRUE(display->runUntil([&] {
    return display->shownTitle(*window).find('*') != std::string::npos;
  })) << display->shownTitle(*window);
  step("5-second-tab");

  // 6. File > Save: the edit is stored in the second tab's reference, and the mark leaves
  // the window's title.
  ASSERT_TRUE(display->clickMenuItem(*window, {"File", "Save"}));
  ASSERT_TRUE(display->runUntil([&] {
    return stored(chosen, Fields::kTitle) == chosenTitle + L", revisited";
  })) << storedUtf8(chosen, Fields::kTitle);
  EXPECT_EQ(stored(firstSelected, Fields::kTitle), firstTitle);
  EXPECT_TRUE(display->runUntil([&] {
    return !window->isDocumentEdited() &&
           display->shownTitle(*window).find('*') == std::string::npos;
  })) << display->shownTitle(*window);
  step("6-saved");

  // 7. A row double-clicked: the detail pane is open and the panel has the keyboard. Then,
  // with the panel on its Summary, another row chosen and References > Edit References: that
  // reference opens for editing in the panel's Reference tab, which has the keyboard.
  const auto panelEdits = [&](const std::string& id, long tab) {
    ListDetailLayoutController* detail = list().listDetailController();
    OZQuickEditController* shown = shownPanel();
    auto* focus = dynamic_cast<pf::View*>(window->firstResponder());
    return detail && detail->detailIsOpen() && shown && shown->recordID() == id &&
           shown->tab() == tab && focus && focus->isDescendantOf(*shown->view());
  };
  const std::int64_t doubleClicked = other + 2;
  const std::string doubleClickedID = list().recordIDAtRow(doubleClicked);
  ASSERT_TRUE(clickRow(doubleClicked));
  ASSERT_TRUE(display->runUntil([&] { return window->firstResponder() == list().table(); }));
  ASSERT_TRUE(display->doubleClick(*window, rowPoint(doubleClicked)));
  ASSERT_TRUE(display->runUntil([&] { return panelEdits(doubleClickedID, 1); }));
  step("7a-double-click");
  pf::SegmentedControl& panelTabs = *shownPanel()->referenceSegmentedCtrl();
  const pf::Rect summaryTab(0, 0, panelTabs.bounds().width() / 3, panelTabs.bounds().height());
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(panelTabs, summaryTab)));
  ASSERT_TRUE(display->runUntil([&] { return shownPanel()->tab() == 0; }));
  const std::int64_t chosenToEdit = doubleClicked + 1;
  const std::string chosenToEditID = list().recordIDAtRow(chosenToEdit);
  ASSERT_TRUE(clickRow(chosenToEdit));
  ASSERT_TRUE(display->runUntil(
      [&] { return window->firstResponder() == list().table() && panelShows(chosenToEditID); }));
  ASSERT_TRUE(display->clickMenuItem(*window, {"References", "Edit References"}));
  ASSERT_TRUE(display->runUntil([&] { return panelEdits(chosenToEditID, 1); }));
  step("7b-edit-references");

  // The first tab clicked in the tab bar: its list and its panel are shown again; the second
  // tab closed with its button.
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(bar, bar.frameForSegment(0))));
  ASSERT_TRUE(display->runUntil([&] {
    return tabs.selectedTabIndex() == 0 && &list() == &firstTab && panelShows(firstSelected);
  }));
  const pf::Rect closeSecond = LibrarySegmentControl::iconRectForFrame_andSize(
      bar.frameForSegment(1),
      pf::Size{LibrarySegmentControl::kCloseButtonSize, LibrarySegmentControl::kCloseButtonSize});
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(bar, closeSecond)));
  ASSERT_TRUE(display->runUntil([&] { return tabs.tabCount() == 1 && &list() == &firstTab; }));
  // The window's preview pane previews the shown tab's reference, whatever became of the
  // other tab's.
  const std::string firstShownTitle = storedUtf8(firstSelected, Fields::kTitle);
  EXPECT_TRUE(display->runUntil([&] {
    return previewText().find(firstShownTitle) != std::string::npos;
  })) << "the preview shows \""
      << previewText() << "\" for " << firstShownTitle;
  ASSERT_TRUE(previewPane());
  EXPECT_TRUE(inkDrawnIn(*previewPane(), previewPane()->bounds())) << "the preview is not drawn";
  step("8-first-tab");
  EXPECT_TRUE(alerts.empty()) << ::testing::PrintToString(alerts);
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
