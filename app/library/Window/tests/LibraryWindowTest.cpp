// The library document with the real engine: opening each kind of library into its window,
// closing at quit, the window end of the controller bus and the engine's window callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "HVServices/IStringImp.h"
#include "HVServices/IWideStringImp.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/ILibraryWindowCallback.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/library/CompressedLibraryMaking.h"
#include "app/library/ICompressedLibraryUI.h"
#include "app/library/Window/Dialogs/BasicAuthorizationController.h"
#include "app/library/Window/Dialogs/OZConfirmRemoteController.h"
#include "app/library/Window/Dialogs/OZRemotePasswordController.h"
#include "app/library/Window/Document/CompressedLibraryWindowUI.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Document/OZLibraryView.h"
#include "app/library/Window/Document/PackageDocument.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/pdfview/Window/OZReadOnlyQuery.h"
#include "app/references/SharedRecords/LibraryRecord.h"
#include "app/references/SharedRecords/LibraryRecordProxy.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "foundation/Common/Preferences.h"
#include "pf/Dispatch.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;
using Ovalith::CBasePtr;
using pf::test::Ask;

// The test for unsaved edits expects an alert with this message, so a change to the wording in the
// product has to be made here as well.
constexpr const char* kSaveQuestion = "Do you want to save the changes you made to this reference?";

// A controller of a library window that hears the window's notifications and may refuse
// to let the library close.
class WindowListener : public CLibraryCoreController {
 public:
  // The database is left unused; the listener only signs up for codes. A test that wants to count
  // a further code in heard adds it to this list.
  void Initialize(const CBasePtr<HVServices::IDatabase>&) override {
    for (std::int64_t code :
         {Controller::BusMsg::kShouldCloseLibrary, Controller::BusMsg::kLibraryOpened,
          Controller::BusMsg::kLibraryClosing, Controller::BusMsg::kGroupPartCodes,
          Controller::BusMsg::kPostGroup, Controller::BusMsg::kPostAutoGroup})
      Listen(code);
  }
  // Notes the code before anything else, so even a refused close appears in heard. The answer is 0
  // for all codes but the close question, which gets whatever the test has put into refuse.
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override {
    heard.push_back(code);
    // The second parameter carries the address of the sender's std::wstring as an integer. The
    // text is copied because the sender owns that string, and the size check keeps the index
    // within a shorter vector.
    if (code == Controller::BusMsg::kPostGroup && params && params->size() >= 2)
      postedName = *reinterpret_cast<std::wstring*>(static_cast<std::intptr_t>((*params)[1]));
    return code == Controller::BusMsg::kShouldCloseLibrary ? refuse : 0;
  }
  // Sends a request from the controller's side, through Message, where the fixture's message()
  // calls the document directly. Inside this class the name hides pf::test::Ask.
  std::int64_t Ask(std::int64_t code, Controller::ParameterVector* params, bool defer) {
    return Message(code, params, defer);
  }
  // Codes in order of arrival. Nothing clears the vector, so a std::count over it covers the
  // listener's whole life up to that point.
  std::vector<std::int64_t> heard;
  std::wstring postedName;
  // A nonzero value is a veto on closing. Tests change it between two attempts to close, so the
  // same listener can first refuse and then agree.
  std::int64_t refuse = 0;
};

using Listener = TMacGeneralControllerImp<WindowListener>;

// Bus parameters are 64-bit integers, so pointers travel as numbers. Neither type nor lifetime
// survives the trip: the object must outlive the message, and both sides must agree on what the
// slot points to.
std::int64_t address(const void* p) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

// Combines a real LibraryDocument with the scripted user of the base fixture. A test queues the
// expected questions on agent first, then makes the call that raises them, because an alert or
// modal dialog is answered while that call is still running.
class LibraryWindowTest : public DocumentControllerTest {
 protected:
  // The base has to run first, since the registration below goes to the document controller it
  // provides.
  void SetUp() override {
    DocumentControllerTest::SetUp();
    // The window as it is, not one that records what is asked of it.
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
  }
  // A library with records titled as given.
  fs::path libraryWith(const std::string& name, std::vector<std::wstring> titles) {
    const fs::path path = makeLibrary(name);
    // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
    // compile in a function that returns a path. The records keep the order of the titles, which
    // the tests rely on when they speak of row 0 or row 2.
    for (const auto& title : titles)
      EXPECT_GT(AddRecord(path, title), 0);
    return path;
  }
  // Gives null for an empty reference as well as for another kind of document, so one check of the
  // result covers both.
  LibraryDocument* library(const pf::Ref<pf::Document>& doc) {
    return dynamic_cast<LibraryDocument*>(doc.get());
  }
  // The window is up and shows the library's records, the first selected.
  void expectWindow(const pf::Ref<pf::Document>& doc, std::int64_t records,
                    const std::string& name) {
    // A failed ASSERT leaves only this helper, and the calling test carries on. The checks are
    // ordered so that each pointer is tested before it is followed, and the name in the message
    // tells which library failed when a test opens several.
    ASSERT_TRUE(library(doc)) << name;
    LibraryDocument& lib = *library(doc);
    ASSERT_TRUE(doc->windowForSheet()) << name;
    EXPECT_TRUE(doc->windowForSheet()->isVisible()) << name;
    EXPECT_EQ(lib.libraryTitle().displayUtf8(), "Refloom 20 - " + name);
    ASSERT_TRUE(lib.libraryRecordList()) << name;
    EXPECT_EQ(lib.libraryRecordList()->numberOfRows(), records) << name;
    // An empty library must have no selection at all, not a selected row 0.
    EXPECT_EQ(lib.libraryRecordList()->selectedRows(),
              records > 0 ? std::vector<std::int64_t>{0} : std::vector<std::int64_t>{})
        << name;
  }
  // The caller owns the listener, which is built on the document and must not outlive it. The
  // tests declare the document reference first, so at the end of a test the listener is destroyed
  // before that reference is dropped.
  std::unique_ptr<Listener> listenTo(LibraryDocument& doc) {
    auto listener = std::make_unique<Listener>(&doc);
    listener->Initialize(doc.getDatabase());
    return listener;
  }
  // Hands a code straight to the document, without a controller in between. Answers come back in
  // two ways: as the returned number, and as values the window appends to params or writes through
  // the addresses in it.
  std::int64_t message(LibraryDocument& doc, std::int64_t code,
                       Controller::ParameterVector* params) {
    return doc.handleControllerMessage(ControllerMessage::MakeDictionary(code, params, nullptr));
  }
  // Shared by the whole process, so errors reported by an earlier test would still be there. Tests
  // that look at the reported errors clear them first.
  FailureReporter& reporter = FailureReporter::shared();
};

TEST_F(LibraryWindowTest, PlainCompressedAndPackagedLibrariesOpenIntoAWindowWithTheirRecords) {
  const fs::path plain = libraryWith("Plain.ozk", {L"One", L"Two"});

  // A compressed copy of it, in a folder of its own.
  const fs::path archive = home.path() / "mail" / "Packed.ozkx";
  // The separate folder matters later: the archive is expanded beside itself, and the test checks
  // for Packed.ozk in this folder.
  fs::create_directories(archive.parent_path());
  {
    // Install returns the interface that was in place, and it goes back at the end of the block,
    // since the installed one is shared beyond this test.
    ICompressedLibraryUI* previous =
        ICompressedLibraryUI::Install(&CompressedLibraryWindowUI::Shared());
    // This save panel is the only question of the test. The count of one at the end therefore also
    // shows that the three openings asked nothing.
    agent.expect(Ask::savePanel()).choose(archive);
    CBasePtr<HVServices::IDatabase> db;
    ASSERT_EQ(GetDatabaseService()->OpenDatabase(plain.c_str(), 0, db.Out()), 0);
    Ovalith::CP::v20::CPath destination(archive.wstring());
    EXPECT_EQ(SaveAsCompressedLibrary(db.get(), nullptr, destination, 0, false, "", false), 0);
    (void)db->Close();
    ICompressedLibraryUI::Install(previous);
  }
  ASSERT_TRUE(fs::exists(archive));

  // A package is a folder with a library inside. Its window is expected to carry the name of the
  // package, Shelf.ozkp, and not that of Inner.ozk.
  const fs::path package = home.path() / "Shelf.ozkp";
  fs::create_directories(package);
  ASSERT_TRUE(apptest::MakeLibrary(package / "Inner.ozk"));
  ASSERT_GT(AddRecord(package / "Inner.ozk", L"Inside"), 0);

  // Counted relative to the start, so libraries already open do not matter. The references
  // returned by open() die with their statements, so the count of two more also shows that the
  // documents stay open without the test holding them.
  const std::int32_t before = OpenLibraryCount();
  expectWindow(open(plain), 2, "Plain.ozk");
  expectWindow(open(package), 1, "Shelf.ozkp");
  EXPECT_EQ(OpenLibraryCount(), before + 2);

  // The document itself expands an archive it is given and opens what came out of it.
  auto direct = pf::make<LibraryDocument>();
  // Called on a document the test made itself, past the document controller, so that the state of
  // the conversion can be read from it directly.
  ASSERT_TRUE(direct->readFromFile_ofType(S(archive), LibraryDocument::kTypeName));
  EXPECT_TRUE(direct->opensConvertedFile());
  EXPECT_EQ(direct->convertedFile().displayUtf8(), (home.path() / "mail" / "Packed.ozk").string());
  EXPECT_EQ(direct->recordCount(), 2);
  direct->close();
  EXPECT_EQ(agent.asked().size(), 1u);
}

TEST_F(LibraryWindowTest, AReadOnlyLibraryOpensAfterSayingSoAndAnswersReadOnlyBeforeItsWindow) {
  const fs::path path = libraryWith("Fixed.ozk", {L"Only"});
  // Leaves read permission only, for the owner too, which is what makes the library open as
  // read-only.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Queued before the read, because the alert is raised inside readFromFile_ofType and has to find
  // its answer waiting.
  agent.expect(Ask::alert().title("Refloom")).click("OK");
  auto doc = pf::make<LibraryDocument>();
  doc->setFileName(S(path));
  ASSERT_TRUE(doc->readFromFile_ofType(S(path), LibraryDocument::kTypeName));
  ASSERT_EQ(agent.asked().size(), 1u);
  EXPECT_NE(agent.asked()[0].messageText.find("read-only"), std::string::npos);
  // No window and so no controller yet: the engine answers.
  EXPECT_FALSE(doc->isWindowLoaded());
  // The usual order is window first, then questions. Here the question comes before a window is
  // loaded, so the answer cannot depend on one.
  EXPECT_TRUE(doc->IsReadOnly());
  // Only this library answers its own panes.
  EXPECT_EQ(OZReadOnlyQuery::ask(doc.get()), std::optional<bool>(true));
  // An object that does not belong to the library gets nullopt, which differs from false: false
  // would claim that the asker's library can be written to.
  auto other = pf::make<pf::Object>();
  EXPECT_EQ(OZReadOnlyQuery::ask(other.get()), std::nullopt);
  doc->close();
  fs::permissions(path, fs::perms::owner_all);
}

TEST_F(LibraryWindowTest, LibrariesThatCannotOpenSayWhyAndLeaveNothingOpen) {
  const std::int32_t before = OpenLibraryCount();
  reporter.clearAllErrors();

  // An older generation opened by the document itself: the conversion alert, no library.
  const fs::path old = home.path() / "Old.ozk";
  ASSERT_TRUE(MakeOldLibrary(old, 5));
  agent.expect(Ask::alert().title("Refloom")).click("OK");
  // Made directly instead of through open(), so that after the failed read the document is still
  // at hand to show that it holds no database.
  auto doc = pf::make<LibraryDocument>();
  doc->setFileName(S(old));
  EXPECT_FALSE(doc->readFromFile_ofType(S(old), LibraryDocument::kTypeName));
  ASSERT_EQ(agent.asked().size(), 1u);
  EXPECT_NE(agent.asked()[0].messageText.find("could not be converted"), std::string::npos);
  EXPECT_FALSE(doc->getDatabase());
  EXPECT_EQ(OpenLibraryCount(), before);

  // A damaged file: the engine's own message reaches the user, and no document stays.
  const fs::path damaged = home.write("Damaged.ozk", std::string(4096, 'x'));
  EXPECT_FALSE(open(damaged));
  EXPECT_EQ(reporter.reportedErrors().size(), 1u);
  // The document made by hand above is still alive at this point but was never given to the
  // controller, so an empty list shows that the damaged file left no document behind.
  EXPECT_TRUE(dc->documents().empty());
  EXPECT_EQ(OpenLibraryCount(), before);
  reporter.clearAllErrors();

  // A name too long for the files a library keeps beside it: a message of its own.
  const fs::path tooLong = home.write(std::string(248, 'n') + ".ozk", std::string(4096, 'x'));
  EXPECT_FALSE(open(tooLong));
  // Comparing the whole vector checks two things at once: the code, and that the failure was
  // reported a single time.
  EXPECT_EQ(reporter.reportedErrors(), std::vector<std::int32_t>{HVServices::kErrNameTooLong});
  reporter.clearAllErrors();

  EXPECT_EQ(OpenLibraryCount(), before);
}

TEST_F(LibraryWindowTest, AMissingDataFolderIsOfferedOnceAndCancelOpensNothing) {
  const fs::path path = libraryWith("Lost.ozk", {L"A", L"B"});
  // The folder takes the library's name without its extension: Lost.ozk goes with Lost.Data.
  const fs::path data = home.path() / "Lost.Data";
  ASSERT_TRUE(fs::exists(data));
  fs::remove_all(data);
  reporter.clearAllErrors();
  const std::int32_t before = OpenLibraryCount();

  agent
      .expect(
          Ask::alert().message("The data folder of the library " + path.string() + " is missing."))
      .click("Cancel");
  EXPECT_FALSE(open(path));
  // Cancel is the user's choice and not a failure, so no error may be reported on top of the alert
  // already answered.
  EXPECT_TRUE(reporter.reportedErrors().empty());
  EXPECT_EQ(OpenLibraryCount(), before);

  // Cancel settles nothing for later, so the next opening asks again. The two alerts counted at
  // the end are one for each attempt.
  agent
      .expect(
          Ask::alert().message("The data folder of the library " + path.string() + " is missing."))
      .click("Open");
  expectWindow(open(path), 2, "Lost.ozk");
  // Choosing Open creates the folder again; the records were still in the library file, which is
  // why the window above could list both.
  EXPECT_TRUE(fs::exists(data));
  EXPECT_EQ(agent.asked().size(), 2u);
}

// Quitting has two phases: the libraries are asked whether they may close, and only when none
// refuses are they told that they will. Telling the first library before the second had answered
// would leave it half closed when the quit is called off.
TEST_F(LibraryWindowTest, AtQuitASecondLibraryThatRefusesKeepsTheFirstOpenAndUntold) {
  auto first = open(libraryWith("First.ozk", {L"A"}));
  auto second = open(libraryWith("Second.ozk", {L"B"}));
  ASSERT_TRUE(library(first) && library(second));
  auto one = listenTo(*library(first));
  auto two = listenTo(*library(second));
  two->refuse = 1;
  int willClose = 0;
  auto observer = pf::make<pf::Object>();
  // The empty value stands where a sender could be named, so one observer hears both documents.
  // The lambda holds willClose by reference, which is why the observer is removed before the test
  // returns.
  pf::NotificationCenter::defaultCenter().addObserver(
      observer.get(), LibraryDocument::kWillCloseLibraryNotification, pf::Value(),
      [&](const pf::Notification&) { ++willClose; });

  auto appDelegate = pf::make<OZApplicationDelegate>();
  // The second library's refusal stops the quit as a whole, and the checks that follow show that
  // neither library has been told or has lost its database.
  EXPECT_FALSE(appDelegate->canCloseLibraryDocuments(pf::Application::shared()));
  EXPECT_EQ(willClose, 0);
  for (const auto* l : {one.get(), two.get()})
    EXPECT_EQ(std::count(l->heard.begin(), l->heard.end(), Controller::BusMsg::kLibraryClosing), 0);
  EXPECT_TRUE(library(first)->getDatabase());
  EXPECT_TRUE(library(second)->getDatabase());

  two->refuse = 0;
  // With the refusal withdrawn, the same call goes through. Each library posts its notice once and
  // each listener hears the closing code once, so the failed attempt left nothing behind that
  // would be delivered twice.
  EXPECT_TRUE(appDelegate->canCloseLibraryDocuments(pf::Application::shared()));
  EXPECT_EQ(willClose, 2);
  for (const auto* l : {one.get(), two.get()})
    EXPECT_EQ(std::count(l->heard.begin(), l->heard.end(), Controller::BusMsg::kLibraryClosing), 1);
  pf::NotificationCenter::defaultCenter().removeObserver(observer.get());
}

// Runs the three answers against one open document. An agreed quit does not yet close the document
// here, so the panel's record can be edited again for the next case.
TEST_F(LibraryWindowTest, UnsavedEditsAskTheSaveQuestionAtQuit) {
  const fs::path path = libraryWith("Edits.ozk", {L"Original"});
  auto doc = open(path);
  ASSERT_TRUE(library(doc));
  // The window selects its first record on opening, so the panel already has a record without the
  // test choosing one.
  OZQuickEditController* panel = library(doc)->libraryRecordList()->quickEditController();
  ASSERT_TRUE(panel->libraryRecordProxy());
  LibraryRecord* record = panel->libraryRecordProxy()->libraryRecord();
  auto appDelegate = pf::make<OZApplicationDelegate>();
  // Reads the title from the library itself and not from the panel's record, which holds the typed
  // text in every case. Only this shows whether the edit was saved.
  auto title = [&] {
    OZRecord stored;
    library(doc)->readRecord_record(panel->recordID().c_str(), &stored);
    return stored.GetField(HVServices::Fields::kTitle).text;
  };

  struct Case {
    const char* answer;
    bool closes;
    std::wstring stored;
  } cases[] = {{"Cancel", false, L"Original"}, {"No", true, L"Original"}, {"Yes", true, L"Typed"}};
  // The order of the cases matters. Yes has to come last, because it stores "Typed"; a No after it
  // would find "Typed" in the library and could no longer show that the edit was dropped.
  for (const Case& c : cases) {
    // Each pass makes the edit anew, since No and Yes both clear the edited mark. The mark is set
    // by hand because the field is changed on the record directly and not typed in the panel.
    record->ozRecord()->SetField(HVServices::Fields::kTitle, CStyledString(L"Typed"));
    record->setRecordEdited(true);
    agent.expect(Ask::alert().message(kSaveQuestion)).click(c.answer);
    EXPECT_EQ(appDelegate->canCloseLibraryDocuments(pf::Application::shared()), c.closes)
        << c.answer;
    EXPECT_EQ(title(), c.stored) << c.answer;
    // Only Cancel keeps the record edited. After No the mark is gone although nothing was written,
    // so the discarded edit does not raise the question again.
    EXPECT_EQ(record->recordEdited(), !c.closes) << c.answer;
  }
  EXPECT_EQ(agent.asked().size(), 3u);
}

TEST_F(LibraryWindowTest, WindowCodesReachTheWindowAndItsControllersHearTheWindow) {
  auto doc = open(libraryWith("Codes.ozk", {L"A", L"B", L"C"}));
  LibraryDocument& lib = *library(doc);
  auto listener = listenTo(lib);
  // Lets pending work run before the count. The listener was attached after open() had returned
  // and must still hear the opened notice, once.
  runtime.driver().runFor(0.3);
  EXPECT_EQ(std::count(listener->heard.begin(), listener->heard.end(),
                       Controller::BusMsg::kLibraryOpened),
            1);
  LibraryRecordList& list = *lib.libraryRecordList();
  const std::string first = list.recordIDAtRow(0), last = list.recordIDAtRow(2);

  // WindowMsg::kGetShowingList: the shown list; WindowMsg::kGetSelectedList: the selection.
  Controller::ParameterVector v;
  // The vector goes in empty and the window appends its answer. The returned 1 says that there is
  // one, so v[0] may be read.
  EXPECT_EQ(message(lib, Controller::WindowMsg::kGetShowingList, &v), 1);
  ASSERT_EQ(v.size(), 1u);
  CBasePtr<HVServices::IRecordList> shown;
  // The list arrives as an integer that stands for a reference handed to the caller. Attach takes
  // that reference over without adding another, so the list is released once, when shown goes out
  // of scope.
  shown.Attach(reinterpret_cast<HVServices::IRecordList*>(static_cast<std::intptr_t>(v[0])));
  EXPECT_EQ(shown->GetCount(), 3);
  // Answers are appended, so without this v[0] would still be the shown list from the request
  // before.
  v.clear();
  EXPECT_EQ(message(lib, Controller::WindowMsg::kGetSelectedList, &v), 1);
  CBasePtr<HVServices::IRecordList> selected;
  selected.Attach(reinterpret_cast<HVServices::IRecordList*>(static_cast<std::intptr_t>(v[0])));
  EXPECT_EQ(RecordingLibraryDocument::keysOf(selected.get()), std::vector<std::string>{first});

  // WindowMsg::kDisplayList: the same list shown, the last record selected by membership (also when
  // the selection is as long as the list, it selects what it holds).
  CBasePtr<HVServices::IRecordList> pick = lib.recordListFromRecordID(last.c_str());
  // The first slot is the list to show and the second the records to select in it. The window
  // reads both during the call, so shown and pick keep their own references.
  Controller::ParameterVector show{address(shown.get()), address(pick.get()), 0};
  EXPECT_EQ(message(lib, Controller::WindowMsg::kDisplayList, &show), 0);
  EXPECT_EQ(list.selectedRows(), std::vector<std::int64_t>{2});
  CBasePtr<HVServices::IRecordList> same;
  // The copy starts as A, B, C. Removing A leaves B, C, and adding C again gives B, C, C. That is
  // three entries, as many as the shown list has, so a shortcut that compared only the lengths
  // would take it for a selection of everything. Membership gives rows 1 and 2.
  ASSERT_EQ(shown->Copy(same.Out()), 0);
  ASSERT_EQ(same->RemoveRecordKey(first.c_str()), 0);
  ASSERT_EQ(same->AddRecordKey(last.c_str()), 0);  // three entries, two records
  Controller::ParameterVector show2{address(shown.get()), address(same.get()), 0};
  (void)message(lib, Controller::WindowMsg::kDisplayList, &show2);
  EXPECT_EQ(list.selectedRows(), (std::vector<std::int64_t>{1, 2}));
  // Counts selected rows and not the entries of the list that chose them: 2, although that list
  // had three.
  EXPECT_EQ(message(lib, Controller::WindowMsg::kSelectedCount, nullptr), 2);
  EXPECT_EQ(message(lib, Controller::WindowMsg::kScrollIntoView, nullptr), 0);
  // With rows 1 and 2 selected, the list scrolls to the first of them.
  EXPECT_EQ(list.scrolledRow(), 1);

  // WindowMsg::kSelectedRecordId: one selected reference's id; several give nothing.
  v.clear();
  // Two rows are selected at this point, so there is no single id to give. The result is 0, and v
  // stays empty for the next request.
  EXPECT_EQ(message(lib, Controller::WindowMsg::kSelectedRecordId, &v), 0);
  list.selectRows({0});
  EXPECT_EQ(message(lib, Controller::WindowMsg::kSelectedRecordId, &v), 1);
  ASSERT_EQ(v.size(), 1u);
  CBasePtr<HVServices::IString> id;
  id.Attach(reinterpret_cast<HVServices::IString*>(static_cast<std::intptr_t>(v[0])));
  EXPECT_EQ(std::string(id->c_str()), first);

  // WindowMsg::kProgress: sync progress, then the idle notice.
  int idle = 0;
  auto observer = pf::make<pf::Object>();
  pf::NotificationCenter::defaultCenter().addObserver(
      observer.get(), LibraryDocument::kIdleUpdateNotification, pf::Value(),
      [&](const pf::Notification&) { ++idle; });
  std::wstring text = L"Syncing";
  // The shape of the vector tells the stages apart: four values begin the progress, a single value
  // moves it on, and a null vector ends it. The message text is passed by address, so text has to
  // live through the call.
  Controller::ParameterVector begin{0, 4, 4, address(&text)};
  (void)message(lib, Controller::WindowMsg::kProgress, &begin);
  EXPECT_TRUE(lib.syncProgress().isIndeterminate);
  EXPECT_EQ(lib.syncProgress().message, L"Syncing");
  Controller::ParameterVector step{2};
  (void)message(lib, Controller::WindowMsg::kProgress, &step);
  EXPECT_EQ(lib.syncProgress().value, 1.0);
  EXPECT_EQ(message(lib, Controller::WindowMsg::kProgress, nullptr), 0);
  // Three progress messages were sent and two notices came, so the notice does not follow each
  // message one for one.
  EXPECT_EQ(idle, 2);
  pf::NotificationCenter::defaultCenter().removeObserver(observer.get());

  // WindowMsg::kDisplayName the name; WindowMsg::kDisplayedGroupId the group shown;
  // WindowMsg::kSaveModifiedRecords and WindowMsg::kRecordsWillBeTrashed go ahead without a list.
  std::wstring name;
  // The caller provides the string and the window writes into it. This one must be a std::wstring,
  // while the group id below is a std::string; both travel as integers, so the compiler would not
  // notice a mix-up.
  Controller::ParameterVector named{address(&name)};
  (void)message(lib, Controller::WindowMsg::kDisplayName, &named);
  EXPECT_EQ(name, L"Codes.ozk");
  // Starts with a text of its own, so that the empty result is known to have been written and not
  // just left as it was.
  std::string group = "unset";
  Controller::ParameterVector asked{address(&group)};
  EXPECT_EQ(message(lib, Controller::WindowMsg::kDisplayedGroupId, &asked), 1);
  EXPECT_EQ(group, "");
  EXPECT_EQ(message(lib, Controller::WindowMsg::kSaveModifiedRecords, nullptr), 1);
  EXPECT_EQ(message(lib, Controller::WindowMsg::kRecordsWillBeTrashed, nullptr), 1);

  // WindowMsg::kDragSourceInfo: the drag source of a reference list, its part codes asked of the
  // controllers.
  LibraryDragSource source;
  // A vector inside a vector: the inner one names the list the drag starts from, the outer one
  // holds the address of the inner and of the structure to fill. The inner vector, the list and
  // the structure all have to live until the call returns.
  Controller::ParameterVector from{0, address(&list)};
  Controller::ParameterVector drag{address(&from), address(&source)};
  EXPECT_EQ(message(lib, Controller::WindowMsg::kDragSourceInfo, &drag), 0);
  EXPECT_EQ(source.database.get(), lib.getDatabase().get());
  // Row 0 has been the only selected row since the request for the selected id, so the drag
  // carries that record alone.
  EXPECT_EQ(RecordingLibraryDocument::keysOf(source.records.get()),
            std::vector<std::string>{first});
  EXPECT_EQ(std::count(listener->heard.begin(), listener->heard.end(),
                       Controller::BusMsg::kGroupPartCodes),
            1);

  // A controller's request through the bridge, and a code the window leaves to its table.
  Controller::ParameterVector viaBus;
  // The same request as at the start of the test, this time sent by a controller. It must reach
  // the window and bring back the same kind of answer.
  EXPECT_EQ(listener->Ask(Controller::WindowMsg::kGetShowingList, &viaBus, false), 1);
  // Never read. It takes over the reference that came with the answer, which would otherwise stay
  // with nobody to release it.
  CBasePtr<HVServices::IRecordList> released;
  released.Attach(
      reinterpret_cast<HVServices::IRecordList*>(static_cast<std::intptr_t>(viaBus[0])));
  // WindowMsg::kCanPasteClipboard: references on the pasteboard can be pasted.
  pf::Ref<pf::Pasteboard> board = pf::Pasteboard::general();
  (void)board->declareTypes({pf::Pasteboard::kStringType}, nullptr);
  // Plain text on the pasteboard is not enough. The next check passes with the mere word "records"
  // as data, so the type on the pasteboard decides and its content is not examined.
  EXPECT_EQ(message(lib, Controller::WindowMsg::kCanPasteClipboard, nullptr), 0);
  (void)board->declareTypes({LibraryDocument::kRecordListSerializedDataType}, nullptr);
  (void)board->setString("records", LibraryDocument::kRecordListSerializedDataType);
  EXPECT_EQ(message(lib, Controller::WindowMsg::kCanPasteClipboard, nullptr), 1);

  // 999 is no known dialog. The same vector also serves as a request for another library that
  // lacks the path in its second slot. Such requests must give 0 and show nothing, and the empty
  // list of questions below confirms it.
  Controller::ParameterVector none{999};
  EXPECT_EQ(message(lib, Controller::WindowMsg::kShowDialog, &none), 0);
  EXPECT_EQ(message(lib, Controller::WindowMsg::kShowDialog, nullptr), 0);
  EXPECT_EQ(message(lib, Controller::WindowMsg::kRequestAnotherLibrary, &none), 0);
  EXPECT_TRUE(agent.asked().empty());
}

TEST_F(LibraryWindowTest, OnlineLibraryDialogsWriteBackWhatTheUserTypedOnlyOnOK) {
  auto doc = open(libraryWith("Online.ozk", {L"A"}));
  LibraryDocument& lib = *library(doc);
  // Finds a text field of the running dialog by its identifier. It gives null without a modal
  // window, for an unknown identifier, or when the view is of another kind, so it is of use only
  // inside during().
  auto field = [](const char* id) -> pf::TextField* {
    pf::Window* w = pf::Application::shared().modalWindow();
    if (!w) return nullptr;
    for (const auto& view : w->contentView()->subviews())
      if (view->identifier() == id) return dynamic_cast<pf::TextField*>(view.get());
    return nullptr;
  };

  // WindowMsg::kRemotePassword: the user name and password asked for, the group not.
  const std::wstring connection = L"Lumenfold Catalogue";
  // The three strings start with the same text, so the results tell which of them the dialog
  // wrote.
  std::wstring user = L"old", password = L"old", group = L"old";
  // Slots in order: the connection's name, one flag each for user name, password and group, then
  // the addresses of the three strings. With flags 1, 1, 0 the group field is shown but disabled.
  Controller::ParameterVector login{
      address(&connection), 1, 1, 0, address(&user), address(&password), address(&group)};
  agent.expect(Ask::modalWindow(OZRemotePasswordController::kNibName))
      .during([&] {
        // A failed ASSERT here leaves only the lambda, not the test. It still keeps the lines
        // below from following a null field.
        ASSERT_TRUE(field("userName") && field("password") && field("groupName"));
        EXPECT_FALSE(field("groupName")->isEnabled());
        field("userName")->setStringValue(pf::String(u"ada"));
        field("password")->setStringValue(pf::String(u"secret"));
      })
      .click("OK");
  EXPECT_EQ(message(lib, Controller::WindowMsg::kRemotePassword, &login), 1);
  EXPECT_EQ(user, L"ada");
  EXPECT_EQ(password, L"secret");
  // The group was not asked for, yet OK overwrites its old text with an empty string, so a caller
  // cannot count on its former value there.
  EXPECT_EQ(group, L"");
  agent.expect(Ask::modalWindow(OZRemotePasswordController::kNibName)).click("Cancel");
  // The first run left another text here. A fresh one makes it visible that Cancel writes nothing.
  user = L"kept";
  EXPECT_EQ(message(lib, Controller::WindowMsg::kRemotePassword, &login), 0);
  EXPECT_EQ(user, L"kept");

  // WindowMsg::kConfirmRemote: the range to retrieve and the discard choice.
  Controller::ParameterVector range{address(&connection), 1, 50, 120, 0};
  agent.expect(Ask::modalWindow(OZConfirmRemoteController::kNibName))
      .during([&] {
        ASSERT_TRUE(field("from") && field("through"));
        EXPECT_EQ(field("through")->stringValue().displayUtf8(), "50");
        field("through")->setStringValue(pf::String(u"20"));
      })
      .click("OK");
  EXPECT_EQ(message(lib, Controller::WindowMsg::kConfirmRemote, &range), 1);
  // The group holds records: the check box offers to discard them, on by default.
  EXPECT_EQ(range, (Controller::ParameterVector{address(&connection), 1, 20, 120, 1}));
  agent.expect(Ask::modalWindow(OZConfirmRemoteController::kNibName)).click("Cancel");
  // Only the end of the range is put back. The 1 in the last slot is left over from the OK before,
  // and Cancel must leave that alone as well.
  range[2] = 50;
  EXPECT_EQ(message(lib, Controller::WindowMsg::kConfirmRemote, &range), 0);
  EXPECT_EQ(range, (Controller::ParameterVector{address(&connection), 1, 50, 120, 1}));
}

TEST_F(LibraryWindowTest,
       TheRetrievalRangeOnlyNarrowsWhatTheSearchOfferedAndTheFieldsTakeIntegers) {
  auto doc = open(libraryWith("Range.ozk", {L"A"}));
  LibraryDocument& lib = *library(doc);
  // Like the field lookup of the test above, but for a view of any kind, since the check box is
  // needed too. Without a modal window the loop runs over an empty list and the result is null.
  auto view = [](const std::string& id) -> pf::View* {
    pf::Window* w = pf::Application::shared().modalWindow();
    for (const auto& v : w ? w->contentView()->subviews() : std::vector<pf::Ref<pf::View>>{})
      if (v->identifier() == id) return v.get();
    return nullptr;
  };
  auto field = [&](const char* id) { return dynamic_cast<pf::TextField*>(view(id)); };
  // Presses the dialog's own OK from inside during(). The scripted click comes after during() has
  // finished, too late for a case that has to be refused first and corrected afterwards.
  auto pressOK = [] {
    pf::Window* w = pf::Application::shared().modalWindow();
    for (const auto& v : w->contentView()->subviews())
      if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == pf::String(u"OK"))
        b->performClick();
  };
  // Adds text at the end of the field by the path that typing takes, where the field can refuse
  // it. A zero-length range at the end replaces nothing.
  auto type = [](pf::TextField* f, const char16_t* text) {
    f->userReplaceCharacters(pf::Range{f->stringValue().length(), 0}, pf::String(text));
  };
  const std::wstring connection = L"Lumenfold Catalogue";
  struct Case {
    const char16_t* from;
    const char16_t* through;
    const char* alert;  // null: accepted
  };
  // The offered range is 3 to 60 in each case. 5 to 4 runs backwards, an emptied field counts as 0
  // and is below 3, and 61 is above 60. The narrowest range, 3 to 3, and the full one, 3 to 60,
  // mark the two ends of what is accepted.
  const Case cases[] = {
      {u"3", u"3", nullptr},  // from = through
      {u"5", u"4", "The through field cannot be smaller than the from field."},
      {u"", u"40", "Enter an integer between 3 and 60."},  // an emptied field reads 0
      {u"3", u"61", "Enter an integer between 3 and 60."},
      {u"3", u"60", nullptr},  // the offered range itself
  };
  for (const Case& c : cases) {
    Controller::ParameterVector range{address(&connection), 3, 60, 75, 0};
    agent.expect(Ask::modalWindow(OZConfirmRemoteController::kNibName))
        .during([&] {
          ASSERT_TRUE(field("from") && field("through"));
          // Keystroke by keystroke: a letter, a blank or a line break is refused.
          field("from")->setStringValue(pf::String());
          for (const char16_t* refused : {u"x", u" ", u"\n"}) {
            type(field("from"), refused);
            EXPECT_EQ(field("from")->stringValue(), pf::String());
          }
          type(field("from"), c.from);
          field("through")->setStringValue(pf::String());
          type(field("through"), c.through);
          // An accepted case is left as typed, and the scripted OK closes the dialog.
          if (!c.alert) return;
          pressOK();  // refused with the alert: the dialog stays open
          EXPECT_TRUE(pf::Application::shared().modalWindow());
          // After the refusal the offered range is entered, so that the scripted OK can end the
          // dialog. Otherwise it would be refused a second time, with no answer queued for that
          // alert.
          field("from")->setStringValue(pf::String(u"3"));
          field("through")->setStringValue(pf::String(u"60"));
        })
        .click("OK");
    // Queued after the dialog, because the alert appears while the dialog is already running.
    if (c.alert) agent.expect(Ask::alert().message(c.alert)).click("OK");
    EXPECT_EQ(message(lib, Controller::WindowMsg::kConfirmRemote, &range), 1);
    const bool accepted = !c.alert;
    // An accepted case must return the start it typed; a refused one returns the 3 that was
    // entered after the alert.
    EXPECT_EQ(range[1], accepted ? std::stoll(std::u16string_view(c.from).empty()
                                                  ? std::string("0")
                                                  : pf::String(c.from).displayUtf8())
                                 : 3);
  }

  // The discard choice is the preference behind the check box, offered only when the
  // group holds records; a disabled box leaves the preference alone.
  for (bool keep : {false, true}) {
    // The last slot is 0, so the box is enabled. The run with keep false ticks it and gets 1 and a
    // true preference; the run with keep true clears it and gets 0 and a false one. The second run
    // thus leaves the preference false for the check that follows the loop.
    Controller::ParameterVector range{address(&connection), 1, 10, 10, 0};
    agent.expect(Ask::modalWindow(OZConfirmRemoteController::kNibName))
        .during([&] {
          auto* box = dynamic_cast<pf::Button*>(view("discard"));
          ASSERT_TRUE(box && box->isEnabled());
          box->setState(keep ? 0 : 1);
        })
        .click("OK");
    EXPECT_EQ(message(lib, Controller::WindowMsg::kConfirmRemote, &range), 1);
    EXPECT_EQ(range[4], keep ? 0 : 1);
    EXPECT_EQ(static_cast<bool>(Common::Preferences::bRemoteClearBeforeRetrieving), !keep);
  }
  // A 1 in the last slot disables the box. OK is still accepted, and the preference must stay
  // false as the loop left it, although the slot came in as 1.
  Controller::ParameterVector empty{address(&connection), 1, 10, 10, 1};
  agent.expect(Ask::modalWindow(OZConfirmRemoteController::kNibName))
      .during([&] {
        auto* box = dynamic_cast<pf::Button*>(view("discard"));
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->isEnabled());
      })
      .click("OK");
  EXPECT_EQ(message(lib, Controller::WindowMsg::kConfirmRemote, &empty), 1);
  EXPECT_FALSE(static_cast<bool>(Common::Preferences::bRemoteClearBeforeRetrieving));
}

TEST_F(LibraryWindowTest, ALibrarysSignInAsksForTheApplicationsAccountDialogs) {
  auto doc = open(libraryWith("Account.ozk", {L"A"}));
  LibraryDocument& lib = *library(doc);
  // The window hands the request to the application delegate, whose dialogs these are.
  auto appDelegate = pf::make<OZApplicationDelegate>();
  // The delegate and the two dialog functions belong to objects shared by the whole process. Their
  // former values are kept here and put back at the end, because the replacements refer to local
  // variables of this test.
  pf::Object* formerDelegate = pf::Application::shared().delegate();
  pf::Application::shared().setDelegate(appDelegate.get());
  Refloom::OZApplicationParts& parts = Refloom::OZApplicationParts::shared();
  const auto signIn = parts.runSyncActivationDialog;
  const auto signUp = parts.runOnlineAccountDialog;
  std::vector<std::int64_t> shown;  // the parameters' address; negative for sign-up
  parts.runSyncActivationDialog = [&](std::int64_t p) {
    shown.push_back(p);
    return true;
  };
  // The sign-up is declined, the account's update confirmed.
  parts.runOnlineAccountDialog = [&](std::int64_t p, bool signup) {
    shown.push_back(signup ? -p : p);
    return !signup;
  };
  // The window only hands the parameters' address on.
  int stand = 0;
  auto* account = reinterpret_cast<COZWParams*>(&stand);
  const std::int64_t word = Controller::Wire::Word(account);
  Controller::ParameterVector v =
      Controller::AccountDialogMsg{Controller::DialogId::kSyncActivation, account}.Pack();
  EXPECT_EQ(message(lib, Controller::WindowMsg::kShowDialog, &v), 1);
  v = Controller::AccountDialogMsg{Controller::DialogId::kSyncActivationSignup, account}.Pack();
  EXPECT_EQ(message(lib, Controller::WindowMsg::kShowDialog, &v), 0);
  v = Controller::AccountDialogMsg{Controller::DialogId::kSyncActivationUpdate, account}.Pack();
  EXPECT_EQ(message(lib, Controller::WindowMsg::kShowDialog, &v), 1);
  // The dialog's id without the account parameters gives 0, and no dialog runs: the list checked
  // below has three entries for four requests.
  v = {Controller::DialogId::kSyncActivation};
  EXPECT_EQ(message(lib, Controller::WindowMsg::kShowDialog, &v), 0);
  // Sign-in records the address, sign-up its negative, and the update the address again. This
  // shows which function ran, with which flag, and that the address arrived unchanged.
  EXPECT_EQ(shown, (std::vector<std::int64_t>{word, -word, word}));
  parts.runSyncActivationDialog = signIn;
  parts.runOnlineAccountDialog = signUp;
  pf::Application::shared().setDelegate(formerDelegate);
}

TEST_F(LibraryWindowTest, TheLogInDialogNamesTheAskerAndFillsTheSlotsOnlyOnOK) {
  auto doc = open(libraryWith("LogIn.ozk", {L"A"}));
  LibraryDocument& lib = *library(doc);
  auto field = [](const char* id) -> pf::TextField* {
    pf::Window* w = pf::Application::shared().modalWindow();
    if (!w) return nullptr;
    for (const auto& view : w->contentView()->subviews())
      if (view->identifier() == id) return dynamic_cast<pf::TextField*>(view.get());
    return nullptr;
  };
  auto text = [](HVServices::IWideString* s) { return s ? std::wstring(s->c_str()) : L"(none)"; };
  // Two references are in play: the one in held and the one added for the slot below. The window
  // may release only the slot's, so held can still be examined after the slot has been given a new
  // string.
  CBasePtr<HVServices::IWideString> held(HVServices::IWideStringImp::CreateInstance(L"held"));
  HVServices::IWideString* user = held.get();
  user->AddRef();  // the slot's own reference
  // One slot starts filled and the other empty, so the test covers both replacing a string and
  // filling a slot that has none.
  HVServices::IWideString* password = nullptr;
  Controller::LoginMsg login{BasicAuthorizationController::kProxy, L"proxy.lumenfold.test:3128",
                             L"Staff", &user, &password};
  Controller::ParameterVector params = login.Pack();
  agent.expect(Ask::modalWindow(BasicAuthorizationController::kNibName))
      .during([&] {
        ASSERT_TRUE(field("address") && field("realm") && field("addressLabel"));
        EXPECT_EQ(field("address")->stringValue().displayUtf8(), "proxy.lumenfold.test:3128");
        EXPECT_EQ(field("realm")->stringValue().displayUtf8(), "Staff");
        EXPECT_EQ(field("addressLabel")->stringValue(), Common::localized("Proxy Address Label"));
        // Typed before Cancel on purpose: the text must not find its way into the slot, which is
        // checked after the call.
        field("userName")->setStringValue(pf::String(u"ines"));
      })
      .click("Cancel");
  EXPECT_EQ(message(lib, Controller::WindowMsg::kShowDialog, &params), 0);
  EXPECT_EQ(text(user), L"held");
  EXPECT_EQ(password, nullptr);

  agent.expect(Ask::modalWindow(BasicAuthorizationController::kNibName))
      .during([&] {
        EXPECT_EQ(field("addressLabel")->stringValue(), Common::localized("Site Address Label"));
        EXPECT_EQ(field("realm")->stringValue().displayUtf8(), "");
        field("userName")->setStringValue(pf::String(u"ines"));
      })
      .click("OK");
  // These changes reach the window only through a new Pack, so params is filled again after them.
  // The lambda above runs later still, inside the message call, and therefore sees the web site's
  // dialog.
  login.kind = BasicAuthorizationController::kWebSite;
  login.address = L"https://catalogue.test";
  login.realm = L"";
  params = login.Pack();
  EXPECT_EQ(message(lib, Controller::WindowMsg::kShowDialog, &params), 1);
  EXPECT_EQ(text(user), L"ines");
  // The password was left blank. OK still puts an empty string object into the slot, which held
  // null before, so a caller can read both slots after a 1.
  EXPECT_EQ(text(password), L"");
  // The slot's reference was given up when OK replaced the string, so held has the last one and
  // releasing it gives 0. Detach then makes held forget the pointer, or its destructor would
  // release the string again.
  EXPECT_EQ(held->Release(), 0) << "the slot let go of the string it held";
  (void)held.Detach();
  // The strings the window put into the slots belong to the caller, who releases each of them
  // once.
  user->Release();
  password->Release();
}

TEST_F(LibraryWindowTest, AProxyAsksForItsCredentialsFromAWorkerThreadAndRemembersOnlyWhenTold) {
  // Returns the general control type, because the test needs both text fields and the check box;
  // the box is cast to a button where its state matters.
  auto control = [](const char* id) -> pf::Control* {
    pf::Window* w = pf::Application::shared().modalWindow();
    if (!w) return nullptr;
    for (const auto& view : w->contentView()->subviews())
      if (view->identifier() == id) return dynamic_cast<pf::Control*>(view.get());
    return nullptr;
  };
  // Cancel leaves the caller's strings as they were.
  std::string user = "kept", password = "kept-too";
  bool remember = false;
  agent.expect(Ask::modalWindow(BasicAuthorizationController::kNibName))
      .during([&] {
        ASSERT_TRUE(control("address") && control("remember"));
        // The port is passed separately in the call, and the dialog shows the host without it.
        EXPECT_EQ(control("address")->stringValue().displayUtf8(), "proxy.lumenfold.test");
        EXPECT_EQ(control("realm")->stringValue().displayUtf8(), "Staff Gate");
        EXPECT_EQ(control("addressLabel")->stringValue(), Common::localized("Proxy Address Label"));
        EXPECT_EQ(dynamic_cast<pf::Button*>(control("remember"))->state(), 0);
      })
      .click("Cancel");
  // Both pairs of string arguments name the same two variables, so anything written in spite of
  // Cancel would show in the checks below.
  EXPECT_FALSE(GetAuthorization("Staff Gate", "proxy.lumenfold.test", 3128, user, password, user,
                                password, remember));
  EXPECT_EQ(user, "kept");
  EXPECT_EQ(password, "kept-too");
  EXPECT_FALSE(remember);

  // Asked from a web call's thread: the dialog runs on the main thread while it waits. The
  // password is kept only when the user ticks the box.
  agent.expect(Ask::modalWindow(BasicAuthorizationController::kNibName))
      .during([&] {
        control("userName")->setStringValue(pf::String(u"ines"));
        control("password")->setStringValue(pf::String(u"tern-42"));
        dynamic_cast<pf::Button*>(control("remember"))->setState(1);
      })
      .click("OK");
  // Atomic, because the main thread polls it while the worker runs. The other variables need no
  // such care: the main thread reads them only after join, which puts the worker's writes before
  // those reads.
  std::atomic<bool> done = false;
  bool confirmed = false;
  std::thread web([&] {
    confirmed = GetAuthorization("", "proxy.lumenfold.test", 3128, user, password, user, password,
                                 remember);
    done = true;
  });
  // The main thread has to keep draining its queue, since the dialog runs there while the worker
  // waits for the answer. Calling join at once would leave each thread waiting for the other.
  while (!done)
    (void)pf::dispatch::main().drain();
  web.join();
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(user, "ines");
  EXPECT_EQ(password, "tern-42");
  EXPECT_TRUE(remember);
}

TEST_F(LibraryWindowTest, TheEnginesWindowCallbackReachesTheDocumentUntilTheWindowIsGone) {
  auto doc = open(libraryWith("Engine.ozk", {L"A", L"B"}));
  LibraryDocument& lib = *library(doc);
  auto listener = listenTo(lib);
  std::vector<pf::Object*> views = lib.getOZViews();
  ASSERT_EQ(views.size(), 1u);
  auto* view = dynamic_cast<OZLibraryView*>(views[0]);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->getType(), 1);
  // The engine's side may keep its callback longer than the window lives. The reference held here
  // stands for that and is used again after the document is closed.
  CBasePtr<Refloom::IWindowCallback> callback;
  ASSERT_TRUE(view->getCallback(callback.Out()));
  // Borrowed from callback without a reference of its own, so it is valid only as long as callback
  // holds the object.
  auto* window = dynamic_cast<Refloom::ILibraryWindowCallback*>(callback.get());
  ASSERT_TRUE(window);

  CBasePtr<HVServices::IRecordList> all;
  EXPECT_EQ(window->GetRecords(HVServices::IUIDatabase::RecordType(2), all.Out()), 0);
  EXPECT_EQ(all->GetCount(), 2);
  CBasePtr<HVServices::IRecordList> untouched(all);
  // A plain pointer is passed so that the test can see whether a failed call touches it. The list
  // must still be there afterwards, and the second reference above keeps it alive meanwhile.
  HVServices::IRecordList* raw = all.get();
  EXPECT_EQ(window->GetRecords(HVServices::IUIDatabase::RecordType(3), &raw), 23008);
  EXPECT_EQ(raw, all.get());
  CBasePtr<HVServices::IDatabase> database;
  EXPECT_EQ(window->GetDatabase(database.Out()), 0);
  EXPECT_EQ(database.get(), lib.getDatabase().get());
  // The name reaches the controllers before the call returns, as the check right after it shows
  // without running any pending work. It arrives as a wide string although it was passed as a
  // narrow one.
  EXPECT_EQ(window->PostGroup(2, "Found", false, all.get(), true, ""), 0);
  EXPECT_EQ(listener->postedName, L"Found");

  doc->close();
  // The callback object outlives the window but no longer reaches the document: calls give 23008.
  // The last check shows that the late group was not passed on to the controllers, since the
  // listener still has the earlier name.
  EXPECT_EQ(window->GetDatabase(database.Out()), 23008);
  EXPECT_EQ(window->Display(all.get(), nullptr), 23008);
  EXPECT_EQ(window->PostGroup(2, "Late", false, all.get(), true, ""), 23008);
  EXPECT_EQ(listener->postedName, L"Found");
}

TEST_F(LibraryWindowTest, AnotherLibraryRemovedRecordsAndTheWindowsPlaceAreTheWindows) {
  const fs::path path = libraryWith("Main.ozk", {L"A", L"B", L"C"});
  auto doc = open(path);
  LibraryDocument& lib = *library(doc);
  auto listener = listenTo(lib);

  // WindowMsg::kRequestAnotherLibrary: another library by its path, opened in its own window; its
  // library handed back.
  const fs::path otherPath = libraryWith("Other.ozk", {L"X"});
  std::wstring wanted = otherPath.wstring();
  // The path goes in the second slot by address, and the window appends the opened library as a
  // third. The test takes over that reference with Attach.
  Controller::ParameterVector ask{0, address(&wanted)};
  EXPECT_EQ(message(lib, Controller::WindowMsg::kRequestAnotherLibrary, &ask), 1);
  ASSERT_EQ(ask.size(), 3u);
  CBasePtr<HVServices::IDatabase> other;
  other.Attach(reinterpret_cast<HVServices::IDatabase*>(static_cast<std::intptr_t>(ask[2])));
  EXPECT_EQ(other->GetRecordCount(), 1);
  EXPECT_EQ(dc->documents().size(), 2u);

  // Records removed from the library leave the shown list, keeping the selected row.
  LibraryRecordList& list = *lib.libraryRecordList();
  // Row 2 is C. Once A is removed, the list is B, C and C sits in row 1. The selection has to move
  // along with the record; a kept row number would point past the end of the list.
  list.selectRows({2});
  CBasePtr<HVServices::IRecordList> gone =
      lib.recordListFromRecordID(list.recordIDAtRow(0).c_str());
  EXPECT_EQ(lib.refresh_with(1, gone.get()), 0);
  EXPECT_EQ(list.numberOfRows(), 2);
  EXPECT_EQ(list.selectedRows(), std::vector<std::int64_t>{1});

  // The window's place is kept in the library when it closes and comes back with it.
  doc->windowForSheet()->setFrame(pf::Rect(40, 60, 1200, 700));
  // Read back from the window instead of reusing the numbers above, so the later comparison is
  // with the place the window really took.
  const pf::Rect kept = doc->windowForSheet()->frame();
  // Asking, announcing and closing follow in this order, and the place must be in the library by
  // the time the file is opened again.
  EXPECT_TRUE(lib.canCloseLibraryDocument());
  lib.libraryDocumentWillClose();
  doc->close();
  // The listener is tied to the old document, so it goes before the same library is opened a
  // second time.
  listener.reset();
  auto again = open(path);
  ASSERT_TRUE(again && again->windowForSheet());
  EXPECT_EQ(again->windowForSheet()->frame(), kept);
}

TEST_F(LibraryWindowTest, RecordsAreWrittenIntoTheirLibraryAndFoundByID) {
  auto doc = open(libraryWith("Records.ozk", {L"Alpha", L"Beta"}));
  LibraryDocument& lib = *library(doc);
  OZRecord fresh;
  fresh.SetReferenceType(17);
  fresh.SetField(HVServices::Fields::kTitle, CStyledString(L"Gamma"));
  // An empty id asks for a new record, and the returned value is the id it was given. An empty
  // result would mean that nothing was written, so the test stops there.
  const std::string id =
      lib.writeRecord_record_updateTerms_permitPdfIndexProgressDlg("", &fresh, false, false);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(lib.recordCount(), 3);
  CBasePtr<HVServices::IRecordList> in;
  // Not shown (the window shows the two it opened with): found in the whole library.
  EXPECT_EQ(lib.rowFromID_outRecList(id.c_str(), in), 2);
  EXPECT_EQ(in->GetCount(), 3);
  EXPECT_EQ(lib.rowFromID_outRecList("no-such-id", in), -1);
  EXPECT_FALSE(lib.recordInTrash(""));
  EXPECT_FALSE(lib.recordInTrash(id.c_str()));
  EXPECT_FALSE(lib.SearchDatabase(pf::String()));
  // A plain word searches any field; no match gives no list.
  CBasePtr<HVServices::IRecordList> found = lib.SearchDatabase(pf::String(u"gamma"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetCount(), 1);
  EXPECT_FALSE(lib.SearchDatabase(pf::String(u"  ")));
  EXPECT_FALSE(lib.SearchDatabase(pf::String(u"Delta")));

  CBasePtr<HVServices::IRecordList> one = lib.recordListFromRecordID(id.c_str());
  // Afterwards the current list includes the new record, selected in the third row, and the panel
  // beside it shows that record on its tab 1.
  lib.editPenwiseReferences(one.get());
  EXPECT_EQ(lib.libraryRecordList()->numberOfRows(), 3);
  EXPECT_EQ(lib.libraryRecordList()->selectedRows(), std::vector<std::int64_t>{2});
  EXPECT_EQ(lib.libraryRecordList()->quickEditController()->tab(), 1);
  EXPECT_EQ(lib.libraryRecordList()->quickEditController()->recordID(), id);
}

TEST_F(LibraryWindowTest, TheAddInsEditRequestKeepsTheUsersTabAndBringsAnOpenEditorForward) {
  auto doc = open(libraryWith("Edit.ozk", {L"Alpha", L"Beta"}));
  LibraryDocument& lib = *library(doc);
  LibraryTabsController& tabs = *lib.tabsController();
  // Kept as a pointer because libraryRecordList() gives the list of the tab in front, which
  // changes during this test.
  LibraryRecordList* users = lib.libraryRecordList();
  // The user's tab shows one reference only.
  CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
  CBasePtr<HVServices::IString> first;
  ASSERT_EQ(all->GetRecordKey(0, first.Out()), 0);
  // Narrows the user's tab to the first record, so that the second one, about to be edited, is not
  // among those shown.
  CBasePtr<HVServices::IRecordList> justOne = lib.recordListFromRecordID(first->c_str());
  users->displayRecordList_recordSelection_selectedRecordList(
      justOne.get(), LibraryRecordList::kSelectFirst, nullptr);
  CBasePtr<HVServices::IString> second;
  ASSERT_EQ(all->GetRecordKey(1, second.Out()), 0);
  CBasePtr<HVServices::IRecordList> edit = lib.recordListFromRecordID(second->c_str());
  lib.editPenwiseReferences(edit.get());
  // A new tab edits the reference; the user's tab still shows what it showed.
  EXPECT_EQ(tabs.tabCount(), 2);
  EXPECT_NE(lib.libraryRecordList(), users);
  EXPECT_EQ(users->numberOfRows(), 1);
  EXPECT_EQ(lib.libraryRecordList()->quickEditController()->recordID(), second->c_str());
  // Open in that tab's panel: the request again only shows that tab.
  ASSERT_TRUE(lib.getOpenEditor(second->c_str()));
  // Remembers the list of the tab that holds the editor. Putting the user's tab in front again
  // then gives the repeated request something to do: it must bring this very list forward and
  // leave the number of tabs at two.
  LibraryRecordList* editing = lib.libraryRecordList();
  tabs.activateTab(users);
  lib.editPenwiseReferences(edit.get());
  EXPECT_EQ(tabs.tabCount(), 2);
  EXPECT_EQ(lib.libraryRecordList(), editing);
  EXPECT_FALSE(lib.getOpenEditor("no-such-id"));
}

}  // namespace
