// The reference panel on a real display (the process's own Xvfb): a reference selected in
// the list shows its summary and its preview in the current style on the Summary tab; a
// word of its title is made bold with the panel's button, Save stores it, and the engine
// gives the styled title back; a retraction lookup that marks the shown reference brings up
// its warning. Screenshots go under test-artifacts.
#ifdef REFLOOM_WITH_DISPLAY

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/CRetractionController.h"
#include "app/program/tests/OnScreenSupport.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZPreviewView.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "app/references/Window/Panel/RetractionWatchWarning.h"
#include "app/sync/Sync/SyncTransportOptions.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/TempDir.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Button.h"
#include "pf/ui/Font.h"
#include "pf/ui/TableView.h"

namespace {

// Whether each character is bold, as '1' and '0'.
std::string BoldMarks(const pf::AttributedString& text) {
  std::string marks;
  // One mark goes out for each character, so a position in the result is the same position in the
  // text and the tests can compare plain strings.
  for (std::size_t i = 0; i < text.length(); ++i) {
    const auto& attributes = text.attributesAt(i);
    const pf::Font* font = nullptr;
    // A character without a font attribute, or whose value isn't a pf::Font, leaves the pointer
    // null and is marked '0' rather than failing.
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
  // Rows count from 0, so this clicks the second reference. The selection is then waited for,
  // because the panel is read through it below.
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(table, table.rectOfRow(1))));
  ASSERT_TRUE(
      display->runUntil([&] { return list.selectedRows() == std::vector<std::int64_t>{1}; }));
  const std::string id = list.recordIDAtRow(1);
  OZRecord stored;
  library->readRecord_record(id.c_str(), &stored);
  const std::wstring title = stored.GetField(HVServices::Fields::kTitle).text;
  // The index of the first space is also the length of the first word: for "Tidal sediment" it is
  // 5. The test needs a title of at least two words, or there would be no plain text left to
  // compare with.
  const std::size_t firstWord = title.find(L' ');
  ASSERT_NE(firstWord, std::wstring::npos);
  const std::string titleText = pf::String::fromWide(title).value().displayUtf8();

  OZQuickEditController& panel = *list.quickEditController();
  ASSERT_EQ(panel.recordID(), id);
  AltReferenceViewController& fields = *panel.altReferenceViewController();
  panel.changeTab(AltReferenceViewController::kSummaryTab);
  // Only the first ten bytes of the title are sought in the preview, which shows the reference as
  // the current style formats it; the summary below must hold the title whole. The text found is
  // printed if the wait runs out.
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
  // The table is addressed by row, so the title's field ID is first turned into its row. A row may
  // yield no cell, or a cell without an editor, hence the check before the editor is used.
  OZRefItemCell* cell = rows.cellAt(rows.RowIDforFieldID(HVServices::Fields::kTitle));
  ASSERT_TRUE(cell && cell->editor());
  OZRefAutoCompleteText& editor = *cell->editor();
  ASSERT_TRUE(window->makeFirstResponder(&editor));
  // The range is a start and a length, so it ends just before the space. The click on the button
  // carries no range of its own; this selection says which characters are to change.
  editor.setSelectedRange(pf::Range{0, firstWord});
  pf::Button& bold = *fields.styleButton(AltReferenceViewController::kBoldButton);
  display->redraw(*window);
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(bold, bold.bounds())));
  ASSERT_TRUE(display->runUntil([&] { return panel.recordEdited(); }));
  // One character more than the word is compared, so that bold spilling onto the space would show.
  // For a word of five letters the marks must be "111110".
  EXPECT_EQ(BoldMarks(editor.textStorage()).substr(0, firstWord + 1),
            std::string(firstWord, '1') + "0");
  display->redraw(*window);
  EXPECT_TRUE(display->writeScreenshot(
      *window, apptest::ScreenshotPath("reference-panel-bold-title.png").string()));

  pf::Button& save = *fields.saveButton();
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(save, save.bounds())));
  // The edited flag going back to false is the sign that the save went through; only then is the
  // record read again, replacing the copy taken before the edit.
  ASSERT_TRUE(display->runUntil([&] { return !panel.recordEdited(); }));
  library->readRecord_record(id.c_str(), &stored);
  EXPECT_EQ(stored.GetField(HVServices::Fields::kTitle).text, title);
  // The text and its styles are stored apart, so the plain text is compared above and the styled
  // string is turned back into attributes here. The font passed in must not be bold itself, or the
  // rest of the title would be marked '1' too.
  pf::Ref<pf::AttributedString> back = attributedStringFromStyledString(
      stored.GetField(HVServices::Fields::kTitle), referenceTextFont());
  ASSERT_TRUE(back);
  EXPECT_EQ(BoldMarks(*back),
            std::string(firstWord, '1') + std::string(title.size() - firstWord, '0'));
}

// The account's retraction service on loopback, with one notice.
constexpr char kRetractionUser[] = "wren@example.org";
constexpr char kRetractionPassword[] = "saltmarsh-9";
// The service's notice and the record changed by the test both take their DOI from this constant.
// If the two differed, the lookup would find nothing and the warning would stay hidden.
constexpr wchar_t kRetractedDoi[] = L"10.5555/tidal.2019.4";

class RetractionOnScreen : public apptest::OnScreenTest {
 protected:
  RetractionOnScreen() : OnScreenTest("Retractions.ozk") {}
  void prepare() override {
    // With a proxy set in the environment, requests for the loopback service could be sent there
    // instead. Both spellings are cleared because HTTP clients may read either.
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"})
      env.set(name, nullptr);
    SyncTransportOptions transport;
    transport.downloadFolder = downloads.path();
    SyncTransportOptions::Install(transport);
    service.WithAccount([](SyncTestService::SyncTestAccount& account) {
      account.AddUser(kRetractionUser, kRetractionPassword, "uid-wren", "Wren Halloway");
      account.retractions.push_back({{{"id", "41"},
                                      {"originalPaperDoi", pf::wideToUtf8Replacing(kRetractedDoi)},
                                      {"urls", "https://notices.example.org/41"}},
                                     {"Falsified data"}});
      account.retractionHighUsn = "3";
    });
  }
  void TearDown() override {
    // These preferences are static and outlive the fixture, so the account is taken out again
    // before a later test in the same process can sign in with it.
    Common::Preferences::strSyncUserName = L"";
    Common::Preferences::strSyncPassword = L"";
    OnScreenTest::TearDown();
  }

  // Members go in reverse order once TearDown has run: the service first, the environment last.
  pf::test::ScopedEnv env;
  pf::test::MemoryKeychain::Installed keychain;
  pf::test::TempDir downloads{"refloom-retraction-downloads"};
  SyncTestService::Service service;
};

TEST_F(RetractionOnScreen, ALookupThatMarksTheShownReferenceShowsItsWarning) {
  auto* retraction = library->libraryController()->FindSubController<CRetractionController>();
  ASSERT_TRUE(retraction && retraction->TransferDetails());
  const std::wstring server = pf::utf8ToWideReplacing(service.Url() + "?clientid=test-client");
  // Both keys get the loopback address, and the account is set just after. All of it has to be in
  // place before the DOI is stored below, since that change starts the lookup.
  for (const wchar_t* key : {Transfer::kServer, Transfer::kFileAttachmentsXRPCServiceUrl})
    retraction->TransferDetails()->SetInfo(key, server.c_str());
  Common::Preferences::strSyncUserName = pf::utf8ToWideReplacing(kRetractionUser).c_str();
  Common::Preferences::strSyncPassword = pf::utf8ToWideReplacing(kRetractionPassword).c_str();

  LibraryRecordList& list = *library->libraryRecordList();
  pf::TableView& table = *list.table();
  ASSERT_TRUE(display->click(*window, apptest::CentreInWindow(table, table.rectOfRow(1))));
  ASSERT_TRUE(
      display->runUntil([&] { return list.selectedRows() == std::vector<std::int64_t>{1}; }));
  const std::string id = list.recordIDAtRow(1);
  OZQuickEditController& panel = *list.quickEditController();
  ASSERT_EQ(panel.recordID(), id);
  AltReferenceViewController& fields = *panel.altReferenceViewController();
  panel.changeTab(AltReferenceViewController::kSummaryTab);
  pf::View& warning = *fields.retractionSplit(AltReferenceViewController::kSummaryTab)->view();
  // Hidden at first, so that its appearance later can be put down to the lookup.
  EXPECT_TRUE(warning.isHidden());

  // The shown reference gets the DOI of a retracted paper (a sync run or another window, say):
  // the change asks for a lookup, and the service's notice marks the reference.
  OZRecord stored;
  // The record is read before the DOI is set, so the write carries its other fields along. Getting
  // the same identifier back shows that the reference was changed in place and no new one was
  // added.
  library->readRecord_record(id.c_str(), &stored);
  stored.SetField(HVServices::Fields::kDoi, CStyledString(kRetractedDoi));
  ASSERT_EQ(StoreXML(library->getUserDatabase().get(), id.c_str(), stored, false), id);
  // The warning waits on a request to the service and its answer, not just on drawing, so this
  // wait is given its own limit.
  ASSERT_TRUE(display->runUntil([&] { return !warning.isHidden(); }, 30));
  EXPECT_EQ(panel.recordID(), id);
  // The band stands above the tab's content: the attachments' Attach File button and the
  // summary come below it, whole, inside the tab.
  auto inWindow = [](const pf::View& v) {
    // Two opposite corners are converted and then sorted, because a flipped view's top-left origin
    // lands above its other corner in the window. Corners at y 300 and 280 give a rectangle from
    // 280 with height 20, never a negative one.
    const pf::Point a = v.convertPointTo(pf::Point{0, 0}, nullptr);
    const pf::Point b =
        v.convertPointTo(pf::Point{v.bounds().width(), v.bounds().height()}, nullptr);
    return pf::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x),
                    std::abs(b.y - a.y));
  };
  pf::View* attach = nullptr;
  pf::View* summary = nullptr;
  // The views are found by identifier anywhere in the window; one that is absent leaves its
  // pointer null and stops the test at the assertion.
  window->contentView()->visit([&](pf::View& v) {
    if (v.identifier() == "summaryAttachFile") attach = &v;
    if (v.identifier() == "referenceSummaryText") summary = &v;
  });
  ASSERT_TRUE(attach && summary);
  display->redraw(*window);
  const pf::Rect band = inWindow(warning);
  const pf::Rect tab = inWindow(*warning.superview());
  // Window y grows upward, so "below the band" means a top edge no higher than the band's bottom
  // edge. Half a point is allowed for rounding: with the band's bottom at 400, a top at 400.4
  // passes and one at 401 fails. The second check catches a view pushed out through the tab's
  // foot.
  for (pf::View* below : {attach, summary}) {
    const pf::Rect r = inWindow(*below);
    SCOPED_TRACE(below->identifier());
    EXPECT_LE(r.maxY(), band.minY() + 0.5) << "under the band";
    EXPECT_GE(r.minY(), tab.minY() - 0.5) << "inside the tab";
  }
  shot("reference-panel-retraction-warning.png");
}

}  // namespace

#endif  // REFLOOM_WITH_DISPLAY
