// A person's session on a real display (the process's own Xvfb), every step given as a
// person gives it, through the toolkit: mouse clicks on the menu bar, its menus and the
// list's rows and the panel beside them, keys typed into the reference's title, and the file
// dialogs answered by typing a path. What it leaves is checked where a user would find it: the
// library reopened through the engine, and the bibliography file.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Controllers/IClipSource.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/OZApplication.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Groups/GroupsPaneController.h"
#include "app/library/Window/Groups/GroupsView.h"
#include "app/library/Window/Layout/ListDetailLayoutController.h"
#include "app/library/Window/List/InitRecordListHelpers.h"
#include "app/library/Window/List/LibraryQuickSearchField.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/OZLibraryHeaderView.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/preferences/Window/PreferencesController.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/SampleLibrary.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/program/tests/ProgramTestSupport.h"
#include "app/references/Window/Fields/OZLinkToPdfItemView.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Fields/OZRefPdfLinksCell.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "app/styles/StyleMgrFactory.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/Event.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/Timer.h"
#include "pf/qt/Display.h"
#include "pf/qt/VirtualDisplay.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Application.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TableView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;
using HVServices::Fields;

constexpr const char* kImportedTitle = "Sediment budgets of tidal inlets";
constexpr const char* kEditedTitle = "Sediment budgets of tidal inlets revisited";

std::string TitleOf(HVServices::IDatabase* db, const std::string& id) {
  OZRecord record;
  LoadXML(db, id.c_str(), record);
  return pf::String::fromWide(record.GetField(Fields::kTitle).text)
      .value_or(pf::String())
      .utf8()
      .value_or("");
}

bool LibraryHoldsTitle(HVServices::IDatabase* db, const std::string& title) {
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  if (db->GetAllRecords(all.Out()) != 0) return false;
  for (std::int64_t i = 0; i < all->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (all->GetRecordKey(i, key.Out()) == 0 && key && TitleOf(db, key->c_str()) == title)
      return true;
  }
  return false;
}

std::size_t CountTitled(HVServices::IDatabase* db, const std::string& title) {
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  if (db->GetAllRecords(all.Out()) != 0) return 0;
  std::size_t n = 0;
  for (std::int64_t i = 0; i < all->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (all->GetRecordKey(i, key.Out()) == 0 && key && TitleOf(db, key->c_str()) == title) ++n;
  }
  return n;
}

class SessionOnScreen : public apptest::OnScreenTest {
 protected:
  // The test opens the library itself, as a person does.
  SessionOnScreen() : OnScreenTest("Session.ozk", false) {}

  void prepare() override {
    risPath = home.path() / "inlets.ris";
    std::ofstream(risPath) << "TY  - JOUR\nAU  - Marchetti, Lucia\nTI  - " << kImportedTitle
                           << "\nT2  - Estuarine Science\nPY  - 2018\nVL  - 41\nSP  - 77\n"
                              "EP  - 95\nER  - \n";
    InitRecordListHelpers();
    // The output style this person chose for exports before.
    StyleMgrFactory::shared().addToFavorites(pf::String(u"APA 7th"));
    ASSERT_TRUE(Refloom::ApplicationUserDefaults().setString("ExportStyle", "APA 7th"));
  }

  // The dialogs of the session are answered as a person answers them; every other one is
  // noted and closed.
  void beforeLaunch() override {
    every(0.05, [this] { answerDialog(); });
  }

  void openTheLibrary() {
    setup.application->openFiles({pf::String::literal(libraryPath.string())});
    setup.application->finishLaunching();
    ASSERT_TRUE(display->runUntil(
        [&] {
          library = apptest::FirstOpenLibrary();
          return library && library->windowForSheet() &&
                 display->isShown(*library->windowForSheet()) && library->libraryRecordList() &&
                 library->libraryRecordList()->numberOfRows() > 1;
        },
        30));
  }

  // A double click at a row of the list opens its reference (id) in the panel beside the
  // list; a click on the panel's Reference tab shows its fields.
  void openInPanel(pf::Window& target, LibraryRecordList& list, pf::Point row,
                   const std::string& id, OZQuickEditController*& opened) {
    ASSERT_TRUE(display->doubleClick(target, row));
    OZQuickEditController& panel = *list.quickEditController();
    ListDetailLayoutController* detail = list.listDetailController();
    ASSERT_TRUE(detail);
    ASSERT_TRUE(display->runUntil([&] {
      return detail->detailIsOpen() && panel.recordID() == id && panel.view()->window();
    }));
    pf::SegmentedControl& tabs = *panel.referenceSegmentedCtrl();
    const pf::Rect referenceTab(tabs.bounds().width() / 3, 0, tabs.bounds().width() / 3,
                                tabs.bounds().height());
    ASSERT_TRUE(display->click(target, apptest::CentreInWindow(tabs, referenceTab)));
    ASSERT_TRUE(display->runUntil([&] { return panel.tab() == 1; }));
    opened = &panel;
  }
  void answerDialog() {
    const std::optional<std::string> text = display->dialogText();
    if (!text) return;
    if (*text == "Import" && !importFile.empty()) {
      if (display->chooseFileInDialog(importFile.string())) importFile.clear();
    } else if (*text == "Export File Name" && !exportFile.empty()) {
      if (display->chooseFileInDialog(exportFile.string())) exportFile.clear();
    } else if (std::find(otherDialogs.begin(), otherDialogs.end(), *text) == otherDialogs.end()) {
      otherDialogs.push_back(*text);
      (void)(display->clickDialogButton("OK") || display->clickDialogButton("Cancel"));
    }
  }

  std::string shownTitles() const {
    LibraryRecordList* list = library->libraryRecordList();
    Ovalith::CBasePtr<HVServices::IDatabase> db = library->getUserDatabase();
    std::string all;
    for (std::int64_t row = 0; list && db && row < list->numberOfRows(); ++row)
      all += "[" + TitleOf(db.get(), list->recordIDAtRow(row)) + "] ";
    return all;
  }

  // The row of the shown list whose reference has that title, -1 when none has.
  long rowTitled(const std::string& title) const {
    LibraryRecordList* list = library->libraryRecordList();
    Ovalith::CBasePtr<HVServices::IDatabase> db = library->getUserDatabase();
    for (std::int64_t row = 0; list && db && row < list->numberOfRows(); ++row)
      if (TitleOf(db.get(), list->recordIDAtRow(row)) == title) return long(row);
    return -1;
  }

  fs::path risPath;
  fs::path importFile;
  fs::path exportFile;
  std::vector<std::string> otherDialogs;
};

TEST_F(SessionOnScreen, ImportFindEditSaveAndWriteABibliographyWithTheMouseAndKeys) {
  ASSERT_NO_FATAL_FAILURE(openTheLibrary());
  pf::Window& libraryWindow = *library->windowForSheet();
  const std::int64_t before = library->getUserDatabase()->GetRecordCount();

  // Import a RIS file from the File menu: the file dialog is answered with its path.
  importFile = risPath;
  ASSERT_TRUE(display->clickMenuItem(libraryWindow, {"File", "Import..."}));
  ASSERT_TRUE(display->runUntil(
      [&] { return library->getUserDatabase()->GetRecordCount() == before + 1; }, 30))
      << "dialogs: " << ::testing::PrintToString(otherDialogs);
  EXPECT_TRUE(importFile.empty());
  EXPECT_TRUE(LibraryHoldsTitle(library->getUserDatabase().get(), kImportedTitle));
  LibraryRecordList& list = *library->libraryRecordList();
  pf::TableView& table = *list.table();
  // The window shows what was imported.
  ASSERT_TRUE(display->runUntil([&] {
    return list.numberOfRows() == 1 && rowTitled(kImportedTitle) == 0;
  })) << shownTitles();

  // The imported reference found by the quick search: words typed into its field, Return,
  // and its row, clicked, is the selection.
  pf::View* quickSearch = nullptr;
  libraryWindow.contentView()->visit([&](pf::View& v) {
    if (!quickSearch && v.identifier() == LibraryQuickSearchField::kIdentifier) quickSearch = &v;
  });
  ASSERT_TRUE(quickSearch);
  ASSERT_TRUE(
      display->click(libraryWindow, apptest::CentreInWindow(*quickSearch, quickSearch->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return libraryWindow.firstResponder() == quickSearch; }));
  ASSERT_TRUE(display->type(libraryWindow, u"sediment inlets\r"));
  ASSERT_TRUE(display->runUntil([&] { return list.highlightSearchTerms(); }));
  ASSERT_TRUE(display->runUntil([&] {
    return list.numberOfRows() == 1 && rowTitled(kImportedTitle) == 0;
  })) << shownTitles();
  ASSERT_TRUE(display->click(libraryWindow, apptest::CentreInWindow(table, table.rectOfRow(0))));
  ASSERT_TRUE(
      display->runUntil([&] { return list.selectedRows() == std::vector<std::int64_t>{0}; }));
  // The imported reference, double-clicked in the list, opens in the panel beside it: its
  // Reference tab, clicked, shows its fields; a click into its title, the words typed at
  // the title's end, and Command-S stores them into the library.
  const std::string imported = list.recordIDAtRow(0);
  ASSERT_FALSE(imported.empty());
  OZQuickEditController* opened = nullptr;
  ASSERT_NO_FATAL_FAILURE(openInPanel(
      libraryWindow, list, apptest::CentreInWindow(table, table.rectOfRow(0)), imported, opened));
  OZQuickEditController& panel = *opened;
  OZRefItemTable& fields = *panel.altReferenceViewController()->refsDetail();
  const std::int64_t titleRow = fields.RowIDforFieldID(Fields::kTitle);
  ASSERT_GE(titleRow, 0);
  OZRefAutoCompleteText* title = fields.cellAt(titleRow)->editor();
  ASSERT_TRUE(title);
  EXPECT_EQ(title->string().displayUtf8(), kImportedTitle);
  ASSERT_TRUE(display->click(libraryWindow, apptest::CentreInWindow(*title, title->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return libraryWindow.firstResponder() == title; }));
  constexpr char16_t kDownArrow = 0xF701;
  ASSERT_TRUE(display->pressKey(libraryWindow, kDownArrow, 0));
  ASSERT_TRUE(display->type(libraryWindow, u" revisited"));
  ASSERT_TRUE(display->runUntil([&] { return title->string().displayUtf8() == kEditedTitle; }))
      << title->string().displayUtf8();
  ASSERT_TRUE(display->pressKey(libraryWindow, u's', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil(
      [&] { return TitleOf(library->getUserDatabase().get(), imported) == kEditedTitle; }));
  EXPECT_FALSE(panel.recordEdited());
  const fs::path editedShot = apptest::ScreenshotPath("session-edit.png");
  EXPECT_TRUE(display->writeScreenshot(libraryWindow, editedShot.string()));

  // Escape in the field ends the search, and the import's group is shown again; a click on
  // All References in the groups pane shows the whole library.
  ASSERT_TRUE(
      display->click(libraryWindow, apptest::CentreInWindow(*quickSearch, quickSearch->bounds())));
  ASSERT_TRUE(display->runUntil([&] { return libraryWindow.firstResponder() == quickSearch; }));
  ASSERT_TRUE(display->type(libraryWindow, u"\x1b"));
  ASSERT_TRUE(display->runUntil([&] { return !list.highlightSearchTerms(); }));
  GroupsPaneController* pane = library->groupsViewController();
  ASSERT_TRUE(pane);
  GroupsView* outline = nullptr;
  libraryWindow.contentView()->visit([&](pf::View& v) {
    if (!outline) outline = dynamic_cast<GroupsView*>(&v);
  });
  ASSERT_TRUE(outline);
  long allReferences = -1;
  for (long row = 0; row < pane->rowCount() && allReferences < 0; ++row)
    if (pane->rowText(row).rfind(L"All References", 0) == 0) allReferences = row;
  ASSERT_GE(allReferences, 0) << pane->dumpRows();
  ASSERT_TRUE(display->click(libraryWindow,
                             apptest::CentreInWindow(*outline, outline->rectOfRow(allReferences))));
  ASSERT_TRUE(display->runUntil([&] { return list.numberOfRows() == before + 1; }))
      << shownTitles();

  // Back in the list, write the bibliography of the edited reference to a file: its row,
  // clicked, is what the bibliography holds.
  long edited = -1;
  ASSERT_TRUE(display->runUntil([&] { return (edited = rowTitled(kEditedTitle)) >= 0; }))
      << shownTitles();
  // The list scrolled to the row first, as a person scrolls to it.
  table.scrollRowToVisible(edited);
  ASSERT_TRUE(
      display->click(libraryWindow, apptest::CentreInWindow(table, table.rectOfRow(edited))));
  ASSERT_TRUE(display->runUntil([&] {
    return pf::Application::shared().keyWindow() == &libraryWindow &&
           libraryWindow.firstResponder() == &table &&
           library->libraryRecordList()->selectedRows() == std::vector<std::int64_t>{edited};
  }));
  const fs::path bibliography = home.path() / "Inlets bibliography.txt";
  exportFile = bibliography;
  ASSERT_TRUE(display->clickMenuItem(libraryWindow, {"File", "Export..."}));
  ASSERT_TRUE(display->runUntil([&] { return fs::exists(bibliography); }, 30))
      << "dialogs: " << ::testing::PrintToString(otherDialogs);
  EXPECT_NE(pf::test::readFile(bibliography).find(kEditedTitle), std::string::npos)
      << pf::test::readFile(bibliography);
  const fs::path listShot = apptest::ScreenshotPath("session-list.png");
  EXPECT_TRUE(display->writeScreenshot(libraryWindow, listShot.string()));

  // The library on disk holds the change once it is closed and opened again.
  setup.application->terminate();
  display->processEvents();
  Ovalith::CBasePtr<HVServices::IDatabase> reopened;
  ASSERT_EQ(GetDatabaseService()->OpenDatabase(libraryPath.string().c_str(), 0, reopened.Out()), 0);
  EXPECT_EQ(reopened->GetRecordCount(), before + 1);
  EXPECT_EQ(TitleOf(reopened.get(), imported), kEditedTitle);
  EXPECT_FALSE(LibraryHoldsTitle(reopened.get(), kImportedTitle));
  (void)reopened->Close();
}

TEST_F(SessionOnScreen, AClickOnAColumnTitleSortsTheListAndItsMarksArePictures) {
  // The read marks in the first column, as the Display Fields preferences put them there.
  std::vector<HVServices::FieldID> fields;
  std::vector<std::wstring> headings;
  PreferencesController::getDefaultDisplayFields_headings(fields, headings);
  fields[0] = Fields::kRead;
  PreferencesController::setDisplayFields_headings(fields, headings);
  ASSERT_NO_FATAL_FAILURE(openTheLibrary());
  pf::Window& libraryWindow = *library->windowForSheet();
  LibraryRecordList& list = *library->libraryRecordList();
  pf::TableView& table = *list.table();
  ASSERT_TRUE(list.headerView());
  long titleColumn = -1, readColumn = -1;
  for (long c = 0; c < table.numberOfColumns(); ++c) {
    const std::string& id = table.tableColumns()[std::size_t(c)]->identifier();
    if (id == std::to_string(Fields::kTitle)) titleColumn = c;
    if (id == std::to_string(Fields::kRead)) readColumn = c;
  }
  ASSERT_GE(titleColumn, 0);
  ASSERT_GE(readColumn, 0);

  // The title's column header, clicked: the list is in the order of its titles, and the
  // header says so.
  const pf::Rect column = table.rectOfColumn(titleColumn);
  const pf::Point onTitle = apptest::NearStartInWindow(
      *list.headerView(), pf::Rect(column.minX(), 0, column.width(), 16));
  ASSERT_TRUE(display->click(libraryWindow, onTitle));
  ASSERT_TRUE(display->runUntil([&] {
    return !table.tableColumns()[std::size_t(titleColumn)]->indicatorImageName().empty();
  }));
  Ovalith::CBasePtr<HVServices::IDatabase> db = library->getUserDatabase();
  std::vector<std::string> titles;
  for (std::int64_t row = 0; row < list.numberOfRows(); ++row)
    titles.push_back(TitleOf(db.get(), list.recordIDAtRow(row)));
  const bool ascending = table.tableColumns()[std::size_t(titleColumn)]->indicatorImageName() ==
                         "NSAscendingSortIndicator";
  std::vector<std::string> sorted = titles;
  std::sort(sorted.begin(), sorted.end(),
            [&](const std::string& a, const std::string& b) { return ascending ? a < b : b < a; });
  EXPECT_EQ(titles, sorted);

  // The read marks are pictures: a row's mark is the unread dot's blue, not its name.
  ASSERT_GT(list.numberOfRows(), 2);
  table.deselectAll();
  const pf::Rect mark = table.frameOfCellAtColumn_row(readColumn, 1);
  const auto shown = display->shownColorAt(
      libraryWindow, apptest::CentreInWindow(
                         table, pf::Rect(mark.minX(), mark.minY(), mark.width(), mark.height())));
  ASSERT_TRUE(shown);
  EXPECT_GT(*shown & 0xFF, 0xC0u) << std::hex << *shown;
  EXPECT_LT(*shown >> 16, 0x80u) << std::hex << *shown;

  const fs::path png = apptest::ScreenshotPath("library-list-sorted.png");
  EXPECT_TRUE(display->writeScreenshot(libraryWindow, png.string()));
}

TEST_F(SessionOnScreen, FilesDropOntoAReferenceAndReferencesDragToAnotherLibrary) {
  const fs::path otherPath = home.path() / "Other.ozk";
  std::string error;
  ASSERT_GT(Refloom::MakeSampleLibrary(otherPath, error), 1) << error;
  ASSERT_NO_FATAL_FAILURE(openTheLibrary());
  setup.application->openFiles({pf::String::literal(otherPath.string())});
  LibraryDocument* other = nullptr;
  ASSERT_TRUE(display->runUntil(
      [&] {
        for (const auto& doc : pf::DocumentController::shared().documents())
          if (auto* lib = dynamic_cast<LibraryDocument*>(doc.get()); lib && lib != library)
            other = lib;
        return other && other->windowForSheet() && display->isShown(*other->windowForSheet()) &&
               other->libraryRecordList() && other->libraryRecordList()->numberOfRows() > 1;
      },
      30));
  // One above the other on the screen (the windows are too wide to stand side by side),
  // so that neither covers the other's list.
  pf::Window& libraryWindow = *library->windowForSheet();
  pf::Window& otherWindow = *other->windowForSheet();
  libraryWindow.setFrame(pf::Rect{0, 470, 1035, 430});
  otherWindow.setFrame(pf::Rect{405, 0, 1035, 430});
  ASSERT_TRUE(display->runUntil([&] {
    const auto a = display->shownContentRect(libraryWindow),
               b = display->shownContentRect(otherWindow);
    return a && b && a->maxY() <= b->minY();
  }));
  LibraryRecordList& list = *library->libraryRecordList();
  pf::TableView& table = *list.table();
  long titleColumn = -1;
  for (long c = 0; c < table.numberOfColumns(); ++c)
    if (table.tableColumns()[std::size_t(c)]->identifier() == std::to_string(Fields::kTitle))
      titleColumn = c;
  ASSERT_GE(titleColumn, 0);
  auto titleCellOf = [&](pf::TableView& t, long row) {
    return apptest::NearStartInWindow(t, t.frameOfCellAtColumn_row(titleColumn, row));
  };
  Ovalith::CBasePtr<HVServices::IDatabase> db = library->getUserDatabase();

  // A PDF and a RIS file from a file manager, dropped on the second row: both are attached
  // to its reference, copied into the library's data folder, and the library is saved.
  const fs::path pdf = home.path() / "Dropped paper.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n% dropped\n";
  const std::string target = list.recordIDAtRow(1);
  ASSERT_TRUE(display->dropFromOutside(libraryWindow, titleCellOf(table, 1),
                                       {pdf.string(), risPath.string()}));
  auto attachmentsOf = [&](const std::string& id) {
    OZRecord record;
    LoadXML(db.get(), id.c_str(), record);
    return pf::String::fromWide(record.GetField(Fields::kFileAttachments).text)
        .value_or(pf::String())
        .utf8()
        .value_or("");
  };
  const std::string links = attachmentsOf(target);
  EXPECT_NE(links.find("Dropped paper.pdf"), std::string::npos) << links;
  EXPECT_NE(links.find("inlets.ris"), std::string::npos) << links;
  std::size_t stored = 0;
  for (const auto& entry :
       fs::recursive_directory_iterator(apptest::DataFolderOf(db.get()) / "PDF"))
    stored += entry.path().filename() == "Dropped paper.pdf" ? 1 : 0;
  EXPECT_EQ(stored, 1u);
  EXPECT_TRUE(attachmentsOf(list.recordIDAtRow(0)).find("Dropped paper.pdf") == std::string::npos);

  // A file dropped on the attachments of the first reference in the panel beside the list
  // is shown there, and kept with the panel's save.
  const std::string first = list.recordIDAtRow(0);
  OZQuickEditController* opened = nullptr;
  ASSERT_NO_FATAL_FAILURE(openInPanel(libraryWindow, list, titleCellOf(table, 0), first, opened));
  OZQuickEditController& panel = *opened;
  OZRefItemTable& fields = *panel.altReferenceViewController()->refsDetail();
  const std::int64_t filesRow = fields.RowIDforFieldID(Fields::kFileAttachments);
  ASSERT_GE(filesRow, 0);
  auto* filesCell = dynamic_cast<OZRefPdfLinksCell*>(fields.cellAt(filesRow));
  ASSERT_TRUE(filesCell && filesCell->grid());
  OZLinkToPdfItemView& grid = *filesCell->grid();
  // Scrolled into sight first, as a person scrolls to it.
  for (pf::View* v = grid.superview(); v; v = v->superview())
    if (auto* clip = dynamic_cast<pf::ClipView*>(v)) {
      const pf::Point top = grid.convertPointTo(pf::Point{0, 0}, clip->documentView());
      (void)clip->scrollRectToVisible(
          pf::Rect(top.x, top.y, grid.bounds().width(), grid.bounds().height()));
      break;
    }
  const std::size_t shownBefore = grid.count();
  const fs::path figure = home.path() / "Panel notes.pdf";
  std::ofstream(figure) << "%PDF-1.4\n% notes\n";
  ASSERT_TRUE(display->dropFromOutside(libraryWindow, apptest::CentreInWindow(grid, grid.bounds()),
                                       {figure.string()}));
  EXPECT_EQ(grid.count(), shownBefore + 1);
  EXPECT_TRUE(panel.recordEdited());
  ASSERT_TRUE(display->click(libraryWindow, apptest::CentreInWindow(grid, grid.bounds())));
  ASSERT_TRUE(display->pressKey(libraryWindow, u's', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] {
    return attachmentsOf(first).find("Panel notes.pdf") != std::string::npos;
  })) << attachmentsOf(first);

  // The third row dragged to the other library's list: the reference is copied there, and
  // the first library keeps it.
  Ovalith::CBasePtr<HVServices::IDatabase> otherDb = other->getUserDatabase();
  const std::string dragged = TitleOf(db.get(), list.recordIDAtRow(2));
  const std::int64_t before = db->GetRecordCount();
  const std::int64_t otherBefore = otherDb->GetRecordCount();
  const std::size_t copiesBefore = CountTitled(otherDb.get(), dragged);
  pf::TableView& otherTable = *other->libraryRecordList()->table();
  ASSERT_TRUE(display->dragBetween(libraryWindow, titleCellOf(table, 2), otherWindow,
                                   titleCellOf(otherTable, 0)));
  EXPECT_EQ(list.selectedRows(), std::vector<std::int64_t>{2}) << "the dragged row is selected";
  EXPECT_EQ(otherDb->GetRecordCount(), otherBefore + 1);
  EXPECT_EQ(CountTitled(otherDb.get(), dragged), copiesBefore + 1) << dragged;
  EXPECT_EQ(db->GetRecordCount(), before);
  // Dropped back on its own list, nothing moves.
  EXPECT_FALSE(display->dragBetween(libraryWindow, titleCellOf(table, 2), libraryWindow,
                                    titleCellOf(table, 0)));
  EXPECT_EQ(db->GetRecordCount(), before);

  const fs::path png = apptest::ScreenshotPath("library-after-drop.png");
  EXPECT_TRUE(display->writeScreenshot(otherWindow, png.string()));
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
