// The duplicates dialog over a real library: both references shown with their type,
// citation and dates, the differing fields marked, keeping a side saves it, an emptied side
// is not saved, skipping and cancelling change nothing, and the two tables scroll together.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/Window/Dialogs/FindDuplicatesDialogController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/test/NibFault.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TextField.h"

namespace {

using F = HVServices::Fields;

using Ovalith::CBasePtr;
using pf::test::Ask;

// Each test adds two records to a new library, takes the list of both with makePair() and opens a
// dialog on it. The first record added is the left side and stored(0), the second is the right
// side and stored(1).
class FindDuplicatesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    FindDuplicatesDialogController::registerNibs(pf::NibRegistry::shared());
    const auto path = home.path() / "Papers.ozk";
    ASSERT_TRUE(apptest::MakeLibrary(path));
    document = pf::make<LibraryDocument>();
    ASSERT_TRUE(document->readFromFile_ofType(pf::String::literal(path.string()),
                                              LibraryDocument::kTypeName));
    db = document->getDatabase();
    ASSERT_TRUE(db);
  }
  // The list and the database come from the document, so they are released before it is closed.
  // The check on document is needed because GoogleTest calls TearDown even when an assertion in
  // SetUp failed before the document was made.
  void TearDown() override {
    pair = nullptr;
    db = nullptr;
    if (document) document->close();
  }

  // Saves one record straight through the engine's parser, without the dialog or an OZRecord. Each
  // engine call answers 0 when it succeeds. A failed assertion ends only this helper, not the test
  // that called it.
  void add(HVServices::ReferenceTypeID type,
           std::vector<std::pair<HVServices::FieldID, const wchar_t*>> fields) {
    CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
    ASSERT_EQ(record->SetReferenceType(type), 0);
    for (auto [field, text] : fields) {
      ASSERT_EQ(record->BeginField(field), 0);
      ASSERT_EQ(record->AddFieldText(field, text, {}), 0);
      ASSERT_EQ(record->EndField(field), 0);
    }
    CBasePtr<HVServices::IString> key;
    ASSERT_EQ(record->Save(0, key.Out()), 0);
  }
  // Has to come after both calls of add(), since the dialog compares exactly two records and the
  // count is checked here.
  void makePair() {
    ASSERT_EQ(db->GetAllRecords(pair.Out()), 0);
    ASSERT_EQ(pair->GetCount(), 2);
  }
  // The differing fields are given by the test and not worked out from the records: an empty list
  // marks nothing, even for two records whose titles differ.
  pf::Ref<FindDuplicatesDialogController> dialog(std::vector<HVServices::FieldID> differing) {
    auto d = pf::make<FindDuplicatesDialogController>();
    d->init_text_document_list(pair.get(), pf::String(u"Comparing 1 and 2 of 2"), document.get(),
                               differing);
    return d;
  }
  // Fetches a new list on each call, so the result is what the library holds now and not what pair
  // or a dialog's tables hold. The check is an EXPECT because GoogleTest's fatal assertions cannot
  // be used in a function that returns a value.
  OZRecord stored(std::int64_t index) {
    CBasePtr<HVServices::IRecordList> all;
    EXPECT_EQ(db->GetAllRecords(all.Out()), 0);
    OZRecord record;
    LoadXML(all.get(), index, record);
    return record;
  }
  static std::vector<std::string> titles(const OZRefItemTable& table) {
    std::vector<std::string> out;
    for (const auto& row : table.rows())
      out.push_back(row.title.utf8().value_or("?"));
    return out;
  }
  // Gives the row that shows a field, or -1 if the table has none. Callers that index rows() with
  // the result must rule out -1, which would become a huge index when cast.
  static long rowOf(const OZRefItemTable& table, HVServices::FieldID field) {
    for (std::size_t i = 0; i < table.rows().size(); ++i)
      if (table.rows()[i].field == field) return static_cast<long>(i);
    return -1;
  }

  // Members are destroyed from the last to the first, so the folder that holds the library file
  // goes after everything that uses it.
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::Ref<LibraryDocument> document;
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IRecordList> pair;
};

TEST_F(FindDuplicatesDialogTest, BothReferencesAreShownWithWhatDiffersMarked) {
  add(17, {{F::kAuthor, L"Haddad, Rami"},
           {F::kYear, L"2021"},
           {F::kTitle, L"Nitrate in groundwater"},
           {F::kVolume, L"4"}});
  // A type the engine does not know, with a field a journal article would not show empty.
  add(999, {{F::kAuthor, L"Haddad, Rami"},
            {F::kYear, L"2021"},
            {F::kTitle, L"Nitrate in ground water"}});
  makePair();
  auto d = dialog({F::kTitle, F::kVolume});
  agent.expect(Ask::modalWindow(FindDuplicatesDialogController::kNibName))
      .during([&] {
        // A failed assertion in here returns from the lambda only; the dialog is still closed by
        // the click on "Skip" that follows.
        ASSERT_TRUE(d->leftRefItemTable && d->rightRefItemTable);
        const OZRefItemTable& left = *d->leftRefItemTable.get();
        const OZRefItemTable& right = *d->rightRefItemTable.get();
        EXPECT_EQ(d->comparingTextField->stringValue().utf8(), "Comparing 1 and 2 of 2");
        EXPECT_EQ(d->leftRefType->stringValue().utf8(), "Reference type: Journal Article");
        EXPECT_EQ(d->rightReftype->stringValue().utf8(), "Reference type: Generic");
        // Only the beginning is compared, because the date after it depends on when the test runs.
        EXPECT_EQ(d->leftTimeStamp->stringValue().utf8()->rfind("Added: ", 0), 0u);
        EXPECT_NE(d->leftCitationHeader->stringValue().utf8()->find("2021 #"), std::string::npos);

        // The journal article's own labels; the generic type's for the unknown type.
        const long leftTitle = rowOf(left, 3), leftVolume = rowOf(left, 12);
        ASSERT_GE(leftTitle, 0);
        ASSERT_GE(leftVolume, 0);
        EXPECT_EQ(titles(left)[static_cast<std::size_t>(leftVolume)], "Volume");
        // The second record was saved without field 13, yet its row is there: the generic type
        // shows its empty fields too.
        EXPECT_EQ(titles(right)[static_cast<std::size_t>(rowOf(right, 13))], "Secondary Title");
        // Every differing field is marked; the first is selected.
        EXPECT_TRUE(left.rows()[static_cast<std::size_t>(leftTitle)].highlighted);
        EXPECT_TRUE(left.rows()[static_cast<std::size_t>(leftVolume)].highlighted);
        // Field 4 was not in the list passed to dialog(), so its row stays unmarked.
        EXPECT_FALSE(left.rows()[static_cast<std::size_t>(rowOf(left, 4))].highlighted);
        EXPECT_EQ(left.selectedRow(), leftTitle);
        EXPECT_EQ(right.selectedRow(), rowOf(right, 3));

        // Scrolling either side scrolls the other to the same height.
        auto clipOf = [](const OZRefItemTable& table) {
          return table.enclosing<pf::ScrollView>()->contentView();
        };
        // Both directions are tried, and each with two heights. When the right side takes its turn
        // both tables stand at 40, so going to 120 is a real move that the left side has to
        // follow.
        for (const auto& [from, to] : {std::pair{&left, &right}, std::pair{&right, &left}}) {
          for (double y : {120.0, 40.0}) {
            clipOf(*from)->scrollToPoint(pf::Point{0, y});
            EXPECT_EQ(clipOf(*to)->bounds().origin.y, y);
          }
        }
      })
      .click("Skip");
  // The dialog's answer tells its caller what was done: 1 for Skip here, 0 for Cancel below, and 3
  // for Keep Right in the next test.
  EXPECT_EQ(d->doModal(), 1);
  EXPECT_EQ(stored(0).GetField(F::kTitle).text, L"Nitrate in groundwater");
  EXPECT_EQ(stored(1).GetField(F::kTitle).text, L"Nitrate in ground water");

  // Nothing differs: nothing marked, nothing selected.
  auto same = dialog({});
  agent.expect(Ask::modalWindow())
      .during([&] {
        for (const auto& row : same->leftRefItemTable->rows())
          EXPECT_FALSE(row.highlighted);
        // -1 stands for no selected row.
        EXPECT_EQ(same->leftRefItemTable->selectedRow(), -1);
      })
      .click("Cancel");
  EXPECT_EQ(same->doModal(), 0);
}

TEST_F(FindDuplicatesDialogTest, KeepingASideSavesItButAnEmptiedSideIsNotSaved) {
  add(17,
      {{F::kAuthor, L"Okafor, Chidi"}, {F::kYear, L"2012"}, {F::kTitle, L"Rivers of the delta"}});
  add(17, {{F::kAuthor, L"Okafor, C."}, {F::kYear, L"2012"}, {F::kTitle, L"Rivers of the Delta"}});
  makePair();
  auto keep = dialog({F::kAuthor, F::kTitle});
  agent.expect(Ask::modalWindow())
      .during([&] {
        // The edit is made in the table while the dialog is up, so the title checked afterwards
        // can only have come from the table and not from the record as first saved.
        OZRefItemTable& right = *keep->rightRefItemTable.get();
        right.setRowText(rowOf(right, 3), pf::String(u"Rivers of the Niger delta"));
      })
      .click("Keep Right");
  EXPECT_EQ(keep->doModal(), 3);
  // The kept side is saved with its edit under its own record. The other one is neither changed
  // nor removed by the dialog.
  EXPECT_EQ(stored(1).GetField(F::kTitle).text, L"Rivers of the Niger delta");
  EXPECT_EQ(stored(0).GetField(F::kTitle).text, L"Rivers of the delta");

  auto emptied = dialog({F::kAuthor, F::kTitle});
  agent.expect(Ask::modalWindow())
      .during([&] {
        // Every row is emptied, not just the differing ones, since the refusal is for a reference
        // with no text in any field.
        OZRefItemTable& left = *emptied->leftRefItemTable.get();
        for (long i = 0; i < static_cast<long>(left.rows().size()); ++i)
          left.setRowText(i, pf::String());
      })
      .click("Keep Left");
  // Queued after the dialog because it comes up second, in answer to "Keep Left".
  agent.expect(Ask::alert().title("A reference with no text in any field cannot be saved."))
      .click("OK");
  // The refused save gives the same answer as Skip, so the caller is not told that a side was
  // kept, and the stored author and title are still there.
  EXPECT_EQ(emptied->doModal(), 1);
  EXPECT_EQ(stored(0).GetField(F::kAuthor).text, L"Okafor, Chidi");
  EXPECT_EQ(stored(0).GetField(F::kTitle).text, L"Rivers of the delta");
}

TEST_F(FindDuplicatesDialogTest, WithoutItsWindowTheAnswerIsToStop) {
  add(17, {{F::kTitle, L"One"}});
  add(17, {{F::kTitle, L"Two"}});
  makePair();
  // The fault lasts until the end of the test, so the window's nib cannot be loaded when resolve()
  // asks for it.
  pf::test::NibFault fault(FindDuplicatesDialogController::kNibName);
  // No answer is scripted, since no dialog can come up. The result is 0, the same as for Cancel,
  // so a caller going through many pairs stops instead of skipping on without a window.
  EXPECT_EQ(FindDuplicatesDialogController::resolve(document.get(), pair.get(),
                                                    pf::String(u"1 and 2 of 2"), {3}),
            0);
}

}  // namespace
