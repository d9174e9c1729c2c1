// A file imported a part at a time (ImportFileInto): every record of a file larger than a
// part, macros and cross-references across parts, and one transaction for the whole
// file, which a cancel or an error after the first part was stored leaves untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "engine/src/groups/GroupStore.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/import/CImporter.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/WordIndex.h"
#include "engine/tests/engine_test_support.h"
#include "pf/test/TempDir.h"

namespace {

using F = HVServices::Fields;

namespace fs = std::filesystem;
namespace T = Refloom::ImportType;
using engine_test::CancellingProgress;
using Ovalith::CBasePtr;

// The records the importer stores at once.
constexpr int kPartRecords = static_cast<int>(ozcore::CImporter::kPartRecords);
// More records than four parts store, and more bytes than one part of BibTeX holds.
constexpr int kRecords = kPartRecords * 4 + 500;

struct Outcome {
  HVServices::HVResult code = 0;
  std::int64_t imported = -1;
  std::int64_t duplicates = 0;
  std::string message;
};

std::wstring fieldText(const OZ::Store::RecordData& record, OZ::Store::FieldId id) {
  const OZ::Store::StyledText* value = record.field(id);
  return value ? value->text() : std::wstring();
}

std::string RisRecords(int count) {
  std::string ris;
  for (int i = 0; i < count; ++i)
    ris += "TY  - JOUR\nAU  - Quillfeather" + std::to_string(i) + ", Odile\nTI  - Tidal notes " +
           std::to_string(i) + "\nPY  - 2001\nER  - \n\n";
  return ris;
}

std::string BibEntries(int first, int count) {
  std::string bib;
  for (int i = first; i < first + count; ++i)
    bib += "@article{e" + std::to_string(i) + ",\n  author = {Marrowby, Tesse and Olund, Pia},\n" +
           "  title = {Salt marsh survey number " + std::to_string(i) +
           " of the northern estuary},\n  journal = {Coastal Ledger},\n  year = {1999}\n}\n\n";
  return bib;
}

class ImportInPartsTest : public engine_test::EngineRequestTest {
 protected:
  void SetUp() override {
    EngineRequestTest::SetUp();
    importer = extensionOf<Refloom::IImporter>(HVServices::ExtensionID::kImporter);
    translation = dynamic_cast<Refloom::IImportTranslation*>(
        request->GetService(HVServices::ServiceID::kImportTranslation));
    ASSERT_TRUE(importer && translation);
    ASSERT_EQ(service->CreateDatabase((dir / "Papers.ozk").string().c_str(), 0, db.Out()), 0)
        << ozcore::CEngineCall::LastMessage();
    OZ::Store::RecordData r;
    r.refType = 17;
    r.setField(F::kTitle, OZ::Store::StyledText(L"Here before the import"));
    ASSERT_TRUE(library().records().create(r).isOk());
  }
  void TearDown() override {
    db = nullptr;
    EngineRequestTest::TearDown();
  }

  OZ::Store::Library& library() {
    OZ::Store::Library* lib = nullptr;
    EXPECT_EQ(dynamic_cast<ozcore::CDatabase*>(db.get())->Store(lib), 0);
    return *lib;
  }

  Outcome import(const fs::path& file, std::int32_t type, std::int32_t duplicates = 0,
                 HVServices::IProgress* progress = nullptr) {
    Outcome out;
    CBasePtr<HVServices::IRecordList> imported;
    CBasePtr<HVServices::IString> message;
    const std::wstring path = file.wstring();
    out.code = importer->ImportFileInto(translation, type, path.c_str(), L"", L"No Translation",
                                        db.get(), duplicates, progress, imported.Out(), nullptr,
                                        nullptr, &out.duplicates, message.Out());
    out.imported = imported ? imported->GetCount() : -1;
    if (message) out.message = message->c_str();
    return out;
  }

  // The library holds only the record it held before, and nothing is left to index.
  void expectUnchanged() {
    EXPECT_EQ(db->GetRecordCount(), 1);
    std::int64_t pending = -1;
    ASSERT_TRUE(library().wordIndex().pendingCount(pending).isOk());
    EXPECT_EQ(pending, 0);
  }

  std::string notes() {
    CBasePtr<HVServices::IString> text;
    EXPECT_EQ(importer->GetNotes(text.Out()), 0);
    return text ? text->c_str() : "";
  }

  pf::test::TempDir dir;
  CBasePtr<HVServices::IDatabase> db;
  Refloom::IImporter* importer = nullptr;
  Refloom::IImportTranslation* translation = nullptr;
};

TEST_F(ImportInPartsTest, EveryRecordOfAFileOfSeveralPartsIsStoredInFileOrder) {
  const fs::path ris = dir.write("many.ris", RisRecords(kRecords));
  const Outcome stored = import(ris, T::kAnyFile);
  ASSERT_EQ(stored.code, 0) << stored.message;
  EXPECT_EQ(stored.imported, kRecords);
  EXPECT_EQ(db->GetRecordCount(), kRecords + 1);
  std::int64_t pending = -1;
  ASSERT_TRUE(library().wordIndex().pendingCount(pending).isOk());
  EXPECT_EQ(pending, 0);
  // The last record of the file is the last stored.
  OZ::Store::RecordData last;
  ASSERT_TRUE(library().records().read(kRecords + 1, last).isOk());
  EXPECT_EQ(fieldText(last, 3), L"Tidal notes " + std::to_wstring(kRecords - 1));
  // The word index of the parts, built beside them all and written at the end, holds
  // the words of every record and of nothing else.
  EXPECT_TRUE(library()
                  .db()
                  .exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)")
                  .isOk());
  for (const int i : {0, kPartRecords, kRecords - 1}) {
    OZ::Store::SqliteStatement found;
    ASSERT_TRUE(
        library().db().prepare("SELECT rowid FROM record_fts WHERE record_fts MATCH ?1", found));
    found.bindText(1, "quillfeather" + std::to_string(i));
    OZ::Store::Status status;
    ASSERT_TRUE(found.next(status, "search")) << i;
    EXPECT_EQ(found.columnInt(0), i + 2);
    EXPECT_FALSE(found.next(status, "search"));
  }

  // The duplicates option is told from the library as it was: importing the file again
  // leaves every record out, part after part.
  const Outcome again = import(ris, T::kRIS, 1);
  ASSERT_EQ(again.code, 0) << again.message;
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, kRecords);
  EXPECT_EQ(db->GetRecordCount(), kRecords + 1);
}

TEST_F(ImportInPartsTest, BibTexMacrosHoldAcrossPartsAndCrossReferencesAreFound) {
  // A macro defined at the top and used at the end, several parts later; an entry in a
  // later part that cannot be read, named by its line in the file.
  const std::string head = "@string{ledger = {Coastal Ledger of the Firth}}\n\n";
  std::string bib = head + BibEntries(0, kRecords);
  const int brokenLine = static_cast<int>(std::count(bib.begin(), bib.end(), '\n')) + 1;
  bib += "@article{broken, title = {Never closed\n\n";
  bib += "@article{last, title = {The last one}, journal = ledger, year = 2004}\n";
  // Seven keys of the first part again, in the last: five named, the rest counted.
  bib += BibEntries(0, 7);
  const Outcome stored = import(dir.write("macros.bib", bib), T::kBibTeX);
  ASSERT_EQ(stored.code, 0) << stored.message;
  EXPECT_EQ(stored.imported, kRecords + 8);
  EXPECT_NE(notes().find("2 more entries have a key an entry before them has"), std::string::npos)
      << notes();
  OZ::Store::RecordData last;
  ASSERT_TRUE(library().records().read(kRecords + 2, last).isOk());
  EXPECT_EQ(fieldText(last, 3), L"The last one");
  EXPECT_NE(notes().find("line " + std::to_string(brokenLine)), std::string::npos) << notes();

  // A child in the first part whose parent is in the last: the file is read whole, and
  // the child takes what it lacks from its parent.
  std::string crossed = "@inproceedings{child, title = {A part of it}, crossref = {parent}}\n\n" +
                        BibEntries(0, kRecords) +
                        "@proceedings{parent, title = {Estuary Proceedings}, year = 1987,\n"
                        "  publisher = {Firthside Press}}\n";
  const Outcome whole = import(dir.write("crossed.bib", crossed), T::kBibTeX);
  ASSERT_EQ(whole.code, 0) << whole.message;
  EXPECT_EQ(whole.imported, kRecords + 2);
  OZ::Store::RecordData child;
  ASSERT_TRUE(library().records().read(kRecords + 10, child).isOk());
  EXPECT_EQ(fieldText(child, 41), L"1987");
  EXPECT_EQ(notes().find("does not hold"), std::string::npos) << notes();
}

// Progress that notes whether it was ever called off the thread that imports: the
// file is read on a thread of its own, and a window's progress is not for that one.
class ThreadNotingProgress : public CancellingProgress {
 public:
  using CancellingProgress::CancellingProgress;
  bool IncrementProgress() noexcept override {
    note();
    return CancellingProgress::IncrementProgress();
  }
  bool UpdateProgress(std::int32_t value) noexcept override {
    note();
    return CancellingProgress::UpdateProgress(value);
  }
  bool CheckProgress() noexcept override {
    note();
    return CancellingProgress::CheckProgress();
  }
  std::atomic<bool> offThread{false};

 private:
  void note() {
    if (std::this_thread::get_id() != importing) offThread = true;
  }
  const std::thread::id importing = std::this_thread::get_id();
};

TEST_F(ImportInPartsTest, ACancelAfterTheFirstPartWasStoredLeavesTheLibraryAsItWas) {
  const fs::path ris = dir.write("many.ris", RisRecords(kRecords));
  // The store steps every hundred records: past the first two parts.
  const int steps = kPartRecords / 100 + 60;
  CBasePtr<ThreadNotingProgress> cancel(new ThreadNotingProgress(steps));
  const Outcome cancelled = import(ris, T::kRIS, 0, cancel.get());
  EXPECT_EQ(cancelled.code, HVServices::kErrCancelled);
  EXPECT_TRUE(cancelled.message.empty()) << cancelled.message;
  EXPECT_GT(cancel->steps, steps);
  EXPECT_EQ(cancel->ended, cancel->begun);
  EXPECT_FALSE(cancel->offThread);
  expectUnchanged();

  // The same file, not cancelled, all of it.
  const Outcome done = import(ris, T::kRIS);
  ASSERT_EQ(done.code, 0) << done.message;
  EXPECT_EQ(done.imported, kRecords);
}

TEST_F(ImportInPartsTest, AFileThatFailsAfterItsFirstPartWasStoredStoresNothing) {
  // A macro bomb in the last part, after a part of the file has been stored.
  std::string bib = BibEntries(0, kRecords) + "@string{s0 = \"lol\"}\n";
  for (int n = 1; n <= 63; ++n)
    bib += "@string{s" + std::to_string(n) + " = s" + std::to_string(n - 1) + " # s" +
           std::to_string(n - 1) + "}\n";
  bib += "@article{k, title = s63}\n";
  const Outcome failed = import(dir.write("bomb.bib", bib), T::kBibTeX);
  EXPECT_NE(failed.code, 0);
  EXPECT_NE(failed.message.find("bomb.bib cannot be imported"), std::string::npos)
      << failed.message;
  expectUnchanged();

  // Storing that fails in the second part, while the reader is on the third: the reader
  // stops, the failure is the one said, and the library is as it was.
  ASSERT_TRUE(library()
                  .db()
                  .exec("CREATE TEMP TRIGGER refuse AFTER INSERT ON record WHEN new.recno > " +
                        std::to_string(kPartRecords + 100) +
                        " BEGIN SELECT RAISE(ABORT, 'the disk went away'); END")
                  .isOk());
  const fs::path ris = dir.write("many.ris", RisRecords(kRecords));
  const Outcome refused = import(ris, T::kRIS);
  EXPECT_NE(refused.code, 0);
  EXPECT_NE(refused.message.find("the disk went away"), std::string::npos) << refused.message;
  ASSERT_TRUE(library().db().exec("DROP TRIGGER temp.refuse").isOk());
  expectUnchanged();

  // Text that cannot be read as references at all says so, and stores nothing.
  const Outcome nothing = import(dir.write("empty.ris", "TY  - JOUR\n"), T::kRIS);
  EXPECT_NE(nothing.code, 0);
  EXPECT_NE(nothing.message.find("No references could be read from empty.ris"), std::string::npos)
      << nothing.message;
  expectUnchanged();
}

// The group an import is asked to fill goes in with its records, in their transaction:
// a failure or a cancel anywhere, its own write's too, leaves the group as it was.
TEST_F(ImportInPartsTest, TheImportedGroupChangesWithTheImportOrNotAtAll) {
  const auto members = [&] {
    OZ::Groups::GroupStore groups(library());
    std::vector<std::int64_t> ids;
    std::vector<OZ::Store::RecNo> out;
    EXPECT_TRUE(groups.idsByName("Imported References", 2, ids).isOk());
    if (ids.size() == 1)
      EXPECT_TRUE(groups.members(ids[0], OZ::Store::RecordScope::Library, out).isOk());
    else
      EXPECT_TRUE(ids.empty());
    return out;
  };
  const auto run = [](OZ::Store::RecNo first, OZ::Store::RecNo last) {
    std::vector<OZ::Store::RecNo> out;
    for (OZ::Store::RecNo r = first; r <= last; ++r)
      out.push_back(r);
    return out;
  };
  const auto askGroup = [&] {
    ASSERT_EQ(importer->SetImportedGroup("Imported References", 1077, 1078), 0);
  };
  const fs::path ris = dir.write("many.ris", RisRecords(kRecords));

  askGroup();
  const Outcome first = import(ris, T::kRIS);
  ASSERT_EQ(first.code, 0) << first.message;
  const std::vector<OZ::Store::RecNo> firstRecords = run(2, kRecords + 1);
  EXPECT_EQ(members(), firstRecords);
  {
    OZ::Groups::GroupStore groups(library());
    std::vector<std::int64_t> ids;
    ASSERT_TRUE(groups.idsByName("Imported References", 2, ids).isOk());
    ASSERT_EQ(ids.size(), 1u);
    for (auto [name, value] : {std::pair{"icon", "1077"}, {"iconLarge", "1078"}}) {
      std::string stored;
      EXPECT_TRUE(groups.property(ids[0], name, stored).isOk()) << name;
      EXPECT_EQ(stored, value) << name;
    }
  }

  // Storing that fails in the second part; a cancel past the first two; the group's own
  // write refused: no record is stored and the group keeps the first import's.
  ASSERT_TRUE(library()
                  .db()
                  .exec("CREATE TEMP TRIGGER refuse AFTER INSERT ON record WHEN new.recno > " +
                        std::to_string(kRecords + kPartRecords + 100) +
                        " BEGIN SELECT RAISE(ABORT, 'the disk went away'); END")
                  .isOk());
  askGroup();
  EXPECT_NE(import(ris, T::kRIS).code, 0);
  ASSERT_TRUE(library().db().exec("DROP TRIGGER temp.refuse").isOk());
  CBasePtr<CancellingProgress> cancel(new CancellingProgress(kPartRecords / 100 + 60));
  askGroup();
  EXPECT_EQ(import(ris, T::kRIS, 0, cancel.get()).code, HVServices::kErrCancelled);
  ASSERT_TRUE(library()
                  .db()
                  .exec("CREATE TEMP TRIGGER refuse BEFORE DELETE ON grp_member"
                        " BEGIN SELECT RAISE(ABORT, 'the group is locked'); END")
                  .isOk());
  askGroup();
  const Outcome refused = import(ris, T::kRIS);
  EXPECT_NE(refused.code, 0);
  EXPECT_NE(refused.message.find("the group is locked"), std::string::npos) << refused.message;
  ASSERT_TRUE(library().db().exec("DROP TRIGGER temp.refuse").isOk());
  EXPECT_EQ(db->GetRecordCount(), kRecords + 1);
  EXPECT_EQ(members(), firstRecords);

  // Asked for one import only: the next leaves the group alone; asked again, the group
  // holds that import's records alone.
  ASSERT_EQ(import(dir.write("few.ris", RisRecords(3)), T::kRIS).code, 0);
  EXPECT_EQ(members(), firstRecords);
  askGroup();
  ASSERT_EQ(import(ris, T::kRIS).code, 0);
  EXPECT_EQ(members(), run(kRecords + 5, 2 * kRecords + 4));
}

}  // namespace
