// The reference window's commands that reach a real library document: e-mail through the
// library's mail path, Rename Attached Files (the files renamed on disk, the rows showing
// the names and never writing the old ones back) and Find Full Text's validation and queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/FieldIds.h"
#include "Refloom/IDatabaseExtension.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Window/Services/UIServicesParts.h"
#include "app/library/Window/LibraryRecordList.h"
#include "app/library/Window/LibraryReferenceWindowAdapter.h"
#include "app/library/Window/LibraryReferenceWindows.h"
#include "app/library/Window/PdfRenameOptionsDialogController.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/CFullTextRecsHelper.h"
#include "app/references/FindFullText/ScrapingRules.h"
#include "app/references/Window/OZRefAutoCompleteText.h"
#include "app/references/Window/OZRefItemTable.h"
#include "app/references/Window/OZReferenceWindow.h"
#include "app/references/Window/ReferenceWindowController.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "app/testsupport/sync/FullTextTestRules.h"
#include "app/testsupport/sync/SyncTestService.h"
#include "foundation/Common/Preferences.h"
#include "pf/Base64.h"
#include "pf/UserDefaults.h"
#include "pf/test/FakeMailer.h"
#include "pf/test/TempDir.h"
#include "pf/ui/MenuItem.h"

namespace {

using namespace documenttest;
using F = HVServices::Fields;
using Ovalith::CBasePtr;
using pf::test::Ask;

class ReferenceWindowLibraryCommandsTest : public DocumentControllerTest {
 protected:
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
  LibraryDocument& openWith(const std::string& name, std::vector<OZRecord> records) {
    doc = open(makeLibrary(name));
    auto* lib = dynamic_cast<LibraryDocument*>(doc.get());
    EXPECT_TRUE(lib);
    ids = StoreRecords(*lib, records);
    return *lib;
  }
  // The reference window on the stored reference at index of the library's list.
  void openWindow(LibraryDocument& lib, std::int64_t index) {
    controller = pf::make<ReferenceWindowController>();
    controller->setLibrary(std::make_shared<LibraryReferenceWindowHost>(lib));
    CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
    controller->setParentLibraryDocument_recordCount_database_recList(&lib, all->GetCount(),
                                                                      lib.getDatabase(), all);
    CBasePtr<HVServices::IString> id;
    if (index >= 0) {
      ASSERT_EQ(all->GetRecordKey(index, id.Out()), 0);
    }
    ASSERT_TRUE(controller->setRecordInfo_itsID(index, id));
  }
  bool enabled(const char* action) {
    auto item = pf::make<pf::MenuItem>(pf::String(u"Command"), pf::Selector(action));
    return controller->referenceWindow()->validateMenuItem(*item);
  }
  void perform(const char* action) {
    controller->referenceWindow()->performAction(pf::Selector(action), pf::Value());
  }
  void typeInto(HVServices::FieldID field, const std::u16string& text) {
    OZRefItemTable* table = controller->masterView();
    const std::int64_t row = table->RowIDforFieldID(field);
    ASSERT_GE(row, 0);
    OZRefAutoCompleteText* editor = table->cellAt(row)->editor();
    editor->setSelectedRange(pf::Range{editor->string().length(), 0});
    for (char16_t c : text)
      editor->keyDown(pf::Event::keyDown(0, std::u16string(1, c)));
  }
  std::wstring rowText(HVServices::FieldID field) {
    OZRefItemTable* table = controller->masterView();
    const pf::AttributedString* text = table->getAttributedContentsForRow(
        static_cast<std::int32_t>(table->RowIDforFieldID(field)));
    return text ? text->string().wide().value_or(std::wstring()) : std::wstring();
  }
  OZRecord stored(LibraryDocument& lib, const std::string& id) {
    OZRecord record;
    LoadXML(lib.getDatabase().get(), id.c_str(), record);
    return record;
  }
  // A file stored in the library's data folder and attached to the reference.
  fs::path attachStoredFile(LibraryDocument& lib, const std::string& id, const std::string& name) {
    const fs::path file = files.write(name, "%PDF-1.4\n");
    OZRecord record = stored(lib, id);
    record.SetField(F::kFileAttachments, CStyledString(file.wstring().c_str()));
    EXPECT_FALSE(StoreXML(lib.getDatabase().get(), id.c_str(), record, false).empty());
    std::int64_t changed = 0, converted = 0, unconverted = 0;
    EXPECT_EQ(GetDatabaseExtension()->ConvertLinksToStored(
                  lib.getDatabase().get(), lib.recordListFromRecordID(id.c_str()).get(), nullptr, 0,
                  &changed, &converted, &unconverted),
              0);
    EXPECT_EQ(converted, 1);
    return apptest::DataFolderOf(lib.getDatabase().get()) / "PDF";
  }
  static std::vector<std::string> storedFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    return names;
  }

  pf::test::TempDir files{"refwindow-files"};
  pf::Ref<pf::Document> doc;
  std::vector<std::string> ids;
  pf::Ref<ReferenceWindowController> controller;
  std::function<std::wstring()> savedStyle;
};

TEST_F(ReferenceWindowLibraryCommandsTest, EMailGoesThroughTheLibraryWithTheStoredFiles) {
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
  ASSERT_TRUE(Common::Preferences::strPdfManualRenameFields = L"3 ");

  // The sheet declined, then the save question: nothing renamed, the edit kept unsaved.
  agent.expect(Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("Cancel");
  perform("OnRenamePDFs:");
  agent.expect(Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("OK");
  agent.expect(Ask::alert()).click("Cancel");
  perform("OnRenamePDFs:");
  EXPECT_EQ(storedFiles(folder), std::vector<std::string>{"paper.pdf"});
  EXPECT_EQ(stored(lib, id).GetField(F::kTitle).text, L"Rivers");
  EXPECT_TRUE(controller->recordChanged());

  // Stored first, so the file takes the title the user sees.
  agent.expect(Ask::modalWindow(PdfRenameOptionsDialogController::kNibName)).click("OK");
  agent.expect(Ask::alert()).click("Save");
  agent.expect(Ask::alert().message("1 file was renamed.")).click("OK");
  perform("OnRenamePDFs:");
  EXPECT_EQ(stored(lib, id).GetField(F::kTitle).text, L"Rivers delta");
  EXPECT_EQ(storedFiles(folder), std::vector<std::string>{"Rivers delta.pdf"});
  const std::wstring links = stored(lib, id).GetField(F::kFileAttachments).text;
  EXPECT_NE(links.find(L"Rivers delta.pdf"), std::wstring::npos);
  EXPECT_EQ(rowText(F::kFileAttachments), links);
  EXPECT_FALSE(controller->recordChanged());

  // A later save writes the new name, and a revert keeps the renamed file.
  typeInto(F::kYear, u"9");
  perform("save:");
  EXPECT_EQ(stored(lib, id).GetField(F::kFileAttachments).text, links);
  typeInto(F::kYear, u"9");
  agent.expect(Ask::alert()).click("Revert");
  perform("doOZRevert:");
  EXPECT_EQ(storedFiles(folder), std::vector<std::string>{"Rivers delta.pdf"});
  EXPECT_EQ(rowText(F::kFileAttachments), links);

  // Nothing stored to rename in a new reference.
  openWindow(lib, -1);
  EXPECT_FALSE(enabled("OnRenamePDFs:"));
}

TEST_F(ReferenceWindowLibraryCommandsTest, FindFullTextQueuesTheStoredReferenceWhenItMay) {
  namespace P = Common::Preferences;
  LibraryDocument& lib = openWith("Full.ozk", {MakeRecord(L"Smith, J.", L"2001", L"Rivers"),
                                               MakeRecord(L"Lee, C.", L"1999", L"Deltas")});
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
  perform("OnFindFullText:");
  EXPECT_FALSE(CFindFullTextTasks::HaveTasksForSink(sink));
  std::vector<bool> asked;
  CFindFullTextTasks::loginDialog() = [&asked](const std::wstring& url, bool cancel) {
    EXPECT_EQ(url, L"https://login.example.org/");
    asked.push_back(cancel);
    return true;
  };
  perform("OnFindFullText:");
  perform("OnFindFullText:");
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_EQ(CFindFullTextTasks::QueuedRecords(sink), (std::vector<std::string>{first, first}));

  // The queue's limit: the preference, 250 when it is 0 or less; asked first when a start
  // would pass it, and Continue takes only what fits, here nothing.
  for (int limit : {0, -3}) {
    P::nFindFullTextMaxRecords = limit;
    EXPECT_EQ(CFindFullTextTasks::GetMaxRecordLimit(), 250);
    EXPECT_EQ(CFindFullTextTasks::WillExceedMaxRecordLimit(253), 5);
  }
  P::nFindFullTextMaxRecords = 2;
  CBasePtr<HVServices::IRecordList> second = lib.recordListFromRecordID(ids[1].c_str());
  agent.expect(Ask::alert()).click("Cancel");
  EXPECT_EQ(lib.startFindFullText(second.get()), 0);
  agent.expect(Ask::alert()).click("Continue");
  EXPECT_EQ(lib.startFindFullText(second.get()), 0);
  EXPECT_EQ(CFindFullTextTasks::QueuedRecords(sink).size(), 2u);
  lib.CancelFindFullText(true);
  EXPECT_EQ(lib.startFindFullText(second.get()), 0);
  EXPECT_EQ(CFindFullTextTasks::QueuedRecords(sink), std::vector<std::string>{ids[1]});

  // From the library window: its selected references, while a search method is on.
  Common::CGlobalPrefBool* const methods[] = {&P::bFindFullTextUseOrvikLinks,
                                              &P::bFindFullTextUsePubMed, &P::bFindFullTextUseDOI,
                                              &P::bFindFullTextUseOpenURL};
  lib.CancelFindFullText(true);
  P::nFindFullTextMaxRecords = 0;
  LibraryRecordList& list = *lib.libraryRecordList();
  CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
  list.displayRecordList_recordSelection_selectedRecordList(
      all.get(), LibraryRecordList::kSelectFirst, nullptr);
  list.selectRows({1});
  ASSERT_EQ(list.numberOfSelectedRows(), 1);
  const std::string picked = list.recordIDAtRow(1);
  pf::MenuItem item(pf::String(u"Find Full Text..."), pf::Selector("OnFindFullText:"));
  EXPECT_TRUE(lib.validateMenuItem(item));
  lib.performAction(pf::Selector("OnFindFullText:"), pf::Value());
  EXPECT_EQ(CFindFullTextTasks::QueuedRecords(sink), std::vector<std::string>{picked});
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
  EXPECT_TRUE(lib.AttachUrl_url_skipIfAlreadyAttached(other, L"https://c.example.org/z", true));
  EXPECT_FALSE(lib.AttachUrl_url_skipIfAlreadyAttached(other, L"https://c.example.org/z", true));
  EXPECT_FALSE(lib.AttachUrl_url_skipIfAlreadyAttached(other, L"", false));
  EXPECT_EQ(stored(lib, ids[1]).GetField(F::kUrl).text, L"https://c.example.org/z");

  // A window open on it: its rows take the URL, stored with the window's next save.
  openWindow(lib, 0);
  const std::string id = controller->recordID();
  auto window = pf::make<LibraryReferenceWindowAdapter>(controller);
  lib.addReferenceWindow(window);
  EXPECT_FALSE(controller->doAttachUrl_skipIfAlreadyAttached(L"", true));
  EXPECT_TRUE(
      lib.AttachUrl_url_skipIfAlreadyAttached(id.c_str(), L"https://a.example.org/x", true));
  EXPECT_TRUE(controller->doAttachUrl_skipIfAlreadyAttached(L"https://a.example.org/x", true));
  EXPECT_TRUE(controller->doAttachUrl_skipIfAlreadyAttached(L"https://b.example.org/y", true));
  EXPECT_EQ(rowText(F::kUrl), L"https://a.example.org/x\rhttps://b.example.org/y");
  EXPECT_EQ(stored(lib, id).GetField(F::kUrl).text, L"");
  EXPECT_TRUE(controller->recordChanged());
  perform("save:");
  EXPECT_EQ(stored(lib, id).GetField(F::kUrl).text,
            L"https://a.example.org/x\rhttps://b.example.org/y");
}

}  // namespace

namespace {

std::string libraryRulesBase64(const std::string& origin) {
  const std::string signatures = SyncTestService::FullTextPdfSignature() + "\n  " +
                                 std::string(SyncTestService::kFullTextAbstractSignature);
  SyncTestService::FullTextRulesParts parts;
  parts.signatures = signatures;
  return pf::base64Encode(SyncTestService::FullTextRulesDocument(origin, parts));
}

TEST_F(ReferenceWindowLibraryCommandsTest, FindFullTextFilesWhatItFindsIntoTheLibrary) {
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
  ScrapingRules::ResourceCopyPath() = (files / "rules.b64").wstring();
  CFindFullTextTasks::ResetForTesting();

  OZRecord rivers = MakeRecord(L"Smith, J.", L"2001", L"Rivers");
  rivers.SetField(F::kDoi, CStyledString(L"10.5555/rivers"));
  OZRecord deltas = MakeRecord(L"Lee, C.", L"1999", L"Deltas");
  deltas.SetField(F::kDoi, CStyledString(L"10.5555/deltas"));
  LibraryDocument& lib =
      openWith("Found.ozk", {rivers, deltas, MakeRecord(L"Wu, B.", L"2003", L"Lakes")});
  CFullTextRecsHelper* sink = lib.fullTextRecs();
  CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
  ASSERT_EQ(lib.startFindFullText(all.get()), 0);
  EXPECT_EQ(sink->Group(CFullTextRecsHelper::kSearching).size(), 3u);
  ASSERT_TRUE(runtime.driver().runUntil([&] {
    gIdleTasks.ResetIdleTasks();
    while (gIdleTasks.DoIdleTasks()) {
    }
    return !CFindFullTextTasks::HaveTasksForSink(sink);
  }));
  EXPECT_TRUE(sink->Group(CFullTextRecsHelper::kSearching).empty());
  EXPECT_EQ(sink->Group(CFullTextRecsHelper::kFoundPdf), std::set<std::string>{ids[0]});
  EXPECT_EQ(sink->Group(CFullTextRecsHelper::kFoundUrl), std::set<std::string>{ids[1]});
  EXPECT_EQ(sink->Group(CFullTextRecsHelper::kNotFound), std::set<std::string>{ids[2]});

  // The PDF is stored in the library's data folder and linked; its name is in the download
  // field.
  const OZRecord found = stored(lib, ids[0]);
  const std::vector<std::string> names =
      storedFiles(apptest::DataFolderOf(lib.getDatabase().get()) / "PDF");
  ASSERT_EQ(names.size(), 1u);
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
  ScrapingRules::ResourceCopyPath().clear();
  CFindFullTextTasks::ResetForTesting();
  controller = nullptr;
  lib.close();
}

}  // namespace
