/*
 * Runs library documents against the real engine, from opening through the document controller to
 * closing, with their windows, shared PDFs, automatic PDF import and failure messages. A test
 * makes a library in a temporary home, marks the launch as done and opens the file; before that
 * mark the controller only remembers paths. Delayed work, such as the library-opened notice and
 * the import timers, happens only when the test drives the run loop, and idle tasks are run by
 * hand. The launch flag, preferences, import trigger and failure reporter are shared by the whole
 * process, so fixtures and tests reset what they change.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Application/OZLibraryDocumentProtocol.h"
#include "app/core/Idle/CIdleTaskManager.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/FontBroadcastingTV.h"
#include "app/core/Window/LibraryDocumentLookup.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/library/CPdfAutoImportTrigger.h"
#include "app/library/OpenedFileKind.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryWindowParts.h"
#include "app/library/Window/Document/OZDocumentController.h"
#include "app/library/Window/List/InitRecordListHelpers.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/pdfview/Window/PDFWindowContainerController.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "foundation/Common/Preferences.h"
#include "pf/FileInfo.h"
#include "pf/NotificationCenter.h"
#include "pf/RunLoopObserver.h"
#include "pf/UserAgent.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/Window.h"

namespace {

using pf::test::Ask;

using documenttest::S;

// Gives -1 when the engine hands out no list, so a failure cannot be taken for an empty list,
// which gives 0.
std::int32_t OpenLibraryCount() {
  Ovalith::CBasePtr<HVServices::IDatabaseList> list;
  if (GetDatabaseService()->GetDatabaseList(list.Out()) != 0 || !list) return -1;
  return list->GetCount();
}

// Installs a fresh document controller for each test and closes whatever is still open afterwards.
// A test has to set gLaunchIsDone itself before it can open a real document.
class LibraryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    // The flag is global. Starting from false keeps a test from depending on what ran before it,
    // and the test of files opened before launch needs this state.
    gLaunchIsDone = false;
    ASSERT_TRUE(pf::DocumentController::install(dc));
  }
  void TearDown() override {
    // Loops over a copy of the list, because closing a document can take it off the controller's
    // own list, which would break a loop over that list. The copied references also keep each
    // document alive through its close().
    for (auto& doc : std::vector<pf::Ref<pf::Document>>(dc->documents()))
      doc->close();
    gLaunchIsDone = false;
  }

  // Members are destroyed in reverse order: the controller goes first, then the runtime, and the
  // home folder last, after everything that may still use files in it.
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::Ref<OZDocumentController> dc = pf::make<OZDocumentController>();
};

TEST_F(LibraryWindow, ALibraryDocumentOpensItsLibraryAndClosesIt) {
  const auto path = home.path() / "Papers.ozk";
  ASSERT_TRUE(apptest::MakeLibrary(path));
  // The count covers the whole process, so the test compares with this starting value and does not
  // assume zero.
  const std::int32_t before = OpenLibraryCount();
  gLaunchIsDone = true;
  auto doc = dc->openDocumentWithContentsOfFile_display(S(path), true);
  ASSERT_TRUE(doc);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library);
  EXPECT_EQ(library->recordCount(), 0);
  ASSERT_TRUE(library->getDatabase());
  EXPECT_EQ(OpenLibraryCount(), before + 1);
  // Finds the document again from the bare database pointer, which shows that the two are linked
  // while the library is open.
  EXPECT_EQ(IDatabaseToLibraryDocument(library->getDatabase().get()), doc.get());
  ASSERT_TRUE(doc->windowForSheet());
  EXPECT_EQ(doc->windowForSheet()->title().displayUtf8(), "Papers.ozk");
  EXPECT_TRUE(doc->windowForSheet()->isVisible());

  // The popup lists open libraries by name without the extension, "Papers", while the window title
  // keeps "Papers.ozk". The item carries the document itself, so a choice leads to the library
  // without going through its name.
  pf::PopUpButton popup;
  EXPECT_EQ(LoadDBListIntoPopup(popup, 0), 0);
  ASSERT_EQ(popup.numberOfItems(), 1);
  EXPECT_EQ(popup.titleOfSelectedItem().displayUtf8(), "Papers");
  EXPECT_EQ(popup.selectedItem()->representedObject().objectValue().get(), doc.get());

  int notices = 0;
  auto observer = pf::make<pf::Object>();
  // The callback captures local variables by reference, so the observer has to be removed before
  // the test returns.
  pf::NotificationCenter::defaultCenter().addObserver(
      observer.get(), LibraryDocument::kWillCloseLibraryNotification, pf::Value(),
      [&](const pf::Notification& n) {
        EXPECT_EQ(n.object().objectValue().get(), doc.get());
        ++notices;
      });
  // Agreeing tells nobody yet; the close is told once it is certain.
  EXPECT_TRUE(library->canCloseLibraryDocument());
  // Agreeing to close must stay silent because the close can still be called off after it. Only
  // libraryDocumentWillClose() sends the notice.
  EXPECT_EQ(notices, 0);
  library->libraryDocumentWillClose();
  EXPECT_EQ(notices, 1);
  doc->close();
  // The document object outlives its close(), as doc still refers to it, but it has let go of the
  // database, and the engine's count falls back to the starting value.
  EXPECT_FALSE(library->getDatabase());
  EXPECT_EQ(OpenLibraryCount(), before);
  pf::NotificationCenter::defaultCenter().removeObserver(observer.get());
}

// A PDF window as the viewer makes it: its close takes it off its library's list.
class PdfViewerWindow : public pf::Window {
 public:
  explicit PdfViewerWindow(LibraryDocument* library) : library_(library) {}
  void close() override {
    ++closes;
    // Leaving the list comes before the base class closes the window, so the library's list
    // changes in the middle of the library's own walk through its windows.
    library_->registerPDFViewer_onOpen(this, false);
    pf::Window::close();
  }
  int closes = 0;

 private:
  // A plain pointer that owns nothing: the library has to outlive the window's close().
  LibraryDocument* library_;
};

// An owner that ignores reloads. The tests need only its address, which tells one holder of a
// shared PDF from another.
struct PdfOwner : Refloom::PDFDocumentOwner {
  void reloadPDFDocument(const std::string&, const pf::Ref<Refloom::OZPDFDocument>&) override {}
};

TEST_F(LibraryWindow, ALibrarySharesItsPdfDocumentsAndClosesItsPdfWindowsWithIt) {
  const auto path = home.path() / "Papers.ozk";
  ASSERT_TRUE(apptest::MakeLibrary(path));
  gLaunchIsDone = true;
  auto doc = dc->openDocumentWithContentsOfFile_display(S(path), true);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library);
  pf::pdf::test::PdfContent content;
  content.pages = {"Moss cartography of Brenholt"};
  ASSERT_TRUE(pf::pdf::test::writePdf(home.path() / "a.pdf", content));
  PdfOwner pane, window;
  const std::string pdf = (home.path() / "a.pdf").string();
  auto shown = library->getPDFDoc_owner(pdf, &pane);
  ASSERT_TRUE(shown);
  // The second owner asks for the same path and gets the same object, not a second copy of the
  // file.
  EXPECT_EQ(library->getPDFDoc_owner(pdf, &window), shown);
  library->closePDFDoc_owner(pdf, &pane);
  library->closePDFDoc_owner(pdf, &window);
  // The document is dropped only after both owners have given it up; this checks the state after
  // the second one.
  EXPECT_EQ(library->pdfDocuments().size(), 0u);

  auto first = pf::make<PdfViewerWindow>(library);
  auto second = pf::make<PdfViewerWindow>(library);
  library->registerPDFViewer_onOpen(first.get(), true);
  library->registerPDFViewer_onOpen(second.get(), true);
  // Registering the same window twice is deliberate: the list must still hold two windows, not
  // three, or the second would be closed twice.
  library->registerPDFViewer_onOpen(second.get(), true);
  ASSERT_EQ(library->pdfViewerWindows().size(), 2u);
  // Each window leaves the list while the library walks it: every one still closes once.
  doc->close();
  EXPECT_EQ(first->closes, 1);
  EXPECT_EQ(second->closes, 1);
  EXPECT_TRUE(library->pdfViewerWindows().empty());
}

// The library's PDF windows: one per file, brought to the front when asked again; the
// windows of references going to the trash close without writing their notes.
TEST_F(LibraryWindow, APdfWindowIsOnePerFileAndTrashingItsReferenceClosesItUnsaved) {
  const auto path = home.path() / "Papers.ozk";
  ASSERT_TRUE(apptest::MakeLibrary(path));
  gLaunchIsDone = true;
  auto doc = dc->openDocumentWithContentsOfFile_display(S(path), true);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library);
  const std::vector<std::string> ids = documenttest::StoreRecords(
      *library, {documenttest::MakeRecord(L"Quillan, Oda", L"2011", L"Moss maps")});
  ASSERT_EQ(ids.size(), 1u);
  pf::pdf::test::PdfContent content;
  content.pages = {"Moss cartography of Brenholt"};
  ASSERT_TRUE(pf::pdf::test::writePdf(home.path() / "a.pdf", content));
  ASSERT_TRUE(pf::pdf::test::writePdf(home.path() / "b.pdf", content));
  const std::string a = (home.path() / "a.pdf").string(), b = (home.path() / "b.pdf").string();
  // Reads the raw bytes, so that the comparison after the notes shows whether the file on disk was
  // written at all.
  auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string before = bytes(a);

  Refloom::PDFViewerWindow* first = library->showPDFViewer_refID(a, ids[0]);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  // The same file asked for again gives the window already open, so this pointer comparison would
  // fail if a second one were made.
  EXPECT_EQ(library->showPDFViewer_refID(a, ids[0]), first);
  // The reference ID "elsewhere" belongs to no record in this library. The window for b.pdf is
  // therefore not covered by the record list used below and has to stay open.
  Refloom::PDFViewerWindow* other = library->showPDFViewer_refID(b, "elsewhere");
  ASSERT_TRUE(other);
  EXPECT_NE(other, first);
  EXPECT_EQ(library->pdfViewerWindows().size(), 2u);
  EXPECT_EQ(library->pdfDocuments().size(), 2u);

  pf::test::ScriptedUserAgent agent;
  // The stream is a temporary that ends with this statement, so the text is flushed to disk before
  // the viewer tries to read the file.
  std::ofstream(home.path() / "c.pdf") << "not a PDF";
  agent.expect(Ask::alert().message("Refloom")).click("OK");
  EXPECT_FALSE(library->showPDFViewer_refID((home.path() / "c.pdf").string(), ids[0]));
  agent.verify();

  // Both windows get an unsaved note. Without it, closing would have nothing to save or ask about,
  // and the checks below would prove nothing.
  first->controller()->onAddNote(nullptr);
  other->controller()->onAddNote(nullptr);
  ASSERT_TRUE(first->controller()->displayController()->documentDirty());
  // Nothing is asked for the trashed reference's window; its file stays as it was.
  Ovalith::CBasePtr<HVServices::IRecordList> all = library->GetRecordList();
  // The list holds every record of the library, which is the single stored one, so only the window
  // for a.pdf closes. With saving not permitted, its note is thrown away without a question.
  library->closePDFViewersForRecordList_permitSave(all.get(), false);
  EXPECT_EQ(bytes(a), before);
  ASSERT_EQ(library->pdfViewerWindows().size(), 1u);
  EXPECT_EQ(library->pdfViewerWindows()[0].get(), other);
  // The PDF document behind the closed window is released with it, which leaves only the one for
  // b.pdf.
  EXPECT_EQ(library->pdfDocuments().size(), 1u);

  // The library's close asks for the other, as any close does.
  agent.expect(Ask::alert().message("Save changes to the PDF?")).click("Don't Save");
  doc->close();
  agent.verify();
  EXPECT_TRUE(library->pdfViewerWindows().empty());
}

// A library document that notes the library-opened and PDF auto-import broadcasts it sends.
class AutoImportNotingLibrary : public LibraryDocument {
 public:
  std::int64_t sendControllerNotification_pParams_bDefer(std::int64_t code,
                                                         HVServices::ParameterVector* params,
                                                         bool defer) override {
    // Other codes are passed on without being noted, so tests can compare the noted list exactly.
    if (code == Controller::BusMsg::kLibraryOpened || code == Controller::BusMsg::kPdfAutoImport)
      noted.push_back(code);
    // The base class still sends the message, so the trigger and the window's controllers react as
    // they do with an ordinary library.
    return LibraryDocument::sendControllerNotification_pParams_bDefer(code, params, defer);
  }
  std::vector<std::int64_t> noted;
};

// Adds the clean-up that automatic import needs. The trigger and its preferences belong to the
// process, not to a document, and would otherwise carry over into the next test.
class LibraryWindowAutoImport : public LibraryWindow {
 protected:
  void TearDown() override {
    // Open libraries are closed before the trigger is destroyed.
    LibraryWindow::TearDown();
    CPdfAutoImportTrigger::Destroy();
    CPdfAutoImportTrigger::SetLibraryLister({});
    Common::Preferences::bPdfAutoImportEnabled = false;
    Common::Preferences::strPdfAutoImportFolder = L"";
  }
  // Returns a borrowed pointer that stays valid because opened keeps the document. It is null when
  // opening failed, or when the controller made a plain LibraryDocument because the noting type
  // was not registered first.
  AutoImportNotingLibrary* openNoting(const std::string& name) {
    const auto path = home.path() / name;
    EXPECT_TRUE(apptest::MakeLibrary(path));
    opened.push_back(dc->openDocumentWithContentsOfFile_display(S(path), true));
    return dynamic_cast<AutoImportNotingLibrary*>(opened.back().get());
  }
  std::vector<pf::Ref<pf::Document>> opened;
};

TEST_F(LibraryWindowAutoImport, OpeningALibraryStartsThePdfAutoImportAndPreferencesReachIt) {
  std::filesystem::create_directories(home.path() / "Inbox");
  Common::Preferences::bPdfAutoImportEnabled = true;
  Common::Preferences::strPdfAutoImportFolder = (home.path() / "Inbox").wstring();
  Refloom::OZApplicationParts parts;
  Refloom::LibraryWindow::RegisterApplicationParts(parts);
  // Registers under the type name of the ordinary library document but with a factory for the
  // noting subclass, so the controller's normal opening path creates it.
  dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                              return pf::Ref<pf::Document>(pf::make<AutoImportNotingLibrary>());
                            }});
  gLaunchIsDone = true;
  const auto idleTurn = [] {
    // Idle tasks are started afresh and run until none reports more to do. The run loop's driver
    // is not relied on for this, so tests call it after letting timers fire.
    gIdleTasks.ResetIdleTasks();
    while (gIdleTasks.DoIdleTasks()) {
    }
  };

  // The trigger starts with the library-opened notice, once the window stands, and asks
  // the library at once.
  AutoImportNotingLibrary* first = openNoting("First.ozk");
  ASSERT_TRUE(first);
  // The window is open but the delayed notice has not been sent, so there is no trigger yet and
  // nothing has been noted.
  EXPECT_FALSE(CPdfAutoImportTrigger::Get());
  EXPECT_TRUE(first->noted.empty());
  runtime.driver().runFor(LibraryDocument::kOpenNoticeDelay);
  // The order matters: the opened notice comes first and creates the trigger, which then asks for
  // an import.
  EXPECT_EQ(first->noted, (std::vector<std::int64_t>{Controller::BusMsg::kLibraryOpened,
                                                     Controller::BusMsg::kPdfAutoImport}));
  CPdfAutoImportTrigger* trigger = CPdfAutoImportTrigger::Get();
  ASSERT_TRUE(trigger);
  EXPECT_DOUBLE_EQ(trigger->TimerInterval(), CPdfAutoImportTrigger::kQuietInterval);

  // Another library keeps the same trigger; when its timer fires, the front-most library
  // is the one asked.
  AutoImportNotingLibrary* second = openNoting("Second.ozk");
  ASSERT_TRUE(second);
  runtime.driver().runFor(LibraryDocument::kOpenNoticeDelay);
  EXPECT_EQ(second->noted, (std::vector<std::int64_t>{Controller::BusMsg::kLibraryOpened,
                                                      Controller::BusMsg::kPdfAutoImport}));
  // Compares the pointers to show that the second library did not replace the trigger and with it
  // the running timer.
  EXPECT_EQ(CPdfAutoImportTrigger::Get(), trigger);
  second->windowForSheet()->makeKeyAndOrderFront(nullptr);
  EXPECT_EQ(trigger->GetTargetLibrary(), second);
  runtime.driver().runFor(CPdfAutoImportTrigger::kQuietInterval);
  idleTurn();
  // The second library had two notices from opening and gets a third from the timer. The first
  // stays at two because it is not the front-most.
  EXPECT_EQ(second->noted.size(), 3u);
  EXPECT_EQ(first->noted.size(), 2u);

  // Only a change of the auto-import settings (0x100) reaches the trigger.
  Common::Preferences::bPdfAutoImportEnabled = false;
  auto& center = pf::NotificationCenter::defaultCenter();
  // The value is tested as a set of bits: 0x4 has no 0x100 in it and a post without a value
  // carries no bits, so neither makes the trigger notice that the preference is now off.
  center.post(FontBroadcastingTV::kPrefsChange, pf::Value(0x4));
  center.post(FontBroadcastingTV::kPrefsChange);
  EXPECT_EQ(CPdfAutoImportTrigger::Get(), trigger);
  // 0x104 is 0x100 plus 0x4, so the bit for automatic import is found among others. The preference
  // was switched off above, and the trigger therefore goes away.
  center.post(FontBroadcastingTV::kPrefsChange, pf::Value(0x104));
  EXPECT_FALSE(CPdfAutoImportTrigger::Get());
}

TEST_F(LibraryWindowAutoImport, APdfInTheWatchedFolderOfAnOpenWindowIsImportedAndMoved) {
  namespace fs = std::filesystem;
  const fs::path inbox = home.path() / "Inbox";
  fs::create_directories(inbox);
  pf::pdf::test::PdfContent first;
  first.pages = {"An early paper"};
  ASSERT_TRUE(pf::pdf::test::writePdf(inbox / "early.pdf", first));
  // A damaged file lies beside the good one to show that a failure neither stops the other import
  // nor moves the bad file.
  ASSERT_TRUE(pf::pdf::test::writeDamagedPdf(inbox / "broken.pdf"));
  Common::Preferences::bPdfAutoImportEnabled = true;
  Common::Preferences::strPdfAutoImportFolder = inbox.wstring();
  Refloom::OZApplicationParts parts;
  Refloom::LibraryWindow::RegisterApplicationParts(parts);
  gLaunchIsDone = true;
  const auto idleTurn = [] {
    gIdleTasks.ResetIdleTasks();
    while (gIdleTasks.DoIdleTasks()) {
    }
  };
  const fs::path path = home.path() / "Papers.ozk";
  ASSERT_TRUE(apptest::MakeLibrary(path));
  pf::Ref<pf::Document> doc = dc->openDocumentWithContentsOfFile_display(S(path), true);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library);
  EXPECT_EQ(library->recordCount(), 0);

  // The window's own library controller imports when the library opens, once the
  // PDFs have been read on the global queue.
  runtime.driver().runFor(LibraryDocument::kOpenNoticeDelay);
  // Waits for the result and not for a fixed time, because the PDFs are read on another queue and
  // the duration of that is not known.
  EXPECT_TRUE(runtime.driver().runUntil([&] { return library->recordCount() == 1; }));
  EXPECT_TRUE(fs::exists(inbox / "Imported" / "early.pdf"));
  EXPECT_FALSE(fs::exists(inbox / "early.pdf"));
  EXPECT_TRUE(fs::exists(inbox / "broken.pdf")) << "a file that failed stays where it was";

  // A file dropped in later: the folder's event after its latency, the import ten seconds on.
  pf::pdf::test::PdfContent second;
  second.pages = {"A later paper"};
  ASSERT_TRUE(pf::pdf::test::writePdf(inbox / "later.pdf", second));
  // Stops 0.1 seconds short of the event latency plus the import delay. The further 0.2 seconds
  // below pass that point, so the two checks pin the import to the expected moment from both
  // sides.
  runtime.driver().runFor(CPdfAutoImportTrigger::kEventLatency +
                          CPdfAutoImportTrigger::kChangedInterval - 0.1);
  // Idle tasks get their turn here too, so an import that had been requested too early would have
  // a chance to start before the file is checked.
  idleTurn();
  EXPECT_TRUE(fs::exists(inbox / "later.pdf"));
  runtime.driver().runFor(0.2);
  idleTurn();
  // The count rises to exactly two: the new paper is added, and neither the paper already moved
  // nor the damaged file adds a record.
  EXPECT_TRUE(runtime.driver().runUntil([&] { return library->recordCount() == 2; }));
  EXPECT_FALSE(fs::exists(inbox / "later.pdf"));
  EXPECT_TRUE(fs::exists(inbox / "Imported" / "later.pdf"));
  EXPECT_TRUE(fs::exists(inbox / "broken.pdf"));
}

// A small PDF whose content unpacks to a gigabyte, dropped in the watched folder of an open
// library window: no turn of the main loop holds it long (the file is read on other threads
// and refused within its bound), the user is told, and the folder's other PDF is imported.
TEST_F(LibraryWindowAutoImport, APdfThatUnpacksToAGigabyteNeverHoldsTheLoopAndIsRefused) {
  namespace fs = std::filesystem;
  // 1 shifted left by 30 is 1,073,741,824 bytes, exactly one gigabyte in binary units.
  constexpr std::uint64_t kUnpacked = 1ull << 30;
  const fs::path inbox = home.path() / "Inbox";
  fs::create_directories(inbox);
  pf::pdf::test::HandmadePdf bomb;
  bomb.pages = {{"Quarry survey of Holmbeck"}};
  bomb.inflatedPadding = kUnpacked;
  ASSERT_TRUE(pf::pdf::test::writeHandmadePdf(inbox / "quarry.pdf", bomb));
  const std::uintmax_t bombSize = fs::file_size(inbox / "quarry.pdf");
  // The file on disk must stay under 8 MiB (8,388,608 bytes). This confirms that the size lies in
  // the unpacked content and that the file itself is small.
  EXPECT_LT(bombSize, 8u * 1024 * 1024);
  pf::pdf::test::HandmadePdf plain;
  plain.pages = {{"Heathland moths of Ellerby"}};
  ASSERT_TRUE(pf::pdf::test::writeHandmadePdf(inbox / "moths.pdf", plain));
  Common::Preferences::bPdfAutoImportEnabled = true;
  Common::Preferences::strPdfAutoImportFolder = inbox.wstring();
  Refloom::OZApplicationParts parts;
  Refloom::LibraryWindow::RegisterApplicationParts(parts);
  gLaunchIsDone = true;
  pf::test::ScriptedUserAgent agent;
  // The refusal may be reported on any turn, so alerts are allowed at any time and their text is
  // searched afterwards by told().
  agent.allowAlways(Ask::alert());
  const fs::path path = home.path() / "Papers.ozk";
  ASSERT_TRUE(apptest::MakeLibrary(path));
  pf::Ref<pf::Document> doc = dc->openDocumentWithContentsOfFile_display(S(path), true);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library);

  // Turn by turn, as the program's loop runs: its timers and queue, then an idle turn. Only
  // the loop's busy stretches count (from waking to its next wait), never its waits for the
  // reading threads, which a loaded machine makes long.
  double longest = 0;
  std::optional<std::chrono::steady_clock::time_point> busySince;
  // Closes the current busy stretch and keeps the longest one so far. It does nothing when no
  // stretch is open, and the reset keeps one stretch from being counted twice.
  const auto endBusy = [&] {
    if (busySince)
      longest = std::max(
          longest,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - *busySince).count());
    busySince.reset();
  };
  auto& loop = runtime.runtime().mainRunLoop();
  auto busyWatch = pf::make<pf::RunLoopObserver>(
      pf::RunLoopAllActivities, true, 0, [&](pf::RunLoopObserver&, pf::RunLoopActivity activity) {
        // A stretch begins when the loop is entered or wakes, and ends when it is about to wait or
        // leaves. Time spent asleep falls between the two and is not measured.
        if (activity == pf::RunLoopEntry || activity == pf::RunLoopAfterWaiting)
          busySince = std::chrono::steady_clock::now();
        else if (activity == pf::RunLoopBeforeWaiting || activity == pf::RunLoopExit)
          endBusy();
      });
  loop.addObserver(busyWatch, {pf::RunLoop::Default});
  const auto start = std::chrono::steady_clock::now();
  // One turn lets the loop run for 0.05 seconds, empties its queue and then runs idle tasks once.
  const auto turn = [&] {
    runtime.driver().runFor(0.05);
    runtime.driver().runUntilIdle();
    // Idle tasks are called directly here, outside the run loop, so the observer does not see
    // them. They are timed by hand so that slow work there counts as well.
    busySince = std::chrono::steady_clock::now();
    gIdleTasks.ResetIdleTasks();
    (void)gIdleTasks.DoIdleTasks();
    endBusy();
  };
  // Gives the text of the first question that names quarry.pdf. An empty string means that the
  // user has not been told yet.
  const auto told = [&] {
    for (const pf::Question& q : agent.asked())
      if (const std::string text = q.messageText + "\n" + q.informativeText;
          text.find("quarry.pdf") != std::string::npos)
        return text;
    return std::string();
  };
  runtime.driver().runFor(LibraryDocument::kOpenNoticeDelay);
  // Goes on while either the import or the message is still missing. The limit of 60 seconds ends
  // a run that never gets there, and the checks below then report what was missing.
  while ((library->recordCount() < 1 || told().empty()) &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    turn();
  }
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("quarry.pdf (%ju bytes, unpacking to %ju): refused in %.2f s; longest turn %.3f s\n",
              bombSize, static_cast<std::uintmax_t>(kUnpacked), took, longest);
  // The one record is from moths.pdf; the refused file must not leave a partial record.
  EXPECT_EQ(library->recordCount(), 1);
  EXPECT_NE(told().find("unpacks to more than is read"), std::string::npos) << told();
  EXPECT_TRUE(fs::exists(inbox / "quarry.pdf")) << "a refused file stays where it was";
  EXPECT_TRUE(fs::exists(inbox / "Imported" / "moths.pdf"));
  // The observer's callback refers to local variables, so it is switched off and removed before
  // they go out of scope.
  busyWatch->invalidate();
  loop.removeObserver(busyWatch);
  // Read on the loop, the refusal would take one turn nearly as long as the whole run; read
  // elsewhere, the longest turn is ordinary work, a small share of it whatever the load.
  EXPECT_LT(longest, took / 2);
}

TEST_F(LibraryWindow, AFileThatIsNoLibraryGivesNoDocumentAndAQueuedFailure) {
  const auto path = home.write("Broken.ozk", "this is no library\n");
  gLaunchIsDone = true;
  auto& reporter = FailureReporter::shared();
  // The reporter is shared by the process. Clearing it first makes the count of one below refer to
  // this opening alone.
  reporter.clearAllErrors();
  EXPECT_FALSE(dc->openDocumentWithContentsOfFile_display(S(path), true));
  EXPECT_TRUE(dc->documents().empty());
  EXPECT_EQ(reporter.reportedErrors().size(), 1u);
  reporter.clearAllErrors();
}

TEST_F(LibraryWindow, APackageWithoutALibraryGivesNoDocumentAndSaysItHoldsNone) {
  gLaunchIsDone = true;
  auto& reporter = FailureReporter::shared();
  const std::filesystem::path empty = home.path() / "Empty.ozkp";
  // One package is entirely empty and the other holds an unrelated file, so both ways of having no
  // library are covered.
  std::filesystem::create_directories(empty);
  (void)home.write("Notes.ozkp/notes.txt", "no library here\n");
  for (const auto& package : {empty, home.path() / "Notes.ozkp"}) {
    SCOPED_TRACE(package.filename().string());
    reporter.clearAllErrors();
    // A new agent for each package, so that asked() holds only the questions of this pass.
    pf::test::ScriptedUserAgent agent;
    agent.expect(Ask::alert().title("Refloom")).click("OK");
    EXPECT_FALSE(dc->openDocumentWithContentsOfFile_display(S(package), true));
    EXPECT_TRUE(dc->documents().empty());
    ASSERT_EQ(agent.asked().size(), 1u);
    EXPECT_NE(agent.asked()[0].messageText.find(package.string() + " holds no library"),
              std::string::npos)
        << agent.asked()[0].messageText;
    // The one message, not the engine's "not found" for a library never named as well.
    EXPECT_TRUE(reporter.reportedErrors().empty());
  }
  reporter.clearAllErrors();
  // Nothing was made in their place.
  EXPECT_TRUE(std::filesystem::is_empty(empty));
  // The single entry is notes.txt, so the failed opening did not create a library or data folder
  // in the package.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path() / "Notes.ozkp"),
                          std::filesystem::directory_iterator()),
            1);
}

// A process number no running process has: that of a child that has ended.
long EndedProcess() {
  const pid_t pid = ::fork();
  // The child leaves through _exit, which runs no exit handlers and flushes no buffers it
  // inherited from the test process.
  if (pid == 0) ::_exit(0);
  int status = 0;
  (void)::waitpid(pid, &status, 0);
  // The child has been waited for by now, so its number no longer belongs even to a finished
  // process that is still listed.
  return pid;
}

// What an expansion killed part way left at a library's place never brings up
// a "damaged" alert: a library that was whole is finished and opens, the rest
// goes without a word.
TEST_F(LibraryWindow, WhatAKilledExpansionLeftIsFinishedOrClearedWithoutAWord) {
  namespace fs = std::filesystem;
  gLaunchIsDone = true;
  auto& reporter = FailureReporter::shared();
  reporter.clearAllErrors();
  pf::test::ScriptedUserAgent agent;  // any question fails the test
  // The number becomes part of the leftover names below, which marks their maker as a process that
  // is no longer running.
  const std::string ended = std::to_string(EndedProcess());

  // An older release's empty file at the library's name, its data folder
  // carrying the library, a half-filled working folder beside it.
  const fs::path carried = home.path() / "Carried.ozk";
  ASSERT_TRUE(apptest::MakeLibrary(home.path() / "Model.ozk"));
  (void)home.write("Carried.Data/PDF/1/a.pdf", "file");
  fs::create_directories(home.path() / "Carried.Data" / "Snapshot");
  // The whole library exists only in this snapshot, as the file at the library's own name is
  // empty. Opening has to recover it from here.
  fs::copy_file(home.path() / "Model.ozk", home.path() / "Carried.Data/Snapshot/Library.ozk");
  (void)home.write("Carried.ozk", "");
  (void)home.write(".Carried.Data." + ended + "-0123456789ab.expanding/PDF/1/a.pdf", "half");
  // A library killed as it moved into place: its data folder is there, the file not yet.
  const fs::path moving = home.path() / "Moving.ozk";
  // If the ended process had number 4711, the folder would be
  // ".Moving.ozk.4711-0123456789ab.installing".
  const fs::path item = home.path() / (".Moving.ozk." + ended + "-0123456789ab.installing");
  fs::create_directories(item);
  ASSERT_TRUE(apptest::MakeLibrary(item / "Moving.ozk"));
  // Only the data folder goes to its final place. The library file stays in the working folder, as
  // if the process had died between the two moves.
  fs::rename(item / "Moving.Data", home.path() / "Moving.Data");
  // An older release's empty file with nothing carried.
  const fs::path empty = home.path() / "Empty.ozk";
  (void)home.write("Empty.ozk", "");

  for (const fs::path& library : {carried, moving}) {
    SCOPED_TRACE(library.filename().string());
    auto doc = dc->openDocumentWithContentsOfFile_display(S(library), true);
    ASSERT_TRUE(doc);
    // A document alone is not enough: the database must be open, which shows that the recovered
    // file is a working library.
    ASSERT_TRUE(dynamic_cast<LibraryDocument*>(doc.get())->getDatabase());
    doc->close();
  }
  EXPECT_EQ(pf::test::readFile(home.path() / "Carried.Data/PDF/1/a.pdf"), "file");
  // The snapshot has served its purpose once the library is back in place and must not stay in the
  // data folder.
  EXPECT_FALSE(fs::exists(home.path() / "Carried.Data" / "Snapshot"));
  EXPECT_FALSE(fs::exists(item));
  EXPECT_FALSE(dc->openDocumentWithContentsOfFile_display(S(empty), true));
  // The empty file has nothing to recover, so it is removed, and no document and no message comes
  // of it.
  EXPECT_FALSE(fs::exists(empty));
  // A question or failure might be queued for later. Emptying the queue first makes the two checks
  // for silence meaningful.
  runtime.driver().runUntilIdle();
  EXPECT_TRUE(agent.asked().empty());
  EXPECT_TRUE(reporter.reportedErrors().empty());
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(home.path())) {
    const std::string name = entry.path().filename().string();
    // Other items in the home folder are ignored. The hidden working names also contain ".ozk" or
    // ".Data", so a leftover one would get into the set and fail the comparison.
    if (name.find(".ozk") != std::string::npos || name.find(".Data") != std::string::npos)
      names.insert(name);
  }
  EXPECT_EQ(names, (std::set<std::string>{"Carried.ozk", "Carried.Data", "Model.ozk", "Model.Data",
                                          "Moving.ozk", "Moving.Data"}));
}

// Opening failures say what happened in words of their own: a data folder that
// is a link to a folder elsewhere, a library another copy of the program holds.
TEST_F(LibraryWindow, OpeningFailuresSayWhatHappened) {
  namespace fs = std::filesystem;
  gLaunchIsDone = true;
  auto& reporter = FailureReporter::shared();
  const fs::path linked = home.path() / "Linked.ozk";
  ASSERT_TRUE(apptest::MakeLibrary(linked));
  pf::test::TempDir elsewhere("library-elsewhere");
  // The data folder is moved out of the home folder and replaced by a link to it. Its contents are
  // still reachable, so only the link itself can be the reason for the refusal.
  fs::rename(home.path() / "Linked.Data", elsewhere.path() / "Theirs");
  fs::create_directory_symlink(elsewhere.path() / "Theirs", home.path() / "Linked.Data");
  const fs::path held = home.path() / "Held.ozk";
  ASSERT_TRUE(apptest::MakeLibrary(held));
  // Two pipes keep the processes in step: the child writes to ready once it holds the library, and
  // the parent writes to release when the child may end.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    Ovalith::CBasePtr<HVServices::IDatabase> theirs;
    // The library has to be opened by a second process, because the message under test is about
    // another running copy and not about a second opening in this one.
    if (GetDatabaseService()->OpenDatabase(held.c_str(), 0, theirs.Out()) != 0) ::_exit(1);
    (void)!::write(ready[1], "x", 1);
    // The child waits here with the library still open, so it stays held through all the checks in
    // the parent.
    char c = 0;
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  // The parent goes on only after the child's byte has arrived; otherwise it might open the
  // library first and succeed.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);

  struct Case {
    fs::path library;
    std::string says;
  };
  for (const Case& k : {Case{linked, "The library's data folder is a link to a folder elsewhere."},
                        Case{held, "The library is open in another copy of Refloom"}}) {
    SCOPED_TRACE(k.library.filename().string());
    reporter.clearAllErrors();
    pf::test::ScriptedUserAgent agent;
    agent.expect(Ask::alert().message("Refloom")).click("OK");
    EXPECT_FALSE(dc->openDocumentWithContentsOfFile_display(S(k.library), true));
    runtime.driver().runUntilIdle();
    ASSERT_EQ(agent.asked().size(), 1u);
    // rfind with position 0 can only match at the start, so the text must begin with the expected
    // words, while more may follow.
    EXPECT_EQ(agent.asked()[0].informativeText.rfind(k.says, 0), 0u)
        << agent.asked()[0].informativeText;
  }
  reporter.clearAllErrors();
  // Lets the child end, and the wait below collects it so that no finished process is left behind.
  ASSERT_EQ(::write(release[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  for (int fd : {ready[0], ready[1], release[0], release[1]})
    ::close(fd);
  // Passes when the linked folder is empty or has no "Snapshot" in it: the refused opening must
  // not leave one in a folder outside the library.
  EXPECT_TRUE(fs::is_empty(elsewhere.path() / "Theirs") ||
              !fs::exists(elsewhere.path() / "Theirs" / "Snapshot"));
}

TEST_F(LibraryWindow, FilesBeforeLaunchAreKeptAndOpenedAfterwardsInOrder) {
  const auto first = home.path() / "First.ozk";
  const auto second = home.path() / "Second.ozk";
  ASSERT_TRUE(apptest::MakeLibrary(first));
  ASSERT_TRUE(apptest::MakeLibrary(second));
  EXPECT_FALSE(dc->shouldCreateUI());
  auto placeholder = dc->openDocumentWithContentsOfFile_display(S(second), true);
  ASSERT_TRUE(placeholder);
  // The caller gets a document, so the opening does not look like a failure, but it is only a
  // placeholder and no library has been opened.
  EXPECT_EQ(dynamic_cast<LibraryDocument*>(placeholder.get()), nullptr);
  std::string error;
  // Opening through a URL takes the same path as opening by file name: it succeeds, adds no
  // document and puts the path in the queue.
  auto viaUrl = dc->openDocumentWithContentsOfURL_display_error(
      *pf::Url::fromFilePath(first.string(), false), true, &error);
  EXPECT_TRUE(viaUrl);
  EXPECT_TRUE(dc->documents().empty());
  EXPECT_EQ(dc->deferredPaths().size(), 2u);

  gLaunchIsDone = true;
  EXPECT_TRUE(dc->shouldCreateUI());
  dc->openDeferredDocuments();
  ASSERT_EQ(dc->documents().size(), 2u);
  // The second library was asked for first and so opens first. The order is that of the requests,
  // not of the names.
  EXPECT_EQ(dc->documents()[0]->fileName(), S(second));
  EXPECT_EQ(dc->documents()[1]->fileName(), S(first));
  EXPECT_EQ(dc->libraryDocuments().size(), 2u);
}

TEST_F(LibraryWindow, LibrariesAreKnownByExtensionInAnyCaseOrByTypeCode) {
  const auto isLibrary = [](const pf::String& path) {
    return KindOfOpenedFile(path) == OpenedFileKind::kLibrary;
  };
  EXPECT_TRUE(isLibrary(pf::String(u"/x/MyLib.OZK")));
  EXPECT_TRUE(isLibrary(pf::String(u"/x/MyLib.ozk")));
  // The extension counts only in the last part of the path; a folder called "x.ozk" does not make
  // its contents libraries.
  EXPECT_FALSE(isLibrary(pf::String(u"/x.ozk/MyLib")));
  const auto typed = home.write("MyLib.ozk.txt", "x");
  EXPECT_FALSE(isLibrary(S(typed)));
  // Setting a type code can fail, for instance where the file system cannot store it, so the check
  // runs only if it worked. The same file was refused just above, which leaves the code as the
  // only reason for accepting it now.
  if (pf::FileInfo::setTypeCode(typed.string(), 0x4F5A4442u)) {
    EXPECT_TRUE(isLibrary(S(typed)));
  }
  EXPECT_FALSE(isLibrary(pf::String()));
  gLaunchIsDone = true;
  // Launch is done here, so the missing document comes from the kind of file and not from the
  // opening being put off.
  EXPECT_FALSE(dc->openDocumentWithContentsOfFile_display(S(home.write("notes.txt", "x")), true));
}

TEST_F(LibraryWindow, TheOpenPanelAsksForLibraryFiles) {
  pf::test::ScriptedUserAgent agent;
  agent.expect(Ask::openPanel()).cancel();
  auto panel = pf::make<pf::OpenPanel>();
  // The caller asks for "txt", yet the panel is given the library types below: the controller
  // replaces the list it receives.
  EXPECT_EQ(dc->runModalOpenPanel_forTypes(*panel, {"txt"}), pf::PanelCancel);
  ASSERT_EQ(agent.asked().size(), 1u);
  EXPECT_EQ(agent.asked()[0].allowedTypes,
            (std::vector<std::string>{"ozk", "'OZDB'", "ozkx", "'OZKX'", "ozkp"}));
  EXPECT_EQ(panel->message().displayUtf8(), "Select a Reference Library");
}

TEST(RecordListHelpers, ThePrivatePasteboardTypeIsFixedOncePerProcess) {
  InitRecordListHelpers();
  const std::string type = RecordListCachedDataType();
  EXPECT_EQ(type.rfind("Refloom.RecordListCachedData.", 0), 0u);
  // Something must follow the fixed prefix, since the prefix alone would be the same in every
  // process.
  EXPECT_GT(type.size(), std::string("Refloom.RecordListCachedData.").size());
  // A second call must keep the first value, or data put on the pasteboard earlier would no longer
  // be found under the current type.
  InitRecordListHelpers();
  EXPECT_EQ(RecordListCachedDataType(), type);
}

}  // namespace
