// The reference panel on a real display (the process's own Xvfb): a reference selected in
// the list shows its summary and its preview in the current style on the Summary tab; a
// word of its title is made bold with the panel's button, Save stores it, and the engine
// gives the styled title back. Screenshots go under test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZPreviewView.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/Font.h"
#include "pf/ui/TableView.h"

namespace {

// Whether each character is bold, as '1' and '0'.
std::string BoldMarks(const pf::AttributedString& text) {
  std::string marks;
  for (std::size_t i = 0; i < text.length(); ++i) {
    const auto& attributes = text.attributesAt(i);
    const pf::Font* font = nullptr;
    if (auto it = attributes.find(pf::FontAttributeName); it != attributes.end())
      font = dynamic_cast<pf::Font*>(it->second.objectValue().get());
    marks += font && (font->traits() & pf::BoldFontMask) ? '1' : '0';
  }
  return marks;
}

class ReferencePanelOnScreen : public apptest::OnScreenTest {
 protected:
  ReferencePanelOnScreen() : OnScreenTest("Panel.ozk") {}
};

TEST_F(ReferencePanelOnScreen, ASelectedReferenceShowsItsPreviewAndABoldWordIsStored) {
  LibraryRecordList& list = *library->libraryRecordList();
  pf::TableView& table = *list.table();
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(table, table.rectOfRow(1))));
  ASSERT_TRUE(
      display->runUntil([&] { return list.selectedRows() == std::vector<std::int64_t>{1}; }));
  const std::string id = list.recordIDAtRow(1);
  OZRecord stored;
  library->readRecord_record(id.c_str(), &stored);
  const std::wstring title = stored.GetField(HVServices::Fields::kTitle).text;
  const std::size_t firstWord = title.find(L' ');
  ASSERT_NE(firstWord, std::wstring::npos);
  const std::string titleText = pf::String::fromWide(title).value().displayUtf8();

  OZQuickEditController& panel = *list.quickEditController();
  ASSERT_EQ(panel.recordID(), id);
  AltReferenceViewController& fields = *panel.altReferenceViewController();
  panel.changeTab(AltReferenceViewController::kSummaryTab);
  ASSERT_TRUE(display->runUntil([&] {
    return fields.previewView()->string().displayUtf8().find(titleText.substr(0, 10)) !=
           std::string::npos;
  })) << fields.previewView()->string().displayUtf8();
  EXPECT_NE(fields.referenceSummaryView()->string().displayUtf8().find(titleText),
            std::string::npos);
  display->redraw(*window);
  EXPECT_TRUE(display->writeScreenshot(
      *window, apptest::ScreenshotPath("reference-panel-summary.png").string()));

  // The Reference tab: the first word of the title selected, then the Bold button clicked.
  panel.changeTab(AltReferenceViewController::kReferenceTab);
  OZRefItemTable& rows = *fields.refsDetail();
  OZRefItemCell* cell = rows.cellAt(rows.RowIDforFieldID(HVServices::Fields::kTitle));
  ASSERT_TRUE(cell && cell->editor());
  OZRefAutoCompleteText& editor = *cell->editor();
  ASSERT_TRUE(window->makeFirstResponder(&editor));
  editor.setSelectedRange(pf::Range{0, firstWord});
  pf::Button& bold = *fields.styleButton(AltReferenceViewController::kBoldButton);
  display->redraw(*window);
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(bold, bold.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return panel.recordEdited(); }));
  EXPECT_EQ(BoldMarks(editor.textStorage()).substr(0, firstWord + 1),
            std::string(firstWord, '1') + "0");
  display->redraw(*window);
  EXPECT_TRUE(display->writeScreenshot(
      *window, apptest::ScreenshotPath("reference-panel-bold-title.png").string()));

  pf::Button& save = *fields.saveButton();
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(save, save.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return !panel.recordEdited(); }));
  library->readRecord_record(id.c_str(), &stored);
  EXPECT_EQ(stored.GetField(HVServices::Fields::kTitle).text, title);
  pf::Ref<pf::AttributedString> back = attributedStringFromStyledString(
      stored.GetField(HVServices::Fields::kTitle), referenceTextFont());
  ASSERT_TRUE(back);
  EXPECT_EQ(BoldMarks(*back),
            std::string(firstWord, '1') + std::string(title.size() - firstWord, '0'));
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
