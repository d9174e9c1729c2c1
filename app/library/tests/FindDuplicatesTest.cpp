// Find Duplicates under a headless library: the set-of-three walk with each choice,
// the differing fields, what goes to the trash, and the automatic group of duplicates.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/LoadEngine.h"
#include "app/library/HeadlessLibrary.h"
#include "app/library/controllers/CFindDuplicatesController.h"
#include "pf/Ref.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using F = HVServices::Fields;

namespace fs = std::filesystem;
using Controller::CFindDuplicatesController;
using Controller::HeadlessLibrary;
using Ovalith::CBasePtr;

// Runs the duplicates walk on a new library for each test, with HeadlessLibrary standing where a
// window would be. script supplies the answers, asked and fields record the questions, and the
// library's own shown and alerts lists record what the user would have seen.
class FindDuplicatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a value that is already set, so the environment can point the
    // tests at other resources.
    setenv("REFLOOM_RESOURCE_DIR", REFLOOM_BINARY_DIR "/Resources", 0);
    // Tests in one process share the loaded engine, so from the second one on the answer is
    // kAlreadyLoaded and must count as success.
    const auto result = Refloom::LoadEngine({});
    ASSERT_TRUE(result == Refloom::EngineLoadResult::kLoaded ||
                result == Refloom::EngineLoadResult::kAlreadyLoaded);
    const std::string path = (dir / "Papers.ozk").string();
    ASSERT_EQ(GetDatabaseService()->CreateDatabase(path.c_str(), 0, db.Out()), 0);
    library = pf::make<HeadlessLibrary>(db);
  }
  void TearDown() override {
    // The headless library was made with this database, so it is let go before the database is
    // closed.
    library = nullptr;
    if (db) (void)db->Close();
  }

  // Adds a reference and answers its title, which names it in the walk.
  void add(const wchar_t* title, const wchar_t* author, const wchar_t* year,
           const wchar_t* volume = L"") {
    CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
    // The numbers are the fields: 3 title, 4 author, 41 year, 12 volume. An omitted volume is
    // written as empty text. A failed ASSERT leaves only this helper; the test that called it
    // carries on.
    for (auto [field, text] : {std::pair{3, title}, {4, author}, {41, year}, {12, volume}}) {
      ASSERT_EQ(record->BeginField(field), 0);
      ASSERT_EQ(record->AddFieldText(field, text, {}), 0);
      ASSERT_EQ(record->EndField(field), 0);
    }
    CBasePtr<HVServices::IString> key;
    ASSERT_EQ(record->Save(0, key.Out()), 0);
  }
  // Answers the volume, not the title: the tests give records one-letter volumes, since titles
  // within a set are alike. "?" stands for a record or field that could not be read and matches
  // none of the expected letters.
  static std::wstring titleAt(HVServices::IRecordList* list, std::int64_t i) {
    CBasePtr<Refloom::IParsedRecord> record;
    CBasePtr<HVServices::IWideString> text;
    if (GetRecordParser()->ParseRecordAt(list, i, record.Out()) != 0 ||
        record->GetFieldText(F::kVolume, text.Out()) != 0)
      return L"?";
    return text->c_str();
  }
  // A failure gives -1, which no expected count equals, so it cannot pass for an empty trash.
  std::int64_t trashCount() {
    CBasePtr<HVServices::IDatabase> trash;
    if (db->GetTrashDatabase(GetDatabaseService(), trash.Out()) != 0) return -1;
    return trash->GetRecordCount();
  }
  // Counts groups by name. The 99 on failure keeps an engine error from looking like "no such
  // group", which is a result the tests expect.
  std::size_t duplicatesGroups() {
    CBasePtr<HVServices::IGroups> groups;
    CBasePtr<HVServices::IStringList> ids;
    if (db->GetGroups(groups.Out()) != 0 ||
        groups->GetGroupIdsByName("Duplicate References", 2, ids.Out()) != 0)
      return 99;
    return ids->size();
  }

  // Answers the dialog from a script; records what it showed.
  void script(std::vector<std::int64_t> answers) {
    // The callback owns a copy of the answers and its own position, hence mutable. Calling script
    // again starts from the first new answer but does not clear asked or fields.
    library->resolveDuplicates = [this, answers, next = std::size_t(0)](
                                     HVServices::IRecordList* pair, const std::wstring& title,
                                     const std::vector<HVServices::FieldID>& differing) mutable {
      asked.push_back(title + L" [" + titleAt(pair, 0) + L"|" + titleAt(pair, 1) + L"]");
      fields.push_back(differing);
      // When the answers run out the walk is cancelled, so one question too many ends the test
      // with a wrong count in asked instead of looping.
      return next < answers.size() ? answers[next++] : CFindDuplicatesController::kCancel;
    };
  }

  pf::test::TestRuntime runtime;
  pf::test::TempDir dir{"find-duplicates"};
  CBasePtr<HVServices::IDatabase> db;
  pf::Ref<HeadlessLibrary> library;
  std::vector<std::wstring> asked;
  std::vector<std::vector<HVServices::FieldID>> fields;
};

TEST_F(FindDuplicatesTest, ASetOfThreeKeepingTheFirstTwiceLeavesOneAndClearsTheGroup) {
  // The volume tells the three apart; blanks and case do not count. The sets come in
  // the order of the sort by the compared fields.
  add(L"Tides", L"Okafor, C.", L"2019", L"a");
  add(L"TIDES", L"Okafor, C", L"2019", L"b");
  add(L"Unique", L"Someone, S.", L"2000", L"u");
  add(L"tides.", L"okafor c", L"2019", L"c");
  ASSERT_TRUE(library->CanFindDuplicates());
  // The sorted set is c, b, a. Keeping the first drops b, then c meets a and a is dropped. c and
  // the unrelated u remain, hence two records in the library and two in the trash.
  script({CFindDuplicatesController::kKeepFirst, CFindDuplicatesController::kKeepFirst});
  library->FindDuplicates();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], L"Comparing reference 1 with reference 2 of 3 [c|b]");
  // The positions are those of the original set, while the total has already shrunk: a is still
  // reference 3, though 2 are left.
  EXPECT_EQ(asked[1], L"Comparing reference 1 with reference 3 of 2 [c|a]");
  // Author, title and volume differ in their text, in the generic type's order; the
  // year does not (the dates of adding may, when the clock ticked in between).
  ASSERT_GE(fields[0].size(), 3u);
  // Taken from the first pair, c and b: "okafor c" against "Okafor, C", "tides." against "TIDES",
  // "c" against "b". Matching as duplicates ignores such differences, but the list of differing
  // fields reports them.
  EXPECT_EQ(std::vector<HVServices::FieldID>(fields[0].begin(), fields[0].begin() + 3),
            (std::vector<HVServices::FieldID>{4, 3, 12}));
  EXPECT_EQ(std::count(fields[0].begin(), fields[0].end(), 41), 0);
  EXPECT_EQ(trashCount(), 2);
  EXPECT_EQ(db->GetRecordCount(), 2);
  EXPECT_EQ(duplicatesGroups(), 0u);
  ASSERT_EQ(library->shown.size(), 2u);
  EXPECT_EQ(library->shown[0].count, 3);  // the duplicates
  EXPECT_EQ(library->shown[1].count, 0);  // nothing left to resolve
}

TEST_F(FindDuplicatesTest, KeepingTheSecondMakesItTheOneComparedNext) {
  add(L"Tides", L"Okafor, C.", L"2019", L"a");
  add(L"Tides", L"Okafor, C.", L"2019", L"b");
  add(L"Tides", L"Okafor, C.", L"2019", L"c");
  // In the first pair b wins over a, so b stays and keeps its position 2 for the next question.
  // Keeping the first then means keeping b, and a and c go to the trash.
  script({CFindDuplicatesController::kKeepSecond, CFindDuplicatesController::kKeepFirst});
  library->FindDuplicates();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], L"Comparing reference 2 with reference 3 of 2 [b|c]");
  EXPECT_EQ(trashCount(), 2);
}

TEST_F(FindDuplicatesTest, SkippingKeepsTheSetAndCancellingStillTrashesWhatWasDiscarded) {
  add(L"Tides", L"Okafor, C.", L"2019", L"a");
  add(L"Tides", L"Okafor, C.", L"2019", L"b");
  add(L"Tides", L"Okafor, C.", L"2019", L"c");
  add(L"Rivers", L"Sato, E.", L"2001", L"d");
  add(L"Rivers", L"Sato, E.", L"2001", L"e");
  add(L"Rivers", L"Sato, E.", L"2001", L"f");
  // Skip the first set, keep the first of the second once, then cancel.
  script({CFindDuplicatesController::kSkip, CFindDuplicatesController::kKeepFirst,
          CFindDuplicatesController::kCancel});
  library->FindDuplicates();
  // One skip disposes of a whole set of three; the second set takes two questions, the last of
  // which is cancelled. Had a skip passed over just one pair, the cancel would have come while
  // still in the first set.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(trashCount(), 1);
  // The group outlives a walk that ended with duplicates unresolved; in the test where the set is
  // cleared, it is gone.
  EXPECT_EQ(duplicatesGroups(), 1u);
  ASSERT_EQ(library->shown.size(), 2u);
  EXPECT_EQ(library->shown[1].count, 5);  // every reference but the one trashed
}

TEST_F(FindDuplicatesTest, NoDuplicatesIsSaidAndTooFewIsDisabled) {
  add(L"One", L"A, A.", L"2001");
  // One reference has nothing to be compared with; the second makes the command available, even
  // though the two turn out to differ.
  EXPECT_FALSE(library->CanFindDuplicates());
  add(L"Two", L"B, B.", L"2002");
  EXPECT_TRUE(library->CanFindDuplicates());
  library->FindDuplicates();
  ASSERT_EQ(library->alerts.size(), 1u);
  EXPECT_EQ(library->alerts[0], L"No duplicate references were found.");
  // With nothing found, the displayed list is not changed: the alert is the whole outcome.
  EXPECT_TRUE(library->shown.empty());
}

TEST_F(FindDuplicatesTest, SetsComeInTheOrderOfTheLibrarysSortLocale) {
  // Å sorts with A in most locales and after Z in Swedish.
  add(L"Fjords", L"Åberg, L.", L"2010", L"p");
  add(L"Fjords", L"Åberg, L.", L"2010", L"q");
  add(L"Fjords", L"Zimmer, K.", L"2010", L"r");
  add(L"Fjords", L"Zimmer, K.", L"2010", L"s");
  auto firstSetAsked = [this] {
    // asked is emptied because script leaves it alone, and index 0 must belong to this run.
    // Skipping both sets discards nothing, so the same four records serve for the next locale.
    asked.clear();
    script({CFindDuplicatesController::kSkip, CFindDuplicatesController::kSkip});
    library->FindDuplicates();
    // Cuts the question down to its bracketed volumes, such as "[p|q]". If no question was asked
    // the result is empty and the comparison fails.
    return asked.empty() ? std::wstring() : asked[0].substr(asked[0].find(L'['));
  };
  struct Case {
    const char* locale;  // of the sort the library keeps; null: none kept
    const wchar_t* first;
  };
  // The case without a locale has to come first, since a sort cached by a later case stays with
  // the library. "de" after "sv" also shows that a new sort replaces the one before.
  for (const Case& c : {Case{nullptr, L"[p|q]"}, Case{"sv", L"[r|s]"}, Case{"de", L"[p|q]"}}) {
    if (c.locale) {
      CBasePtr<HVServices::IRecordList> all;
      ASSERT_EQ(db->GetAllRecords(all.Out()), 0);
      // Field 4 is the author, the field in which the two sets differ, so the locale alone decides
      // whether Åberg or Zimmer leads.
      const std::string xml = std::string("<recordlist_sort><locale id=\"") + c.locale +
                              "\"/><key id=\"4\" ascending=\"true\"/></recordlist_sort>";
      ASSERT_EQ(GetDatabaseExtension()->SortAndCacheRecords(db.get(), xml.c_str(), all.get()), 0);
    }
    EXPECT_EQ(firstSetAsked(), c.first) << (c.locale ? c.locale : "none");
  }
  // Confirms that the repeated walks skipped and discarded nothing; otherwise later cases would
  // have run on fewer records.
  EXPECT_EQ(trashCount(), 0);
}

}  // namespace
