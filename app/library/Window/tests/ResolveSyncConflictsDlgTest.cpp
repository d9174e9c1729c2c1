// The sync conflict dialog over a real library, with a sync controller that answers its
// requests: which messages each choice sends, in which order, and which buttons it offers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Sync/ResolveSyncConflictsDlg.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/StubController.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Window.h"

namespace {

using HVServices::Fields;
using Ovalith::CBasePtr;
using pf::test::Ask;

// Opens a scratch library holding two records and puts a stub in the sync controller's place,
// which logs each message code and the title of each record posted or saved. A test passes the
// first one or two record keys to the dialog, then presses its buttons from inside the scripted
// modal session. When the session ends, the logs are compared with the expected sequence. The stub
// reads records through its own database pointer, so SetUp sets that before a dialog can ask for
// anything.
constexpr std::int64_t kAsk = Controller::BusMsg::kRequestConflictRecord;
constexpr std::int64_t kPost = Controller::BusMsg::kPostConflictRecord;
constexpr std::int64_t kSave = Controller::BusMsg::kUpdateConflictRecord;

// The sync controller's side: it answers a request for a web version with the library's
// record under another title (none while `noWebVersion`), and records what it is told.
class ConflictSyncSide : public apptest::StubController<> {
 public:
  CBasePtr<HVServices::IDatabase> db;
  bool noWebVersion = false;
  std::vector<std::int64_t> told;
  std::vector<std::wstring> titles;  // the title of each record posted or saved

  // The code is logged before anything can fail, so a request that gets no web version still
  // counts in `told`. Returns 1 when a request was answered or a record was logged, and 0 for a
  // null parameter vector or a request without an answer.
  std::int64_t Message(std::int64_t code, Controller::ParameterVector* p, bool) override {
    told.push_back(code);
    if (!p) return 0;
    if (code == kAsk) {
      // Goes in before the web record, which therefore lands behind the sender in the vector. It
      // is pushed even when the request is then refused.
      p->push_back(Controller::Wire::Word(this));  // the bus adds the sender
      CBasePtr<HVServices::IString> key;
      if (noWebVersion || db->GetRecordKey(p->at(0), key.Out()) != 0 || !key) return 0;
      CBasePtr<Refloom::IParsedRecord> web;
      if (GetRecordParser()->OpenRecord(db.get(), key->c_str(), web.Out()) != 0) return 0;
      const std::wstring title = L"Web reading";
      EXPECT_EQ(web->BeginField(Fields::kTitle), 0);
      EXPECT_EQ(web->AddFieldText(Fields::kTitle, title.c_str(), {}), 0);
      EXPECT_EQ(web->EndField(Fields::kTitle), 0);
      // Detach gives up this pointer's reference without releasing it, so the record outlives the
      // scope and the reader of the vector takes the reference over.
      p->push_back(Controller::Wire::Word(web.Detach()));
      return 1;
    }
    // A post carries the record at index 1, a save at index 0. A code other than these two would
    // also be read as a save, so a new message needs its own branch before this line.
    auto* record =
        Controller::Wire::Pointer<Refloom::IParsedRecord>(code == kPost ? p->at(1) : p->at(0));
    CBasePtr<HVServices::IWideString> title;
    EXPECT_EQ(record->GetFieldText(Fields::kTitle, title.Out()), 0);
    // A missing title is logged as empty text, which keeps one entry per posted or saved record.
    titles.push_back(title ? title->c_str() : L"");
    return 1;
  }
};

class ResolveSyncConflictsDlgTest : public ::testing::Test {
 protected:
  // The records are saved before GetAllRecords, so `all` holds both, with "Desktop reading one" at
  // index 0 and "Desktop reading two" at index 1.
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    ResolveSyncConflictsDlg::registerNibs(pf::NibRegistry::shared());
    const auto path = home.path() / "Estuaries.ozk";
    ASSERT_TRUE(apptest::MakeLibrary(path));
    document = pf::make<LibraryDocument>();
    ASSERT_TRUE(document->readFromFile_ofType(pf::String::literal(path.string()),
                                              LibraryDocument::kTypeName));
    db = document->getDatabase();
    ASSERT_TRUE(db);
    sync.db = db;
    for (const wchar_t* title : {L"Desktop reading one", L"Desktop reading two"}) {
      CBasePtr<Refloom::IParsedRecord> record;
      ASSERT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
      ASSERT_EQ(record->BeginField(Fields::kTitle), 0);
      ASSERT_EQ(record->AddFieldText(Fields::kTitle, title, {}), 0);
      ASSERT_EQ(record->EndField(Fields::kTitle), 0);
      CBasePtr<HVServices::IString> key;
      ASSERT_EQ(record->Save(0, key.Out()), 0);
    }
    ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  }
  void TearDown() override {
    all = nullptr;
    db = nullptr;
    // GoogleTest runs TearDown even after a fatal failure in SetUp, when there may be no document
    // yet.
    if (document) document->close();
  }
  // The first `count` references in conflict.
  CBasePtr<HVServices::IRecordList> conflicts(std::int64_t count) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(GetDatabaseService()->CreateRecordList(list.Out()), 0);
    // Keys go in by library order, so conflict 0 is "Desktop reading one". The count may be at
    // most 2, the number of records SetUp saves.
    for (std::int64_t i = 0; i < count; ++i) {
      CBasePtr<HVServices::IString> key;
      EXPECT_EQ(all->GetRecordKey(i, key.Out()), 0);
      EXPECT_EQ(list->AddRecordKey(key->c_str()), 0);
    }
    return list;
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::Ref<LibraryDocument> document;
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IRecordList> all;
  ConflictSyncSide sync;
};

TEST_F(ResolveSyncConflictsDlgTest, EachChoiceSendsItsMessagesInOrder) {
  struct Case {
    const char* name;
    std::int64_t conflicts;
    std::vector<const char*> clicks;
    std::vector<std::int64_t> told;
    std::vector<std::wstring> titles;
  };
  // A request adds to `told` only, while a post or a save also adds a title. Keeping the desktop
  // record posts it; keeping the web one posts it and then saves it, so its title shows twice.
  // "web, then desktop" thus gives five codes but three titles.
  const Case cases[] = {
      {"keep desktop", 1, {"Keep Desktop"}, {kAsk, kPost}, {L"Desktop reading one"}},
      {"keep web", 1, {"Keep Web"}, {kAsk, kPost, kSave}, {L"Web reading", L"Web reading"}},
      {"skip both", 2, {"Skip", "Skip"}, {kAsk, kAsk}, {}},
      {"web, then desktop",
       2,
       {"Keep Web", "Keep Desktop"},
       {kAsk, kPost, kSave, kAsk, kPost},
       {L"Web reading", L"Web reading", L"Desktop reading two"}},
      {"keep all desktop",
       2,
       {"Keep All Desktop"},
       {kAsk, kPost, kAsk, kPost},
       {L"Desktop reading one", L"Desktop reading two"}},
      {"keep all web",
       2,
       {"Keep All Web"},
       {kAsk, kPost, kSave, kAsk, kPost, kSave},
       {L"Web reading", L"Web reading", L"Web reading", L"Web reading"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One stub serves the whole loop, so its logs start empty for each case. The library needs no
    // reset: the stub stores nothing, and later cases still find the desktop titles after "keep
    // web".
    sync.told.clear();
    sync.titles.clear();
    auto dialog = pf::make<ResolveSyncConflictsDlg>();
    CBasePtr<HVServices::IRecordList> list = conflicts(c.conflicts);
    dialog->init_document_recordList(sync.AsBaseController(), document.get(), list.get());
    // Queued before doModal, which runs the callback. No closing click is scripted here, so the
    // choices themselves have to end the session.
    agent.expect(Ask::modalWindow(ResolveSyncConflictsDlg::kNibName)).during([&] {
      const std::map<std::string, pf::Weak<pf::Button>*> byTitle = {
          {"Keep Desktop", &dialog->keepDesktopReferenceButton},
          {"Keep Web", &dialog->keepWebReferenceButton},
          {"Keep All Desktop", &dialog->keepAllReferencesButton},
          {"Keep All Web", &dialog->keepAllWebReferencesButton},
          {"Skip", &dialog->skipReferenceButton}};
      // Keeping all is offered only with more than one conflict.
      EXPECT_EQ(dialog->keepAllReferencesButton->isEnabled(), c.conflicts > 1);
      // The stub changes nothing but the title of the library's own record, so no other field can
      // differ.
      EXPECT_EQ(dialog->differingFields(), std::vector<HVServices::FieldID>{Fields::kTitle});
      for (const char* click : c.clicks) {
        pf::Button* button = byTitle.at(click)->get();
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isEnabled()) << click;
        button->performClick(nullptr);
      }
    });
    (void)dialog->doModal();
    EXPECT_EQ(sync.told, c.told);
    EXPECT_EQ(sync.titles, c.titles);
  }
}

// Without the web version only Skip and Cancel are offered.
TEST_F(ResolveSyncConflictsDlgTest, WithoutAWebVersionNothingCanBeKept) {
  // Set before the dialog exists, so that its first request already goes unanswered.
  sync.noWebVersion = true;
  auto dialog = pf::make<ResolveSyncConflictsDlg>();
  CBasePtr<HVServices::IRecordList> list = conflicts(2);
  dialog->init_document_recordList(sync.AsBaseController(), document.get(), list.get());
  agent.expect(Ask::modalWindow(ResolveSyncConflictsDlg::kNibName)).during([&] {
    for (pf::Weak<pf::Button>* b :
         {&dialog->keepDesktopReferenceButton, &dialog->keepWebReferenceButton,
          &dialog->keepAllReferencesButton, &dialog->keepAllWebReferencesButton})
      EXPECT_FALSE((*b)->isEnabled());
    EXPECT_TRUE(dialog->differingFields().empty());
    dialog->skipReferenceButton->performClick(nullptr);
    // Conflicts count from 0, so one skip moves from the first to the second.
    EXPECT_EQ(dialog->currentConflict(), 1);
    dialog->cancelButton->performClick(nullptr);
  });
  (void)dialog->doModal();
  // One request for each conflict shown, and no post or save from either Skip or Cancel.
  EXPECT_EQ(sync.told, (std::vector<std::int64_t>{kAsk, kAsk}));
}

}  // namespace
