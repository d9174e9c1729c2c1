// The storage through the engine's interfaces, called the way the
// application calls them.
#include <gtest/gtest.h>

#include <algorithm>

#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IDatabaseNotifyCallback2.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IIdleExtension.h"
#include "HVServices/IProgress.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IReferenceType.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringList.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordComments.h"
#include "Refloom/IRecordEditor.h"
#include "Refloom/IRecordListExtension.h"
#include "Refloom/IRecordParser.h"
#include "Refloom/ISpecialTransformService.h"
#include "Refloom/ITermList.h"
#include "Refloom/ITermLists.h"
#include "Refloom/IWordListService.h"
#include "Refloom/LibraryPropertyIds.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/IdleWorker.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/SqliteConnection.h"
#include "engine/tests/engine_test_support.h"
#include "foundation/Common/CStyledString.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;

namespace {

using F = HVServices::Fields;

using Attributes = HVServices::IFormatServiceCallback::TextAttributes;

// Builds the attributes for one piece of text. The defaults give plain text, with style 0 and an
// empty font name.
Attributes look(std::uint16_t style = 0, const wchar_t* font = L"") {
  Attributes a;
  // wcsncpy fills what is left of the 63 characters with zeros, so the short font names used here,
  // such as Times, end properly.
  std::wcsncpy(a.fontName, font, 63);
  a.style = style;
  return a;
}

// Collects a field's styled text the way the application's loader does.
class Collector : public Ovalith::CBaseObject<HVServices::IFormatServiceCallback> {
 public:
  HVServices::HVResult OnBeginRecord() noexcept override { return 0; }
  // Each call adds one entry to runs, so runs.size() is the number of pieces delivered and text is
  // those pieces joined. Tests use the first to check styling and the second to check content.
  HVServices::HVResult OnFormatText(const wchar_t* piece, const Attributes& a) noexcept override {
    text += piece;
    // The length counts wide characters, not bytes, and includes spaces.
    runs.push_back({std::wcslen(piece), a.style, a.fontName});
    return 0;
  }
  HVServices::HVResult OnEndRecord() noexcept override { return 0; }
  struct Run {
    std::size_t length;
    std::uint16_t style;
    std::wstring font;
  };
  std::wstring text;
  std::vector<Run> runs;
};

// Turns each notification into one line of text. Tests compare the whole log with an expected
// list, so a missing, extra or reordered notification fails just as a wrong one does. Register it
// before the first change a test wants to see, as nothing earlier is in the log.
class NotifyRecorder : public Ovalith::CBaseObject<HVServices::IDatabaseNotifyCallback2> {
 public:
  void OnRecordCreated(const char* key, bool) noexcept override {
    log.push_back("created " + std::string(key));
  }
  // Logged in other words than OnRecordChangedEx, so a change reported without its hint can't pass
  // for the "changed ... field ... what ..." line the tests expect.
  void OnRecordChanged(const char* key, bool) noexcept override {
    log.push_back("plain change " + std::string(key));
  }
  void OnRecordDeleted(const char* key, bool) noexcept override {
    log.push_back("deleted " + std::string(key));
  }
  void OnDatabaseClosed(bool) noexcept override { log.push_back("closed"); }
  void OnGroupChanged(const char* id, bool) noexcept override {
    log.push_back("group " + std::string(id));
  }
  void OnGroupDeleted(const char* id, bool) noexcept override {
    log.push_back("group deleted " + std::string(id));
  }
  void OnRecordPutInTrash(const char* key, bool) noexcept override {
    log.push_back("trashed " + std::string(key));
  }
  void OnRecordSalvagedFromTrash(const char* key, bool) noexcept override {
    log.push_back("restored " + std::string(key));
  }
  // Writes the hint's numbers as they are, for example "changed KEY field 25 what 1" for a saved
  // abstract.
  void OnRecordChangedEx(const char* key, bool,
                         const HVServices::RecordChangedHint& hint) noexcept override {
    log.push_back("changed " + std::string(key) + " field " + std::to_string(hint.field) +
                  " what " + std::to_string(hint.what));
  }
  std::vector<std::string> log;
};

// Adds to the base fixture the record parser and the record list extension, with helpers that
// write and read records through the same interfaces the tests check. The helpers use EXPECT and
// return a value, so a failure inside them is reported while the test goes on.
class StorageInterfaceTest : public engine_test::EngineLibraryTest {
 protected:
  void SetUp() override {
    EngineLibraryTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function. Without this check the lines
    // below would run on an engine that never came up.
    if (HasFatalFailure()) return;
    parser = extensionOf<Refloom::IRecordParser>(HVServices::ExtensionID::kRecordParser);
    lists = extensionOf<Refloom::IRecordListExtension>(HVServices::ExtensionID::kRecordList);
    ASSERT_TRUE(parser && lists);
  }

  // What the application's record store does: every field 3 to 72, piece by run.
  std::string store(Refloom::IParsedRecord* record,
                    const std::vector<std::pair<int, std::wstring>>& fields, int type = 17) {
    // The default type 17 reads back from field 1 as the text "17".
    EXPECT_EQ(record->SetReferenceType(type), 0);
    // Fields missing from the list are still begun and ended, with no text between. Adding text to
    // a field that was not begun fails with kErrNullParameter, so BeginField has to come first.
    for (int id = 3; id <= 72; ++id) {
      EXPECT_EQ(record->BeginField(id), 0);
      // Searches the whole list for each id, so the caller may give the fields in any order, and
      // an id given twice gets two pieces of text.
      for (const auto& [fid, text] : fields)
        if (fid == id) {
          EXPECT_EQ(record->AddFieldText(id, text.c_str(), look()), 0);
        }
      EXPECT_EQ(record->EndField(id), 0);
    }
    CBasePtr<HVServices::IString> key;
    // The gtest ASSERT macros need a function returning void, so this is an EXPECT. A failed save
    // that sets no key gives the caller an empty string.
    EXPECT_EQ(record->Save(0, key.Out()), 0) << ozcore::CEngineCall::LastMessage();
    return key ? key->c_str() : std::string();
  }
  // Makes a record with three filled fields: title, author and year 2020. Other tests count on
  // just these three, such as the one that lists a record's fields from inside an editor.
  std::string add(const std::wstring& title, const std::wstring& author = L"Doe, Jane") {
    CBasePtr<Refloom::IParsedRecord> record;
    EXPECT_EQ(parser->NewRecord(db.get(), record.Out()), 0);
    return store(record.get(), {{F::kTitle, title}, {F::kAuthor, author}, {F::kYear, L"2020"}});
  }
  // Opens a new record object for each read, so the answer is what the library holds and not what
  // some earlier object still carries. A failure comes back as a marker such as "<no record>",
  // which matches none of the texts the tests expect and shows up in the failure message.
  std::wstring field(const std::string& key, int id, HVServices::IDatabase* in = nullptr) {
    CBasePtr<Refloom::IParsedRecord> record;
    if (parser->OpenRecord(in ? in : db.get(), key.c_str(), record.Out()) != 0)
      return L"<no record>";
    CBasePtr<HVServices::IWideString> text;
    if (record->GetFieldText(id, text.Out()) != 0) return L"<no field>";
    return text->c_str();
  }
  // The list is returned in an owning pointer, so listOf(...).get() may be passed straight to a
  // call: the temporary lives until the whole statement ends. Don't store that bare pointer for
  // later.
  CBasePtr<HVServices::IRecordList> listOf(const std::vector<std::string>& keys) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(service->CreateRecordList(list.Out()), 0);
    for (const auto& k : keys)
      EXPECT_EQ(list->AddRecordKey(k.c_str()), 0) << k;
    return list;
  }
  // A null list gives an empty result, and a key that can't be read is left out. Either shows in
  // the comparison as a shorter vector.
  static std::vector<std::string> keysOf(HVServices::IRecordList* list) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; list && i < list->GetCount(); ++i) {
      CBasePtr<HVServices::IString> key;
      if (list->GetRecordKey(i, key.Out()) == 0) out.push_back(key->c_str());
    }
    return out;
  }

  // SetUp stops the test when either pointer is null, so the tests use both without checking.
  Refloom::IRecordParser* parser = nullptr;
  Refloom::IRecordListExtension* lists = nullptr;
};

// Takes one library through a record's whole life. The notifications pile up in one log, which is
// compared once after the last deletion, so a step added before that point needs its line in the
// expected list.
TEST_F(StorageInterfaceTest, RecordsLiveThroughStoreReadChangeTrashRestoreDeleteAndReopen) {
  CBasePtr<NotifyRecorder> callback(new NotifyRecorder);
  ASSERT_EQ(service->RegisterNotifyCallback(path().c_str(), callback.get()), 0);

  // A new record saved twice is one record: the object adopts its number.
  CBasePtr<Refloom::IParsedRecord> fresh;
  ASSERT_EQ(parser->NewRecord(db.get(), fresh.Out()), 0);
  const std::string key =
      store(fresh.get(), {{F::kTitle, L"First title"}, {F::kAuthor, L"Doe, Jane\rRoe, Rick"}});
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(
      store(fresh.get(), {{F::kTitle, L"Second title"}, {F::kAuthor, L"Doe, Jane\rRoe, Rick"}}),
      key);
  EXPECT_EQ(db->GetRecordCount(), 1);
  EXPECT_EQ(field(key, 3), L"Second title");
  EXPECT_EQ(field(key, 1), L"17");
  EXPECT_EQ(field(key, 2), L"1");

  // Styled text in, the same runs out through the format callback.
  CBasePtr<Refloom::IParsedRecord> record;
  ASSERT_EQ(parser->OpenRecord(db.get(), key.c_str(), record.Out()), 0);
  // Only field 25 is begun on this record. The title and authors are left alone and must survive
  // the save: the log shows a change for field 25 only, and the title is read again after
  // reopening.
  ASSERT_EQ(record->BeginField(25), 0);
  ASSERT_EQ(record->AddFieldText(25, L"E. coli", look(0x02, L"Times")), 0);
  ASSERT_EQ(record->AddFieldText(25, L" grows", look()), 0);
  ASSERT_EQ(record->EndField(25), 0);
  CBasePtr<HVServices::IString> savedKey;
  ASSERT_EQ(record->Save(1, savedKey.Out()), 0);
  EXPECT_EQ(std::string(savedKey->c_str()), key);
  std::int64_t added = 0, modified = 0;
  ASSERT_EQ(record->GetDates(&added, &modified), 0);
  EXPECT_GT(added, 1600000000);
  CBasePtr<Collector> abstract(new Collector);
  ASSERT_EQ(record->GetField(F::kAbstract, abstract.get()), 0);
  EXPECT_EQ(abstract->text, L"E. coli grows");
  ASSERT_EQ(abstract->runs.size(), 2u);
  EXPECT_EQ(abstract->runs[0].style, 0x02);
  EXPECT_EQ(abstract->runs[0].font, L"Times");
  // " grows" is six characters with its leading space, so the space belongs to the plain run and
  // not to the styled one before it.
  EXPECT_EQ(abstract->runs[1].length, 6u);

  // Trash and back, then for good.
  CBasePtr<HVServices::IDatabase> trash;
  ASSERT_EQ(db->GetTrashDatabase(service, trash.Out()), 0);
  CBasePtr<HVServices::IRecordList> moved;
  ASSERT_EQ(db->MoveToTrash(listOf({key}).get(), moved.Out(), false), 0);
  ASSERT_EQ(moved->GetCount(), 1);
  const std::string trashKey = keysOf(moved.get())[0];
  // The record gets another key in the trash. The moved list holds that new key, and it is what
  // RestoreFromTrash takes below; the old key names the record again after the restore.
  EXPECT_NE(trashKey, key);
  EXPECT_EQ(db->GetRecordCount(), 0);
  EXPECT_EQ(trash->GetRecordCount(), 1);
  CBasePtr<HVServices::IDatabase> holder;
  ASSERT_EQ(service->GetDatabaseForKey(trashKey.c_str(), holder.Out()), 0);
  // Compared by address: looking up the trash key gives the very object that GetTrashDatabase
  // returned, not a second one for the same trash.
  EXPECT_EQ(holder.get(), trash.get());
  CBasePtr<HVServices::IRecordList> restored;
  ASSERT_EQ(db->RestoreFromTrash(moved.get(), restored.Out(), false), 0);
  // The record comes back under its old key, so a key kept from before the move is good again.
  EXPECT_EQ(keysOf(restored.get()), std::vector<std::string>{key});
  EXPECT_EQ(db->GetRecordCount(), 1);

  const std::string other = add(L"Another");
  ASSERT_EQ(db->MoveToTrash(listOf({other}).get(), moved.Out(), false), 0);
  CBasePtr<HVServices::IRecordList> inTrash;
  // This list is filled before the deletion and still gives its key afterwards. The expected log
  // below needs it, because by then the trash is empty.
  ASSERT_EQ(trash->GetAllRecords(inTrash.Out()), 0);
  ASSERT_EQ(trash->DeleteRecords(inTrash.get(), 0, false), 0);
  EXPECT_EQ(trash->GetRecordCount(), 0);

  // The second save of the first record gives one change, for the title only, since the authors
  // were stored with the same text. A move to the trash or back gives a single line rather than a
  // deletion and a creation. The deletion inside the trash reaches the callback registered under
  // the library's path.
  EXPECT_EQ(callback->log, (std::vector<std::string>{
                               "created " + key,
                               "changed " + key + " field 3 what 1",
                               "changed " + key + " field 25 what 1",
                               "trashed " + key,
                               "restored " + key,
                               "created " + other,
                               "trashed " + other,
                               "deleted " + keysOf(inTrash.get())[0],
                           }));

  // Reopen: the record is there with its styles.
  trash = nullptr;
  record = nullptr;
  fresh = nullptr;
  ASSERT_EQ(db->Close(), 0);
  EXPECT_EQ(callback->log.back(), "closed");
  db = nullptr;
  ASSERT_EQ(service->OpenDatabase(path().c_str(), 0, db.Out()), 0);
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  ASSERT_EQ(all->GetCount(), 1);
  // The key is read from the reopened library, so the checks below don't depend on the old key
  // being valid after a close.
  const std::string reopened = keysOf(all.get())[0];
  EXPECT_EQ(field(reopened, 3), L"Second title");
  EXPECT_EQ(field(reopened, 25), L"E. coli grows");
  EXPECT_EQ(field(reopened, 4), L"Doe, Jane\rRoe, Rick");
}

// Uses pointer comparison to show that one path has one library object while it is open, then
// follows the list of open libraries and the files on disk.
TEST_F(StorageInterfaceTest, OpeningAnOpenPathGivesTheSameLibraryAndListsFollowIt) {
  CBasePtr<HVServices::IDatabase> again;
  ASSERT_EQ(service->OpenDatabase(path().c_str(), 0, again.Out()), 0);
  EXPECT_EQ(again.get(), db.get());
  CBasePtr<HVServices::IDatabase> temp;
  // The second argument 1 makes the library temporary; the other tests pass 0 for an ordinary one.
  // Its file is gone once it is closed, as checked below.
  ASSERT_EQ(service->CreateDatabase(path("Online").c_str(), 1, temp.Out()), 0);
  EXPECT_TRUE(temp->IsTemporary());
  CBasePtr<HVServices::IDatabaseList> open;
  ASSERT_EQ(service->GetDatabaseList(open.Out()), 0);
  ASSERT_EQ(open->GetCount(), 1);  // temporary libraries are no user libraries
  CBasePtr<HVServices::IDatabase> first;
  ASSERT_EQ(open->GetDatabaseAt(0, first.Out()), 0);
  EXPECT_EQ(first.get(), db.get());
  // The list has one entry, so index 1 is the first one past the end.
  EXPECT_EQ(open->GetDatabaseAt(1, first.Out()), HVServices::kErrMemory);
  // This takes the library off the list and does not close it: creating a library over the same
  // path is still refused as open at the end of the test. A second removal finds nothing and says
  // so.
  ASSERT_EQ(open->RemoveDatabase(db.get()), 0);
  EXPECT_EQ(open->RemoveDatabase(db.get()), HVServices::kErrNoProperty);
  ASSERT_EQ(temp->Close(), 0);
  EXPECT_FALSE(fs::exists(path("Online")));
  CBasePtr<HVServices::IWideString> folder;
  ASSERT_EQ(service->GetDataFolder(path().c_str(), 0, folder.Out()), 0);
  EXPECT_EQ(fs::path(folder->c_str()), dir.path() / "Papers.Data");
  // Creating over an open library is refused.
  CBasePtr<HVServices::IDatabase> clash;
  EXPECT_EQ(service->CreateDatabase(path().c_str(), 0, clash.Out()),
            HVServices::kErrCannotReplaceOpenDatabase);
}

// The codes follow a pattern. A well-formed name for something that isn't there gives
// kErrNoProperty, a malformed key or a field id out of range gives kErrMemory, and adding text to
// a field not begun gives kErrNullParameter. The record made first must still read "Kept" at the
// end.
TEST_F(StorageInterfaceTest, BadInputGetsTheEngineCodeAndChangesNothing) {
  const std::string key = add(L"Kept");
  pf::test::TempDir junk("storage-junk");
  // A file of 5000 letters Z has no SQLite header, so it can't be read as a library. The data
  // folder is put beside it, leaving the file's content as what is wrong.
  junk.write("Noise.ozk", std::string(5000, '\x5a'));
  fs::create_directory(junk.path() / "Noise.Data");
  CBasePtr<HVServices::IDatabase> bad;
  EXPECT_EQ(service->OpenDatabase((junk.path() / "Noise.ozk").c_str(), 0, bad.Out()),
            HVServices::kErrDatabaseDamaged);
  EXPECT_NE(ozcore::CEngineCall::LastMessage().find("Noise.ozk"), std::string::npos);
  EXPECT_FALSE(bad);
  // A file that is missing and one that is unreadable are told apart: this is kErrNoProperty, the
  // one above kErrDatabaseDamaged.
  EXPECT_EQ(service->OpenDatabase((junk.path() / "Nothing.ozk").c_str(), 0, bad.Out()),
            HVServices::kErrNoProperty);

  // Keeps the library part of a real key and swaps the record part, so a key like 3:1 becomes
  // 3:999. The library is open and the key well formed; only the record is missing.
  const std::string ghost = key.substr(0, key.find(':')) + ":999";
  CBasePtr<Refloom::IParsedRecord> record;
  EXPECT_EQ(parser->OpenRecord(db.get(), ghost.c_str(), record.Out()), HVServices::kErrNoProperty);
  EXPECT_EQ(parser->OpenRecord(db.get(), "not a key", record.Out()), HVServices::kErrMemory);
  EXPECT_EQ(parser->OpenRecord(db.get(), "77777:1", record.Out()), HVServices::kErrNoProperty);
  CBasePtr<HVServices::IRecordList> list;
  ASSERT_EQ(service->CreateRecordList(list.Out()), 0);
  // Adding a key checks the library part, so one from a library that isn't open is refused. The
  // ghost key below is accepted, since its library is open; the missing record is noticed only
  // when the list is used.
  EXPECT_EQ(list->AddRecordKey("77777:1"), HVServices::kErrNoProperty);
  ASSERT_EQ(list->AddRecordKey(key.c_str()), 0);
  ASSERT_EQ(list->AddRecordKey(ghost.c_str()), 0);
  CBasePtr<HVServices::IRecordList> moved;
  // The list holds one real record and one missing one. The missing one fails the whole move, so
  // nothing is moved in part.
  EXPECT_EQ(db->MoveToTrash(list.get(), moved.Out(), false), HVServices::kErrNoProperty);
  EXPECT_EQ(db->GetRecordCount(), 1);  // the real record did not move either

  ASSERT_EQ(parser->OpenRecord(db.get(), key.c_str(), record.Out()), 0);
  // 0 and 73 lie just outside what can be written; store() goes up to 72.
  EXPECT_EQ(record->BeginField(0), HVServices::kErrMemory);
  EXPECT_EQ(record->BeginField(73), HVServices::kErrMemory);
  EXPECT_EQ(record->AddFieldText(3, L"x", look()), HVServices::kErrNullParameter);
  CBasePtr<HVServices::IWideString> text;
  EXPECT_EQ(record->GetFieldText(500, text.Out()), HVServices::kErrMemory);
  EXPECT_EQ(extension->SetFieldText(db.get(), listOf({key}).get(), 99, L"x", 0, 0),
            HVServices::kErrMemory);
  EXPECT_EQ(field(key, 3), L"Kept");
}

// Covers the library's smaller services in turn: properties, comments on a record, the linked term
// lists, and export with reading back. The record made midway serves both the comments and the
// export.
TEST_F(StorageInterfaceTest, PropertiesCommentsTermListsAndExport) {
  CBasePtr<HVServices::IString> id;
  ASSERT_EQ(db->GetProperty(Refloom::LibraryProperties::kLibraryId, id.Out()), 0);
  CBasePtr<HVServices::IString> id2;
  // Two property ids, read by two different interfaces, must give the same library id.
  ASSERT_EQ(extension->GetDatabaseProperty(db.get(), Refloom::LibraryProperties::kLibraryIdToo,
                                           id2.Out()),
            0);
  EXPECT_STREQ(id->c_str(), id2->c_str());
  EXPECT_EQ(std::string(id->c_str()).size(), 36u);
  CBasePtr<HVServices::IString> name;
  // A property that was never set is an error, not an empty string, so callers can tell the two
  // apart.
  EXPECT_EQ(extension->GetDatabaseProperty(db.get(), Refloom::LibraryProperties::kLibraryName,
                                           name.Out()),
            HVServices::kErrNoProperty);
  ASSERT_EQ(extension->SetDatabaseProperty(db.get(), Refloom::LibraryProperties::kLibraryName,
                                           "Lab library"),
            0);
  ASSERT_EQ(extension->GetDatabaseProperty(db.get(), Refloom::LibraryProperties::kLibraryName,
                                           name.Out()),
            0);
  EXPECT_STREQ(name->c_str(), "Lab library");
  // Starts as true so that the check below passes only if the call really writes false.
  bool readOnly = true;
  ASSERT_EQ(extension->IsReadOnly(db.get(), &readOnly), 0);
  EXPECT_FALSE(readOnly);

  // The umlaut in the name is there for the export below, which must write it as UTF-8.
  const std::string key = add(L"Commented", L"M\u00fcller, Anna");
  CBasePtr<Refloom::IRecordComments> comments;
  ASSERT_EQ(extension->GetRecordComments(db.get(), key.c_str(), comments.Out()), 0);
  CBasePtr<Refloom::IRecordComments::ICommentTextCallback> sink;
  // A comment is made in three steps: Begin hands out a sink, the text goes into it in pieces, and
  // Finish stores it and gives its id. Created is 10, modified 20 and the author alice.
  ASSERT_EQ(comments->BeginNewComment(10, 20, L"alice", nullptr, sink.Out()), 0);
  ASSERT_EQ(sink->AddText(L"Nice ", look(1)), 0);
  ASSERT_EQ(sink->AddText(L"work", look()), 0);
  std::uint64_t commentId = 0;
  ASSERT_EQ(comments->FinishNewComment(sink.get(), &commentId), 0);
  EXPECT_GT(commentId, 0u);
  const std::uint64_t later = 30;
  // Null arguments leave a value as it was, so only the modified time moves, from 20 to 30. No
  // text goes into the sink, and the old text stays too: GetComment below still gives "Nice work",
  // created 10 and alice.
  ASSERT_EQ(comments->BeginChange(commentId, nullptr, &later, nullptr, nullptr, sink.Out()), 0);
  ASSERT_EQ(comments->FinishChange(sink.get()), 0);
  CBasePtr<Collector> text(new Collector);
  std::uint64_t created = 0, modified = 0;
  CBasePtr<HVServices::IWideString> a1, a2;
  ASSERT_EQ(comments->GetComment(commentId, text.get(), &created, &modified, a1.Out(), a2.Out()),
            0);
  EXPECT_EQ(text->text, L"Nice work");
  EXPECT_EQ(created, 10u);
  EXPECT_EQ(modified, 30u);
  EXPECT_STREQ(a1->c_str(), L"alice");
  EXPECT_EQ(
      comments->GetComment(commentId + 100, text.get(), &created, &modified, a1.Out(), a2.Out()),
      HVServices::kErrNoProperty);
  ASSERT_EQ(comments->DeleteComment(commentId), 0);

  CBasePtr<Refloom::ITermLists> terms;
  ASSERT_EQ(extension->GetTermLists(db.get(), terms.Out()), 0);
  // A new library has three linked term lists. The one linked to field 4, the author field, is
  // named Authors.
  ASSERT_EQ(terms->GetCount(), 3);
  CBasePtr<Refloom::ITermList> authors;
  ASSERT_EQ(terms->GetLinkedTermList(4, authors.Out()), 0);
  CBasePtr<HVServices::IWideString> listName;
  ASSERT_EQ(authors->GetName(listName.Out()), 0);
  EXPECT_STREQ(listName->c_str(), L"Authors");

  CBasePtr<HVServices::IString> xml;
  ASSERT_EQ(extension->ExportRecord(db.get(), key.c_str(), 231, xml.Out()), 0);
  const std::string exported = xml->c_str();
  // rfind with position 0 can match only at the very start, so this checks that the text begins
  // with the XML declaration.
  EXPECT_EQ(exported.rfind("<?xml", 0), 0u);
  EXPECT_NE(exported.find("<record>"), std::string::npos);
  EXPECT_NE(exported.find("</record>"), std::string::npos);
  // The two bytes C3 BC are the UTF-8 form of the umlaut in the author's name.
  EXPECT_NE(exported.find("<author>M\xC3\xBCller, Anna</author>"), std::string::npos);
  // The record was stored with type 17, and the export gives that type by name.
  EXPECT_NE(exported.find("name=\"Journal Article\""), std::string::npos);
  // The exported text reads back as a record of the same content.
  CBasePtr<Refloom::IParsedRecord> parsed;
  ASSERT_EQ(parser->ParseRecord(exported.c_str(), parsed.Out()), 0);
  CBasePtr<HVServices::IWideString> title;
  ASSERT_EQ(parsed->GetFieldText(F::kTitle, title.Out()), 0);
  EXPECT_STREQ(title->c_str(), L"Commented");
  CBasePtr<HVServices::IString> nokey;
  // ParseRecord is given no library, unlike NewRecord. The record can be read but has nowhere to
  // be saved, so Save refuses.
  EXPECT_EQ(parsed->Save(0, nokey.Out()), HVServices::kErrNullParameter);
}

// Copies records to a second library, sets a field on several records at once, and does set
// arithmetic on key lists, where a copied record counts as a different one from its source.
TEST_F(StorageInterfaceTest, CopiesSetFieldsAndSetOperations) {
  const std::string a = add(L"Alpha"), b = add(L"Beta"), c = add(L"Gamma");
  CBasePtr<HVServices::IDatabase> other;
  ASSERT_EQ(service->CreateDatabase(path("Other").c_str(), 0, other.Out()), 0);
  CBasePtr<HVServices::IRecordList> copied;
  ASSERT_EQ(
      extension->CopyRecords(db.get(), listOf({a, c}).get(), other.get(), copied.Out(), nullptr),
      0);
  ASSERT_EQ(copied->GetCount(), 2);
  ASSERT_EQ(extension->PostCopyRecords(other.get(), copied.get(), 1), 0);
  // The copied list holds the new keys, in the order of the source list: a then c, so entry 1 is
  // Gamma. The keys belong to the other library, which is why it is passed to field().
  EXPECT_EQ(field(keysOf(copied.get())[1], 3, other.get()), L"Gamma");
  EXPECT_EQ(other->GetRecordCount(), 2);

  ASSERT_EQ(extension->SetFieldText(db.get(), listOf({a, b}).get(), 71, L"1", 0, 0), 0);
  EXPECT_EQ(field(a, 71), L"1");
  EXPECT_EQ(field(c, 71), L"");

  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  CBasePtr<HVServices::IRecordList> result;
  ASSERT_EQ(lists->Difference(all.get(), listOf({b}).get(), result.Out()), 0);
  EXPECT_EQ(keysOf(result.get()), (std::vector<std::string>{a, c}));
  // The second list names c before b, yet the result is b, c, the order in which the first list
  // has them.
  ASSERT_EQ(lists->Intersection(all.get(), listOf({c, b}).get(), result.Out()), 0);
  EXPECT_EQ(keysOf(result.get()), (std::vector<std::string>{b, c}));
  // One of the copied records came from c, but its key in the other library is its own. One key
  // and two others therefore make three, with nothing merged.
  ASSERT_EQ(lists->Union(listOf({c}).get(), copied.get(), result.Out()), 0);
  EXPECT_EQ(result->GetCount(), 3);
  bool found = false;
  ASSERT_EQ(lists->Contains(all.get(), b.c_str(), &found), 0);
  EXPECT_TRUE(found);
  // Changes the list itself, as the next two checks show. Taking the key out again then fails.
  ASSERT_EQ(lists->RemoveRecordKey(all.get(), b.c_str()), 0);
  ASSERT_EQ(lists->Contains(all.get(), b.c_str(), &found), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(lists->RemoveRecordKey(all.get(), b.c_str()), HVServices::kErrNoProperty);
}

// A batch edit writes what its editor changed and nothing else: other fields
// keep their styles, a record passed over or left as it was is not written,
// and the word index follows the changed field at once (a record saved alone
// before, at the idle turn that indexes it).
TEST_F(StorageInterfaceTest, BatchEditWritesOnlyWhatTheEditorChanged) {
  const std::string a = add(L"Alpha"), b = add(L"Beta"), c = add(L"Gamma"), d = add(L"Delta");
  for (const std::string& key : {a, c}) {
    CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(parser->OpenRecord(db.get(), key.c_str(), record.Out()), 0);
    ASSERT_EQ(record->BeginField(25), 0);
    ASSERT_EQ(record->AddFieldText(25, L"E. coli", look(0x02, L"Times")), 0);
    ASSERT_EQ(record->AddFieldText(25, L" grows", look()), 0);
    ASSERT_EQ(record->EndField(25), 0);
    CBasePtr<HVServices::IString> saved;
    ASSERT_EQ(record->Save(1, saved.Out()), 0);
  }
  // Registered after the saves above, so the log holds only what the batch reports.
  CBasePtr<NotifyRecorder> callback(new NotifyRecorder);
  ASSERT_EQ(service->RegisterNotifyCallback(path().c_str(), callback.get()), 0);

  // a: keywords added; b: passed over; c: its styled abstract made plain and
  // its type changed; d: written as it was.
  class Editor : public Ovalith::CBaseObject<Refloom::IRecordEditor> {
   public:
    // The index is the record's place in the list given to EditRecords, here 0 to 3 for a, b, c
    // and d.
    std::int32_t EditRecord(std::int64_t index,
                            Refloom::IEditableRecord* record) noexcept override {
      if (index == 1) {
        // The change is made and then dropped by kLeave. The text must appear neither in the
        // record nor in the word index, where the search for "never" below finds nothing.
        record->SetField(F::kKeywords, CStyledString(L"never stored"));
        return kLeave;
      }
      if (index == 0) record->SetField(F::kKeywords, CStyledString(L"reviewed"));
      if (index == 2) {
        record->SetField(F::kAbstract, CStyledString(L"Plain now"));
        record->SetReferenceType(6);
      }
      return kWrite;
    }
  };
  CBasePtr<Refloom::IRecordEditor> editor(new Editor);
  std::int64_t written = 0;
  ASSERT_EQ(
      extension->EditRecords(db.get(), listOf({a, b, c, d}).get(), editor.get(), nullptr, &written),
      0);
  // Three of the four records return kWrite, but d was not changed, so only a and c count as
  // written.
  EXPECT_EQ(written, 2);
  EXPECT_EQ(field(a, 7), L"reviewed");
  EXPECT_EQ(field(a, 3), L"Alpha");
  EXPECT_EQ(field(b, 7), L"");
  EXPECT_EQ(field(c, 25), L"Plain now");
  EXPECT_EQ(field(c, 1), L"6");
  EXPECT_EQ(field(c, 3), L"Gamma");
  // Pairs each record with the number of styled runs its abstract should have. a had only its
  // keywords edited and keeps both runs with the first one styled; c got a plain abstract, which
  // is a single run of style 0.
  for (const auto& [key, runs] : {std::pair{a, 2u}, std::pair{c, 1u}}) {
    CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(parser->OpenRecord(db.get(), key.c_str(), record.Out()), 0);
    CBasePtr<Collector> abstract(new Collector);
    ASSERT_EQ(record->GetField(F::kAbstract, abstract.get()), 0);
    EXPECT_EQ(abstract->runs.size(), runs) << key;
    EXPECT_EQ(abstract->runs[0].style, runs == 2u ? 0x02 : 0) << key;
  }
  // One line for each record written, even though two things changed in c, its abstract and its
  // type. They are reported together, with a what value that differs from the 1 of a single field
  // change.
  EXPECT_EQ(callback->log, (std::vector<std::string>{"changed " + a + " field 7 what 1",
                                                     "changed " + c + " field 25 what 9"}));

  // Records saved one at a time leave their words to the idle turn (searches
  // read them meanwhile); after it the index holds the changed fields' words.
  auto* idle = dynamic_cast<HVServices::IIdleExtension*>(
      request->GetExtension(HVServices::ExtensionID::kIdle));
  ASSERT_TRUE(idle);
  ASSERT_EQ(idle->OnIdle(), 0);
  OZ::Store::SqliteConnection check;
  // A separate connection to the library's file. SQLite shows it only committed data, so the
  // counts below are what is really stored.
  ASSERT_TRUE(check.open(path(), true, false).isOk());
  // "coli" was in the abstracts of a and c before the batch. The new abstract of c took it away
  // there, which leaves the one hit in a.
  for (const auto& [word, hits] : {std::pair{"reviewed", 1}, std::pair{"plain", 1},
                                   std::pair{"coli", 1}, std::pair{"never", 0}}) {
    OZ::Store::SqliteStatement st;
    ASSERT_TRUE(
        check.prepare("SELECT count(*) FROM record_fts WHERE record_fts MATCH ?1", st).isOk());
    st.bindText(1, word);
    // Starts at -1 so that a count never written can't be taken for the expected 0.
    std::int64_t n = -1;
    ASSERT_TRUE(st.one("count", n).isOk());
    EXPECT_EQ(n, hits) << word;
  }

  // A word the changed field shares with another field is still found by the
  // other one when the field changes again, and the index stays sound.
  class Keywords : public Ovalith::CBaseObject<Refloom::IRecordEditor> {
   public:
    // Keeps the pointer and makes no copy, so the text must outlive the editor. The string
    // literals passed below do.
    explicit Keywords(const wchar_t* text) : text_(text) {}
    std::int32_t EditRecord(std::int64_t, Refloom::IEditableRecord* record) noexcept override {
      record->SetField(F::kKeywords, CStyledString(text_));
      return kWrite;
    }

   private:
    const wchar_t* text_;
  };
  // The first round gives a the keyword "alpha", a word its title has too; the second replaces it
  // with "omega". No idle turn runs in between or after, so the searches below see what the
  // batches themselves did to the index.
  for (const wchar_t* keywords : {L"alpha", L"omega"}) {
    CBasePtr<Refloom::IRecordEditor> change(new Keywords(keywords));
    ASSERT_EQ(extension->EditRecords(db.get(), listOf({a}).get(), change.get(), nullptr, &written),
              0);
  }
  OZ::Store::SqliteConnection sound;
  ASSERT_TRUE(sound.open(path(), false, false).isOk());
  // "f3:alpha" limits the search to the column f3. It shows that the remaining hit for "alpha"
  // comes from the title, field 3, now that the keyword is gone.
  for (const auto& [words, hits] : {std::pair{"alpha", 1}, std::pair{"f3:alpha", 1},
                                    std::pair{"omega", 1}, std::pair{"reviewed", 0}}) {
    OZ::Store::SqliteStatement st;
    ASSERT_TRUE(
        sound.prepare("SELECT count(*) FROM record_fts WHERE record_fts MATCH ?1", st).isOk());
    st.bindText(1, words);
    std::int64_t n = -1;
    ASSERT_TRUE(st.one("count", n).isOk());
    EXPECT_EQ(n, hits) << words;
  }
  // For FTS5 this insert is a command and adds no row. It fails if the index disagrees with
  // itself, and with the 1 also if it disagrees with the text it indexes. Being a write, it needs
  // the connection opened with other flags than the one above.
  EXPECT_TRUE(
      sound.exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)").isOk());
}

// The editor sees each record whole however it asks: a field it changed
// stays changed when it then lists the fields, the others read as stored, and
// a record named in the list that is not there fails the batch.
TEST_F(StorageInterfaceTest, BatchEditorsSeeTheWholeRecordWhicheverWayTheyRead) {
  const std::string a = add(L"Alpha", L"Ng, A");
  class ListsAfterChanging : public Ovalith::CBaseObject<Refloom::IRecordEditor> {
   public:
    std::int32_t EditRecord(std::int64_t, Refloom::IEditableRecord* record) noexcept override {
      // The change has to come before GetFieldIds and the reads, since the test is about what they
      // give once a field is already changed.
      record->SetField(F::kTitle, CStyledString(L"Changed title"));
      HVServices::FieldID ids[8] = {};
      count = record->GetFieldIds(ids, 8);
      // The count is capped at the buffer's eight places, so a larger returned count can't make
      // assign read past the array.
      listed.assign(ids, ids + std::min<std::int32_t>(count, 8));
      CStyledString title, author;
      record->GetField(F::kTitle, title);
      record->GetField(F::kAuthor, author);
      seen = title.text + L"|" + author.text;
      // Set after the author was read, so seen keeps the stored name while the record is saved
      // with the field empty.
      record->SetField(F::kAuthor, CStyledString(L""));
      return kWrite;
    }
    std::int32_t count = 0;
    std::vector<HVServices::FieldID> listed;
    std::wstring seen;
  };
  // The results stay in the editor's public members, so the pointer has its own type and not that
  // of the interface.
  CBasePtr<ListsAfterChanging> editor(new ListsAfterChanging);
  std::int64_t written = 0;
  ASSERT_EQ(extension->EditRecords(db.get(), listOf({a}).get(), editor.get(), nullptr, &written),
            0);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(editor->listed, (std::vector<HVServices::FieldID>{F::kTitle, F::kAuthor, F::kYear}));
  EXPECT_EQ(editor->seen, L"Changed title|Ng, A");
  EXPECT_EQ(field(a, 3), L"Changed title");
  EXPECT_EQ(field(a, 4), L"");
  EXPECT_EQ(field(a, 41), L"2020");

  ASSERT_EQ(db->DeleteRecords(listOf({a}).get(), 0, false), 0);
  const std::string b = add(L"Beta");
  // b is good and stands first, a was just deleted. Had the batch kept what it did before reaching
  // a, b would now read "Changed title".
  EXPECT_NE(extension->EditRecords(db.get(), listOf({b, a}).get(), editor.get(), nullptr, &written),
            0);
  EXPECT_EQ(field(b, 3), L"Beta") << "a failed batch changes nothing";
}

// A list's records counted in the store: each once, only those its view holds now.
TEST_F(StorageInterfaceTest, AListsRecordsAreCountedAsTheLibraryHoldsThem) {
  const std::string a = add(L"Alpha"), b = add(L"Beta"), c = add(L"Gamma"), d = add(L"Delta");
  // Five keys for four records, as b is named twice.
  CBasePtr<HVServices::IRecordList> list = listOf({a, b, b, c, d});
  std::int64_t count = -1;
  ASSERT_EQ(extension->CountRecords(db.get(), list.get(), &count), 0);
  EXPECT_EQ(count, 4) << "a record named twice counts once";
  // The list itself is not touched by the move or the deletion and still names all four records.
  // Only a and c are left in the library, so its next count is 2.
  ASSERT_EQ(db->MoveToTrash(listOf({b}).get(), nullptr, false), 0);
  ASSERT_EQ(db->DeleteRecords(listOf({d}).get(), 0, false), 0);
  ASSERT_EQ(extension->CountRecords(db.get(), list.get(), &count), 0);
  EXPECT_EQ(count, 2);
  CBasePtr<HVServices::IDatabase> trash;
  ASSERT_EQ(db->GetTrashDatabase(service, trash.Out()), 0);
  // The list names b by its library key, not by the one it got in the trash, and the trash still
  // finds it. a and c are not there and d is gone for good, so the count is 1.
  ASSERT_EQ(extension->CountRecords(trash.get(), list.get(), &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_NE(extension->CountRecords(db.get(), list.get(), nullptr), 0);
  EXPECT_NE(extension->CountRecords(db.get(), nullptr, &count), 0);

  // The deleted record's words left the index with its row, at idle; the others' stayed.
  auto* idle = dynamic_cast<HVServices::IIdleExtension*>(
      request->GetExtension(HVServices::ExtensionID::kIdle));
  ASSERT_TRUE(idle);
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(idle->OnIdle(), 0);
  OZ::Store::SqliteConnection check;
  ASSERT_TRUE(check.open(path(), true, false).isOk());
  // "beta" still has a hit although its record is in the trash: moving a record there keeps its
  // words, and only the deletion of d takes them out.
  for (const auto& [word, hits] :
       {std::pair{"delta", 0}, std::pair{"alpha", 1}, std::pair{"beta", 1}}) {
    OZ::Store::SqliteStatement st;
    ASSERT_TRUE(
        check.prepare("SELECT count(*) FROM record_fts WHERE record_fts MATCH ?1", st).isOk());
    st.bindText(1, word);
    std::int64_t n = -1;
    ASSERT_TRUE(st.one("count", n).isOk());
    EXPECT_EQ(n, hits) << word;
  }
}

// Checks the reference type table, then the transform service call by call: family names, folded
// characters, type numbers, index terms, sort fields and locales.
TEST_F(StorageInterfaceTest, ReferenceTypesAndTransforms) {
  auto* types = dynamic_cast<HVServices::IReferenceType*>(
      request->GetExtension(HVServices::ExtensionID::kReferenceType));
  ASSERT_TRUE(types);
  CBasePtr<HVServices::IReferenceTypeTable> table;
  ASSERT_EQ(types->GetReferenceTypeTable(table.Out()), 0);
  EXPECT_GT(table->GetCount(), 30);
  CBasePtr<HVServices::IReferenceTypeInfo> generic;
  ASSERT_EQ(table->GetTypeByID(13, generic.Out()), 0);
  CBasePtr<HVServices::IString> name;
  ASSERT_EQ(generic->GetName(name.Out()), 0);
  EXPECT_STREQ(name->c_str(), "Generic");
  CBasePtr<HVServices::IReferenceTypeInfo> dups;
  ASSERT_EQ(table->GetFieldList("Find Duplicates Fields", dups.Out()), 0);
  std::vector<int> ids;
  HVServices::FieldID f = 0;
  // The field list is walked like a chain. Each call takes the current id and gives the next, and
  // 0 marks the end. The same variable serves as input and output.
  ASSERT_EQ(types->GetFirstListField(dups.get(), &f), 0);
  while (f != 0) {
    ids.push_back(f);
    ASSERT_EQ(types->GetNextListField(dups.get(), f, &f), 0);
  }
  EXPECT_EQ(ids.front(), 1);
  ASSERT_EQ(types->GetListFieldName(dups.get(), 4, name.Out()), 0);
  EXPECT_STREQ(name->c_str(), "Author");
  CBasePtr<HVServices::IReferenceTypeInfo> sort;
  ASSERT_EQ(table->GetTypeByName("Sort", sort.Out()), 0);
  // An unknown field or type number gives an error code.
  EXPECT_NE(sort->GetFieldLabel(9999, name.Out()), 0);
  EXPECT_NE(table->GetTypeByID(4242, sort.Out()), 0);

  auto* transform = dynamic_cast<Refloom::ISpecialTransformService*>(
      request->GetExtension(HVServices::ExtensionID::kTransform));
  ASSERT_TRUE(transform);
  // Each text is reduced to the family name of its first author. Text after the first return is
  // ignored; with a comma the part before it is taken, without one the last word. A comma at the
  // very end marks a name to be kept whole. Spaces around the name go, and empty stays empty.
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {{L"Doe, Jane\rRoe, Rick", L"Doe"},
               {L"Jane van Doe", L"Doe"},
               {L"World Health Organization,", L"World Health Organization"},
               {L"", L""},
               {L"  M\u00fcller , A.", L"M\u00fcller"}};
  for (const auto& c : cases) {
    CBasePtr<HVServices::IWideString> out;
    ASSERT_EQ(transform->TransformText(0, c.in, 0, out.Out()), 0);
    EXPECT_STREQ(out->c_str(), c.out) << c.in;
  }
  wchar_t folded = 0;
  // Folding drops both accent and case, so an accented e and a capital E both become e. A digit
  // has nothing to fold and comes back as it is.
  for (auto [in, out] : std::vector<std::pair<wchar_t, wchar_t>>{
           {L'\u00e9', L'e'}, {L'E', L'e'}, {L'\u00c5', L'a'}, {L'7', L'7'}}) {
    ASSERT_EQ(transform->FoldCharacter(in, &folded), 0);
    EXPECT_EQ(folded, out);
  }
  HVServices::ReferenceTypeID local = 0;
  ASSERT_EQ(transform->GlobalToLocalRefType(13, &local), 0);
  EXPECT_EQ(local, 31);

  // Index terms: names as "Family, Given", other fields' terms as they are (no text).
  struct TermCase {
    // Without a comma the last word moves to the front and a double space becomes one, so "Jane
    // van Doe" gives "Doe, Jane van". A name that has a comma stays as written, even a trailing
    // one, which TransformText above removes. A single word has nothing to turn round.
    HVServices::FieldID field;
    const wchar_t* in;
    const wchar_t* out;  // null: none comes back
  } terms[] = {
      {HVServices::Fields::kAuthor, L"Jane  van Doe", L"Doe, Jane van"},
      {HVServices::Fields::kAuthor, L"Doe, Jane", L"Doe, Jane"},
      {HVServices::Fields::kAuthor, L"World Health Organization,", L"World Health Organization,"},
      {HVServices::Fields::kAuthor, L"Aristotle", L"Aristotle"},
      {HVServices::Fields::kSecondaryAuthor, L"R. Roe", L"Roe, R."},
      {HVServices::Fields::kKeywords, L"Jane Doe", nullptr}};
  for (const TermCase& c : terms) {
    CBasePtr<HVServices::IWideString> out;
    ASSERT_EQ(transform->TransformTermText(db.get(), c.field, c.in, out.Out()), 0);
    // For a field that isn't a name field the call succeeds and hands back no text. The loop must
    // move on here, as there is nothing to dereference.
    if (!c.out) {
      EXPECT_FALSE(out) << c.in;
      continue;
    }
    ASSERT_TRUE(out) << c.in;
    EXPECT_STREQ(out->c_str(), c.out) << c.in;
  }
  // A style's sort keys as a record list's fields and back; the first author sorts as the
  // authors do, the count of authors has no field.
  struct SortCase {
    HVServices::FieldID style;
    HVServices::FieldID field;
  } sorts[] = {{2, HVServices::Fields::kAuthor},
               {3, HVServices::Fields::kYear},
               {4, HVServices::Fields::kTitle},
               {0x5001, HVServices::Fields::kAuthor},
               {0x5002, 0},
               {9999, 0}};
  for (const SortCase& c : sorts) {
    // Starts at -1 because 0 is a real answer, "no field", and has to be written by the call. An
    // unknown key such as 9999 gives 0 as well and is no error.
    HVServices::FieldID field = -1;
    ASSERT_EQ(transform->MapStyleSortField(c.style, &field), 0);
    EXPECT_EQ(field, c.field) << c.style;
  }
  HVServices::FieldID style = -1;
  ASSERT_EQ(transform->MapSortFieldToStyle(HVServices::Fields::kTitle, &style), 0);
  EXPECT_EQ(style, 4);

  // The locales sorts may ask for: a name to show and the identifier, by name.
  const std::int32_t locales = transform->GetLocaleCount();
  ASSERT_GT(locales, 20);
  std::vector<std::wstring> names;
  bool german = false;
  for (std::int32_t i = 0; i < locales; ++i) {
    CBasePtr<HVServices::IWideString> shown, id;
    ASSERT_EQ(transform->GetLocale(i, shown.Out(), id.Out()), 0);
    names.emplace_back(shown->c_str());
    // Name and identifier must match in the same entry; "German" in one and "de" in another would
    // not do.
    german = german || (names.back() == L"German" && std::wstring(id->c_str()) == L"de");
  }
  EXPECT_TRUE(german);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  CBasePtr<HVServices::IWideString> none, noId;
  // The count itself is the first index past the end.
  EXPECT_NE(transform->GetLocale(locales, none.Out(), noId.Out()), 0);
}

// Follows three word lists, for authors, titles and letter case, from their first reading through
// saving. Saving one kind must leave the others alone, and the factory lists must not change at
// all.
TEST_F(StorageInterfaceTest, TheWordListsAreTheUsersOnceSavedAndTheFactorysAlways) {
  pf::test::TempDir data("word-lists");
  // Points the user's data folder at an empty one for this test, so lists saved earlier can't
  // affect it and the user's own are not overwritten. The folder is declared first and so outlives
  // this setting.
  pf::test::ScopedEnv env("XDG_DATA_HOME", data.path().c_str());
  auto* wordLists = dynamic_cast<Refloom::IWordListService*>(
      request->GetExtension(HVServices::ExtensionID::kWordLists));
  ASSERT_TRUE(wordLists);
  const auto words = [](HVServices::IWideStringList& list) {
    std::vector<std::wstring> out;
    for (std::uint32_t i = 0; i < list.size(); ++i)
      out.emplace_back(list.item(static_cast<std::int32_t>(i)));
    return out;
  };
  CBasePtr<HVServices::IWideStringList> factory, current;
  ASSERT_EQ(wordLists->GetDefaultTitleStopList(factory.Out()), 0);
  ASSERT_EQ(wordLists->GetTitleStopList(current.Out()), 0);
  // Nothing has been saved yet, so the user's title list equals the factory's.
  EXPECT_EQ(words(*current), words(*factory));
  // Saved together; repeats and empty words are not kept.
  CBasePtr<HVServices::IWideStringList> authors, titles;
  ASSERT_EQ(wordLists->CreateWordList(authors.Out()), 0);
  ASSERT_EQ(wordLists->CreateWordList(titles.Out()), 0);
  ASSERT_EQ(authors->size(), 0u);
  // Three entries go in, one of them empty and one a repeat. After saving, a single "Anonymous" is
  // read back.
  for (const wchar_t* w : {L"Anonymous", L"", L"Anonymous"})
    authors->push_back(w);
  titles->push_back(L"Die");
  ASSERT_EQ(wordLists->SaveSortingStopLists(authors.get(), titles.get()), 0);
  ASSERT_EQ(wordLists->GetAuthorStopList(current.Out()), 0);
  EXPECT_EQ(words(*current), std::vector<std::wstring>{L"Anonymous"});
  ASSERT_EQ(wordLists->GetTitleStopList(current.Out()), 0);
  EXPECT_EQ(words(*current), std::vector<std::wstring>{L"Die"});
  ASSERT_EQ(wordLists->GetDefaultTitleStopList(factory.Out()), 0);
  // The user's title list is now just "Die", while the factory's still holds its three articles.
  EXPECT_EQ(words(*factory), (std::vector<std::wstring>{L"The", L"A", L"An"}));
  CBasePtr<HVServices::IWideStringList> cases;
  ASSERT_EQ(wordLists->CreateWordList(cases.Out()), 0);
  cases->push_back(L"pH");
  ASSERT_EQ(wordLists->SaveCaseList(cases.get()), 0);
  ASSERT_EQ(wordLists->GetCaseList(current.Out()), 0);
  EXPECT_EQ(words(*current), std::vector<std::wstring>{L"pH"});
  ASSERT_EQ(wordLists->GetTitleStopList(current.Out()), 0);
  EXPECT_EQ(words(*current), std::vector<std::wstring>{L"Die"}) << "the other lists stay";
  EXPECT_NE(wordLists->SaveCaseList(nullptr), 0);
}

// A bulk copy may leave the words of its records waiting in fts_pending instead of indexing them
// at once. The idle turns have to work that table down to nothing.
TEST_F(StorageInterfaceTest, IdleTurnIndexesWhatABulkCopyLeft) {
  std::vector<std::string> keys;
  for (int i = 0; i < 80; ++i)
    keys.push_back(add(L"Record " + std::to_wstring(i)));
  CBasePtr<HVServices::IDatabase> other;
  ASSERT_EQ(service->CreateDatabase(path("Bulk").c_str(), 0, other.Out()), 0);
  CBasePtr<HVServices::IRecordList> copied;
  ASSERT_EQ(
      extension->CopyRecords(db.get(), listOf(keys).get(), other.get(), copied.Out(), nullptr), 0);
  auto* idle = dynamic_cast<HVServices::IIdleExtension*>(
      request->GetExtension(HVServices::ExtensionID::kIdle));
  ASSERT_TRUE(idle);
  // The turns are shared among the open libraries, and one turn need not finish a library's work.
  // Twenty must be enough for 80 copied records, or the count below is not 0.
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(idle->OnIdle(), 0);
  OZ::Store::SqliteConnection check;
  ASSERT_TRUE(check.open(path("Bulk"), true, false).isOk());
  OZ::Store::SqliteStatement st;
  ASSERT_TRUE(check.prepare("SELECT count(*) FROM fts_pending", st).isOk());
  std::int64_t n = -1;
  ASSERT_TRUE(st.one("count", n).isOk());
  EXPECT_EQ(n, 0);
}

TEST_F(StorageInterfaceTest, IdlePassesTakeTurnsSoABusyLibraryStarvesNoOther) {
  // A worker that is never done: it answers true to each step, as if more work waited, and counts
  // how often it was asked.
  struct Busy : OZ::Store::IdleWorker {
    int steps = 0;
    bool idleStep(OZ::Store::Library&) override {
      ++steps;
      return true;
    }
  };
  CBasePtr<HVServices::IDatabase> other;
  ASSERT_EQ(service->CreateDatabase(path("Second").c_str(), 0, other.Out()), 0);
  OZ::Store::Library* first = nullptr;
  OZ::Store::Library* second = nullptr;
  // The public interface has no way to the store underneath, so the test goes through the concrete
  // class. The Library pointers are not owned here.
  ASSERT_EQ(dynamic_cast<ozcore::CDatabase*>(db.get())->Store(first), 0);
  ASSERT_EQ(dynamic_cast<ozcore::CDatabase*>(other.get())->Store(second), 0);
  // What the libraries keep on their own is done first: a library's workers take turns too.
  while (first->idleTurn() || second->idleTurn()) {
  }
  Busy a, b;
  // The library is given the address of a local variable, so both workers must be taken out again
  // before the test returns and they are destroyed.
  first->addIdleWorker(&a);
  second->addIdleWorker(&b);
  auto* idle = dynamic_cast<HVServices::IIdleExtension*>(
      request->GetExtension(HVServices::ExtensionID::kIdle));
  ASSERT_TRUE(idle);
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(idle->OnIdle(), 0);
  first->removeIdleWorker(&a);
  second->removeIdleWorker(&b);
  // The libraries alternate, so each has five of the ten turns. A library's own worker with
  // nothing to do that still took a millisecond (a loaded machine) counts as having worked
  // and ends its library's turn, so a busy worker may get fewer than its five steps; never
  // none, and never more.
  EXPECT_GE(a.steps, 1);
  EXPECT_GE(b.steps, 1);
  EXPECT_LE(a.steps, 5);
  EXPECT_LE(b.steps, 5);
}

// Packs a library the way a compressed one travels. It is copied to a working library, that one's
// pending changes are written out, and its data folder alone is carried on. Completing the
// expansion must then bring back the records and the name without the original library file.
TEST_F(StorageInterfaceTest, CompressedLibraryTravelsAsItsDataFolderAlone) {
  const std::string a = add(L"Packed", L"Zed, Z.");
  ASSERT_EQ(extension->SetDatabaseProperty(db.get(), Refloom::LibraryProperties::kLibraryName,
                                           "Packed library"),
            0);
  // Copy to a working copy, write its pending changes, keep only its data folder.
  ASSERT_EQ(extension->PrepareCopy(db.get()), 0);
  bool copied = false;
  ASSERT_EQ(extension->CopyLibraryFiles(path().c_str(), path("Work").c_str(), &copied), 0);
  ASSERT_TRUE(copied);
  // The working copy now exists, so a second copy to the same place is refused, although nothing
  // here has opened it yet.
  EXPECT_EQ(extension->CopyLibraryFiles(path().c_str(), path("Work").c_str(), &copied),
            HVServices::kErrCannotReplaceOpenDatabase);
  {
    // The block lets go of the working library before its folder is copied. Flush and Close come
    // first, so the folder is complete by then.
    CBasePtr<HVServices::IDatabase> work;
    ASSERT_EQ(extension->OpenDatabase(service, path("Work").c_str(), 1, nullptr, 1, work.Out()), 0);
    ASSERT_EQ(work->Flush(), 0);
    ASSERT_EQ(work->Close(), 0);
  }
  // Work.ozk is left behind on purpose of the test: what the expanded library shows below can only
  // come from this folder.
  fs::copy(dir.path() / "Work.Data", dir.path() / "Expanded.Data", fs::copy_options::recursive);
  dir.write("Expanded.ozk", "");  // the placeholder the expansion makes
  ASSERT_EQ(extension->CompleteExpandedLibrary(path("Expanded").c_str(), nullptr), 0)
      << ozcore::CEngineCall::LastMessage();
  bool classified = false;
  std::int32_t generation = 0;
  ASSERT_EQ(extension->GetLibraryState(path("Expanded").c_str(), &classified, &generation), 0);
  EXPECT_TRUE(classified);
  CBasePtr<HVServices::IDatabase> expanded;
  ASSERT_EQ(service->OpenDatabase(path("Expanded").c_str(), 0, expanded.Out()), 0);
  EXPECT_EQ(expanded->GetRecordCount(), 1);
  CBasePtr<HVServices::IString> name;
  ASSERT_EQ(expanded->GetProperty(Refloom::LibraryProperties::kLibraryName, name.Out()), 0);
  EXPECT_STREQ(name->c_str(), "Packed library");
  // Once expanded, the library keeps no Snapshot folder inside its data folder.
  EXPECT_FALSE(fs::exists(dir.path() / "Expanded.Data" / "Snapshot"));
  // Deleting is refused while the library is open. After the Close below the same call succeeds
  // and removes both the file and its data folder.
  EXPECT_EQ(extension->DeleteLibrary(path("Expanded").c_str()),
            HVServices::kErrCannotReplaceOpenDatabase);
  ASSERT_EQ(expanded->Close(), 0);
  ASSERT_EQ(extension->DeleteLibrary(path("Expanded").c_str()), 0);
  EXPECT_FALSE(fs::exists(path("Expanded")));
  EXPECT_FALSE(fs::exists(dir.path() / "Expanded.Data"));
}

TEST_F(StorageInterfaceTest, RemoveMissingLinksKeepsWhatExists) {
  // The link "ozdata:1/here.pdf" below points at this file, so such links are read relative to the
  // PDF folder in the library's data folder.
  dir.write("Papers.Data/PDF/1/here.pdf", "%PDF");
  dir.write("elsewhere/present.pdf", "%PDF");
  const std::string present = "file://" + (dir.path() / "elsewhere" / "present.pdf").string();
  CBasePtr<Refloom::IParsedRecord> record;
  ASSERT_EQ(parser->NewRecord(db.get(), record.Out()), 0);
  const std::wstring links = L"ozdata:1/here.pdf\rozdata:2/gone.pdf\r" +
                             std::wstring(present.begin(), present.end()) +
                             L"\rfile:///no/such/file.pdf\rhttps://example.org/paper";
  const std::string key = store(
      record.get(),
      {{F::kTitle, L"Linked"}, {F::kFileAttachments, links}, {F::kFigure, L"Figures/9/fig.png"}});
  const std::string clean = add(L"No links");
  std::int64_t removed = 0;
  CBasePtr<HVServices::IRecordList> changed;
  ASSERT_EQ(extension->RemoveMissingLinks(db.get(), listOf({key, clean}).get(), &removed,
                                          changed.Out(), nullptr),
            0);
  // The two dead attachments and the missing figure make three.
  EXPECT_EQ(removed, 3);
  // Only records that lost a link are listed, so the one without links is absent.
  EXPECT_EQ(keysOf(changed.get()), std::vector<std::string>{key});
  EXPECT_EQ(field(key, 34), L"ozdata:1/here.pdf\r" + std::wstring(present.begin(), present.end()) +
                                L"\rhttps://example.org/paper");
  EXPECT_EQ(field(key, 55), L"");
}

using engine_test::CancellingProgress;

// Copies the same 250 records twice, first with a progress that cancels and then with one that
// lets the copy finish. The cancelled run must leave the target empty and give no list.
TEST_F(StorageInterfaceTest, ACancelledCopyCopiesNothingAndEndsItsProgress) {
  std::vector<std::string> keys;
  for (int i = 0; i < 250; ++i)
    keys.push_back(add(L"R" + std::to_wstring(i)));
  CBasePtr<HVServices::IDatabase> other;
  ASSERT_EQ(service->CreateDatabase(path("Target").c_str(), 0, other.Out()), 0);
  CBasePtr<CancellingProgress> progress(new CancellingProgress(1));
  CBasePtr<HVServices::IRecordList> copied;
  EXPECT_EQ(extension->CopyRecords(db.get(), listOf(keys).get(), other.get(), copied.Out(),
                                   progress.get()),
            HVServices::kErrCancelled);
  EXPECT_FALSE(copied);
  EXPECT_EQ(other->GetRecordCount(), 0);
  EXPECT_EQ(progress->begun, 1);
  // A cancelled operation still ends the progress it began, and exactly once, so a progress
  // display is not left open.
  EXPECT_EQ(progress->ended, 1);
  EXPECT_EQ(progress->max, 250);
  // The limit of 1000 lies well above the 250 records, so this copy runs to its end into the same
  // target.
  CBasePtr<CancellingProgress> patient(new CancellingProgress(1000));
  ASSERT_EQ(extension->CopyRecords(db.get(), listOf(keys).get(), other.get(), copied.Out(),
                                   patient.get()),
            0);
  EXPECT_EQ(other->GetRecordCount(), 250);
  EXPECT_EQ(patient->ended, 1);
}

TEST_F(StorageInterfaceTest, PathsAreUtf8AndWindowsLatin1IsReadWhenTheBytesAreNotUtf8) {
  // The same name in two encodings: the accented e is the two bytes C3 A9 in UTF-8 and the single
  // byte E9 in Latin-1. E9 followed by a plain letter isn't valid UTF-8, which is how the second
  // form can be recognised.
  const std::string utf8 = (dir.path() / "R\xC3\xA9sum\xC3\xA9.ozk").string();
  const std::string latin1 = (dir.path() / "R\xE9sum\xE9.ozk").string();
  CBasePtr<HVServices::IDatabase> created;
  ASSERT_EQ(service->CreateDatabase(latin1.c_str(), 0, created.Out()), 0);
  // Created with the Latin-1 bytes, the file lies on disk under the UTF-8 name.
  EXPECT_TRUE(fs::exists(utf8));
  CBasePtr<HVServices::IDatabase> opened;
  ASSERT_EQ(service->OpenDatabase(utf8.c_str(), 0, opened.Out()), 0);
  // Both spellings lead to the one open library, so the comparison of paths happens after the
  // conversion.
  EXPECT_EQ(opened.get(), created.get());
  CBasePtr<HVServices::IString> path;
  ASSERT_EQ(opened->GetPath(path.Out()), 0);
  EXPECT_EQ(std::string(path->c_str()), utf8);
}

// The source is closed before the recovery reads its file, and the records go to a new library.
// That one is then opened in the ordinary way, so the count comes from the library itself and not
// just from the number the call reported.
TEST_F(StorageInterfaceTest, RecoveryRescuesTheRecordsOfALibrary) {
  add(L"One");
  add(L"Two");
  ASSERT_EQ(db->Close(), 0);
  db = nullptr;
  std::int64_t recovered = 0;
  const std::wstring target = (dir.path() / "Rescued.ozk").wstring();
  ASSERT_EQ(extension->RecoverRecords(path().c_str(), target.c_str(), nullptr, &recovered), 0)
      << ozcore::CEngineCall::LastMessage();
  EXPECT_EQ(recovered, 2);
  CBasePtr<HVServices::IDatabase> rescued;
  ASSERT_EQ(service->OpenDatabase(path("Rescued").c_str(), 0, rescued.Out()), 0);
  EXPECT_EQ(rescued->GetRecordCount(), 2);
}

}  // namespace
