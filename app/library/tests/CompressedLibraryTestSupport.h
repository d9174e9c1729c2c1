/*
 * Lets a test drive real libraries without a window and compare them as plain text.
 * CompressedLibraryFixture points TMPDIR into its own folder, loads the engine, and closes at the
 * end the libraries that went through create and open. Its ScriptedLibraryUI takes the place of
 * the installed dialogs for the fixture's lifetime, so a test queues answers before the call under
 * test and reads the recorded prompts and alerts after it. textOf and filesOf turn records and
 * data folders into maps that can be compared with ==. The two scoped classes at the end swap a
 * global hook and put the former one back.
 */
#pragma once

// Libraries in a temporary folder through the real engine, and the dialog seam
// of compressed libraries answered from a script, for the compressed-library
// tests. (The window's own dialogs are tested with the window classes.)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/LoadEngine.h"
#include "app/library/CompressedLibrary.h"
#include "app/library/CompressedLibraryExpanding.h"
#include "app/library/CompressedLibraryMaking.h"
#include "app/library/ICompressedLibraryUI.h"
#include "app/library/zip/testsupport/ZipTestSupport.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace compressed_test {

namespace fs = std::filesystem;
using Ovalith::CBasePtr;
using Ovalith::CP::v20::CPath;

inline CPath cpath(const fs::path& p) {
  return CPath(p.string());
}
// Reads the path back as UTF-8, so that fs::path values made from narrow literals compare equal to
// what the library code returned.
inline fs::path fspath(const CPath& p) {
  std::string utf8;
  (void)p.copy_ansi_item_checked(CPath::item_path, utf8, Ovalith::CP::enc_utf8);
  return fs::path(utf8);
}
// Uses CPath as the converter from wide text to UTF-8, for record fields and dialog texts as well
// as for names, so tests can compare with narrow strings.
inline std::string narrow(const std::wstring& w) {
  std::string out;
  (void)CPath(w).copy_ansi_item_checked(CPath::item_path, out, Ovalith::CP::enc_utf8);
  return out;
}

// Answers the dialogs of compressed libraries from queues and records them.
// A panel with no answer queued is cancelled; an alert with none gets its
// default button.
class ScriptedLibraryUI final : public ICompressedLibraryUI {
 public:
  struct Prompt {
    fs::path folder;
    std::string name;
  };
  struct Shown {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
  };

  // Install hands back the implementation it replaces, and the destructor installs that one again.
  // Nested instances must therefore end in reverse order of creation, which scopes give by
  // themselves.
  ScriptedLibraryUI() : m_previous(ICompressedLibraryUI::Install(this)) {}
  ~ScriptedLibraryUI() override { ICompressedLibraryUI::Install(m_previous); }

  bool PromptCompressedLibrary(const CPath& folder, const std::wstring& name,
                               CPath& path) override {
    return answer(savePrompts, saveAnswers, folder, name, path);
  }
  bool PromptExpandedLibrary(const CPath& folder, const std::wstring& name, CPath& path) override {
    return answer(pickerPrompts, pickerAnswers, folder, name, path);
  }
  int Alert(const std::wstring& message, const std::wstring& informative,
            const std::vector<std::wstring>& buttons) override {
    Shown shown{narrow(message), narrow(informative), {}};
    for (const auto& b : buttons)
      shown.buttons.push_back(narrow(b));
    // Recorded before an answer is looked for, so an alert nobody scripted still shows up in
    // alerts and a test can assert that there was none.
    alerts.push_back(shown);
    if (alertAnswers.empty()) return 0;
    const int index = alertAnswers.front();
    alertAnswers.pop_front();
    return index;
  }

  // An empty optional is a cancel with a place in the queue: {nothing, "a.ozkx"} cancels the first
  // panel and answers the second. An exhausted queue cancels too.
  std::deque<std::optional<fs::path>> saveAnswers;    // nothing: cancel
  std::deque<std::optional<fs::path>> pickerAnswers;  // nothing: cancel
  std::deque<int> alertAnswers;                       // index of the button
  std::vector<Prompt> savePrompts, pickerPrompts;
  std::vector<Shown> alerts;

 private:
  // Shared by both panels. The prompt is recorded even when it is then cancelled, and path is
  // written only when a choice is made, so on false the caller's value stays as it was.
  static bool answer(std::vector<Prompt>& seen, std::deque<std::optional<fs::path>>& answers,
                     const CPath& folder, const std::wstring& name, CPath& path) {
    seen.push_back({fspath(folder), narrow(name)});
    if (answers.empty()) return false;
    const std::optional<fs::path> chosen = answers.front();
    answers.pop_front();
    if (!chosen) return false;
    path = cpath(*chosen);
    return true;
  }

  ICompressedLibraryUI* m_previous;
};

// One record as text: its number and every field that has text.
using RecordText = std::map<int, std::string>;
using LibraryText = std::map<std::string, RecordText>;  // by record number

// Keeps the engine, the temporary folder and the scripted dialogs for one test. Helpers report
// engine errors with EXPECT and mostly return something empty, so the test goes on and its own
// comparisons fail as well.
class CompressedLibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working copies go into this test's own temporary folder.
    fs::create_directories(dir / "tmp");
    // Set before the engine is loaded and any library is made, so that nothing has yet picked a
    // temporary folder outside this test.
    env.set("TMPDIR", (dir / "tmp").string());
    ASSERT_TRUE(apptest::LoadEngineBundle());
    service = GetDatabaseService();
    parser = GetRecordParser();
    ASSERT_NE(service, nullptr);
    ASSERT_NE(parser, nullptr);
  }
  void TearDown() override {
    // Entries may be null, because create and open store the handle even when the engine call
    // failed.
    for (auto& db : opened)
      if (db) (void)db->Close();
    opened.clear();
  }

  CBasePtr<HVServices::IDatabase> create(const fs::path& path) {
    CBasePtr<HVServices::IDatabase> db;
    EXPECT_TRUE(apptest::CreateLibrary(path, db));
    opened.push_back(db);
    return db;
  }
  CBasePtr<HVServices::IDatabase> open(const fs::path& path) {
    CBasePtr<HVServices::IDatabase> db;
    EXPECT_EQ(service->OpenDatabase(path.c_str(), 0, db.Out()), 0) << path;
    opened.push_back(db);
    return db;
  }
  // For a test that has to close a library before its end. Null is passed over, and the caller's
  // handle is null afterwards in either case.
  void close(CBasePtr<HVServices::IDatabase>& db) {
    if (db) (void)db->Close();
    db.reset();
  }

  // A new record with these fields; its key.
  std::string add(HVServices::IDatabase* db, const std::map<int, std::wstring>& fields) {
    CBasePtr<Refloom::IParsedRecord> record;
    EXPECT_EQ(parser->NewRecord(db, record.Out()), 0);
    if (!record) return {};
    EXPECT_EQ(record->SetReferenceType(17), 0);
    HVServices::IFormatServiceCallback::TextAttributes plain{};
    // The map hands out the fields in ascending order of their ids, whatever order the test wrote
    // them in. Text goes in between the BeginField and EndField of the same id.
    for (const auto& [id, text] : fields) {
      EXPECT_EQ(record->BeginField(id), 0);
      EXPECT_EQ(record->AddFieldText(id, text.c_str(), plain), 0);
      EXPECT_EQ(record->EndField(id), 0);
    }
    CBasePtr<HVServices::IString> key;
    EXPECT_EQ(record->Save(0, key.Out()), 0);
    return key ? key->c_str() : "";
  }

  static fs::path dataFolder(HVServices::IDatabase* db) {
    CBasePtr<HVServices::IString> folder;
    EXPECT_EQ(db->GetFolderPath(0, folder.Out()), 0);
    return folder ? fs::path(folder->c_str()) : fs::path();
  }

  // Callers pass listOf(keys).get() straight into an engine call; the temporary owner lives until
  // that whole expression ends, so the list outlasts the call.
  CBasePtr<HVServices::IRecordList> listOf(const std::vector<std::string>& keys) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(service->CreateRecordList(list.Out()), 0);
    for (const auto& key : keys)
      EXPECT_EQ(list->AddRecordKey(key.c_str()), 0);
    return list;
  }

  // Every record of a list as text.
  LibraryText textOf(HVServices::IRecordList* list) {
    LibraryText out;
    for (std::int64_t i = 0; list && i < list->GetCount(); ++i) {
      CBasePtr<Refloom::IParsedRecord> record;
      EXPECT_EQ(parser->ParseRecordAt(list, i, record.Out()), 0);
      if (!record) continue;
      RecordText fields;
      // Reads the fields numbered 1 to 72. A field that is absent and one that is empty are both
      // left out, so the two count as equal when libraries are compared.
      for (int id = 1; id <= 72; ++id) {
        CBasePtr<HVServices::IWideString> text;
        if (record->GetFieldText(id, text.Out()) == 0 && text && text->length() > 0)
          fields[id] = narrow(text->c_str());
      }
      // Field 2 holds the record number and becomes the key. Two records with the same number
      // would collapse into one entry, which is why tests also check the size of the map.
      out[fields[2]] = fields;
    }
    return out;
  }
  LibraryText textOf(HVServices::IDatabase* db) {
    CBasePtr<HVServices::IRecordList> all;
    EXPECT_EQ(db->GetAllRecords(all.Out()), 0);
    return textOf(all.get());
  }
  // The trash is a database of its own, so the same reading code serves for it. Without one the
  // result is empty.
  LibraryText trashTextOf(HVServices::IDatabase* db) {
    CBasePtr<HVServices::IDatabase> trash;
    EXPECT_EQ(db->GetTrashDatabase(service, trash.Out()), 0);
    return trash ? textOf(trash.get()) : LibraryText();
  }

  void moveToTrash(HVServices::IDatabase* db, const std::vector<std::string>& keys) {
    CBasePtr<HVServices::IRecordList> moved;
    EXPECT_EQ(db->MoveToTrash(listOf(keys).get(), moved.Out(), false), 0);
  }

  std::string makeGroup(HVServices::IDatabase* db, const std::string& name,
                        const std::vector<std::string>& keys) {
    CBasePtr<HVServices::IGroups> groups;
    EXPECT_EQ(db->GetGroups(groups.Out()), 0);
    CBasePtr<HVServices::IGroup> group;
    EXPECT_EQ(groups->CreateGroup(name.c_str(), 3, listOf(keys).get(), group.Out()), 0);
    CBasePtr<HVServices::IString> id;
    EXPECT_EQ(group->GetID(id.Out()), 0);
    return id ? id->c_str() : "";
  }
  // The names of a library's groups.
  std::vector<std::string> groupNames(HVServices::IDatabase* db) {
    std::vector<std::string> names;
    CBasePtr<HVServices::IGroups> groups;
    CBasePtr<HVServices::IStringList> ids;
    // A failure here gives an empty or shorter list instead of a reported error; the caller sees
    // it when it compares the names.
    if (db->GetGroups(groups.Out()) != 0 || groups->GetGroupIds(0, true, ids.Out()) != 0)
      return names;
    for (std::uint32_t i = 0; i < ids->size(); ++i) {
      CBasePtr<HVServices::IGroup> group;
      CBasePtr<HVServices::IString> name;
      if (groups->GetGroup(ids->item(static_cast<std::int32_t>(i)), group.Out()) == 0 &&
          group->GetName(name.Out()) == 0)
        names.push_back(name->c_str());
    }
    return names;
  }

  // Every file under a data folder, except the library the engine keeps
  // there, by relative path.
  static std::map<std::string, std::string> filesOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // rfind with position 0 tests for a prefix. "PDF/1/a.pdf" stays, "Snapshot/Library.ozk" is
    // dropped as the engine's own, and "Empty/Inner/" is dropped because a trailing slash marks a
    // folder.
    for (const auto& [rel, contents] : zip_test::treeOf(folder))
      if (rel.rfind("Snapshot/", 0) != 0 && rel.back() != '/') files[rel] = contents;
    return files;
  }

  // The folder name ends in the user's numeric id. A test that calls fs::is_empty on it also
  // requires it to exist, since that call throws for a missing path.
  fs::path tempItems() const {
    return dir / "tmp" / ("Refloom-TemporaryItems-" + std::to_string(::getuid()));
  }

  // Members are destroyed in reverse order, so the handles in opened go before the dialogs, the
  // temporary folder and the runtime they were used with. Keep runtime and dir ahead of the rest.
  pf::test::TestRuntime runtime;
  pf::test::TempDir dir{"compressed-test"};
  ScriptedLibraryUI ui;
  HVServices::IDatabaseService* service = nullptr;
  Refloom::IRecordParser* parser = nullptr;
  std::vector<CBasePtr<HVServices::IDatabase>> opened;
  pf::test::ScopedEnv env;
};

// Installs a progress-callback factory for the life of the object.
class ScopedProgressFactory {
 public:
  // The setter returns the factory it replaces, which the destructor sets again, so a test that
  // fails early leaves nothing behind for the next one.
  explicit ScopedProgressFactory(Refloom::ProgressCallbackFactory factory)
      : m_previous(Refloom::SetProgressCallbackFactory(factory)) {}
  ~ScopedProgressFactory() { (void)Refloom::SetProgressCallbackFactory(m_previous); }

 private:
  Refloom::ProgressCallbackFactory m_previous;
};

// Installs a free-space query for the life of the object.
class ScopedFreeSpace {
 public:
  // The query is moved in and the former one kept by value; the destructor moves it back, after
  // which this object holds nothing of use.
  explicit ScopedFreeSpace(FreeSpaceQuery query)
      : m_previous(SetFreeSpaceQuery(std::move(query))) {}
  ~ScopedFreeSpace() { (void)SetFreeSpaceQuery(std::move(m_previous)); }

 private:
  FreeSpaceQuery m_previous;
};

}  // namespace compressed_test
