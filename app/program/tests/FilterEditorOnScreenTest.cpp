// The filter editor on a real display (the process's own Xvfb): the RIS filter opened from
// the filter manager (a double click on its row), its record start tag and one field mapping
// changed on their pages, saved as a new filter through File > Save As... (a shipped filter is
// never saved in place), marked a favourite in the manager, and a file written in that
// dialect imported with it through File > Import...: the references come in with the mapped
// field. Leaves screenshots under test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "HVServices/FieldIds.h"
#include "app/content/Window/ContentManagerConntroller.h"
#include "app/content/Window/ContentManagerFactory.h"
#include "app/content/Window/Editors/ContentEditorDocument.h"
#include "app/content/Window/Editors/FilterEditorPages.h"
#include "app/content/Window/Editors/OZFilterEditorController.h"
#include "app/content/Window/FilterDocumentFactory.h"
#include "app/content/Window/StyleTableDataSource.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/Window/Dialogs/SaveAsController.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/qt/Display.h"
#include "pf/ui/Application.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/TableView.h"
#include "pf/ui/Window.h"

namespace {

namespace fs = std::filesystem;
using HVServices::Fields;

class FilterEditorOnScreen : public apptest::OnScreenTest {
 protected:
  FilterEditorOnScreen() : OnScreenTest("Dialect.ozk") {}

  void beforeLaunch() override {
    every(0.05, [this] {
      pf::Window* modal = pf::Application::shared().modalWindow();
      if (onModal && modal && !display->dialogText() && display->isShown(*modal)) {
        auto step = std::move(onModal);
        onModal = nullptr;
        step(*modal);
      } else if (onDialog && display->dialogText()) {
        if (onDialog()) onDialog = nullptr;
      }
    });
  }

  FilterEditorDocument* openEditor() const {
    for (const auto& doc : pf::DocumentController::shared().documents())
      if (auto* filter = dynamic_cast<FilterEditorDocument*>(doc.get())) return filter;
    return nullptr;
  }

  // A row of the editor's outline clicked on the screen, and its page shown.
  void showPage(pf::Window& editor, OZFilterEditorController& controller, long index) {
    pf::OutlineView& outline = *controller.filterEditOutlineView();
    long row = -1;
    for (long r = 0; r < outline.numberOfRows(); ++r)
      if (auto* item = dynamic_cast<FilterTreeItem*>(outline.itemAtRow(r));
          item && item->index == index)
        row = r;
    ASSERT_GE(row, 0) << index;
    ASSERT_TRUE(display->click(editor, apptest::CentreInWindow(outline, outline.rectOfRow(row))));
    ASSERT_TRUE(display->runUntil([&] { return controller.currentIndex() == index; })) << index;
  }

  // A text field clicked, all of it selected, and the text typed over it.
  void typeInto(pf::Window& w, pf::TextField& field, const std::u16string& text) {
    ASSERT_TRUE(display->click(w, apptest::CentreInWindow(field, field.bounds())));
    ASSERT_TRUE(display->runUntil([&] { return w.firstResponder() == &field; }));
    field.selectAll(nullptr);
    ASSERT_TRUE(display->type(w, text));
    ASSERT_TRUE(display->runUntil([&] { return field.stringValue() == pf::String(text); }))
        << field.stringValue().displayUtf8();
  }

  std::function<void(pf::Window&)> onModal;
  std::function<bool()> onDialog;
};

TEST_F(FilterEditorOnScreen, ACopyOfRISWithItsOwnStartTagAndMappingImportsItsDialect) {
  // Tools > Open Filter Manager: RIS selected, and Edit.
  ASSERT_TRUE(display->clickMenuItem(*window, {"Tools", "Open Filter Manager"}));
  ContentManagerConntroller* manager = nullptr;
  ASSERT_TRUE(display->runUntil([&] {
    manager = ContentManagerFactory::shared().manager(ContentDataMode::kFilters);
    return manager && manager->window() && display->isShown(*manager->window());
  }));
  pf::Window& managerWindow = *manager->window();
  ASSERT_TRUE(display->runUntil([&] { return managerWindow.isKeyWindow(); }));
  pf::TableView& files = *manager->contentTableView();
  const long ris = manager->dataSource().indexFromName(L"RIS");
  ASSERT_GE(ris, 0);
  files.scrollRowToVisible(ris);
  const pf::Point risRow = apptest::CentreInWindow(files, files.frameOfCellAtColumn_row(1, ris));
  ASSERT_TRUE(display->click(managerWindow, risRow));
  ASSERT_TRUE(display->runUntil([&] { return manager->editButton()->isEnabled(); }));
  // A double click on the row edits it, as Edit does.
  ASSERT_TRUE(display->doubleClick(managerWindow, risRow));
  ASSERT_TRUE(display->runUntil([&] {
    FilterEditorDocument* doc = openEditor();
    return doc && doc->windowForSheet() && display->isShown(*doc->windowForSheet());
  }));
  FilterEditorDocument& doc = *openEditor();
  EXPECT_TRUE(doc.IsBuiltInFilter());
  pf::Window& editor = *doc.windowForSheet();
  auto& controller = dynamic_cast<OZFilterEditorController&>(*doc.windowControllers().front());
  ASSERT_TRUE(display->runUntil([&] { return editor.isKeyWindow(); }));
  shot(editor, "filter-editor-about.png");

  // Record Layout: records of the dialect begin with "RS  - " and end with "ER  - ".
  ASSERT_NO_FATAL_FAILURE(showPage(editor, controller, 8));
  auto& layout = dynamic_cast<FilterRecLayoutPage&>(*controller.currentPanel());
  EXPECT_EQ(layout.m_layoutOption->selectedRow(), 2);
  ASSERT_NO_FATAL_FAILURE(typeInto(editor, *layout.m_strLayoutFirstTag, u"RS  - "));
  EXPECT_TRUE(doc.isDocumentEdited());
  shot(editor, "filter-editor-record-layout.png");

  // Templates: the generic type's "N1  - " read into Research Notes.
  ASSERT_NO_FATAL_FAILURE(showPage(editor, controller, 1));
  auto& templates = dynamic_cast<FilterTemplates&>(*controller.currentPanel());
  EXPECT_EQ(templates.m_refTypePopUp->titleOfSelectedItem().displayUtf8(), "Generic");
  long notes = -1;
  for (long row = 0; row < static_cast<long>(templates.m_columns[0].size()); ++row)
    if (templates.tagEntryAtIndex(row) == pf::String(u"N1  - ")) notes = row;
  ASSERT_GE(notes, 0);
  FilterGridTable& grid = *templates.m_tableTemplates;
  grid.scrollRowToVisible(notes);
  ASSERT_TRUE(display->click(
      editor, apptest::CentreInWindow(grid, grid.frameOfCellAtColumn_row(1, notes))));
  ASSERT_TRUE(display->runUntil([&] { return grid.currentEditor() && grid.editedRow() == notes; }));
  pf::TextView& cell = *grid.currentEditor();
  EXPECT_EQ(cell.string(), pf::String(u"{Notes}"));
  EXPECT_TRUE(templates.m_btnInsertField->isEnabled());
  cell.setSelectedRange(pf::Range{0, cell.string().length()});
  ASSERT_TRUE(display->type(editor, u"{Research Notes}"));
  ASSERT_TRUE(display->runUntil([&] { return cell.string() == pf::String(u"{Research Notes}"); }));
  shot(editor, "filter-editor-templates.png");
  ASSERT_TRUE(display->pressKey(editor, u'\t', 0));
  ASSERT_TRUE(display->runUntil([&] { return grid.editedRow() < 0; }));
  EXPECT_EQ(templates.fieldEntryAtIndex(notes), pf::String(u"{Research Notes}"));

  // A shipped filter is never saved in place: Save is off, Save As... names a new one.
  const fs::path copy = fs::path(pf::wideToUtf8Replacing(
                            static_cast<const wchar_t*>(Common::Preferences::strFiltersFolder))) /
                        "RIS Dialect.ozf";
  fs::remove(copy);
  bool named = false;
  onModal = [&](pf::Window& dialog) {
    auto* sheet = dynamic_cast<SaveAsController*>(dialog.windowController());
    ASSERT_TRUE(sheet);
    ASSERT_NO_FATAL_FAILURE(typeInto(dialog, *sheet->fileNameField.get(), u"RIS Dialect"));
    shot(dialog, "filter-editor-save-as.png");
    pf::Button& ok = *sheet->okButton.get();
    ASSERT_TRUE(display->click(dialog, apptest::CentreInWindow(ok, ok.bounds())));
    named = true;
  };
  ASSERT_TRUE(display->clickMenuItem(editor, {"File", "Save As..."}));
  ASSERT_TRUE(
      display->runUntil([&] { return named && fs::exists(copy) && !doc.isDocumentEdited(); }, 20));
  EXPECT_EQ(fs::path(doc.fileName().displayUtf8()), copy);
  EXPECT_EQ(editor.title().displayUtf8(), "RIS Dialect.ozf");

  // The manager lists the new filter at once; its mark makes it a favourite.
  ASSERT_TRUE(
      display->runUntil([&] { return manager->dataSource().indexFromName(L"RIS Dialect") >= 0; }));
  const long dialect = manager->dataSource().indexFromName(L"RIS Dialect");
  files.scrollRowToVisible(dialect);
  managerWindow.makeKeyAndOrderFront();
  ASSERT_TRUE(display->runUntil([&] { return managerWindow.isKeyWindow(); }));
  ASSERT_TRUE(display->click(
      managerWindow, apptest::CentreInWindow(files, files.frameOfCellAtColumn_row(0, dialect))));
  const auto favourites = [] { return FilterDocumentFactory::shared().getFavorites(); };
  ASSERT_TRUE(display->runUntil([&] {
    const auto all = favourites();
    return std::find(all.begin(), all.end(), pf::String(u"RIS Dialect")) != all.end();
  }));
  shot(managerWindow, "filter-manager-dialect-marked.png");
  managerWindow.orderOut();

  // A file in the dialect, imported with the new filter chosen in the Import dialog.
  const fs::path dialectFile = home.path() / "Saltmarsh survey.txt";
  {
    std::ofstream out(dialectFile, std::ios::binary);
    out << "RS  - \nAU  - Okonkwo, Adaeze\nTI  - Salt and sediment in tidal creeks\n"
           "PY  - 2021\nN1  - Sampled at low water\nER  - \n\n"
           "RS  - \nAU  - Lindqvist, Maja\nTI  - Reed beds of the northern shore\n"
           "PY  - 2019\nN1  - Winter survey\nER  - \n";
  }
  const std::int64_t before = library->getRecordCount();
  std::string chosenFilter = "RIS Dialect";
  bool imported = false;
  onDialog = [&] {
    pf::Window* panel = display->dialogAccessoryWindow();
    if (!panel) return false;
    const pf::String choice = pf::String::fromUtf8(chosenFilter).value();
    pf::PopUpButton* options = nullptr;
    panel->contentView()->visit([&](pf::View& v) {
      auto* p = dynamic_cast<pf::PopUpButton*>(&v);
      if (!options && p && p->indexOfItemWithTitle(choice) >= 0) options = p;
    });
    if (!options) return false;
    if (options->titleOfSelectedItem() != choice) {
      if (display->contextMenuTitles().empty())
        (void)display->click(*panel, apptest::CentreInWindow(*options, options->bounds()));
      else
        (void)display->chooseContextMenuItem(chosenFilter);
      return false;
    }
    EXPECT_TRUE(display->writeDialogScreenshot(
        apptest::ScreenshotPath("filter-import-with-dialect.png").string()));
    imported = display->chooseFileInDialog(dialectFile.string());
    return imported;
  };
  window->makeKeyAndOrderFront();
  ASSERT_TRUE(display->runUntil([&] { return window->isKeyWindow(); }));
  ASSERT_TRUE(display->clickMenuItem(*window, {"File", "Import..."}));
  ASSERT_TRUE(
      display->runUntil([&] { return imported && library->getRecordCount() == before + 2; }, 30))
      << library->getRecordCount() << " in the library, " << before << " before";
  ASSERT_TRUE(display->runUntil([&] { return list().numberOfRows() >= 2; }));
  // The references carry the mapped field, and nothing in the field the RIS filter uses.
  std::vector<std::wstring> researchNotes, plainNotes;
  for (long row = 0; row < list().numberOfRows(); ++row) {
    const std::wstring title = list().cellAt(row, Fields::kTitle).text;
    if (title.find(L"tidal creeks") == std::wstring::npos &&
        title.find(L"Reed beds") == std::wstring::npos)
      continue;
    researchNotes.push_back(list().cellAt(row, Fields::kResearchNotes).text);
    plainNotes.push_back(list().cellAt(row, Fields::kNotes).text);
  }
  std::sort(researchNotes.begin(), researchNotes.end());
  EXPECT_EQ(researchNotes, (std::vector<std::wstring>{L"Sampled at low water", L"Winter survey"}));
  EXPECT_EQ(plainNotes, (std::vector<std::wstring>{L"", L""}));
  shot("filter-dialect-imported.png");
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
