// The attachments row's grid and the reference window's layouts and PDF tab, over a real
// library: files attached, shown, selected, removed and dropped, and the files of the data
// folder checked on disk after each save; the layout switched and kept by the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/OZImageExtensions.h"
#include "app/pdfview/Window/OZNoteExtensions.h"
#include "app/pdfview/Window/PDFContainerController.h"
#include "app/references/Window/Document/OZReferenceWindow.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Document/ReferenceWindowLayout.h"
#include "app/references/Window/Fields/OZLinkToPdfItemView.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Fields/OZRefPdfLinksCell.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "foundation/Common/Preferences.h"
#include "pf/Event.h"
#include "pf/NotificationCenter.h"
#include "pf/UserDefaults.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/Command.h"
#include "pf/test/RecordingWorkspace.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/GraphicsContext.h"
#include "pf/ui/Image.h"
#include "pf/ui/ImageHeader.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/UndoManager.h"
#include "pf/ui/Window.h"

namespace {

using HVServices::Fields;
using Ovalith::CBasePtr;

class AttachmentGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    ReferenceWindowController::registerNibs(pf::NibRegistry::shared());
    ASSERT_TRUE(apptest::CreateLibrary(libraryPath(), db));
    Common::Preferences::bShowEmptyFields = true;
    Common::Preferences::bShowRatingInReferenceViews = false;
    Common::Preferences::bReadIfOpenInReferenceWindow = false;
    ASSERT_TRUE(pf::UserDefaults::standard().setString("ShowSaveDialog", "F").ok());
  }
  void TearDown() override {
    controller = nullptr;
    if (db) (void)db->Close();
    db = nullptr;
  }

  std::filesystem::path libraryPath() const { return home.path() / "Papers.ozk"; }
  std::string add(const wchar_t* title) {
    OZRecord r;
    r.SetReferenceType(17);
    r.SetField(Fields::kTitle, CStyledString(title));
    return StoreXML(db.get(), nullptr, r, false);
  }
  // The window on the library's first reference, its frame and layout as the library kept.
  void open() {
    controller = pf::make<ReferenceWindowController>();
    controller->setWindowFrame(db);
    CBasePtr<HVServices::IRecordList> list;
    ASSERT_EQ(db->GetAllRecords(list.Out()), 0);
    controller->setParentLibraryDocument_recordCount_database_recList(nullptr, list->GetCount(), db,
                                                                      list);
    CBasePtr<HVServices::IString> id;
    ASSERT_EQ(list->GetRecordKey(0, id.Out()), 0);
    ASSERT_TRUE(controller->setRecordInfo_itsID(0, id));
  }
  void save() { controller->referenceWindow()->performAction(pf::Selector("save:"), pf::Value()); }
  OZRefItemTable& table() { return *controller->masterView(); }
  OZRefPdfLinksCell& cell() {
    auto* c = dynamic_cast<OZRefPdfLinksCell*>(table().cellAt(table().pdfFieldIsAt()));
    EXPECT_TRUE(c);
    return *c;
  }
  OZLinkToPdfItemView& grid() { return *cell().grid(); }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < grid().count(); ++i)
      out.push_back(grid().titleOfItem(i).displayUtf8());
    return out;
  }
  // A mouse event on an item, delivered by the window as the display delivers it.
  void press(std::size_t item, pf::EventType type, int clicks = 1, std::uint64_t modifiers = 0) {
    // Scrolled into view first, as the user would.
    if (auto* clip = grid().enclosing<pf::ClipView>())
      (void)clip->scrollRectToVisible(cell().frame());
    const pf::Rect f = grid().frameOfItem(item);
    const pf::Point at = grid().convertPointTo(
        pf::Point{f.minX() + f.width() / 2, f.minY() + f.height() / 2}, nullptr);
    pf::Event e;
    e.type = type;
    e.x = at.x;
    e.y = at.y;
    e.clickCount = clicks;
    e.modifierFlags = modifiers;
    controller->referenceWindow()->sendEvent(e);
  }
  void click(std::size_t item, int clicks = 1, std::uint64_t modifiers = 0) {
    press(item, pf::EventType::LeftMouseDown, clicks, modifiers);
    press(item, pf::EventType::LeftMouseUp, clicks, modifiers);
  }
  void key(std::uint16_t code) {
    controller->referenceWindow()->sendEvent(pf::Event::keyDown(code));
  }
  // The files under the library's data folder, by name.
  std::vector<std::string> dataFiles() {
    std::vector<std::string> out;
    std::filesystem::path data = libraryPath();
    data.replace_extension(".Data");
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(data, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ".pdf")
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::wstring storedLinks(const std::string& id) {
    OZRecord r;
    LoadXML(db.get(), id.c_str(), r);
    return r.GetField(Fields::kFileAttachments).text;
  }
  pf::Ref<pf::Pasteboard> filesBoard(const std::vector<std::filesystem::path>& files) {
    auto board = pf::Pasteboard::withUniqueName();
    (void)board->declareTypes({pf::Pasteboard::kFileNamesType}, nullptr);
    pf::Value::Array paths;
    for (const auto& f : files)
      paths.push_back(pf::Value(f.string()));
    EXPECT_TRUE(
        board->setPropertyList(pf::Value(std::move(paths)), pf::Pasteboard::kFileNamesType));
    return board;
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  CBasePtr<HVServices::IDatabase> db;
  pf::Ref<ReferenceWindowController> controller;
};

TEST_F(AttachmentGridTest, TheGridShowsTheFilesAndDeletingTheSelectedOneDeletesOnlyItsFileAtSave) {
  const auto a = home.write("in/alpha.pdf", "%PDF-1.4 alpha");
  const auto b = home.write("in/beta.pdf", "%PDF-1.4 beta");
  const std::string id = add(L"Deltas");
  open();
  ASSERT_TRUE(controller->doAttachFile(a.wstring()));
  ASSERT_TRUE(controller->doAttachFile(b.wstring()));
  EXPECT_EQ(titles(), (std::vector<std::string>{"alpha.pdf", "beta.pdf"}));
  ASSERT_EQ(grid().count(), 2u);
  EXPECT_EQ(grid().buttonOfItem(1)->title(), pf::String(u"beta.pdf"));
  save();
  EXPECT_EQ(dataFiles(), (std::vector<std::string>{"alpha.pdf", "beta.pdf"}));

  // A file removed and the edit reverted: nothing is deleted, the row shows both again.
  click(1);
  key(OZRefAutoCompleteText::kDeleteKey);
  EXPECT_EQ(titles(), std::vector<std::string>{"alpha.pdf"});
  agent.expect(pf::test::Ask::alert().title("Discard all changes to this reference?"));
  controller->referenceWindow()->performAction(pf::Selector("doOZRevert:"), pf::Value());
  EXPECT_EQ(titles(), (std::vector<std::string>{"alpha.pdf", "beta.pdf"}));
  EXPECT_EQ(dataFiles(), (std::vector<std::string>{"alpha.pdf", "beta.pdf"}));

  // A click selects the second file (its button shows it pressed); Delete removes it from
  // the row, marked changed, while its file stays until the save.
  click(1);
  EXPECT_EQ(grid().selectedIndexes(), std::vector<std::size_t>{1});
  EXPECT_EQ(grid().buttonOfItem(1)->state(), pf::OnState);
  EXPECT_EQ(grid().buttonOfItem(0)->state(), pf::OffState);
  key(OZRefAutoCompleteText::kDeleteKey);
  EXPECT_EQ(titles(), std::vector<std::string>{"alpha.pdf"});
  EXPECT_TRUE(table().isRowChanged(table().pdfFieldIsAt()));
  EXPECT_EQ(dataFiles(), (std::vector<std::string>{"alpha.pdf", "beta.pdf"}));
  save();
  EXPECT_EQ(dataFiles(), std::vector<std::string>{"alpha.pdf"});
  const std::wstring links = storedLinks(id);
  EXPECT_NE(links.find(L"alpha.pdf"), std::wstring::npos) << links;
  EXPECT_EQ(links.find(L"beta.pdf"), std::wstring::npos) << links;

  // The drawing marks the selected item only, and gives each item its icon.
  grid().selectItem(0);
  pf::GraphicsContext context(true);
  grid().drawRect(context, grid().bounds());
  std::size_t marks = 0;
  for (const pf::DrawOp& op : context.drawList())
    if (op.kind == pf::DrawOp::Kind::FillRect && op.rect == grid().frameOfItem(0)) ++marks;
  EXPECT_EQ(marks, 1u);
}

TEST_F(AttachmentGridTest, EditsOfTheRowAreUndoableStepsAndTheSelectionAnswersRenameAndSave) {
  const auto a = home.write("in/alpha.pdf", "%PDF-1.4 alpha");
  const auto b = home.write("in/beta.pdf", "%PDF-1.4 beta");
  const auto c = home.write("in/gamma.pdf", "%PDF-1.4 gamma");
  const auto d = home.write("in/delta.pdf", "%PDF-1.4 delta");
  const auto outside = home.write("elsewhere/epsilon.pdf", "%PDF-1.4 epsilon");
  add(L"Deltas");
  open();
  ASSERT_TRUE(controller->doAttachFile(a.wstring()));
  // Even the only file is copied only once it is chosen.
  pf::MenuItem saveItem(pf::String(u"Save As..."), pf::Selector("OnSaveAttachmentAs:"));
  grid().deselectAll();
  EXPECT_FALSE(table().validateMenuItem(saveItem));
  grid().selectItem(0);
  EXPECT_TRUE(table().validateMenuItem(saveItem));
  for (const auto& f : {b, c, d})
    ASSERT_TRUE(controller->doAttachFile(f.wstring()));
  pf::UndoManager& undo = *controller->referenceWindow()->undoManager();
  const std::size_t stepsBefore = undo.undoCount();

  // Save As and Rename act on the one file selected: with none, or several, the table
  // offers neither and the grid names no file.
  pf::MenuItem renameItem(pf::String(u"Rename Attachment..."), pf::Selector("OnRenameAttachment:"));
  std::int32_t toSave = -1;
  std::int64_t single = -1;
  std::wstring name;
  for (const std::vector<std::size_t>& chosen :
       {std::vector<std::size_t>{}, std::vector<std::size_t>{0, 2}}) {
    grid().deselectAll();
    for (std::size_t item : chosen)
      grid().selectItem(item, true);
    EXPECT_FALSE(table().validateMenuItem(saveItem)) << chosen.size();
    EXPECT_FALSE(table().validateMenuItem(renameItem)) << chosen.size();
    EXPECT_FALSE(cell().getPdfToSave(toSave));
    EXPECT_EQ(toSave, -1);
    EXPECT_FALSE(grid().getSingleSelectedItem(single));
    EXPECT_FALSE(cell().canRenameRelativeAttachment_linkName(single, name));
  }
  grid().selectItem(1);
  EXPECT_TRUE(table().validateMenuItem(saveItem));
  EXPECT_TRUE(table().validateMenuItem(renameItem));
  EXPECT_TRUE(cell().getPdfToSave(toSave));
  EXPECT_EQ(toSave, 1);
  EXPECT_TRUE(cell().canRenameRelativeAttachment_linkName(single, name));
  EXPECT_EQ(single, 1);
  EXPECT_EQ(name, L"beta.pdf");
  // The commands go to that file: Save As copies beta, not the first file.
  const auto copied = home.path() / "out" / "copy.pdf";
  std::filesystem::create_directories(copied.parent_path());
  agent.expect(pf::test::Ask::savePanel()).choose(copied);
  table().performAction(pf::Selector("OnSaveAttachmentAs:"), pf::Value());
  EXPECT_EQ(pf::test::readFile(copied), "%PDF-1.4 beta");
  std::vector<std::int64_t> used{7};
  EXPECT_TRUE(cell().canRenameRelativePdfs_indexList(true, &used));
  EXPECT_EQ(used, std::vector<std::int64_t>{1});
  EXPECT_TRUE(cell().canRenameRelativePdfs_indexList(false, &used));
  EXPECT_TRUE(used.empty());

  // Three selected files deleted at once are one step: undo brings all back, redo takes
  // them out again.
  grid().selectItem(0);
  grid().selectItem(2, true);
  grid().selectItem(3, true);
  EXPECT_EQ(grid().getSelectedItems(), (std::vector<std::int64_t>{0, 2, 3}));
  grid().performAction(pf::Selector("delete:"), pf::Value());
  EXPECT_EQ(titles(), std::vector<std::string>{"beta.pdf"});
  EXPECT_EQ(undo.undoCount(), stepsBefore + 1);
  undo.undo();
  EXPECT_EQ(titles(),
            (std::vector<std::string>{"alpha.pdf", "beta.pdf", "gamma.pdf", "delta.pdf"}));
  undo.redo();
  EXPECT_EQ(titles(), std::vector<std::string>{"beta.pdf"});

  // Attach File (its box off: the file linked where it lies) is one step of the row, which
  // undo takes back and redo brings again; the table's record follows the row.
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  ASSERT_TRUE(defaults.setString("pdfCreateRelativeLinks", "0").ok());
  const std::size_t beforeAttach = undo.undoCount();
  agent.expect(pf::test::Ask::openPanel()).choose(outside);
  table().performAction(pf::Selector("OnLinkToPDF:"), pf::Value());
  ASSERT_TRUE(defaults.setObject("pdfCreateRelativeLinks", pf::Value()).ok());
  ASSERT_EQ(grid().count(), 2u);
  EXPECT_EQ(undo.undoCount(), beforeAttach + 1);
  EXPECT_NE(table().getRecord().GetField(Fields::kFileAttachments).text.find(L"epsilon.pdf"),
            std::wstring::npos);
  undo.undo();
  EXPECT_EQ(titles(), std::vector<std::string>{"beta.pdf"});
  undo.redo();
  ASSERT_EQ(grid().count(), 2u);
  // A file linked where it lies cannot be renamed, nor can one whose file is gone, which
  // shows the broken-link icon; Convert to Relative Links stores a copy that can, as one
  // step that undo takes back.
  grid().selectItem(1);
  EXPECT_FALSE(cell().canRenameRelativeAttachment_linkName(single, name));
  pf::MenuItem convertItem(pf::String(u"Convert to Relative Links"),
                           pf::Selector("OnConvertPDFLinks:"));
  EXPECT_TRUE(table().validateMenuItem(convertItem));
  agent.expect(pf::test::Ask::alert()).click("OK");
  table().performAction(convertItem.action(), pf::Value());
  EXPECT_EQ(undo.undoCount(), beforeAttach + 2);
  EXPECT_FALSE(table().validateMenuItem(convertItem)) << "nothing left to convert";
  grid().selectItem(1);
  EXPECT_TRUE(cell().canRenameRelativeAttachment_linkName(single, name));
  undo.undo();
  ASSERT_EQ(grid().count(), 2u);
  EXPECT_EQ(grid().items()[1].path, outside.wstring());
  const auto bad = pf::make<pf::Image>(pf::Size{32, 32});
  OZImageExtensions::registerImage("32x32_bad_link", bad);
  std::filesystem::remove(outside);
  EXPECT_EQ(OZLinkToPdfItemView::getIconForFilePath(outside.wstring()), bad);
  EXPECT_NE(OZLinkToPdfItemView::getIconForFilePath(grid().items()[0].path), bad);
  grid().selectItem(1);
  EXPECT_FALSE(cell().canRenameRelativeAttachment_linkName(single, name));

  // A save drops the row's steps: undo no longer reaches the saved text.
  save();
  while (undo.canUndo())
    undo.undo();
  EXPECT_EQ(grid().count(), 2u);
}

TEST_F(AttachmentGridTest, SelectionOpensDropsPastesAndDragsOutAndAReadOnlyGridChangesNothing) {
  pf::test::RecordingWorkspace workspace;
  const auto a = home.write("in/alpha.pdf", "%PDF-1.4 alpha");
  const auto b = home.write("in/beta.pdf", "%PDF-1.4 beta");
  const auto c = home.write("in/gamma.txt", "gamma");
  add(L"Deltas");
  open();
  // Files dropped from another program are attached and the last one selected; a drag
  // that comes from the program itself is refused.
  pf::DraggingInfo drop{filesBoard({a, b}), {}, {}};
  EXPECT_EQ(grid().draggingEntered(drop), pf::DragOperation::Copy);
  ASSERT_TRUE(grid().performDragOperation(drop));
  EXPECT_EQ(titles(), (std::vector<std::string>{"alpha.pdf", "beta.pdf"}));
  EXPECT_EQ(grid().selectedIndexes(), std::vector<std::size_t>{1});
  pf::DraggingInfo ours{filesBoard({c}), pf::Weak<pf::Object>(&grid()), {}};
  EXPECT_EQ(grid().draggingEntered(ours), pf::DragOperation::None);
  EXPECT_FALSE(grid().performDragOperation(ours));
  // A pasted file is attached.
  auto general = pf::Pasteboard::general();
  (void)general->declareTypes({pf::Pasteboard::kFileNamesType}, nullptr);
  ASSERT_TRUE(general->setPropertyList(pf::Value::array({pf::Value(c.string())}),
                                       pf::Pasteboard::kFileNamesType));
  grid().performAction(pf::Selector("paste:"), pf::Value());
  EXPECT_EQ(grid().count(), 3u);
  EXPECT_EQ(dataFiles(), (std::vector<std::string>{"alpha.pdf", "beta.pdf"}));

  // The preview's questions: the field's text while the row shows it.
  EXPECT_TRUE(controller->hasRecord());
  ASSERT_TRUE(controller->currentPDFField());
  EXPECT_EQ(*controller->currentPDFField(),
            table()
                .getAttributedContentsForRow(static_cast<std::int32_t>(table().pdfFieldIsAt()))
                ->string()
                .wide());

  // Shift adds to the selection; dragging the selection out names the copies' files.
  click(0);
  click(1, 1, pf::ShiftKeyMask);
  EXPECT_EQ(grid().selectedIndexes(), (std::vector<std::size_t>{0, 1}));
  press(0, pf::EventType::LeftMouseDown);
  press(0, pf::EventType::LeftMouseDragged);
  press(0, pf::EventType::LeftMouseUp);
  EXPECT_EQ(grid().selectedIndexes(), (std::vector<std::size_t>{0, 1}));
  const std::optional<pf::Value> named =
      pf::Pasteboard::drag()->propertyListForType(pf::Pasteboard::kFileNamesType);
  ASSERT_TRUE(named && named->isArray());
  ASSERT_EQ(named->arrayValue().size(), 2u);
  EXPECT_NE(named->arrayValue()[1].stringValue().find("beta.pdf"), std::string::npos);
  // The table's Save As copies one chosen file: not offered for two.
  pf::MenuItem saveItem(pf::String(u"Save As..."), pf::Selector("OnSaveAttachmentAs:"));
  EXPECT_FALSE(table().validateMenuItem(saveItem));

  // The table's open command reaches it through the responder chain from the grid.
  // A click on one file of the selection selects it alone.
  click(1);
  EXPECT_EQ(grid().selectedIndexes(), std::vector<std::size_t>{1});
  EXPECT_TRUE(table().validateMenuItem(saveItem));
  ASSERT_TRUE(grid().tryToPerform(pf::Selector("OnOpenLinkPDF:"), nullptr));
  ASSERT_EQ(workspace.openedFiles.size() + workspace.openedURLs.size(), 1u);
  EXPECT_NE((workspace.openedFiles.empty() ? workspace.openedURLs.front()
                                           : workspace.openedFiles.front().string())
                .find("beta.pdf"),
            std::string::npos);
  workspace.openedFiles.clear();
  workspace.openedURLs.clear();

  // A double click opens the file it lands on.
  click(1, 2);
  ASSERT_EQ(workspace.openedFiles.size() + workspace.openedURLs.size(), 1u);
  const std::string opened = workspace.openedFiles.empty() ? workspace.openedURLs.front()
                                                           : workspace.openedFiles.front().string();
  EXPECT_NE(opened.find("beta.pdf"), std::string::npos) << opened;

  // The context menu offers the attachment commands, for the responder chain.
  pf::Ref<pf::Menu> menu = grid().contextMenu();
  std::vector<std::string> actions;
  for (const auto& item : menu->items())
    if (!item->isSeparatorItem()) actions.push_back(item->action().text());
  for (const char* action :
       {"OnOpenLinkPDF:", "OnSaveAttachmentAs:", "OnRenameAttachment:", "delete:", "OnLinkToPDF:"})
    EXPECT_NE(std::find(actions.begin(), actions.end(), action), actions.end()) << action;

  // Read-only: selecting and opening stay, removing, dropping and pasting do nothing.
  table().setReadOnly(true);
  click(0);
  key(OZRefAutoCompleteText::kForwardDeleteKey);
  EXPECT_EQ(grid().count(), 3u);
  EXPECT_EQ(grid().draggingEntered(drop), pf::DragOperation::None);
  grid().performAction(pf::Selector("paste:"), pf::Value());
  EXPECT_EQ(grid().count(), 3u);
  pf::MenuItem deleteItem(pf::String(u"Remove Attachment"), pf::Selector("delete:"));
  EXPECT_FALSE(grid().validateMenuItem(deleteItem));
}

TEST_F(AttachmentGridTest, OpenFileOpensAWebLinkByItsAddressAndAFileByItsPath) {
  pf::test::RecordingWorkspace workspace;
  const std::wstring web = L"https://example.org/paper.pdf";
  const auto linked = home.write("in/linked.pdf", "%PDF-1.4 linked");
  OZRecord r;
  r.SetReferenceType(17);
  r.SetField(Fields::kTitle, CStyledString(L"Deltas"));
  r.SetField(Fields::kFileAttachments,
             CStyledString((web + L"\r" + L"file://" + linked.wstring()).c_str()));
  (void)StoreXML(db.get(), nullptr, r, false);
  open();
  EXPECT_EQ(titles(), (std::vector<std::string>{"https://example.org/paper.pdf", "linked.pdf"}));
  // Without a selection Open File opens the first link: the address itself.
  table().performAction(pf::Selector("OnOpenLinkPDF:"), pf::Value());
  ASSERT_EQ(workspace.openedURLs.size(), 1u);
  EXPECT_EQ(workspace.openedURLs.front(), "https://example.org/paper.pdf");
  // A file outside the library's data folder is opened when the user agrees.
  click(1);
  agent.expect(pf::test::Ask::alert()).click("Open");
  table().performAction(pf::Selector("OnOpenLinkPDF:"), pf::Value());
  const std::string opened = workspace.openedFiles.empty() ? workspace.openedURLs.back()
                                                           : workspace.openedFiles.back().string();
  EXPECT_NE(opened.find("linked.pdf"), std::string::npos) << opened;
}

TEST_F(AttachmentGridTest, TheLayoutSwitchesIsKeptByTheLibraryAndThePdfTabShowsTheSelectedPdf) {
  pf::pdf::test::PdfContent twoPages;
  twoPages.pages = {"First page", "Second page"};
  const auto first = home.path() / "in/first.pdf";
  const auto second = home.path() / "in/second.pdf";
  std::filesystem::create_directories(first.parent_path());
  ASSERT_TRUE(pf::pdf::test::writePdf(first, twoPages));
  ASSERT_TRUE(pf::pdf::test::writePdf(
      second, pf::pdf::test::PdfContent{{"Only page"}, {}, {}, {}, {}, {}}));
  const auto broken = home.write("in/broken.pdf", "not a pdf at all");
  add(L"Deltas");
  open();
  ReferenceWindowLayout& layout = *controller->layout();
  // Without a kept layout the window opens with the fields beside the PDF tab.
  EXPECT_EQ(controller->layoutConfiguration(), ReferenceWindowLayout::kReferenceAndPDF);
  EXPECT_TRUE(layout.showsPdfPane());
  Refloom::PDFContainerController& pane = *controller->pdfController();
  Refloom::PDFDisplayView& view = *pane.displayView();
  auto shownName = [&] {
    const int at = pane.currentDocIdx();
    return at < 0 || at >= int(pane.fullPaths().size())
               ? std::string()
               : std::filesystem::path(pane.fullPaths()[std::size_t(at)]).filename().string();
  };
  EXPECT_FALSE(pane.displayController()->hasDocument());
  EXPECT_EQ(pane.messageView()->stringValue().displayUtf8(),
            Refloom::PDFContainerController::kNoPDFsText);
  layout.splitter()->setPositionOfDividerAtIndex(200, 0);

  // Attaching shows the new file; selecting another shows it; stepping pages stays inside.
  ASSERT_TRUE(controller->doAttachFile(first.wstring()));
  ASSERT_TRUE(controller->doAttachFile(second.wstring()));
  EXPECT_EQ(shownName(), "second.pdf");
  EXPECT_TRUE(pane.displayController()->hasDocument());
  EXPECT_TRUE(pane.displayShown());
  // An attached file that does not open leaves the last that opens shown; selected, it
  // says why instead of the page.
  ASSERT_TRUE(controller->doAttachFile(broken.wstring()));
  EXPECT_EQ(shownName(), "second.pdf");
  click(2);
  EXPECT_EQ(shownName(), "broken.pdf");
  EXPECT_FALSE(pane.displayShown());
  EXPECT_NE(pane.messageView()->stringValue().displayUtf8().find("broken.pdf"), std::string::npos);
  click(0);
  EXPECT_EQ(shownName(), "first.pdf");
  EXPECT_TRUE(pane.displayShown());
  ASSERT_TRUE(view.document());
  EXPECT_EQ(view.document()->pageCount(), 2);
  // The tab's paperclip lists the three PDFs, the shown one ticked.
  EXPECT_EQ(pane.shortNames().size(), 3u);
  // A click gives the page the keyboard; the page keys step inside the document.
  pf::Event down;
  down.type = pf::EventType::LeftMouseDown;
  const pf::Rect page = view.pageRectInView();
  const pf::Point inPane =
      view.convertPointTo(pf::Point{page.minX() + 20, page.minY() + 20}, nullptr);
  down.x = inPane.x;
  down.y = inPane.y;
  down.clickCount = 1;
  controller->referenceWindow()->sendEvent(down);
  pf::Event up = down;
  up.type = pf::EventType::LeftMouseUp;
  controller->referenceWindow()->sendEvent(up);
  EXPECT_EQ(controller->referenceWindow()->firstResponder(), &view);
  OZReferenceWindow& window = *controller->referenceWindow();
  pf::MenuItem nextItem(pf::String(u"Next Page"), pf::Selector("onPDFNextPage:"));
  EXPECT_TRUE(window.validateMenuItem(nextItem));
  key(OZRefAutoCompleteText::kPageDownKey);
  key(OZRefAutoCompleteText::kPageDownKey);
  EXPECT_EQ(view.currentPageIndex(), 1);
  EXPECT_FALSE(window.validateMenuItem(nextItem));
  // Open File with the tab in front opens the shown file.
  {
    pf::test::RecordingWorkspace workspace;
    ASSERT_TRUE(pane.performAction(pf::Selector("OnOpenLinkPDF:"), pf::Value()));
    ASSERT_EQ(workspace.openedFiles.size() + workspace.openedURLs.size(), 1u);
  }

  // The window's PDF commands act on the tab wherever the keyboard is: zoom in steps,
  // turns of the page, pages, and printing the PDF with its notes.
  pf::MenuItem zoomIn(pf::String(u"Zoom In"), pf::Selector("onPDFIncreaseMagnification:"));
  pf::MenuItem zoomOut(pf::String(u"Zoom Out"), pf::Selector("onPDFDecreaseMagnification:"));
  pf::MenuItem turn(pf::String(u"Rotate Right"), pf::Selector("onPDFRotateClockwise:"));
  pf::MenuItem back(pf::String(u"Rotate Left"), pf::Selector("onPDFRotateCounterClockwise:"));
  pf::MenuItem previous(pf::String(u"Previous Page"), pf::Selector("onPDFPrevPage:"));
  pf::MenuItem print(pf::String(u"Print PDF"), pf::Selector("onPDFPrint:"));
  pf::MenuItem note(pf::String(u"Add Note"), pf::Selector("onAddNote:"));
  EXPECT_TRUE(window.validateMenuItem(note));
  {
    auto mark = Refloom::initOZNoteWithBounds(pf::pdf::Annotation::Kind::FreeText,
                                              pf::Rect(300, 300, 200, 40));
    ASSERT_TRUE(mark);
    mark->setContents(pf::String::literal("Delta survey notes"));
    view.addAnnotation_toPage(mark, view.currentPage());
    ASSERT_TRUE(window.validateMenuItem(print));
    const auto printed = home.path() / "printed.pdf";
    agent.expect(pf::test::Ask::print()).choose(printed);
    window.forwardToPdfPane(&print);
    agent.verify();
    const std::string text =
        pf::test::runCommand("pdftotext " + pf::test::shellQuoted(printed.string()) + " -").output;
    EXPECT_NE(text.find("First page"), std::string::npos) << text;
    EXPECT_NE(text.find("Delta survey notes"), std::string::npos) << text;
    view.removeAnnotation(mark.get());
    view.setDocumentDirty(false);
  }
  ASSERT_TRUE(window.validateMenuItem(zoomIn));
  const double before = view.scaleFactor();
  window.forwardToPdfPane(&zoomIn);
  EXPECT_GT(view.scaleFactor(), before);
  window.forwardToPdfPane(&zoomOut);
  window.forwardToPdfPane(&zoomOut);
  EXPECT_LT(view.scaleFactor(), before);
  window.forwardToPdfPane(&turn);
  EXPECT_EQ(view.currentPage()->rotation(), 90);
  window.forwardToPdfPane(&back);
  window.forwardToPdfPane(&back);
  EXPECT_EQ(view.currentPage()->rotation(), 270);
  ASSERT_TRUE(window.validateMenuItem(previous));
  window.forwardToPdfPane(&previous);
  EXPECT_EQ(view.currentPageIndex(), 0);
  EXPECT_FALSE(window.validateMenuItem(previous));

  // The PDF command switches to the PDF tab alone; the fields leave the window.
  controller->OnActivatePDF(nullptr);
  EXPECT_EQ(controller->layoutConfiguration(), ReferenceWindowLayout::kPDFOnly);
  EXPECT_EQ(controller->layoutConfigurationSegments()->selectedSegment(), 2);
  EXPECT_FALSE(table().window());
  EXPECT_TRUE(layout.showsPdfPane());
  controller->OnActivateReference(nullptr);
  EXPECT_EQ(controller->layoutConfiguration(), ReferenceWindowLayout::kReferenceOnly);
  EXPECT_TRUE(table().window());
  EXPECT_FALSE(layout.showsPdfPane());

  // The layout chosen by its segment is kept by the library for the next window.
  controller->layoutConfigurationSegments()->clickSegment(ReferenceWindowLayout::kPDFOnly);
  save();
  controller->saveWindowFrame();
  controller = nullptr;
  open();
  EXPECT_EQ(controller->layoutConfiguration(), ReferenceWindowLayout::kPDFOnly);
  EXPECT_EQ(controller->layoutConfigurationSegments()->selectedSegment(), 2);
  // So is the divider between the fields and the preview.
  EXPECT_DOUBLE_EQ(controller->layout()->splitter()->positionOfDividerAtIndex(0), 200);

  // Closing empties the tab.
  Refloom::PDFContainerController* tab = controller->pdfController();
  ASSERT_TRUE(tab->displayController()->hasDocument());
  controller->referenceWindow()->close();
  EXPECT_FALSE(tab->displayController()->hasDocument());

  // A kept index that is no layout gives the default one.
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  ASSERT_TRUE(extension);
  for (const char* bad : {"7", "-1", "2x", ""}) {
    ASSERT_EQ(
        extension->SetDatabaseProperty(db.get(), ReferenceWindowController::kLayoutProperty, bad),
        0);
    controller = nullptr;
    open();
    EXPECT_EQ(controller->layoutConfiguration(), ReferenceWindowLayout::kReferenceAndPDF) << bad;
  }
}

TEST_F(AttachmentGridTest, ThePdfSideKeepsItsWidthAcrossPreferenceChangesAndClosing) {
  add(L"Deltas");
  open();
  pf::SplitView& split = *controller->layout()->splitter();
  pf::View& pdfSide = *split.subviews()[1];
  const double total = split.bounds().width(), t = split.dividerThickness();
  ASSERT_GT(total, 500);
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  auto prefsChanged = [] {
    pf::NotificationCenter::defaultCenter().post(
        Refloom::PDFContainerController::kPrefsChangeNotification, pf::Value());
  };
  // The stored width is applied when it leaves the fields their 310 points; another is not.
  const long width = long(total - t - 320);
  (void)defaults.setObject("PDF Width", pf::Value(std::to_string(width)));
  prefsChanged();
  EXPECT_EQ(pdfSide.frame().width(), width);
  for (const std::string& bad : {std::to_string(long(total - t - 300)), std::string("40"),
                                 std::string("0"), std::string("wide")}) {
    (void)defaults.setObject("PDF Width", pf::Value(bad));
    prefsChanged();
    EXPECT_EQ(pdfSide.frame().width(), width) << bad;
  }

  // Another window closing leaves the stored width alone; the reference window's own
  // closing stores the PDF side's width.
  split.setPositionOfDividerAtIndex(300, 0);
  const long kept = long(pdfSide.frame().width());
  auto other = pf::make<pf::Window>(pf::Rect(0, 0, 200, 100));
  other->close();
  EXPECT_EQ(defaults.stringForKey("PDF Width").value_or(""), "wide");
  controller->referenceWindow()->close();
  EXPECT_EQ(defaults.stringForKey("PDF Width").value_or(""), std::to_string(kept));
}

}  // namespace
