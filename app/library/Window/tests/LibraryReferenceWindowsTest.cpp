// A reference window opened for a real library document: a new reference typed and saved
// lands in the library, and the window's questions are answered by the document.
#include <gtest/gtest.h>

#include <filesystem>

#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryReferenceWindowAdapter.h"
#include "app/library/Window/Document/LibraryReferenceWindows.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/pdfview/Window/PDFContainerController.h"
#include "app/references/Window/Document/OZReferenceWindow.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/NibRegistry.h"

namespace {

TEST(LibraryReferenceWindows, ANewReferenceOfALibraryDocumentIsStoredInItsLibrary) {
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  ASSERT_TRUE(apptest::LoadRealEngine());
  ReferenceWindowController::registerNibs(pf::NibRegistry::shared());
  const auto path = home.path() / "Papers.ozk";
  ASSERT_TRUE(apptest::MakeLibrary(path));
  auto document = pf::make<LibraryDocument>();
  ASSERT_TRUE(document->readFromFile_ofType(pf::String::literal(path.string()),
                                            LibraryDocument::kTypeName));
  pf::Ref<LibraryReferenceWindowAdapter> opened = OpenNewReferenceWindow(*document);
  ASSERT_TRUE(opened);
  pf::Ref<ReferenceWindowController> controller(opened->controller());
  ASSERT_TRUE(controller);
  EXPECT_TRUE(controller->IsNewRecord());
  EXPECT_FALSE(controller->isLibraryReadOnly());
  OZRefItemTable* table = controller->masterView();
  OZRefAutoCompleteText* title =
      table->cellAt(table->RowIDforFieldID(HVServices::Fields::kTitle))->editor();
  for (char16_t c : std::u16string(u"Deltas"))
    title->keyDown(pf::Event::keyDown(0, std::u16string(1, c)));
  // A new reference's read status goes in with its first save.
  controller->OnChangeReadStatus();
  EXPECT_EQ(document->getDatabase()->GetRecordCount(), 0);
  controller->referenceWindow()->performAction(pf::Selector("save:"), pf::Value());
  ASSERT_FALSE(controller->recordID().empty());
  EXPECT_EQ(document->getDatabase()->GetRecordCount(), 1);
  OZRecord stored;
  LoadXML(document->getDatabase().get(), controller->recordID().c_str(), stored);
  EXPECT_EQ(stored.GetField(HVServices::Fields::kRead).text, L"1");
  EXPECT_EQ(stored.GetField(HVServices::Fields::kTitle).text, L"Deltas");
  // Opened again on the stored reference, the window writes a change of the read status
  // into the library at once, through the document.
  controller = pf::make<ReferenceWindowController>();
  controller->setLibrary(std::make_shared<LibraryReferenceWindowHost>(*document));
  controller->setParentLibraryDocument_recordCount_database_recList(
      document.get(), 1, document->getDatabase(), document->GetRecordList());
  Ovalith::CBasePtr<HVServices::IString> id;
  ASSERT_EQ(document->GetRecordList()->GetRecordKey(0, id.Out()), 0);
  ASSERT_TRUE(controller->setRecordInfo_itsID(0, id));
  controller->OnChangeReadStatus();
  LoadXML(document->getDatabase().get(), id->c_str(), stored);
  EXPECT_EQ(stored.GetField(HVServices::Fields::kRead).text, L"0");
  controller = nullptr;
  document->close();
}

// A reference window's PDF tab shows an attached file through the library's shared
// documents, and the library can go while the tab still shows it.
TEST(LibraryReferenceWindows, TheTabShowsAnAttachedPdfThroughTheLibrarysSharedDocuments) {
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  ASSERT_TRUE(apptest::LoadRealEngine());
  ReferenceWindowController::registerNibs(pf::NibRegistry::shared());
  const auto path = home.path() / "Papers.ozk";
  ASSERT_TRUE(apptest::MakeLibrary(path));
  pf::pdf::test::PdfContent content;
  content.pages = {"Peat cores of the Vallmoor"};
  const auto pdf = home.path() / "cores.pdf";
  ASSERT_TRUE(pf::pdf::test::writePdf(pdf, content));
  auto document = pf::make<LibraryDocument>();
  ASSERT_TRUE(document->readFromFile_ofType(pf::String::literal(path.string()),
                                            LibraryDocument::kTypeName));
  {
    pf::Ref<LibraryReferenceWindowAdapter> opened = OpenNewReferenceWindow(*document);
    ASSERT_TRUE(opened);
    ReferenceWindowController* controller = opened->controller();
    ASSERT_TRUE(controller->doAttachFile(pdf.wstring()));
    Refloom::PDFContainerController* tab = controller->pdfController();
    ASSERT_TRUE(tab->displayController()->hasDocument());
    // The tab's document is the library's, shared with any other view of the file.
    EXPECT_EQ(document->pdfDocuments().size(), 1u);
    EXPECT_EQ(tab->displayView()->document(),
              document->pdfDocumentRegistry().documentForPath(
                  std::filesystem::path(tab->fullPaths()[0]).string()));
  }
  document = nullptr;
}

// The library window's New Reference command over a library opened by the document
// controller, as the program opens it.
class NewReferenceCommandTest : public documenttest::DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    ReferenceWindowController::registerNibs(pf::NibRegistry::shared());
  }
  LibraryDocument& opened() {
    const auto path = makeLibrary("Field notes.ozk");
    EXPECT_GT(documenttest::AddRecord(path, L"Older notes"), 0);
    pf::Ref<pf::Document> doc = open(path);
    EXPECT_TRUE(doc);
    return *dynamic_cast<LibraryDocument*>(doc.get());
  }
  // The reference window the command brought to the front.
  static OZReferenceWindow* newWindow(LibraryDocument& doc) {
    const std::size_t before = pf::Application::shared().windows().size();
    doc.performAction(pf::Selector("OnReferencesNewReference:"), pf::Value());
    EXPECT_EQ(pf::Application::shared().windows().size(), before + 1);
    return dynamic_cast<OZReferenceWindow*>(pf::Application::shared().keyWindow());
  }
  static void typeInto(ReferenceWindowController& c, HVServices::FieldID field,
                       const std::u16string& text) {
    OZRefItemTable* table = c.masterView();
    const std::int64_t row = table->RowIDforFieldID(field);
    ASSERT_GE(row, 0);
    OZRefAutoCompleteText* editor = table->cellAt(row)->editor();
    for (char16_t ch : text)
      editor->keyDown(pf::Event::keyDown(0, std::u16string(1, ch)));
  }
  static std::vector<std::string> keys(HVServices::IRecordList* list) {
    return documenttest::RecordingLibraryDocument::keysOf(list);
  }
};

TEST_F(NewReferenceCommandTest, ANewReferenceTypedAndSavedIsInTheLibraryAndSelectedInItsList) {
  LibraryDocument& doc = opened();
  LibraryRecordList* list = doc.libraryRecordList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->numberOfRows(), 1);
  OZReferenceWindow* window = newWindow(doc);
  ASSERT_TRUE(window);
  pf::Ref<ReferenceWindowController> controller(window->myController());
  ASSERT_TRUE(controller);
  EXPECT_TRUE(controller->IsNewRecord());
  EXPECT_EQ(controller->libraryDocument(), &doc);
  typeInto(*controller, HVServices::Fields::kTitle, u"Tidal channels");
  typeInto(*controller, HVServices::Fields::kYear, u"2019");
  window->performAction(pf::Selector("save:"), pf::Value());

  const std::string id = controller->recordID();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(doc.getDatabase()->GetRecordCount(), 2);
  OZRecord stored;
  LoadXML(doc.getDatabase().get(), id.c_str(), stored);
  EXPECT_EQ(stored.GetField(HVServices::Fields::kTitle).text, L"Tidal channels");
  EXPECT_EQ(stored.GetField(HVServices::Fields::kYear).text, L"2019");
  // In the list the library window shows, and selected there alone.
  EXPECT_EQ(list->numberOfRows(), 2);
  const std::vector<std::string> shown = keys(list->currentRecordList());
  EXPECT_NE(std::find(shown.begin(), shown.end(), id), shown.end());
  EXPECT_EQ(keys(list->GetSelectedRecordList().get()), std::vector<std::string>{id});
  // The library's commands for its selected reference are the window's too, enabled as the
  // library enables them.
  for (const char* action :
       {"OnRecordUpdate:", "OnReferencesViewSourceRecord:", "OnReferencesViewRelatedRecords:"}) {
    pf::MenuItem item(pf::String(u"Command"), pf::Selector(action));
    EXPECT_EQ(window->validateMenuItem(item), doc.validateMenuItem(item)) << action;
  }
  // Saved, the window is one of the record's: a change elsewhere reaches it.
  ASSERT_EQ(doc.openRefWinCons(id).size(), 1u);
  EXPECT_EQ(doc.getOpenRefWinCon(id)->myRecordIndex(), 0);

  // Closing lets the library drop the window and its controller.
  pf::Weak<ReferenceWindowController> gone(controller.get());
  controller = nullptr;
  window->close();
  EXPECT_TRUE(doc.openRefWinCons(id).empty());
  EXPECT_FALSE(gone.get());
}

TEST_F(NewReferenceCommandTest, TheLibrarysClosingAsksItsWindowsFirstAndThenClosesThem) {
  LibraryDocument& doc = opened();
  OZReferenceWindow* window = newWindow(doc);
  ASSERT_TRUE(window);
  pf::Ref<ReferenceWindowController> controller(window->myController());
  typeInto(*controller, HVServices::Fields::kTitle, u"Sandbars");
  // Cancel keeps the library and the window open with the edits.
  agent.expect(pf::test::Ask::alert()).click("Cancel");
  EXPECT_FALSE(doc.canCloseLibraryDocument());
  EXPECT_FALSE(window->isClosed());
  // Save stores the reference, and closing the library closes its window.
  agent.expect(pf::test::Ask::alert()).click("Save");
  EXPECT_TRUE(doc.canCloseLibraryDocument());
  EXPECT_EQ(doc.getDatabase()->GetRecordCount(), 2);
  doc.close();
  EXPECT_TRUE(window->isClosed());
}

}  // namespace
