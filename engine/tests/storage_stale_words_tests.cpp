// A large batch edit stores its new text at once and leaves the records' words
// to the idle turns: every search answers meanwhile as if the word index were
// current, also after a reopen, and the index is sound once the idle work ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "Refloom/IRecordEditor.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/WordIndex.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/query_fixture.h"
#include "engine/tests/storage_fixture.h"
#include "foundation/Common/CStyledString.h"

namespace {

using Ovalith::CBasePtr;
using OZ::Query::RecSet;
using OZ::Store::Fields;
using OZ::Store::RecNo;

// Sets the keywords of every record, or cancels at one of them.
class StaleWordsKeywords : public Ovalith::CBaseObject<Refloom::IRecordEditor> {
 public:
  StaleWordsKeywords(const wchar_t* text, std::int64_t cancelAt = -1)
      : text_(text), cancelAt_(cancelAt) {}
  std::int32_t EditRecord(std::int64_t index, Refloom::IEditableRecord* record) noexcept override {
    if (index == cancelAt_) return kCancel;
    record->SetField(Fields::kKeywords, CStyledString(text_));
    return kWrite;
  }

 private:
  const wchar_t* text_;
  std::int64_t cancelAt_;
};

// Records 1-10 (A) keep their keywords "freshword oldword"; the others (B)
// have "oldword", and the even ones among them "oldword" in the title too.
class StaleWordsTest : public engine_test::EngineLibraryTest {
 protected:
  static constexpr std::size_t kKept = 10;
  static constexpr std::size_t kCount = OZ::Store::WordIndex::kDeferFrom + kKept + 40;

  void SetUp() override {
    EngineLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    attach();
    std::vector<OZ::Store::RecordData> records(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
      const bool kept = i < kKept;
      records[i].refType = 17;
      records[i].setField(
          Fields::kTitle,
          OZ::Store::StyledText(std::wstring(!kept && i % 2 == 0 ? L"Study oldword " : L"Study ") +
                                std::to_wstring(i)));
      records[i].setField(Fields::kKeywords,
                          OZ::Store::StyledText(kept ? L"freshword oldword" : L"oldword"));
    }
    std::vector<RecNo> made;
    ASSERT_TRUE(lib->records().importRecords(records, &made).isOk());
    for (std::size_t i = 0; i < kCount; ++i) {
      (i < kKept ? a : b).push_back(made[i]);
      if (i >= kKept && i % 2 == 0) bEven.push_back(made[i]);
    }
  }

  void attach() {
    auto* database = dynamic_cast<ozcore::CDatabase*>(db.get());
    ASSERT_TRUE(database);
    ASSERT_EQ(database->Store(lib), 0);
  }
  void reopen() {
    ASSERT_EQ(db->Close(), 0);
    db = nullptr;
    ASSERT_EQ(service->OpenDatabase(path().c_str(), 0, db.Out()), 0)
        << ozcore::CEngineCall::LastMessage();
    attach();
  }

  // Every record from the eleventh on, through the batch edit.
  std::int32_t editB(const wchar_t* keywords, std::int64_t cancelAt = -1) {
    CBasePtr<HVServices::IRecordList> all, some;
    EXPECT_EQ(db->GetAllRecords(all.Out()), 0);
    EXPECT_EQ(all->CopyRange(kKept, all->GetCount() - kKept, some.Out()), 0);
    CBasePtr<Refloom::IRecordEditor> editor(new StaleWordsKeywords(keywords, cancelAt));
    std::int64_t written = 0;
    const std::int32_t rc =
        extension->EditRecords(db.get(), some.get(), editor.get(), nullptr, &written);
    if (rc == 0) {
      EXPECT_EQ(written, some->GetCount());
    }
    return rc;
  }

  RecSet search(const std::string& flat) {
    OZ::Query::QueryEvaluator evaluator(*lib, nullptr);
    RecSet found;
    const OZ::Store::Status status = evaluator.run(OZ::Query::test::query(flat),
                                                   OZ::Store::RecordScope::Library, nullptr, found);
    EXPECT_TRUE(status.isOk()) << status.message() << "\n" << flat;
    return found;
  }
  std::int64_t count(const std::string& sql) {
    OZ::Store::SqliteStatement st;
    EXPECT_TRUE(lib->db().prepare(sql, st).isOk()) << sql;
    std::int64_t n = -1;
    EXPECT_TRUE(st.one("count", n).isOk()) << sql;
    return n;
  }
  void idleUntilDone() {
    for (int turns = 0; lib->idleTurn(500); ++turns)
      ASSERT_LT(turns, 1000);
  }
  void expectIndexSound() {
    const OZ::Store::Status status =
        lib->db().exec("INSERT INTO record_fts(record_fts, rank) VALUES('integrity-check', 1)");
    EXPECT_TRUE(status.isOk()) << status.message();
  }

  // What the searches answer once B's keywords are "freshword reviewed".
  void expectAnswersAfterTheEdit(const char* when) {
    const RecSet all = unite(a, b);
    const struct {
      const char* flat;
      RecSet want;
    } cases[] = {
        {"('Any Field' CONTAINS [freshword])", all},            // stale and indexed records
        {"('Keywords' CONTAINS [reviewed])", b},                // new text, field-limited
        {"('Keywords' CONTAINS [oldword])", a},                 // old text no longer finds them
        {"('Any Field' CONTAINS [oldword])", unite(a, bEven)},  // a word another field shares
        {"('Title' CONTAINS [oldword])", bEven},
        {"('Any Field' CONTAINS [eshwo])", all},  // part of a word
        {"('Any Field' CONTAINS [eviewe])", b},
        {"('Keywords' CONTAINS [ldwor])", a},
        {"('Keywords' IS [freshword reviewed])", b},
    };
    for (const auto& c : cases)
      EXPECT_EQ(search(c.flat), c.want) << c.flat << " " << when;
  }
  static RecSet unite(const RecSet& x, const RecSet& y) {
    RecSet out = x;
    out.insert(out.end(), y.begin(), y.end());
    std::sort(out.begin(), out.end());
    return out;
  }

  OZ::Store::Library* lib = nullptr;
  RecSet a, b, bEven;
};

// The records of a large batch are read a slice at a time, with the fields the
// editor asked for on the records before: each record still shows the editor
// its own fields, and those it did not change stay as they were.
TEST_F(StaleWordsTest, EachRecordOfALargeBatchShowsItsOwnFields) {
  class ReadsSome : public Ovalith::CBaseObject<Refloom::IRecordEditor> {
   public:
    std::int32_t EditRecord(std::int64_t index,
                            Refloom::IEditableRecord* record) noexcept override {
      CStyledString title, keywords;
      record->GetField(Fields::kTitle, title);
      if (index % 3 == 0) record->GetField(Fields::kKeywords, keywords);
      seen.push_back(title.text + L"|" + keywords.text);
      if (index % 5 != 0) return kLeave;
      keywords += L" checked";
      record->SetField(Fields::kKeywords, keywords);
      return kWrite;
    }
    std::vector<std::wstring> seen;
  };
  CBasePtr<HVServices::IRecordList> all;
  ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
  CBasePtr<ReadsSome> editor(new ReadsSome);
  std::int64_t written = 0;
  ASSERT_EQ(extension->EditRecords(db.get(), all.get(), editor.get(), nullptr, &written), 0);
  EXPECT_EQ(written, static_cast<std::int64_t>((kCount + 4) / 5));
  ASSERT_EQ(editor->seen.size(), kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    const bool kept = i < kKept;
    const std::wstring keywords = kept ? L"freshword oldword" : L"oldword";
    const std::wstring want = std::wstring(!kept && i % 2 == 0 ? L"Study oldword " : L"Study ") +
                              std::to_wstring(i) + L"|" + (i % 3 == 0 ? keywords : L"");
    ASSERT_EQ(editor->seen[i], want) << i;
    OZ::Store::RecordData stored;
    ASSERT_TRUE(lib->records().read((kept ? a[i] : b[i - kKept]), stored).isOk());
    ASSERT_EQ(stored.field(Fields::kKeywords)->text(),
              i % 5 == 0 ? (i % 3 == 0 ? keywords : std::wstring()) + L" checked" : keywords)
        << i;
  }
}

TEST_F(StaleWordsTest, SearchesAnswerAsIfTheIndexWereCurrentBeforeDuringAndAfterTheIdleWork) {
  ASSERT_EQ(editB(L"freshword reviewed"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM fts_stale"), static_cast<std::int64_t>(b.size()))
      << "the words wait for the idle turns";
  expectAnswersAfterTheEdit("before any idle turn");

  // A slice done (a turn whose time is up at once does one, of the fewest records), then
  // the library closed and opened again: the rest resumes.
  lib->setIdleTurnTime(OZ::Store::Library::IdleClock::duration::zero());
  ASSERT_TRUE(lib->idleTurn(500));
  const auto left = static_cast<std::int64_t>(b.size() - OZ::Store::Library::kFewestIdleRecords);
  EXPECT_EQ(count("SELECT count(*) FROM fts_stale"), left);
  expectAnswersAfterTheEdit("after one slice");
  reopen();
  if (HasFatalFailure()) return;
  EXPECT_EQ(count("SELECT count(*) FROM fts_stale"), left);
  expectAnswersAfterTheEdit("after reopening");

  idleUntilDone();
  EXPECT_EQ(count("SELECT count(*) FROM fts_stale"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM fts_stale_text"), 0);
  expectAnswersAfterTheEdit("after the idle work");
  expectIndexSound();
  EXPECT_EQ(count("SELECT count(*) FROM record_fts WHERE record_fts MATCH 'f7:oldword'"),
            static_cast<std::int64_t>(a.size()));
}

// A record saved alone leaves its words to the next idle turn, so that the
// save never waits for the index to merge its segments: searches answer at
// once as if the index were current, a field no search reads (the rating)
// leaves the words alone, and the idle turn indexes the record again without
// asking for a merge of the whole index.
TEST_F(StaleWordsTest, ARecordSavedAloneIsFoundAtOnceAndItsWordsFollowAtTheIdleTurn) {
  idleUntilDone();
  const RecNo renamed = a[0], retagged = a[1], rated = a[2];
  OZ::Store::RecordData r;
  ASSERT_TRUE(lib->records().read(renamed, r).isOk());
  r.setField(Fields::kTitle, OZ::Store::StyledText(L"Lately renamed"));
  ASSERT_TRUE(lib->records().update(r).isOk());
  ASSERT_TRUE(lib->records()
                  .setField(retagged, Fields::kKeywords, OZ::Store::StyledText(L"otherword"))
                  .isOk());
  ASSERT_TRUE(lib->records().setField(rated, Fields::kRating, OZ::Store::StyledText(L"4")).isOk());
  EXPECT_EQ(count("SELECT count(*) FROM fts_stale"), 2);
  RecSet others = unite(a, b);
  others.erase(std::find(others.begin(), others.end(), renamed));
  RecSet freshA = a;
  freshA.erase(std::find(freshA.begin(), freshA.end(), retagged));
  const auto expectAnswers = [&](const char* when) {
    EXPECT_EQ(search("('Title' CONTAINS [lately])"), RecSet{renamed}) << when;
    EXPECT_EQ(search("('Title' CONTAINS [study])"), others) << when;
    EXPECT_EQ(search("('Keywords' CONTAINS [otherword])"), RecSet{retagged}) << when;
    EXPECT_EQ(search("('Any Field' CONTAINS [freshword])"), freshA) << when;
  };
  expectAnswers("before the idle turn");
  // One turn does the index's part; what it answers also counts the searches' own idle
  // workers, whose step may take long enough on a slow machine to ask for another turn.
  (void)lib->idleTurn(500);
  EXPECT_EQ(count("SELECT count(*) FROM fts_stale"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM fts_stale_text"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM meta WHERE key='fts_merge' AND value=1"), 0);
  expectAnswers("after it");
  expectIndexSound();
  EXPECT_EQ(count("SELECT count(*) FROM record_fts WHERE record_fts MATCH 'f3:lately'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM record_fts WHERE record_fts MATCH 'f7:freshword'"),
            static_cast<std::int64_t>(a.size()) - 1);
}

// Other changes meet stale records before the idle turns do: a later edit of
// another field, a second batch, a deletion for good, a cancelled batch.
TEST_F(StaleWordsTest, StaleRecordsTakeOtherChangesAndTheIndexEndsSound) {
  ASSERT_EQ(editB(L"freshword reviewed"), 0);
  const RecNo renamed = bEven[0], doomed = bEven[1];
  ASSERT_TRUE(
      lib->records().setField(renamed, Fields::kTitle, OZ::Store::StyledText(L"Renamed")).isOk());
  EXPECT_EQ(search("('Title' CONTAINS [renamed])"), RecSet{renamed});
  EXPECT_EQ(search("('Title' CONTAINS [oldword])").size(), bEven.size() - 1);
  ASSERT_TRUE(lib->records().moveToTrash({doomed}).isOk());
  ASSERT_TRUE(lib->records().remove({doomed}).isOk());
  ASSERT_TRUE(lib->records().purgeStep(10).isOk());
  EXPECT_EQ(count("SELECT count(*) FROM record WHERE recno=" + std::to_string(doomed)), 0);

  // A cancelled batch changes nothing, its stale marks included.
  EXPECT_EQ(editB(L"never stored", 2000), HVServices::kErrCancelled);
  EXPECT_EQ(count("SELECT count(*) FROM fts_stale"), static_cast<std::int64_t>(b.size()) - 1);
  EXPECT_TRUE(search("('Any Field' CONTAINS [never])").empty());

  // A second batch over records still stale keeps the words the index holds.
  ASSERT_EQ(editB(L"latest"), 0);
  EXPECT_EQ(search("('Keywords' CONTAINS [reviewed])"), RecSet{});
  EXPECT_EQ(search("('Keywords' CONTAINS [latest])").size(), b.size() - 1);
  idleUntilDone();
  expectIndexSound();
  EXPECT_EQ(search("('Keywords' CONTAINS [latest])").size(), b.size() - 1);
  EXPECT_EQ(search("('Any Field' CONTAINS [renamed])"), RecSet{renamed});
  EXPECT_EQ(count("SELECT count(*) FROM record_fts WHERE record_fts MATCH 'reviewed'"), 0);
}

// A large batch drops the kept sort keys of the records and fields it changed,
// and only those, and leaves the library's triggers as they were, also when
// it is cancelled.
TEST_F(StaleWordsTest, ALargeBatchDropsTheSortKeysOfWhatItChangedAndKeepsItsTriggers) {
  const auto triggers = [&] {
    std::string all;
    OZ::Store::SqliteStatement st;
    EXPECT_TRUE(lib->db()
                    .prepare("SELECT name || ':' || sql FROM sqlite_schema WHERE type='trigger'"
                             " ORDER BY name",
                             st)
                    .isOk());
    EXPECT_TRUE(st.each("read", [&] { all += std::string(st.columnText(0)) + "\n"; }).isOk());
    return all;
  };
  const std::string before = triggers();
  ASSERT_NE(before.find("record_purge_frozen:"), std::string::npos);
  // Keys kept for every record's title and keywords, and for the blocks of
  // 256 records they fall in; the last block holds records of B alone.
  std::string keep = "BEGIN;";
  for (RecNo recno : unite(a, b))
    for (int field : {3, 7})
      keep += " INSERT INTO sort_key(field_id, recno, key) VALUES(" + std::to_string(field) + "," +
              std::to_string(recno) + ",x'01');";
  for (RecNo block = 0; block <= b.back() >> 8; ++block)
    for (int field : {3, 7})
      keep += " INSERT INTO sort_key_block(field_id, block, keys) VALUES(" + std::to_string(field) +
              "," + std::to_string(block) + ",x'01');";
  ASSERT_TRUE(lib->db().exec(keep + " COMMIT;").isOk());
  const std::int64_t blocks = (b.back() >> 8) + 1;

  EXPECT_EQ(editB(L"never stored", 1000), HVServices::kErrCancelled);
  EXPECT_EQ(triggers(), before);
  EXPECT_EQ(count("SELECT count(*) FROM sort_key"), 2 * static_cast<std::int64_t>(kCount));
  EXPECT_EQ(count("SELECT count(*) FROM sort_key_block"), 2 * blocks);

  ASSERT_EQ(editB(L"changed"), 0);
  EXPECT_EQ(triggers(), before);
  EXPECT_EQ(count("SELECT count(*) FROM sort_key"), 2 * static_cast<std::int64_t>(kKept));
  EXPECT_EQ(count("SELECT count(*) FROM sort_key WHERE recno>" + std::to_string(a.back())), 0);
  EXPECT_EQ(count("SELECT count(*) FROM sort_key_block WHERE field_id=3"), blocks);
  EXPECT_EQ(count("SELECT count(*) FROM sort_key_block WHERE field_id=7"), 0);
  reopen();  // the schema is still the one the library is checked against
}

// A library the previous version wrote is upgraded when it opens, and its
// large batch edits leave their words to the idle turns too.
TEST_F(StaleWordsTest, AVersion4LibraryIsUpgradedAndDefersItsWords) {
  ASSERT_EQ(db->Close(), 0);
  db = nullptr;
  OZ::Store::test::takeBackToVersion4(path());
  if (HasFatalFailure()) return;
  ASSERT_EQ(service->OpenDatabase(path().c_str(), 0, db.Out()), 0)
      << ozcore::CEngineCall::LastMessage();
  attach();
  EXPECT_EQ(count("SELECT value FROM meta WHERE key='schema_version'"),
            OZ::Store::Schema::kCurrentVersion);
  ASSERT_EQ(editB(L"freshword reviewed"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM fts_stale"), static_cast<std::int64_t>(b.size()));
  expectAnswersAfterTheEdit("after the upgrade");
  idleUntilDone();
  expectIndexSound();
  expectAnswersAfterTheEdit("after the upgrade and the idle work");
}

}  // namespace
