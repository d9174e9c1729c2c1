// The reference window's commands that reach a real library document: e-mail through the
// library's mail path, Rename Attached Files (the files renamed on disk, the rows showing
// the names and never writing the old ones back) and Find Full Text's validation and queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/FieldIds.h"
#include "HVServices/IFindFullTextCallback.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/Services/UIServicesParts.h"
#include "app/library/Window/Dialogs/PdfRenameOptionsDialogController.h"
#include "app/library/Window/Document/LibraryFindFullText.h"
#include "app/library/Window/Document/LibraryReferenceWindowAdapter.h"
#include "app/library/Window/Document/LibraryReferenceWindows.h"
#include "app/library/Window/Document/OZStatusView.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/CFullTextRecsHelper.h"
#include "app/references/FindFullText/CFullTextStats.h"
#include "app/references/FindFullText/ScrapingRules.h"
#include "app/references/Window/Document/OZReferenceWindow.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Fields/OZLinkToPdfItemView.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Fields/OZRefPdfLinksCell.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "formats/webcall/testsupport/FullTextTestRules.h"
#include "formats/webcall/testsupport/SyncTestService.h"
#include "foundation/Common/Preferences.h"
#include "pf/Base64.h"
#include "pf/TextConversion.h"
#include "pf/Timer.h"
#include "pf/UserDefaults.h"
#include "pf/test/FakeMailer.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Button.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/UndoManager.h"

namespace {

using namespace documenttest;
using F = HVServices::Fields;
using Ovalith::CBasePtr;
using pf::test::Ask;

// The tests drive a reference window over a real library document and compare three places: the
// rows the window shows, the record in the database and the files on disk. openWith makes the
// library, openWindow puts a window on one of its references, and commands then go in by selector.
// Questions a command will ask must be answered beforehand: each agent.expect is placed, in the
// order the questions appear, before the call that raises them.
class ReferenceWindowLibraryCommandsTest : public DocumentControllerTest {
 protected:
  // The base SetUp comes first because dc is used right after it. The style function is saved
  // before it is replaced, so TearDown can put it back. Showing empty fields matters to the tests
  // that read or fill a row the stored record has no value for, such as the URLs.
  void SetUp() override {
    DocumentControllerTest::SetUp();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    ReferenceWindowController::registerNibs(pf::NibRegistry::shared());
    PdfRenameOptionsDialogController::registerNibs(pf::NibRegistry::shared());
    savedStyle = Refloom::UIServicesParts::shared().currentStyleName;
    Refloom::UIServicesParts::shared().currentStyleName = [] {
      return (fs::path(REFLOOM_SOURCE_DIR) / "resources/Styles/Author-Date.ozs").wstring();
    };
    Common::Preferences::bShowEmptyFields = true;
    Common::Preferences::bShowRatingInReferenceViews = false;
    Common::Preferences::bReadIfOpenInReferenceWindow = false;
  }
  // The window goes before the base closes down the documents. The style, the login dialog and the
  // preferences outlive a test, so they are put back here for the next one. The login dialog
  // matters most: a test's lambda captures its own local vector by reference and must not be
  // called once that test has returned.
  void TearDown() override {
    controller = nullptr;
    Refloom::UIServicesParts::shared().currentStyleName = savedStyle;
    CFindFullTextTasks::loginDialog() = nullptr;
    CFindFullTextTasks::CancelTasksForSink(nullptr);
    Common::Preferences::strFindFullTextAuthenticateUrl = L"";
    Common::Preferences::nFindFullTextMaxRecords = 0;
    DocumentControllerTest::TearDown();
    FailureReporter::shared().clearAllErrors();
  }
  // The returned reference stays good as long as doc holds the document, so a second call in one
  // test would invalidate it. ids takes the keys of the stored records and replaces those of an
  // earlier call.
  LibraryDocument& openWith(const std::string& name, std::vector<OZRecord> records) {
    doc = open(makeLibrary(name));
    auto* lib = dynamic_cast<LibraryDocument*>(doc.get());
    EXPECT_TRUE(lib);
    ids = StoreRecords(*lib, records);
    return *lib;
  }
  // The reference window on the stored reference at index of the library's list.
  void openWindow(LibraryDocument& lib, std::int64_t index) {
    // A new controller replaces the previous one at each call, so a test can move from one
    // reference to another or to a new one. The library host and the document are set before the
    // record, which is the last step.
    controller = pf::make<ReferenceWindowController>();
    controller->setLibrary(std::make_shared<LibraryReferenceWindowHost>(lib));
    CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
    controller->setParentLibraryDocument_recordCount_database_recList(&lib, all->GetCount(),
                                                                      lib.getDatabase(), all);
    CBasePtr<HVServices::IString> id;
    // A negative index leaves id null, which opens the window on a new reference. Otherwise the
    // key comes from the library's list, whose order is not taken to be that of ids: tests with
    // several references ask the controller for recordID() instead.
    if (index >= 0) {
      ASSERT_EQ(all->GetRecordKey(index, id.Out()), 0);
    }
    ASSERT_TRUE(controller->setRecordInfo_itsID(index, id));
  }
  // Asks the window the way a menu would, with a throwaway item that carries only the selector
  // under test.
  bool enabled(const char* action) {
    auto item = pf::make<pf::MenuItem>(pf::String(u"Command"), pf::Selector(action));
    return controller->referenceWindow()->validateMenuItem(*item);
  }
  // Sends the selector straight to the window without validating it first. A test that cares
  // whether the command is offered has to check enabled() as well.
  void perform(const char* action) {
    controller->referenceWindow()->performAction(pf::Selector(action), pf::Value());
  }
  // Text is appended, not replaced: typing " delta" into "Rivers" gives "Rivers delta", and "9"
  // into "2001" gives "20019". The text goes in as key events, so the window sees it as the user's
  // edit and counts the record as changed.
  void typeInto(HVServices::FieldID field, const std::u16string& text) {
    OZRefItemTable* table = controller->masterView();
    const std::int64_t row = table->RowIDforFieldID(field);
    ASSERT_GE(row, 0);
    OZRefAutoCompleteText* editor = table->cellAt(row)->editor();
    // An empty selection at the end of the text puts the caret there, so the keys overwrite
    // nothing.
    editor->setSelectedRange(pf::Range{editor->string().length(), 0});
    for (char16_t c : text)
      editor->keyDown(pf::Event::keyDown(0, std::u16string(1, c)));
  }
  // Shows what the window displays, including edits not yet saved. A row without contents reads as
  // an empty string, the same as a row whose text is empty.
  std::wstring rowText(HVServices::FieldID field) {
    OZRefItemTable* table = controller->masterView();
    const pf::AttributedString* text = table->getAttributedContentsForRow(
        static_cast<std::int32_t>(table->RowIDforFieldID(field)));
    return text ? text->string().wide().value_or(std::wstring()) : std::wstring();
  }
  // Reads the database afresh on each call and bypasses the window, so a difference between
  // stored() and rowText() is an unsaved edit.
  OZRecord stored(LibraryDocument& lib, const std::string& id) {
    OZRecord record;
    LoadXML(lib.getDatabase().get(), id.c_str(), record);
    return record;
  }
  // A file stored in the library's data folder and attached to the reference.
  fs::path attachStoredFile(LibraryDocument& lib, const std::string& id, const std::string& name) {
    // The link is first stored as the plain path of a file in the temporary folder, then
    // ConvertLinksToStored turns it into a file of the library. Call it before openWindow, so that
    // the window loads the converted link.
    const fs::path file = files.write(name, "%PDF-1.4\n");
    OZRecord record = stored(lib, id);
    record.SetField(F::kFileAttachments, CStyledString(file.wstring().c_str()));
    EXPECT_FALSE(StoreXML(lib.getDatabase().get(), id.c_str(), record, false).empty());
    std::int64_t changed = 0, converted = 0, unconverted = 0;
    EXPECT_EQ(GetDatabaseExtension()->ConvertLinksToStored(
                  lib.getDatabase().get(), lib.recordListFromRecordID(id.c_str()).get(), nullptr, 0,
                  &changed, &converted, &unconverted),
              0);
    // A count of one proves that the link was really converted; a return value of 0 alone would
    // also fit a run that found nothing to convert.
    EXPECT_EQ(converted, 1);
    return apptest::DataFolderOf(lib.getDatabase().get()) / "PDF";
  }
  // The search is recursive, and only the bare names are returned, so a test need not know any
  // subfolder a file was put in. Directory order is unspecified: sort the result before comparing
  // several names. The folder must exist, as the iterator throws otherwise.
  static std::vector<std::string> storedFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    return names;
  }

  // Holds the source files that links name before they are converted, and the scraping rules of
  // the full text tests.
  pf::test::TempDir files{"refwindow-files"};
  pf::Ref<pf::Document> doc;
  std::vector<std::string> ids;
  pf::Ref<ReferenceWindowController> controller;
  std::function<std::wstring()> savedStyle;
};

TEST_F(ReferenceWindowLibraryCommandsTest, EMailGoesThroughTheLibraryWithTheStoredFiles) {
  // The mailer has to exist before the command runs, since it records the arguments the mail would
  // be sent with.
  pf::test::FakeMailer mailer;
  LibraryDocument& lib = openWith("Mail.ozk", {MakeRecord(L"Smith, J.", L"2001", L"Rivers")});
  const fs::path folder = attachStoredFile(lib, ids[0], "paper.pdf");
  openWindow(lib, 0);
  ASSERT_TRUE(enabled("OnReferencesEmail:"));
  perform("OnReferencesEmail:");
  const std::string got = mailer.arguments();
  // The library's message: the reference formatted in the style as the body, the first
  // author and the year as the subject, its stored file attached.
  EXPECT_NE(got.find("[--subject]\n[Reference: Smith 2001]"), std::string::npos) << got;
  EXPECT_NE(got.find("Rivers"), std::string::npos) << got;
  // Recorded arguments are written in brackets, one a line. The opening bracket ties the folder to
  // the start of the argument after --attach, and the closing bracket in the next check ties the
  // file name to an argument's end. What lies between them, such as a subfolder, is left open.
  EXPECT_NE(got.find("[--attach]\n[" + folder.string()), std::string::npos) << got;
  EXPECT_NE(got.find("paper.pdf]"), std::string::npos) << got;
}

TEST_F(ReferenceWindowLibraryCommandsTest, RenameStoresFirstRenamesOnDiskAndTheRowsKeepTheNewName) {
  LibraryDocument& lib = openWith("Rename.ozk", {MakeRecord(L"Smith, J.", L"2001", L"Rivers")});
  const std::string id = ids[0];
  const fs::path folder = attachStoredFile(lib, id, "paper.pdf");
  openWindow(lib, 0);
  ASSERT_TRUE(enabled("OnRenamePDFs:"));
  typeInto(F::kTitle, u" delta");
  // This is an assignment, not a comparison: it sets the preference and checks the result. With
  // this value the files below are named after the title.
  ASSERT_TRUE(Common::Preferences::strPdfManualRenameFields = L"3 ");

  // The sheet declined, then the save question: nothing renamed, the edit kept unsaved.
  agent.expect(Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("Cancel");
  perform("OnRenamePDFs:");
  // The sheet comes before the save question, so its answer is queued first. Confirming the sheet
  // alone must not rename anything: the Cancel that follows still stops the command.
  agent.expect(Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("OK");
  agent.expect(Ask::alert()).click("Cancel");
  perform("OnRenamePDFs:");
  EXPECT_EQ(storedFiles(folder), std::vector<std::string>{"paper.pdf"});
  EXPECT_EQ(stored(lib, id).GetField(F::kTitle).text, L"Rivers");
  EXPECT_TRUE(controller->recordChanged());

  // Stored first, so the file takes the title the user sees.
  agent.expect(Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("OK");
  // Saving stores "Rivers delta" before the name is built. Were the file renamed first, it would
  // be called "Rivers.pdf", after the title still in the database.
  agent.expect(Ask::alert()).click("Save");
  agent.expect(Ask::alert().message("1 file was renamed.")).click("OK");
  perform("OnRenamePDFs:");
  EXPECT_EQ(stored(lib, id).GetField(F::kTitle).text, L"Rivers delta");
  EXPECT_EQ(storedFiles(folder), std::vector<std::string>{"Rivers delta.pdf"});
  // The expected link is taken from the database after the rename, and the row must match it
  // exactly. The checks below reuse it to catch the old name coming back.
  const std::wstring links = stored(lib, id).GetField(F::kFileAttachments).text;
  EXPECT_NE(links.find(L"Rivers delta.pdf"), std::wstring::npos);
  EXPECT_EQ(rowText(F::kFileAttachments), links);
  // The new link in the row must not count as an edit, or the window would ask to save something
  // that is already stored.
  EXPECT_FALSE(controller->recordChanged());

  // A later save writes the new name, and a revert keeps the renamed file.
  typeInto(F::kYear, u"9");
  perform("save:");
  EXPECT_EQ(stored(lib, id).GetField(F::kFileAttachments).text, links);
  // A second edit gives the revert something to discard. The revert undoes this typing but not the
  // rename, which was stored earlier and has already changed the disk.
  typeInto(F::kYear, u"9");
  agent.expect(Ask::alert()).click("Revert");
  perform("doOZRevert:");
  EXPECT_EQ(storedFiles(folder), std::vector<std::string>{"Rivers delta.pdf"});
  EXPECT_EQ(rowText(F::kFileAttachments), links);

  // Nothing stored to rename in a new reference.
  openWindow(lib, -1);
  EXPECT_FALSE(enabled("OnRenamePDFs:"));
}

TEST_F(ReferenceWindowLibraryCommandsTest, RenameTakesOnlyTheFilesChosenInTheAttachmentsRow) {
  LibraryDocument& lib = openWith("Chosen.ozk", {MakeRecord(L"Smith, J.", L"2001", L"Rivers")});
  const std::string id = ids[0];
  // Two files stored in the data folder, one link a line.
  const fs::path first = files.write("first.pdf", "%PDF-1.4\n");
  const fs::path second = files.write("second.pdf", "%PDF-1.4\n");
  OZRecord record = stored(lib, id);
  // Links in one field are separated by a carriage return, so this single record carries two
  // attachments.
  const std::wstring links = first.wstring() + L"\r" + second.wstring();
  record.SetField(F::kFileAttachments, CStyledString(links.c_str()));
  ASSERT_FALSE(StoreXML(lib.getDatabase().get(), id.c_str(), record, false).empty());
  std::int64_t changed = 0, converted = 0, unconverted = 0;
  ASSERT_EQ(GetDatabaseExtension()->ConvertLinksToStored(
                lib.getDatabase().get(), lib.recordListFromRecordID(id.c_str()).get(), nullptr, 0,
                &changed, &converted, &unconverted),
            0);
  // The count is of links, not references: one reference with two links gives 2.
  ASSERT_EQ(converted, 2);
  const fs::path folder = apptest::DataFolderOf(lib.getDatabase().get()) / "PDF";
  openWindow(lib, 0);
  ASSERT_TRUE(Common::Preferences::strPdfManualRenameFields = L"3 ");
  // The cell is looked up again at each use, so no pointer to the grid is kept across a rename
  // that changes the row's links.
  auto grid = [&] {
    OZRefItemTable& table = *controller->masterView();
    auto* row = dynamic_cast<OZRefPdfLinksCell*>(table.cellAt(table.pdfFieldIsAt()));
    EXPECT_TRUE(row && row->grid());
    return row->grid();
  };
  // Sorting makes the comparison independent of directory order. Capitals sort before small
  // letters, so "Rivers.pdf" comes ahead of "first.pdf" below.
  auto names = [&] {
    std::vector<std::string> out = storedFiles(folder);
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_EQ(grid()->count(), 2u);

  // The second file chosen in the grid: Rename Attached Files names it alone.
  grid()->selectItem(1);
  ASSERT_TRUE(enabled("OnRenamePDFs:"));
  agent.expect(Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("OK");
  agent.expect(Ask::alert().message("1 file was renamed.")).click("OK");
  perform("OnRenamePDFs:");
  EXPECT_EQ(names(), (std::vector<std::string>{"Rivers.pdf", "first.pdf"}));
  EXPECT_EQ(rowText(F::kFileAttachments), stored(lib, id).GetField(F::kFileAttachments).text);

  // With nothing chosen every stored file takes the fields' name.
  grid()->deselectAll();
  // Both files now want the title as their name, and two files cannot share one name in a folder.
  // The test therefore fixes neither the exact names nor the message, only that each name begins
  // with "Rivers".
  agent.expect(Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("OK");
  agent.expect(Ask::alert()).click("OK");
  perform("OnRenamePDFs:");
  for (const std::string& name : names())
    EXPECT_EQ(name.rfind("Rivers", 0), 0u) << name;
}

TEST_F(ReferenceWindowLibraryCommandsTest, TheListsBatchesLeaveAReferenceOpenInAWindowToTheWindow) {
  LibraryDocument& lib = openWith("Batch.ozk", {MakeRecord(L"Smith, J.", L"2001", L"Rivers"),
                                                MakeRecord(L"Jones, K.", L"2002", L"Lakes"),
                                                MakeRecord(L"Brown, L.", L"2003", L"Seas")});
  // The links stay plain paths to files outside the library, because converting them is the batch
  // under test.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    OZRecord record = stored(lib, ids[i]);
    const fs::path file = files.write("linked" + std::to_string(i) + ".pdf", "%PDF-1.4\n");
    record.SetField(F::kFileAttachments, CStyledString(file.wstring().c_str()));
    ASSERT_FALSE(StoreXML(lib.getDatabase().get(), ids[i].c_str(), record, false).empty());
  }
  LibraryRecordList& list = *lib.libraryRecordList();
  CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
  // The list needs its records before rows can be selected in it.
  list.setRecordList(all.get());
  openWindow(lib, 0);
  // The open reference is identified by its key, so the checks below hold whichever of the three
  // stands first in the list.
  const std::string openID = controller->recordID();
  // openWindow alone does not tell the library about the window. Registering the adapter is what
  // lets the batch find the window that has this reference open.
  lib.addReferenceWindow(pf::make<LibraryReferenceWindowAdapter>(controller));
  typeInto(F::kTitle, u" delta");
  // Kept to show later that the database still holds the plain path after the batch has run.
  const std::wstring before = stored(lib, openID).GetField(F::kFileAttachments).text;
  list.selectRows({0, 1, 2});

  // The window converts its reference among its unsaved edits; the engine the other two.
  agent.expect(Ask::alert()).click("OK");
  agent
      .expect(Ask::alert().message("3 linked files of 3 references were copied into the "
                                   "library's data folder."))
      .click("OK");
  list.OnConvertPDFLinks(nullptr);
  // For the open reference the new link shows in the row only, and the database keeps the old path
  // until the window is saved. The typed title survives beside it, so the batch did not reload the
  // window over the user's edits.
  EXPECT_EQ(stored(lib, openID).GetField(F::kFileAttachments).text, before);
  EXPECT_EQ(rowText(F::kFileAttachments).rfind(L"ozdata:", 0), 0u);
  EXPECT_EQ(rowText(F::kTitle), L"Rivers delta");
  EXPECT_TRUE(controller->recordChanged());
  // The other two have no window, so their converted links must already be in the database.
  for (const std::string& id : ids) {
    if (id != openID) {
      EXPECT_EQ(stored(lib, id).GetField(F::kFileAttachments).text.rfind(L"ozdata:", 0), 0u);
    }
  }

  // Renaming names files after stored fields: the window asks to store its edits first,
  // and declining cancels the whole batch without an error.
  ASSERT_TRUE(Common::Preferences::strPdfManualRenameFields = L"3 ");
  // The answers follow the order of the questions: the batch's own, the naming sheet, then the
  // window's request to save. Only the last is declined, and no further alert is expected after
  // it.
  agent.expect(Ask::alert()).click("OK");
  agent.expect(Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("OK");
  agent.expect(Ask::alert()).click("Cancel");
  list.OnRenamePDFs(nullptr);
  EXPECT_TRUE(controller->recordChanged());
  EXPECT_EQ(stored(lib, openID).GetField(F::kTitle).text, L"Rivers");

  // Stored, the window's file takes the typed title and the engine renames the others.
  agent.expect(Ask::alert()).click("OK");
  agent.expect(Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("OK");
  // Saving stores both the typed title and the link converted earlier, so the engine then renames
  // from a record that matches the window. The result message again counts the window's file with
  // the others.
  agent.expect(Ask::alert()).click("Save");
  agent.expect(Ask::alert().message("3 files of 3 references were renamed.")).click("OK");
  list.OnRenamePDFs(nullptr);
  EXPECT_FALSE(controller->recordChanged());
  const fs::path folder = apptest::DataFolderOf(lib.getDatabase().get()) / "PDF";
  std::vector<std::string> names = storedFiles(folder);
  std::sort(names.begin(), names.end());
  // Each name comes from a stored title. "Rivers delta.pdf" rather than "Rivers.pdf" proves that
  // the window was saved before its file was renamed.
  EXPECT_EQ(names, (std::vector<std::string>{"Lakes.pdf", "Rivers delta.pdf", "Seas.pdf"}));
  EXPECT_NE(rowText(F::kFileAttachments).find(L"Rivers delta.pdf"), std::wstring::npos);
}

// Only queuing is tested here: the test does not run the idle tasks itself, and it reads the queue
// right after each start. It cancels between steps, so that each part begins with a known number
// of queued references.
TEST_F(ReferenceWindowLibraryCommandsTest, FindFullTextQueuesTheStoredReferenceWhenItMay) {
  namespace P = Common::Preferences;
  LibraryDocument& lib = openWith("Full.ozk", {MakeRecord(L"Smith, J.", L"2001", L"Rivers"),
                                               MakeRecord(L"Lee, C.", L"1999", L"Deltas")});
  // The sink tells this library's searches apart in the queue, and the checks ask for the tasks of
  // this sink.
  CFullTextRecsHelper* sink = lib.fullTextRecs();
  openWindow(lib, -1);
  EXPECT_FALSE(enabled("OnFindFullText:")) << "a new reference is not searched";
  openWindow(lib, 0);
  const std::string first = controller->recordID();
  EXPECT_TRUE(enabled("OnFindFullText:"));
  EXPECT_FALSE(enabled("OnFindFullTextAuthenticate:"));
  perform("OnFindFullText:");
  EXPECT_EQ(CFindFullTextTasks::QueuedRecords(sink), std::vector<std::string>{first});
  lib.CancelFindFullText(true);
  EXPECT_FALSE(CFindFullTextTasks::HaveTasksForSink(sink));

  // Offered only with a search method; OpenURL alone counts with a resolver.
  struct Methods {
    bool links, pubMed, doi, openURL;
    const wchar_t* resolver;
    bool offered;
  } cases[] = {{false, false, false, false, L"", false},
               {false, false, true, false, L"", true},
               {false, false, false, true, L"  ", false},
               {false, false, false, true, L"https://resolver.example.org/", true},
               {true, true, true, true, L"", true}};
  for (const Methods& m : cases) {
    P::bFindFullTextUseOrvikLinks = m.links;
    P::bFindFullTextUsePubMed = m.pubMed;
    P::bFindFullTextUseDOI = m.doi;
    P::bFindFullTextUseOpenURL = m.openURL;
    P::strOpenURLPath = m.resolver;
    EXPECT_EQ(enabled("OnFindFullText:"), m.offered) << m.doi << m.openURL;
  }
  P::strOpenURLPath = L"";

  // A sign-in address: nothing starts until the user has signed in, then once is enough.
  P::strFindFullTextAuthenticateUrl = L"https://login.example.org/";
  EXPECT_TRUE(enabled("OnFindFullTextAuthenticate:"));
  // No login dialog is set at this point, so the sign-in cannot succeed and the start is dropped
  // instead of queued.
  perform("OnFindFullText:");
  EXPECT_FALSE(CFindFullTextTasks::HaveTasksForSink(sink));
  std::vector<bool> asked;
  // Returning true reports a successful sign-in. The vector gains one entry a call, so its single
  // entry after two starts shows that the second did not ask again.
  CFindFullTextTasks::loginDialog() = [&asked](const std::wstring& url, bool cancel) {
    EXPECT_EQ(url, L"https://login.example.org/");
    asked.push_back(cancel);
    return true;
  };
  perform("OnFindFullText:");
  perform("OnFindFullText:");
  EXPECT_EQ(asked, std::vector<bool>{true});
  // Starting the same reference twice queues it twice; the queue does not merge duplicates. These
  // two entries are also the load the limit checks below count on.
  EXPECT_EQ(CFindFullTextTasks::QueuedRecords(sink), (std::vector<std::string>{first, first}));

  // The queue's limit: the preference, 250 when it is 0 or less; asked first when a start
  // would pass it, and Continue takes only what fits, here nothing.
  for (int limit : {0, -3}) {
    P::nFindFullTextMaxRecords = limit;
    EXPECT_EQ(CFindFullTextTasks::GetMaxRecordLimit(), 250);
    // Two references are already queued, so 2 + 253 = 255, which is 5 over the limit of 250.
    EXPECT_EQ(CFindFullTextTasks::WillExceedMaxRecordLimit(253), 5);
  }
  // With a limit of 2 and two already queued, even one more reference is too many, so both starts
  // below raise the question.
  P::nFindFullTextMaxRecords = 2;
  CBasePtr<HVServices::IRecordList> second = lib.recordListFromRecordID(ids[1].c_str());
  agent.expect(Ask::alert()).click("Cancel");
  EXPECT_EQ(lib.startFindFullText(second.get()), 0);
  agent.expect(Ask::alert()).click("Continue");
  // A start returns 0 whether it was declined or cut down to nothing, so the return value cannot
  // tell them apart. The size of the queue is the real check.
  EXPECT_EQ(lib.startFindFullText(second.get()), 0);
  EXPECT_EQ(CFindFullTextTasks::QueuedRecords(sink).size(), 2u);
  lib.CancelFindFullText(true);
  // The queue is empty again, and one reference fits within the limit of 2, so no question is
  // expected.
  EXPECT_EQ(lib.startFindFullText(second.get()), 0);
  EXPECT_EQ(CFindFullTextTasks::QueuedRecords(sink), std::vector<std::string>{ids[1]});
  // The question names the limit twice; Continue searches the first references that fit and
  // drops the others.
  pf::Ref<pf::Alert> question = LibraryFindFullText::MakeFindFullTextLimitAlert();
  EXPECT_EQ(question->alertStyle(), pf::AlertStyle::Informational);
  ASSERT_EQ(question->buttons().size(), 2u);
  EXPECT_EQ(question->buttons()[0]->title().displayUtf8(), "Continue");
  EXPECT_NE(question->informativeText().displayUtf8().find("At most 2 references"),
            std::string::npos);
  EXPECT_NE(question->informativeText().displayUtf8().find("within the 2?"), std::string::npos);
  CBasePtr<HVServices::IRecordList> both = lib.GetRecordList();
  ASSERT_EQ(both->GetCount(), 2);
  // "First" means first in the list that is passed in, so the expected key is read from that list
  // and not assumed to be ids[0].
  CBasePtr<HVServices::IString> firstKey;
  ASSERT_EQ(both->GetRecordKey(0, firstKey.Out()), 0);
  // One reference is queued and two more are asked for: 1 + 2 = 3 is over the limit of 2. Continue
  // leaves room for one, so the first of the list joins ids[1] and the second is dropped.
  agent.expect(Ask::alert()).click("Continue");
  EXPECT_EQ(lib.startFindFullText(both.get()), 0);
  EXPECT_EQ(CFindFullTextTasks::QueuedRecords(sink),
            (std::vector<std::string>{ids[1], firstKey->c_str()}));

  // From the library window: its selected references, while a search method is on.
  Common::CGlobalPrefBool* const methods[] = {&P::bFindFullTextUseOrvikLinks,
                                              &P::bFindFullTextUsePubMed, &P::bFindFullTextUseDOI,
                                              &P::bFindFullTextUseOpenURL};
  lib.CancelFindFullText(true);
  // Zero brings back the limit of 250, so the command below starts without a question.
  P::nFindFullTextMaxRecords = 0;
  LibraryRecordList& list = *lib.libraryRecordList();
  CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
  list.displayRecordList_recordSelection_selectedRecordList(
      all.get(), LibraryRecordList::kSelectFirst, nullptr);
  // The list was shown with its first row selected. The count of one in the next check shows that
  // this selection replaced it and did not add to it.
  list.selectRows({1});
  ASSERT_EQ(list.numberOfSelectedRows(), 1);
  const std::string picked = list.recordIDAtRow(1);
  pf::MenuItem item(pf::String(u"Find Full Text..."), pf::Selector("OnFindFullText:"));
  EXPECT_TRUE(lib.validateMenuItem(item));
  lib.performAction(pf::Selector("OnFindFullText:"), pf::Value());
  EXPECT_EQ(CFindFullTextTasks::QueuedRecords(sink), std::vector<std::string>{picked});
  // The pointers let one loop switch the four preferences together. With them off, the command
  // must be refused even though a reference is still selected.
  for (Common::CGlobalPrefBool* method : methods)
    (void)(*method = false);
  EXPECT_FALSE(lib.validateMenuItem(item));
  for (Common::CGlobalPrefBool* method : methods)
    (void)(*method = true);
  lib.performAction(pf::Selector("OnCancelFindFullText:"), pf::Value());
  EXPECT_FALSE(CFindFullTextTasks::HaveTasksForSink(sink));
  EXPECT_EQ(lib.startFindFullText(second.get()), 0);

  // The library window pauses, resumes and cancels the library's searches.
  auto message = [&lib](std::int64_t code, std::int64_t value) {
    HVServices::ParameterVector v{value};
    return lib.handleControllerMessage(ControllerMessage::MakeDictionary(code, &v, nullptr));
  };
  EXPECT_EQ(message(Controller::WindowMsg::kIsFindFullTextPaused, 0), 0);
  (void)message(Controller::WindowMsg::kPauseFindFullText, 0);
  EXPECT_TRUE(sink->IsPaused());
  EXPECT_EQ(message(Controller::WindowMsg::kIsFindFullTextPaused, 0), 1);
  (void)message(Controller::WindowMsg::kPauseFindFullText, 1);
  EXPECT_EQ(message(Controller::WindowMsg::kIsFindFullTextPaused, 0), 0);
  (void)message(Controller::WindowMsg::kPauseFindFullText, 2);
  EXPECT_FALSE(CFindFullTextTasks::HaveTasksForSink(sink));
  // Queues a reference once more, so that closing the library has something to clear away.
  EXPECT_EQ(lib.startFindFullText(second.get()), 0);

  // A closed library leaves nothing queued behind.
  controller = nullptr;
  lib.close();
  EXPECT_FALSE(CFindFullTextTasks::HaveTasksForSink(sink));
}

TEST_F(ReferenceWindowLibraryCommandsTest, AFoundUrlGoesToTheOpenWindowElseIntoTheLibrary) {
  LibraryDocument& lib = openWith("Urls.ozk", {MakeRecord(L"Smith, J.", L"2001", L"Rivers"),
                                               MakeRecord(L"Lee, C.", L"1999", L"Deltas")});
  // No window on the reference: the library stores it, once.
  const char* other = ids[1].c_str();
  // The result says whether the URL was added: true the first time, false for a repeat. An empty
  // URL is refused even when duplicates are not being skipped.
  EXPECT_TRUE(lib.AttachUrl_url_skipIfAlreadyAttached(other, L"https://c.example.org/z", true));
  EXPECT_FALSE(lib.AttachUrl_url_skipIfAlreadyAttached(other, L"https://c.example.org/z", true));
  EXPECT_FALSE(lib.AttachUrl_url_skipIfAlreadyAttached(other, L"", false));
  EXPECT_EQ(stored(lib, ids[1]).GetField(F::kUrl).text, L"https://c.example.org/z");

  // A window open on it: its rows take the URL, stored with the window's next save.
  openWindow(lib, 0);
  const std::string id = controller->recordID();
  auto window = pf::make<LibraryReferenceWindowAdapter>(controller);
  // From here on the library passes what is found for this reference to the window instead of
  // storing it.
  lib.addReferenceWindow(window);
  EXPECT_FALSE(controller->doAttachUrl_skipIfAlreadyAttached(L"", true));
  EXPECT_TRUE(
      lib.AttachUrl_url_skipIfAlreadyAttached(id.c_str(), L"https://a.example.org/x", true));
  // Unlike the library, the window answers true for a URL it already has. True therefore does not
  // mean that a line was added; the row text below shows the address only once.
  EXPECT_TRUE(controller->doAttachUrl_skipIfAlreadyAttached(L"https://a.example.org/x", true));
  EXPECT_TRUE(controller->doAttachUrl_skipIfAlreadyAttached(L"https://b.example.org/y", true));
  // URLs are separated by a carriage return and stand in the order they arrived.
  EXPECT_EQ(rowText(F::kUrl), L"https://a.example.org/x\rhttps://b.example.org/y");
  EXPECT_EQ(stored(lib, id).GetField(F::kUrl).text, L"");
  EXPECT_TRUE(controller->recordChanged());
  perform("save:");
  EXPECT_EQ(stored(lib, id).GetField(F::kUrl).text,
            L"https://a.example.org/x\rhttps://b.example.org/y");

  // A found file joins the window's attachments, copied into the data folder; its source
  // joins the URLs; both are stored with the window's next save.
  EXPECT_FALSE(lib.AttachFullTextFile_linkName_url_linkData_linkDataLength(
      id.c_str(), L"..", L"https://a.example.org/f.pdf", "%PDF-1.4", 8));
  EXPECT_TRUE(lib.AttachFullTextFile_linkName_url_linkData_linkDataLength(
      id.c_str(), L"Smith-2001-Rivers.pdf", L"https://a.example.org/f.pdf", "%PDF-1.4", 8));
  EXPECT_NE(rowText(F::kFileAttachments).find(L"Smith-2001-Rivers.pdf"), std::wstring::npos);
  EXPECT_NE(rowText(F::kUrl).find(L"https://a.example.org/f.pdf"), std::wstring::npos);
  // The two halves happen at different times. The file is already in the data folder, while the
  // record gets its link only when the window is saved.
  EXPECT_EQ(stored(lib, id).GetField(F::kFileAttachments).text, L"");
  EXPECT_EQ(storedFiles(apptest::DataFolderOf(lib.getDatabase().get()) / "PDF").size(), 1u);
  // The file and its address are one step of the window: undo takes both back, redo brings
  // both again.
  const std::wstring links = rowText(F::kFileAttachments);
  const std::wstring urls = rowText(F::kUrl);
  pf::UndoManager& undo = *controller->window()->undoManager();
  ASSERT_TRUE(undo.canUndo());
  // One undo empties the attachments and drops only the file's address. The two URLs attached
  // earlier stay, as they are not part of this step.
  perform("undo:");
  EXPECT_EQ(rowText(F::kFileAttachments), L"");
  EXPECT_EQ(rowText(F::kUrl), L"https://a.example.org/x\rhttps://b.example.org/y");
  perform("redo:");
  EXPECT_EQ(rowText(F::kFileAttachments), links);
  EXPECT_EQ(rowText(F::kUrl), urls);
  perform("save:");
  EXPECT_NE(stored(lib, id).GetField(F::kFileAttachments).text.find(L"Smith-2001-Rivers.pdf"),
            std::wstring::npos);
}

}  // namespace

namespace {

// The window's group controller as far as Find Full Text's groups go: what the record sink
// tells it, kept as group code to record ids. The groups themselves have tests of their own.
class FullTextGroupsSide : public CLibraryCoreController {
 public:
  void Initialize(const CBasePtr<HVServices::IDatabase>&) override {}
  // Answers 0 in every case; what counts is the change to groups. Messages other than the relayed
  // ones are ignored. Once unwrapped, the inner code decides how params is read: as a group code
  // alone, or as a group code with a list of records.
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override {
    if (code != Controller::RelayMsg::kCode || !params) return 0;
    const auto relayed = Controller::RelayMsg::Unwrap(params);
    if (!relayed) return 0;
    // Removing a whole group carries just its code and no list, so it is handled before the
    // unpacking that requires one.
    if (relayed->code == Controller::WindowMsg::kRemoveFindFullTextGroup) {
      if (params->size() == 1) groups.erase((*params)[0]);
      return 0;
    }
    const auto request = Controller::FindFullTextGroupMsg::Unpack(params);
    if (!request || !request->list) return 0;
    for (std::int64_t i = 0; i < request->list->GetCount(); ++i) {
      CBasePtr<HVServices::IString> key;
      // A key that cannot be read is skipped, and the rest of the list still counts.
      if (request->list->GetRecordKey(i, key.Out()) != 0) continue;
      // The subscript creates the group on first use, in the removing branch too. A group can
      // therefore remain with no members, which is why fullTextGroups() filters empty ones out.
      if (relayed->code == Controller::WindowMsg::kAddToFindFullTextGroup)
        groups[request->groupCode].insert(key->c_str());
      else if (relayed->code == Controller::WindowMsg::kRemoveFromFindFullTextGroup)
        groups[request->groupCode].erase(key->c_str());
    }
    return 0;
  }
  bool IsMenuHandled(std::int64_t) override { return false; }
  bool IsMenuEnabled(std::int64_t, bool, std::wstring&, std::int64_t&) override { return false; }
  void Menu(std::int64_t, bool) override {}

  // Sets of ids make a repeated add harmless and keep the comparisons independent of order.
  std::map<std::int64_t, std::set<std::string>> groups;
};

// The engine's side of a session: the end it is told of.
class SessionEnd final : public HVServices::IFindFullTextCallback {
 public:
  // The counting deletes nothing, because the tests keep these objects on the stack. The count
  // only shows whether a session holds the callback and gives it back.
  std::int64_t AddRef() noexcept override { return ++refs; }
  std::int64_t Release() noexcept override { return --refs; }
  // A null text is recorded as an empty one. Each call adds an entry, so a session that reported
  // its end twice would show up as two.
  void OnSessionEnded(HVServices::HVResult code, const wchar_t* text) noexcept override {
    ends.emplace_back(code, text ? text : L"");
  }
  // Starts at 1 for the test's own hold: 2 while a session runs, 1 again after it ends.
  std::int64_t refs = 1;
  std::vector<std::pair<HVServices::HVResult, std::wstring>> ends;
};

// Library windows with the program's group controller, so Find Full Text's groups are real.
class FindFullTextWindowTest : public ReferenceWindowLibraryCommandsTest {
 protected:
  // The factory must be in place before openWith, because the library gets its group controller
  // from it. Ownership passes to the library and side keeps a plain pointer, good only while that
  // controller lives.
  void SetUp() override {
    ReferenceWindowLibraryCommandsTest::SetUp();
    LibraryDocument::groupControllerFactory() = [this](LibraryDocument& library) {
      auto made = std::make_unique<TMacGeneralControllerImp<FullTextGroupsSide>>(&library);
      made->Initialize(library.getDatabase());
      side = made.get();
      return std::unique_ptr<Controller::CGeneralController>(std::move(made));
    };
  }
  // The rules path, the search state and the server address are shared by the tests, so they are
  // reset for the next one. The factory captures this fixture and must not outlive it.
  void TearDown() override {
    ScrapingRules::ResourceCopyPath().clear();
    CFindFullTextTasks::ResetForTesting();
    CFindFullTextTasks::SetWebServerForTesting({});
    ReferenceWindowLibraryCommandsTest::TearDown();
    LibraryDocument::groupControllerFactory() = nullptr;
  }
  // Idle turns until the sink has nothing left; the most searches seen running at once.
  std::size_t runSearches(CFullTextRecsHelper* sink) {
    std::size_t most = 0;
    // One turn starts a fresh round and works until no idle task wants more. The number of running
    // searches is sampled after each step, and once more at the end because the loop body is
    // skipped when the last call returns false.
    const auto turn = [&] {
      gIdleTasks.ResetIdleTasks();
      while (gIdleTasks.DoIdleTasks())
        most = std::max(most, CFindFullTextTasks::ActiveTaskCount());
      most = std::max(most, CFindFullTextTasks::ActiveTaskCount());
    };
    // The program's idle timer: a worker's answer can land between two idle turns.
    pf::Ref<pf::Timer> idle = pf::Timer::scheduled(0.02, true, [&](pf::Timer&) { turn(); });
    EXPECT_TRUE(runtime.driver().runUntil([&] {
      turn();
      return !CFindFullTextTasks::HaveTasksForSink(sink);
    }));
    // The timer's lambda refers to locals of this function, so it has to stop before the function
    // returns.
    idle->invalidate();
    return most;
  }
  // Runs a fixed number of rounds without waiting for anything. This suits checks that nothing
  // moves, and gives late notices a chance to arrive once the searches are done.
  void idleTurns(int n) {
    for (int i = 0; i < n; ++i) {
      gIdleTasks.ResetIdleTasks();
      while (gIdleTasks.DoIdleTasks()) {
      }
    }
  }
  // What the window's group controller was told: group code to record ids, empty groups
  // left out.
  std::map<std::int64_t, std::set<std::string>> fullTextGroups() const {
    std::map<std::int64_t, std::set<std::string>> out;
    for (const auto& [code, members] : side->groups)
      if (!members.empty()) out.emplace(code, members);
    return out;
  }
  // What the searching group's Pause, Resume and Cancel send: a broadcast on the window's bus.
  void control(LibraryDocument& lib, std::int64_t operation) {
    Controller::ParameterVector v = Controller::BusPauseFindFullTextMsg{operation}.Pack();
    (void)lib.sendControllerNotification_pParams_bDefer(Controller::BusMsg::kPauseFindFullText, &v,
                                                        false);
  }
  FullTextGroupsSide* side = nullptr;
};

// The rules are built for the origin of the running test server, so they can only be made once it
// exists. They recognise a PDF and an abstract page, the two kinds of result the tests look for.
std::string libraryRulesBase64(const std::string& origin) {
  const std::string signatures = SyncTestService::FullTextPdfSignature() + "\n  " +
                                 std::string(SyncTestService::kFullTextAbstractSignature);
  SyncTestService::FullTextRulesParts parts;
  parts.signatures = signatures;
  return pf::base64Encode(SyncTestService::FullTextRulesDocument(origin, parts));
}

TEST_F(FindFullTextWindowTest, FindFullTextFilesWhatItFindsIntoTheLibrary) {
  // The pages set up the possible results. The rivers address redirects to a landing page that
  // links a PDF; the deltas address is an abstract page whose only link leads to a page with
  // nothing on it.
  SyncTestService::Service server;
  server.ServePage("/doi/10.5555/rivers",
                   {302, "text/html", "", {{"Location", "/landing/rivers"}}, false});
  server.ServePage("/landing/rivers",
                   {200, "text/html", "<a href=\"/files/rivers.pdf\">PDF</a>", {}, false});
  server.ServePage("/files/rivers.pdf", {200, "application/pdf", "%PDF-1.4 rivers", {}, false});
  server.ServePage("/doi/10.5555/deltas",
                   {200, "text/html", "<p>Abstract</p><a href=\"/none\">x</a>", {}, false});
  server.ServePage("/none", {200, "text/html", "<p>nothing</p>", {}, false});
  files.write("rules.b64", libraryRulesBase64(server.Origin()));
  // This server knows no links service: the rules above are used.
  CFindFullTextTasks::SetWebServerForTesting(pf::utf8ToWideReplacing(server.Origin()));
  ScrapingRules::ResourceCopyPath() = (files / "rules.b64").wstring();
  CFindFullTextTasks::ResetForTesting();

  // Only two of the six references have a DOI. The other four give the searches nothing to follow
  // and must end as not found. Six are needed so that the limit of four running at once can show.
  OZRecord rivers = MakeRecord(L"Smith, J.", L"2001", L"Rivers");
  rivers.SetField(F::kDoi, CStyledString(L"10.5555/rivers"));
  OZRecord deltas = MakeRecord(L"Lee, C.", L"1999", L"Deltas");
  deltas.SetField(F::kDoi, CStyledString(L"10.5555/deltas"));
  LibraryDocument& lib =
      openWith("Found.ozk",
               {rivers, deltas, MakeRecord(L"Wu, B.", L"2003", L"Lakes"),
                MakeRecord(L"Ng, A.", L"2004", L"Ponds"), MakeRecord(L"Roe, D.", L"2005", L"Bays"),
                MakeRecord(L"Ito, K.", L"2006", L"Reefs")});
  ASSERT_NE(side, nullptr);
  CFullTextRecsHelper* sink = lib.fullTextRecs();

  // The library window's command, on all its references.
  LibraryRecordList& list = *lib.libraryRecordList();
  CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
  list.displayRecordList_recordSelection_selectedRecordList(
      all.get(), LibraryRecordList::kSelectFirst, nullptr);
  list.selectRows({0, 1, 2, 3, 4, 5});
  lib.performAction(pf::Selector("OnFindFullText:"), pf::Value());
  // Compared as a set, because the list's order need not be that of ids.
  const std::set<std::string> everyone(ids.begin(), ids.end());
  EXPECT_EQ(
      fullTextGroups(),
      (std::map<std::int64_t, std::set<std::string>>{{CFullTextRecsHelper::kSearching, everyone}}));

  // The window's status line counts the references done while the searches run.
  OZStatusView* status = lib.statusLine();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->textField()->stringValue().displayUtf8(),
            "Finding full text: 0 of 6 references done");
  EXPECT_FALSE(status->progressIndicator()->isHidden());
  EXPECT_EQ(status->progressIndicator()->maxValue(), 6);

  // Paused as the searching group's menu pauses it, nothing moves; resumed, it goes on.
  control(lib, Controller::BusPauseFindFullTextMsg::kPause);
  EXPECT_TRUE(sink->IsPaused());
  Controller::ParameterVector none;
  // The same state is asked for over the bus, where 1 means paused.
  EXPECT_EQ(lib.sendControllerNotification_pParams_bDefer(Controller::BusMsg::kIsFindFullTextPaused,
                                                          &none, false),
            1);
  // Several idle turns would let the searches begin if the pause did not hold them. Unchanged
  // groups show that no reference was completed or moved.
  idleTurns(5);
  EXPECT_EQ(
      fullTextGroups(),
      (std::map<std::int64_t, std::set<std::string>>{{CFullTextRecsHelper::kSearching, everyone}}));
  control(lib, Controller::BusPauseFindFullTextMsg::kResume);
  EXPECT_FALSE(sink->IsPaused());

  // Four at a time; each reference ends in the group of its result, the searching group goes.
  EXPECT_EQ(runSearches(sink), 4u);
  EXPECT_EQ(fullTextGroups(),
            (std::map<std::int64_t, std::set<std::string>>{
                {CFullTextRecsHelper::kFoundPdf, {ids[0]}},
                {CFullTextRecsHelper::kFoundUrl, {ids[1]}},
                {CFullTextRecsHelper::kNotFound, {ids[2], ids[3], ids[4], ids[5]}}}));
  EXPECT_TRUE(status->progressIndicator()->isHidden());
  EXPECT_TRUE(status->textField()->stringValue().empty());

  // The PDF is stored in the library's data folder and linked; its name is in the download
  // field.
  const OZRecord found = stored(lib, ids[0]);
  const std::vector<std::string> names =
      storedFiles(apptest::DataFolderOf(lib.getDatabase().get()) / "PDF");
  ASSERT_EQ(names.size(), 1u);
  // storedFiles() gives names without folders, so the file is searched for again to get its full
  // path. Exactly one file exists, as just asserted, so the one opened is the PDF. Its bytes must
  // equal what the server sent.
  std::ifstream pdf;
  for (const auto& entry :
       fs::recursive_directory_iterator(apptest::DataFolderOf(lib.getDatabase().get()) / "PDF"))
    if (entry.is_regular_file()) pdf.open(entry.path());
  std::string content((std::istreambuf_iterator<char>(pdf)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "%PDF-1.4 rivers");
  EXPECT_FALSE(found.GetField(F::kFileAttachments).text.empty());
  EXPECT_EQ(found.GetField(F::kFullTextDownload).text,
            std::wstring(names[0].begin(), names[0].end()));
  // The abstract page is the other's URL.
  EXPECT_NE(stored(lib, ids[1]).GetField(F::kUrl).text.find(L"/doi/10.5555/deltas"),
            std::wstring::npos);
  // The server is a local and is gone before TearDown runs, so the search state is reset here
  // while it still answers.
  ScrapingRules::ResourceCopyPath().clear();
  CFindFullTextTasks::ResetForTesting();
  controller = nullptr;
  lib.close();
}

TEST_F(FindFullTextWindowTest, AnEngineSessionSearchesWithItsSettingsAndIsToldWhenItEnds) {
  SyncTestService::Service server;
  server.ServePage("/doi/10.5555/rivers",
                   {302, "text/html", "", {{"Location", "/landing/rivers"}}, false});
  server.ServePage("/landing/rivers",
                   {200, "text/html", "<a href=\"/files/rivers.pdf\">PDF</a>", {}, false});
  server.ServePage("/files/rivers.pdf", {200, "application/pdf", "%PDF-1.4 rivers", {}, false});
  files.write("rules.b64", libraryRulesBase64(server.Origin()));
  ScrapingRules::ResourceCopyPath() = (files / "rules.b64").wstring();
  CFindFullTextTasks::ResetForTesting();
  OZRecord rivers = MakeRecord(L"Smith, J.", L"2001", L"Rivers");
  rivers.SetField(F::kDoi, CStyledString(L"10.5555/rivers"));
  LibraryDocument& lib = openWith("Session.ozk", {rivers});
  CFullTextRecsHelper* sink = lib.fullTextRecs();
  CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
  // all is captured by reference, so assigning another list to it changes what the next session
  // searches; the empty session below relies on this. With each mask bit set, the services
  // argument decides which methods are used.
  auto start = [&](SessionEnd& end, unsigned long services, unsigned long mode) {
    return lib
        .startFindFullTextSession_openURLResolver_authenticationURL_ozWebServer_searchServices_searchServicesMask_callback_testMode(
            all.get(), nullptr, nullptr, "https://web.example.org", services, 0xFFFFFFFF, &end,
            mode);
  };

  // A session with DOI switched off finds nothing, though the preference has it on; the
  // command is not offered meanwhile and a second session is refused.
  SessionEnd first;
  ASSERT_EQ(start(first, CFFTSessionSettings::kPubMed, 0), 0);
  EXPECT_FALSE(CFindFullTextTasks::CanUseFindFullText());
  // The session holds its own reference to the callback until it has reported its end.
  EXPECT_EQ(first.refs, 2);
  SessionEnd refused;
  EXPECT_EQ(start(refused, CFFTSessionSettings::kDOI, 0), HVServices::kErrGeneric);
  (void)runSearches(sink);
  // runSearches stops as soon as the sink has no tasks. The extra turns leave time for the
  // session's end to be delivered.
  idleTurns(2);
  EXPECT_EQ(fullTextGroups()[CFullTextRecsHelper::kNotFound], std::set<std::string>{ids[0]});
  // Told once, with no text outside test mode, and its reference given back.
  ASSERT_EQ(first.ends.size(), 1u);
  EXPECT_EQ(first.ends[0], (std::pair<HVServices::HVResult, std::wstring>{0, L""}));
  EXPECT_EQ(first.refs, 1);
  // A refused session does not report an end; its return value is the only answer.
  EXPECT_TRUE(refused.ends.empty());
  EXPECT_TRUE(CFindFullTextTasks::CanUseFindFullText());

  // In test mode the session's statistics come with the end.
  SessionEnd second;
  // The same reference is searched again, now with DOI allowed, and this time the PDF is found.
  // The difference from the first session comes from the services argument alone.
  ASSERT_EQ(start(second, CFFTSessionSettings::kDOI, CFFTSessionSettings::kResultToCallback), 0);
  (void)runSearches(sink);
  idleTurns(2);
  EXPECT_EQ(fullTextGroups()[CFullTextRecsHelper::kFoundPdf], std::set<std::string>{ids[0]});
  ASSERT_EQ(second.ends.size(), 1u);
  const std::wstring& text = second.ends[0].second;
  EXPECT_EQ(text.rfind(L"<fft-session-stats app-version=", 0), 0u)
      << std::string(text.begin(), text.end());
  // The statistics name the settings the session ran with, not the preferences: only DOI is on,
  // and the null resolver appears as empty text.
  EXPECT_NE(text.find(L"<fft-prefs orvik-links-enabled=\"false\" doi-enabled=\"true\" "
                      L"pubmed-enabled=\"false\" openurl-enabled=\"false\" openurl-resolver=\"\" "
                      L"ozweb-site=\"https://web.example.org\"></fft-prefs>"),
            std::wstring::npos);
  EXPECT_NE(text.find(L"<records-stats><record-stats item-id="), std::wstring::npos);
  EXPECT_NE(text.find(L"</record-stats></records-stats><signatures-stats>"), std::wstring::npos);

  // A session with nothing to search still ends.
  SessionEnd empty;
  CBasePtr<HVServices::IRecordList> none;
  ASSERT_EQ(GetDatabaseService()->CreateRecordList(none.Out()), 0);
  // Replaces the list that start() passes on, so the next session has no references.
  all = none;
  ASSERT_EQ(start(empty, CFFTSessionSettings::kDOI, 0), 0);
  idleTurns(2);
  EXPECT_EQ(empty.ends.size(), 1u);

  // Cancelled, a session's references are not completed: the window removes the search
  // group itself.
  SessionEnd cancelled;
  // The full list is put back, otherwise there would be nothing to cancel.
  all = lib.GetRecordList();
  ASSERT_EQ(start(cancelled, CFFTSessionSettings::kDOI, 0), 0);
  EXPECT_EQ(fullTextGroups()[CFullTextRecsHelper::kSearching], std::set<std::string>{ids[0]});
  lib.performAction(pf::Selector("OnCancelFindFullText:"), pf::Value());
  EXPECT_EQ(fullTextGroups().count(CFullTextRecsHelper::kSearching), 0u);
  EXPECT_FALSE(CFindFullTextTasks::HaveTasksForSink(sink));
  idleTurns(2);
  // Cancelling still ends the session, and the callback is told exactly once.
  EXPECT_EQ(cancelled.ends.size(), 1u);
}

}  // namespace
