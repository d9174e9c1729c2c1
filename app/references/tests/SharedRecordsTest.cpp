// Shared editable records against the real engine on a temporary library: the
// views of one record, saving, reverting, and refreshing with the user's edits
// merged into the library's newer version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/LoadEngine.h"
#include "app/references/SharedRecords/CImageFieldHelper.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/SharedRecords/LibraryRecord.h"
#include "app/references/SharedRecords/LibraryRecordDelegateProtocol.h"
#include "app/references/SharedRecords/LibraryRecordDocument.h"
#include "app/references/SharedRecords/LibraryRecordManager.h"
#include "app/references/SharedRecords/LibraryRecordProxy.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/KeyPathObserver.h"
#include "pf/UserDefaults.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;

namespace {

using HVServices::Fields;

// A library document over one open library; it notes how records were written.
class TestDocument : public pf::Object, public LibraryRecordDocument {
 public:
  Ovalith::CBasePtr<HVServices::IDatabase> getDatabase() override { return database; }
  // Notes both flags as text before handing the call to the base class, so the real write still
  // happens and a test can compare the flags, for example "terms, progress" for true and true.
  std::string writeRecord_record_updateTerms_permitPdfIndexProgressDlg(const char* recordID,
                                                                       OZRecord* record,
                                                                       bool updateTerms,
                                                                       bool permit) override {
    writes.push_back(std::string(updateTerms ? "terms" : "no terms") +
                     (permit ? ", progress" : ", no progress"));
    return LibraryRecordDocument::writeRecord_record_updateTerms_permitPdfIndexProgressDlg(
        recordID, record, updateTerms, permit);
  }

  Ovalith::CBasePtr<HVServices::IDatabase> database;
  std::vector<std::string> writes;
};

// A view of a record: edits the working copy and notes what it is told by others.
class TestView : public pf::KeyObservable, public LibraryRecordDelegateProtocol {
 public:
  explicit TestView(std::string viewName) : name(std::move(viewName)) {}

  // Asks the manager for a proxy with this view as its delegate. The proxy is a plain member, so
  // didChange has to follow the assignment for key path observers to look at the new value.
  void open(LibraryRecordManager& manager, const std::string& id) {
    proxy = manager.libraryRecordProxy_delegate(id.c_str(), this);
    didChange("libraryRecordProxy");
  }
  // Letting go of the proxy is what ends this view's share in the record. The assignment comes
  // before didChange, so an observer that reads the path again finds null.
  void close() {
    proxy = nullptr;
    didChange("libraryRecordProxy");
  }
  LibraryRecord& record() const { return *proxy->libraryRecord(); }
  // Changes the working copy first, then the flag, then sends the notice, so a view that reads the
  // record on hearing of it finds the new text. Passing itself as sender lets note() drop the
  // echo.
  void edit(HVServices::FieldID field, const wchar_t* text) {
    record().ozRecord()->SetField(field, text);
    record().setRecordEdited(true);
    record().notfiyRecordChanged(this);
  }
  std::wstring shown(HVServices::FieldID field) const {
    return record().ozRecord()->GetField(field).text;
  }

  void notifyLibraryRecordChanged(pf::Object* sender) override { note("changed", sender); }
  void notifyLibraryRecordCommitChanges(pf::Object* sender) override {
    // Logged without looking at the sender, unlike the other two notices, so a commit request
    // shows up in the list of every view that gets it.
    heard.push_back("commit");
    // An open field editor writes what it holds into the working copy.
    if (!openEditor.empty()) record().ozRecord()->SetField(Fields::kAuthor, openEditor.c_str());
  }
  void notifyLibraryRecordReverted(pf::Object* sender) override { note("reverted", sender); }

  // Gives the observer the first step of a path such as
  // "libraryRecordProxy.libraryRecord.recordEdited"; any other key yields an empty value.
  pf::Value valueForKey(const std::string& key) const override {
    if (key == "libraryRecordProxy") return pf::Value(proxy);
    return {};
  }

  std::string name;
  pf::Ref<LibraryRecordProxy> proxy;
  std::vector<std::string> heard;
  std::wstring openEditor;

 private:
  // A sender that is not a TestView, a null one included, is written as "record". That is how the
  // tests tell a notice from another view apart from one the record sent itself.
  void note(const char* what, pf::Object* sender) {
    if (sender == this) return;  // a view ignores what it sent itself
    auto* view = dynamic_cast<TestView*>(sender);
    heard.push_back(std::string(what) + " by " + (view ? view->name : "record"));
  }
};

class SharedRecordsTest : public ::testing::Test {
 protected:
  // The order matters: the engine is loaded before its service is asked for, and CreateLibrary
  // fills document->database before the folder path is read from it. A failed ASSERT leaves the
  // later members unset.
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    ASSERT_NE(GetDatabaseService(), nullptr);
    ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Shared.ozk", document->database));
    CBasePtr<HVServices::IString> folder;
    ASSERT_EQ(document->database->GetFolderPath(0, folder.Out()), 0);
    data = folder->c_str();
  }
  // The manager goes first, while the database is still open, then the database is closed and its
  // pointer released. The null test covers a SetUp that stopped before the library existed.
  void TearDown() override {
    manager = nullptr;
    if (document->database) (void)document->database->Close();
    document->database = nullptr;
  }

  // A record written straight to the library, as a sync or another window would.
  std::string store(const std::string& id,
                    std::initializer_list<std::pair<int, const wchar_t*>> fields,
                    HVServices::ReferenceTypeID type = 17) {
    // Goes past the manager, so records already open learn nothing of the write until
    // refreshRecord. An empty id makes a new record, and the returned id is the one to use
    // afterwards; a known id writes to that record.
    OZRecord r;
    r.SetReferenceType(type);
    for (const auto& [field, text] : fields)
      r.SetField(field, text);
    return StoreXML(document->database.get(), id.c_str(), r, false);
  }
  OZRecord load(const std::string& id) {
    OZRecord r;
    LoadXML(document->database.get(), id.c_str(), r);
    return r;
  }
  static void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "%PDF-1.4\n";
  }

  // Members are built in this order and destroyed in reverse: the manager is given the document's
  // raw pointer, so the document must be declared before it. Both exist before SetUp, while
  // document->database is still null.
  pf::test::TestRuntime runtime;
  pf::test::TempDir dir{"shared-records"};
  pf::Ref<TestDocument> document = pf::make<TestDocument>();
  pf::Ref<LibraryRecordManager> manager = pf::make<LibraryRecordManager>(document.get());
  fs::path data;
};

// Follows one record from two views through an edit to its release, and shows that the working
// copy lives as long as some view holds a proxy on it.
TEST_F(SharedRecordsTest, TwoViewsOfOneRecordShareItAndSeeEachOthersEdits) {
  const std::string id = store("", {{Fields::kTitle, L"Old title"}, {Fields::kYear, L"2001"}});
  auto panel = pf::make<TestView>("panel");
  auto quick = pf::make<TestView>("quick edit");
  panel->open(*manager, id);
  quick->open(*manager, id);
  ASSERT_TRUE(panel->proxy && quick->proxy);
  EXPECT_EQ(panel->proxy->libraryRecord(), quick->proxy->libraryRecord());
  EXPECT_EQ(manager->viewCount(id.c_str()), 2);
  EXPECT_TRUE(quick->proxy->isProxyForRecord(id.c_str()));
  EXPECT_EQ(panel->shown(Fields::kTitle), L"Old title");

  // The quick-edit panel's Save button follows the record's edited flag.
  std::vector<bool> saveEnabled;
  // The path runs through the proxy and the record to the flag, so both an edit by the other view
  // and the loss of the proxy reach this block. Attaching it adds no entry, as the single true
  // after the first edit shows.
  auto binding = pf::make<pf::KeyPathObserver>(
      quick.get(), "libraryRecordProxy.libraryRecord.recordEdited",
      [&](const pf::Value& v) { saveEnabled.push_back(v.boolValue()); });

  panel->edit(Fields::kTitle, L"New title");
  EXPECT_EQ(quick->shown(Fields::kTitle), L"New title");
  EXPECT_EQ(quick->heard, std::vector<std::string>{"changed by panel"});
  EXPECT_TRUE(panel->heard.empty()) << "the sender ignores its own notice";
  EXPECT_EQ(saveEnabled, std::vector<bool>{true});

  std::vector<pf::Object*> told;
  // Returning false lets the enumeration go on to the next delegate; the views come in the order
  // in which they opened the record.
  manager->enumerateDelegatesForRecordID_usingBlock(id.c_str(), [&](pf::Object* d) {
    told.push_back(d);
    return false;
  });
  EXPECT_EQ(told, (std::vector<pf::Object*>{panel.get(), quick.get()}));

  // One view ends: the record stays with one view; the other ends too: it goes.
  panel->close();
  EXPECT_EQ(manager->viewCount(id.c_str()), 1);
  EXPECT_EQ(manager->libraryRecords().size(), 1u);
  // Takes away the first step of the observed path, so the block runs a second time although the
  // edited flag itself was not set again.
  quick->close();
  EXPECT_EQ(saveEnabled.size(), 2u) << "the binding lost its record";
  EXPECT_EQ(manager->viewCount(id.c_str()), 0);
  EXPECT_TRUE(manager->libraryRecords().empty());

  // The next view reads the library again: the unsaved edit is gone.
  panel->open(*manager, id);
  EXPECT_EQ(panel->shown(Fields::kTitle), L"Old title");
  EXPECT_EQ(manager->viewCount("no such id"), 0);
}

// Views are counted by proxy but told by delegate: two proxies for the window and one for the
// other view give a count of 3 and a delegate list of 2. Dropping a delegate with its first proxy
// would leave the window with stale text.
TEST_F(SharedRecordsTest, AViewWithTwoProxiesStaysToldUntilItsLastProxyEnds) {
  const std::string id = store("", {{Fields::kTitle, L"Title"}});
  auto window = pf::make<TestView>("window");
  auto other = pf::make<TestView>("other");
  window->open(*manager, id);
  auto secondOfWindow = manager->libraryRecordProxy_delegate(id.c_str(), window.get());
  other->open(*manager, id);
  EXPECT_EQ(manager->viewCount(id.c_str()), 3);
  EXPECT_EQ(window->record().delegates().size(), 2u) << "a view is a member once";

  secondOfWindow = nullptr;
  other->edit(Fields::kTitle, L"Changed");
  EXPECT_EQ(window->heard, std::vector<std::string>{"changed by other"})
      << "the window still has a live proxy and must still be told";
  // With its last proxy gone the window leaves the delegates, so its list stays at one entry after
  // the next edit.
  window->close();
  other->edit(Fields::kTitle, L"Again");
  EXPECT_EQ(window->heard.size(), 1u);
  EXPECT_EQ(manager->viewCount(id.c_str()), 1);
}

// Two views opened with an empty id share one unsaved record. Saving has to move that record from
// the empty key to the stored id without breaking either proxy.
TEST_F(SharedRecordsTest, SavingANewRecordAdoptsTheIdTheStoreGaveIt) {
  auto view = pf::make<TestView>("new reference");
  auto second = pf::make<TestView>("second");
  view->open(*manager, "");
  second->open(*manager, "");
  ASSERT_TRUE(view->proxy);
  EXPECT_FALSE(view->record().hasValidRecordID());
  EXPECT_FALSE(view->record().refreshRecord()) << "nothing to refresh from yet";

  view->edit(Fields::kTitle, L"Fresh reference");
  const std::string id = view->record().save();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(view->record().recordID(), id);
  EXPECT_TRUE(view->proxy->isProxyForRecord(id.c_str()));
  EXPECT_FALSE(view->record().recordEdited());
  // Read back under its new id: the library's form (with its record number).
  EXPECT_EQ(view->shown(Fields::kTitle), L"Fresh reference");
  EXPECT_FALSE(view->record().ozRecord()->GetField(Fields::kRecordNumber).IsEmpty());
  // Compares contents, not pointers: after a save the revert frame matches what was read back, so
  // a later revert returns to the saved state.
  EXPECT_EQ(*view->record().ozRecordRevertFrame(), *view->record().ozRecord());
  // The manager keys it by that id; both views share it there.
  EXPECT_EQ(manager->viewCount(id.c_str()), 2);
  EXPECT_EQ(manager->viewCount(""), 0);
  auto third = pf::make<TestView>("third");
  third->open(*manager, id);
  EXPECT_EQ(third->proxy->libraryRecord(), view->proxy->libraryRecord());

  // A second save changes the same record.
  view->edit(Fields::kTitle, L"Fresh reference, revised");
  EXPECT_EQ(view->record().save(), id);
  // Still one record: the second save went to the adopted id instead of adding another.
  EXPECT_EQ(document->database->GetRecordCount(), 1);
  EXPECT_EQ(load(id).GetField(Fields::kTitle).text, L"Fresh reference, revised");

  // A new record after it starts empty again.
  auto another = pf::make<TestView>("another");
  // The empty key was freed by the save, so this opens a separate blank record rather than the one
  // just stored.
  another->open(*manager, "");
  EXPECT_TRUE(another->record().ozRecord()->IsEmpty());
  EXPECT_NE(another->proxy->libraryRecord(), view->proxy->libraryRecord());
}

// The default is read at each save, so changing it between two saves takes effect at once. Text is
// taken by its number: "12" counts as on, while "yes", "0" and a missing value count as off.
// Progress is permitted in each case.
TEST_F(SharedRecordsTest, SaveUpdatesTermListsAsTheUserDefaultSays) {
  const std::string id = store("", {{Fields::kTitle, L"Title"}});
  auto view = pf::make<TestView>("view");
  view->open(*manager, id);
  const struct {
    const char* value;  // null: the default is missing
    const char* write;
  } cases[] = {{nullptr, "no terms, progress"},
               {"0", "no terms, progress"},
               {"1", "terms, progress"},
               {"12", "terms, progress"},
               {"yes", "no terms, progress"}};
  for (const auto& c : cases) {
    if (c.value)
      ASSERT_TRUE(
          pf::UserDefaults::standard().setObject("termsUpdateDuringDataEntry", pf::Value(c.value)));
    else
      pf::UserDefaults::standard().removeObjectForKey("termsUpdateDuringDataEntry");
    document->writes.clear();
    // No edit precedes this, yet one write is expected per case: save writes whether or not the
    // record is flagged as edited.
    view->record().save();
    EXPECT_EQ(document->writes, std::vector<std::string>{c.write}) << (c.value ? c.value : "none");
  }
}

TEST_F(SharedRecordsTest, RevertReturnsToTheFrameAndTellsTheViews) {
  const std::string id = store("", {{Fields::kTitle, L"Kept"}});
  auto view = pf::make<TestView>("view");
  auto other = pf::make<TestView>("other");
  view->open(*manager, id);
  other->open(*manager, id);
  view->edit(Fields::kTitle, L"Dropped");
  // The type is changed without a notice, to show that a revert brings back the whole record, 13
  // to 17 here, and not just its fields.
  view->record().ozRecord()->SetReferenceType(13);
  // Drops the "changed by view" entry from the edit above, so that what is left comes from the
  // revert.
  other->heard.clear();
  view->record().revert();
  EXPECT_EQ(view->shown(Fields::kTitle), L"Kept");
  EXPECT_EQ(view->record().ozRecord()->GetReferenceType(), 17);
  EXPECT_FALSE(view->record().recordEdited());
  // The record is the sender, so the view that asked for the revert hears of it as well and can
  // redraw.
  EXPECT_EQ(view->heard, std::vector<std::string>{"reverted by record"});
  EXPECT_EQ(other->heard, std::vector<std::string>{"reverted by record"});
}

// A three-way merge: the revert frame is the common base, the working copy holds the user's side
// and the library the other. A field the user left as in the frame takes the library's text, and
// one that differs keeps the user's.
TEST_F(SharedRecordsTest, RefreshMergesTheLibrarysNewVersionFieldByFieldKeepingTheUsersEdits) {
  const std::string id = store(
      "", {{Fields::kTitle, L"Title"}, {Fields::kAuthor, L"Doe, Jane"}, {Fields::kYear, L"2001"}});
  auto view = pf::make<TestView>("panel");
  auto other = pf::make<TestView>("quick edit");
  view->open(*manager, id);
  other->open(*manager, id);

  // Nothing changed in the library: the edits stay, nobody is told.
  view->edit(Fields::kTitle, L"My title");
  other->heard.clear();
  EXPECT_TRUE(view->record().refreshRecord());
  EXPECT_EQ(view->shown(Fields::kTitle), L"My title");
  // Not even a commit request was sent: with the library unchanged, refresh ends before it asks
  // the views for their text.
  EXPECT_TRUE(other->heard.empty());

  // A sync changes the title and the year; the user edited the title and has
  // an author editor open, and changed the reference type.
  store(id, {{Fields::kTitle, L"Synced title"},
             {Fields::kAuthor, L"Doe, Jane"},
             {Fields::kYear, L"2002"}});
  // This text is not in the working copy yet. The commit notice puts it there, so it must be sent
  // before the merge compares fields, or the author would look untouched and the library's "Doe,
  // Jane" would win.
  other->openEditor = L"Doe, Jane\rRoe, Rick";
  view->record().ozRecord()->SetReferenceType(13);
  EXPECT_TRUE(view->record().refreshRecord());
  EXPECT_EQ(view->shown(Fields::kTitle), L"My title") << "the user's edit wins";
  EXPECT_EQ(view->shown(Fields::kYear), L"2002") << "untouched fields come from the library";
  EXPECT_EQ(view->shown(Fields::kAuthor), L"Doe, Jane\rRoe, Rick")
      << "the open editor's text is kept";
  EXPECT_EQ(view->record().ozRecord()->GetReferenceType(), 13);
  EXPECT_TRUE(view->record().recordEdited()) << "a refresh leaves the flag as it was";
  // The frame moves to the library's new version while the edits stay, so a later revert gives
  // "Synced title" and the next merge compares against that.
  EXPECT_EQ(*view->record().ozRecordRevertFrame(), load(id));
  EXPECT_EQ(other->heard, (std::vector<std::string>{"commit", "changed by record"}));
  EXPECT_EQ(view->heard, (std::vector<std::string>{"commit", "changed by record"}));

  // Without a type change the library's type is kept.
  view->record().revert();
  // The revert above set the type back to the frame's 17, so the user's side has no type change
  // left and the library's 13 comes through.
  store(id, {{Fields::kTitle, L"Retyped"}}, 13);
  view->heard.clear();
  EXPECT_TRUE(view->record().refreshRecord());
  EXPECT_EQ(view->record().ozRecord()->GetReferenceType(), 13);
  EXPECT_EQ(view->shown(Fields::kTitle), L"Retyped");

  // While an editor saves, a refresh does nothing.
  store(id, {{Fields::kTitle, L"Unseen"}});
  // Refresh still reports true here, so the result alone does not tell a caller whether a merge
  // took place; the old title does.
  view->record().setIsSaving(true);
  EXPECT_TRUE(view->record().refreshRecord());
  EXPECT_EQ(view->shown(Fields::kTitle), L"Retyped");
  view->record().setIsSaving(false);
}

// Links merge as a list rather than as one text. Base X Y, user Y Z and library X Y W give Y W Z:
// the library's order without the X the user removed, then the user's own Z. As a single field,
// one side's change would be lost.
TEST_F(SharedRecordsTest, RefreshMergesFileLinksLinkByLink) {
  for (const char* f : {"PDF/1/x.pdf", "PDF/2/y.pdf", "PDF/3/z.pdf", "PDF/4/w.pdf"})
    touch(data / f);
  const std::string id = store(
      "", {{Fields::kTitle, L"T"}, {Fields::kFileAttachments, L"ozdata:1/x.pdf\rozdata:2/y.pdf"}});
  auto view = pf::make<TestView>("panel");
  view->open(*manager, id);

  // The user removes X and adds Z; the sync adds W.
  view->edit(Fields::kFileAttachments, L"ozdata:2/y.pdf\rozdata:3/z.pdf");
  store(id, {{Fields::kTitle, L"T"},
             {Fields::kFileAttachments, L"ozdata:1/x.pdf\rozdata:2/y.pdf\rozdata:4/w.pdf"}});
  ASSERT_TRUE(view->record().refreshRecord());
  EXPECT_EQ(view->shown(Fields::kFileAttachments),
            L"ozdata:2/y.pdf\rozdata:4/w.pdf\rozdata:3/z.pdf");
  // The helper's frame follows the library too and still names X, so the user's removal of X
  // remains a difference for the next save to act on.
  EXPECT_EQ(view->record().pdfFieldHelper()->GetRevertFrame(),
            L"ozdata:1/x.pdf\rozdata:2/y.pdf\rozdata:4/w.pdf");
  for (const char* f : {"PDF/1/x.pdf", "PDF/2/y.pdf", "PDF/3/z.pdf", "PDF/4/w.pdf"})
    EXPECT_TRUE(fs::exists(data / f)) << f << ": a merge deletes no file the library links";
}

TEST_F(SharedRecordsTest, SavingAfterRemovingLinksDeletesOnlyStoredFilesInsideTheDataFolder) {
  touch(data / "PDF/1/keep.pdf");
  touch(data / "PDF/2/drop.pdf");
  touch(dir.path() / "outside.pdf");
  const std::string id =
      store("", {{Fields::kFileAttachments,
                  L"ozdata:1/keep.pdf\rozdata:2/drop.pdf\rozdata:../../outside.pdf"}});
  auto view = pf::make<TestView>("panel");
  view->open(*manager, id);

  CStyledString links = view->record().ozRecord()->GetField(Fields::kFileAttachments);
  // Indexes count from 0 and shift after a removal. Taking 2 before 1 keeps both right; the other
  // way round, index 2 would be past the end of the shortened list.
  ASSERT_TRUE(view->record().pdfFieldHelper()->DeleteLink(2, links));
  ASSERT_TRUE(view->record().pdfFieldHelper()->DeleteLink(1, links));
  EXPECT_EQ(links.text, L"ozdata:1/keep.pdf");
  // DeleteLink changed a local copy of the field, so the text has to be put back before the record
  // knows of the removal.
  view->record().ozRecord()->SetField(Fields::kFileAttachments, links);
  view->record().setRecordEdited(true);
  EXPECT_TRUE(fs::exists(data / "PDF/2/drop.pdf")) << "a removed link's file goes only at save";
  // Files are deleted by comparing the frame's links with the saved ones: 2/drop.pdf is gone from
  // the list and lies within the data folder, whereas ../../outside.pdf climbs out of it and is
  // left on disk.
  view->record().save();
  EXPECT_FALSE(fs::exists(data / "PDF/2/drop.pdf"));
  EXPECT_TRUE(fs::exists(data / "PDF/1/keep.pdf"));
  EXPECT_TRUE(fs::exists(dir.path() / "outside.pdf")) << "a link that leads out deletes nothing";
  EXPECT_EQ(load(id).GetField(Fields::kFileAttachments).text, L"ozdata:1/keep.pdf");
}

// A failed read yields a null proxy and leaves no half-made entry in the manager, so callers must
// test the proxy before using it.
TEST_F(SharedRecordsTest, ARecordThatCannotBeReadGivesNoProxy) {
  auto view = pf::make<TestView>("view");
  EXPECT_FALSE(manager->libraryRecordProxy_delegate("999:1", view.get()));
  EXPECT_TRUE(manager->libraryRecords().empty());
  // Without a document nothing can be read either.
  auto orphan = pf::make<LibraryRecordManager>(nullptr);
  // An empty id normally opens a new record, but even that needs a document behind the manager.
  EXPECT_FALSE(orphan->libraryRecordProxy_delegate("", view.get()));
}

}  // namespace
