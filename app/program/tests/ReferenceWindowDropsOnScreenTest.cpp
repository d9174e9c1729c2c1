// Files dragged onto a reference window on a real display (the process's own Xvfb): a PDF
// from a file manager dropped on a field row is attached to the new reference and kept with
// the window's save; a reference dragged from the library's own list onto the window is
// refused. The stored record is checked; the screenshot goes under test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/Event.h"
#include "pf/Timer.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/ui/Application.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TableView.h"

namespace {

namespace fs = std::filesystem;
using HVServices::Fields;

class ReferenceWindowDrops : public apptest::OnScreenTest {
 protected:
  ReferenceWindowDrops() : OnScreenTest("Drops.ozk") {}

  void prepare() override {
    pf::pdf::test::PdfContent content;
    content.pages = {"Tidal channels of the Ferrowick marsh\nsurveyed at low water"};
    paper = home.path() / "Tidal channels.pdf";
    ASSERT_TRUE(pf::pdf::test::writePdf(paper, content));
  }

  void beforeLaunch() override {
    every(0.05, [this] {
      if (const std::optional<std::string> text = display->dialogText()) {
        dialogs.push_back(*text);
        (void)(display->clickDialogButton("OK") || display->clickDialogButton("Don't Save"));
      }
    });
  }

  void TearDown() override {
    quitDroppingUnsavedWork();
    OnScreenTest::TearDown();
  }

  // A new reference's window, from the References menu.
  ReferenceWindowController* openNewReference() {
    EXPECT_TRUE(display->clickMenuItem(*window, {"References", "New Reference"}));
    ReferenceWindowController* opened = nullptr;
    EXPECT_TRUE(display->runUntil([&] {
      for (pf::Window* w : pf::Application::shared().windows())
        if (auto* c = dynamic_cast<ReferenceWindowController*>(w->windowController());
            c && display->isShown(*w))
          opened = c;
      return opened != nullptr;
    }));
    return opened;
  }

  // Where a drop lands on the title's row of the window's field rows.
  static pf::Point titleRowPoint(OZRefItemTable& rows) {
    OZRefAutoCompleteText* title = rows.cellAt(rows.RowIDforFieldID(Fields::kTitle))->editor();
    return apptest::CentreInWindow(*title, title->bounds());
  }

  std::wstring stored(const std::string& id, HVServices::FieldID field) {
    OZRecord record;
    library->readRecord_record(id.c_str(), &record);
    return record.GetField(field).text;
  }

  static std::wstring rowText(OZRefItemTable& rows, HVServices::FieldID field) {
    const std::int64_t row = rows.RowIDforFieldID(field);
    const pf::AttributedString* text =
        row < 0 ? nullptr : rows.getAttributedContentsForRow(static_cast<std::int32_t>(row));
    return text ? text->string().wide().value_or(std::wstring()) : std::wstring();
  }

  fs::path paper;
  std::vector<std::string> dialogs;
};

TEST_F(ReferenceWindowDrops, AFileDroppedOnARowIsAttachedAndTheLibrarysOwnRowsAreRefused) {
  ReferenceWindowController* opened = openNewReference();
  ASSERT_TRUE(opened);
  pf::Window& refWindow = *opened->window();
  OZRefItemTable& rows = *opened->masterView();
  ASSERT_TRUE(rowText(rows, Fields::kFileAttachments).empty());

  // A row of the library's list dragged onto the title row: the window takes no reference.
  LibraryRecordList& list = *library->libraryRecordList();
  pf::TableView& table = *list.table();
  EXPECT_FALSE(display->dragBetween(*window, apptest::CentreInWindow(table, table.rectOfRow(1)),
                                    refWindow, titleRowPoint(rows)));
  EXPECT_EQ(list.selectedRows(), std::vector<std::int64_t>{1}) << "the dragged row is selected";
  EXPECT_FALSE(opened->recordChanged());
  EXPECT_TRUE(rowText(rows, Fields::kFileAttachments).empty());

  // The PDF from a file manager on the title row: attached, in the attachments row, marked.
  ASSERT_TRUE(display->dropFromOutside(refWindow, titleRowPoint(rows), {paper.string()}));
  EXPECT_NE(rowText(rows, Fields::kFileAttachments).find(L"Tidal channels.pdf"),
            std::wstring::npos);
  const std::int64_t filesRow = rows.pdfFieldIsAt();
  ASSERT_GE(filesRow, 0);
  EXPECT_TRUE(rows.isRowChanged(filesRow));
  EXPECT_TRUE(opened->recordChanged());
  if (auto* scroll = rows.enclosing<pf::ScrollView>()) {
    scroll->contentView()->scrollRectToVisible(rows.rowAt(std::int32_t(filesRow))->frame());
    scroll->reflectScrolledClipView(scroll->contentView());
  }
  shot(refWindow, "reference-window-file-dropped.png");

  // Titled and saved from the keyboard: the library holds the link, and the copy in its
  // data folder.
  OZRefAutoCompleteText& title = *rows.cellAt(rows.RowIDforFieldID(Fields::kTitle))->editor();
  if (auto* scroll = rows.enclosing<pf::ScrollView>()) {
    scroll->contentView()->scrollRectToVisible(
        rows.rowAt(std::int32_t(rows.RowIDforFieldID(Fields::kTitle)))->frame());
    scroll->reflectScrolledClipView(scroll->contentView());
  }
  display->redraw(refWindow);
  ASSERT_TRUE(display->click(refWindow, apptest::CentreInWindow(title, title.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return refWindow.firstResponder() == &title; }));
  ASSERT_TRUE(display->type(refWindow, u"Tidal channels"));
  ASSERT_TRUE(display->pressKey(refWindow, u's', pf::CommandKeyMask));
  ASSERT_TRUE(display->runUntil([&] { return !opened->recordID().empty(); }));
  EXPECT_NE(stored(opened->recordID(), Fields::kFileAttachments).find(L"Tidal channels.pdf"),
            std::wstring::npos);
  Ovalith::CBasePtr<HVServices::IDatabase> db = library->getUserDatabase();
  std::size_t copies = 0;
  for (const auto& entry : fs::recursive_directory_iterator(apptest::DataFolderOf(db.get())))
    copies += entry.path().filename() == paper.filename() ? 1 : 0;
  EXPECT_EQ(copies, 1u);
  EXPECT_TRUE(dialogs.empty()) << dialogs.front();
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
