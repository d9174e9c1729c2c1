// The review of a found reference update over a real library: which fields each choice
// writes into the reference, what it answers, that skipping, cancelling and the close box
// lose nothing, and which buttons the dialog offers when.
#include <gtest/gtest.h>

#include <map>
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
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/Window/Dialogs/RecordUpdateDialogController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/test/NibFault.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

using F = HVServices::Fields;

using Ovalith::CBasePtr;
using pf::test::Ask;
using ReviewFields = std::map<HVServices::FieldID, std::wstring>;

constexpr HVServices::FieldID kReviewTitle = F::kTitle, kReviewVolume = F::kVolume,
                              kReviewPages = F::kPages, kReviewDoi = F::kDoi;

// The found record (element 0) and the user's reference (element 1): the reference has
// another title and lacks volume, pages and DOI.
const ReviewFields kReviewFound = {{F::kAuthor, L"Brannock, Ilse"},
                                   {F::kYear, L"2019"},
                                   {kReviewTitle, L"Salt marsh carbon burial"},
                                   {kReviewVolume, L"14"},
                                   {kReviewPages, L"233-241"},
                                   {kReviewDoi, L"10.5555/marsh.2019.14"}};
const ReviewFields kReviewReference = {{F::kAuthor, L"Brannock, Ilse"},
                                       {F::kYear, L"2019"},
                                       {kReviewTitle, L"Salt marsh carbon burial rates"}};
// Author and year are the same in both records, so they are left out. The dialog is handed this
// list as it stands; the tests do not compute it from the two records.
const std::vector<HVServices::FieldID> kReviewDiffering = {kReviewTitle, kReviewVolume,
                                                           kReviewPages, kReviewDoi};

// Each test stores a pair of records, scripts the agent, runs the dialog with doModal and then
// reads the reference back from the database, so the expectations are about what was saved and not
// about what the window showed.
class RecordUpdateDialogTest : public ::testing::Test {
 protected:
  // The library is created as a file first and then opened through a document, because the dialog
  // takes a document. A failed ASSERT here ends the setup and keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    RecordUpdateDialogController::registerNibs(pf::NibRegistry::shared());
    const auto path = home.path() / "Marshes.ozk";
    ASSERT_TRUE(apptest::MakeLibrary(path));
    document = pf::make<LibraryDocument>();
    ASSERT_TRUE(document->readFromFile_ofType(pf::String::literal(path.string()),
                                              LibraryDocument::kTypeName));
    db = document->getDatabase();
    ASSERT_TRUE(db);
  }
  // The record list and the database are let go before the document closes. The document may still
  // be null when SetUp stopped early, hence the check.
  void TearDown() override {
    pair = nullptr;
    db = nullptr;
    if (document) document->close();
  }

  // The fields are written in ascending id order, the order of the map. An ASSERT in this helper
  // leaves the helper but not the test, so the count check in makePair is what catches a record
  // that was not saved.
  void add(const ReviewFields& fields) {
    CBasePtr<Refloom::IParsedRecord> record;
    ASSERT_EQ(GetRecordParser()->NewRecord(db.get(), record.Out()), 0);
    // The button test below expects this type to be shown as "Journal Article".
    ASSERT_EQ(record->SetReferenceType(17), 0);
    for (const auto& [field, text] : fields) {
      ASSERT_EQ(record->BeginField(field), 0);
      ASSERT_EQ(record->AddFieldText(field, text.c_str(), {}), 0);
      ASSERT_EQ(record->EndField(field), 0);
    }
    CBasePtr<HVServices::IString> key;
    ASSERT_EQ(record->Save(0, key.Out()), 0);
  }
  // The order of the two calls to add matters: the found record must come first in the list and
  // the reference second, because storedReference reads index 1. The library must be empty
  // beforehand, or the count is not 2.
  void makePair(const ReviewFields& found = kReviewFound,
                const ReviewFields& reference = kReviewReference) {
    add(found);
    add(reference);
    ASSERT_EQ(db->GetAllRecords(pair.Out()), 0);
    ASSERT_EQ(pair->GetCount(), 2);
  }
  // Position and total go in as the user would count them, from 1: dialog(1, 2) is the first of
  // two references and dialog(2, 2) the last.
  pf::Ref<RecordUpdateDialogController> dialog(
      long current, long total, std::vector<HVServices::FieldID> differing = kReviewDiffering) {
    auto d = pf::make<RecordUpdateDialogController>();
    d->init_document_list_current_totalRecords(pair.get(), document.get(), differing, current,
                                               total);
    return d;
  }
  // The stored reference's fields that a review may change.
  ReviewFields storedReference() {
    // A new list is fetched instead of using the pair that the dialog worked on. The checks are
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    CBasePtr<HVServices::IRecordList> all;
    EXPECT_EQ(db->GetAllRecords(all.Out()), 0);
    OZRecord record;
    LoadXML(all.get(), 1, record);
    // Empty fields are left out of the map, so a field that was never written compares equal to
    // one that is stored empty.
    ReviewFields out;
    for (HVServices::FieldID field :
         {F::kAuthor, F::kYear, kReviewTitle, kReviewVolume, kReviewPages, kReviewDoi})
      if (!record.GetField(field).text.empty()) out[field] = record.GetField(field).text;
    return out;
  }
  // Takes the fields by value, so the shared constants stay as they are. A change replaces a field
  // that exists and adds one that does not: with the title and volume given, the reference gets a
  // new title and gains a volume.
  static ReviewFields with(ReviewFields fields, const ReviewFields& changes) {
    for (const auto& [field, text] : changes)
      fields[field] = text;
    return fields;
  }
  // The members are filled by position in the expectations below, so their order must not change.
  // Cancel is not among them.
  struct Buttons {
    bool mergeAll, mergeEmpty, edit, save, skip;
    bool operator==(const Buttons&) const = default;
  };
  // The dialog refers to its buttons weakly, so this is called from inside the modal run, while
  // the window exists.
  static Buttons buttons(const RecordUpdateDialogController& d) {
    return {d.mergeAllButton->isEnabled(), d.mergeEmptyButton->isEnabled(),
            d.editReferenceButton->isEnabled(), d.saveUpdatesButton->isEnabled(),
            d.skipButton->isEnabled()};
  }

  // The members are destroyed from the bottom up: the engine objects and the document go first,
  // then the agent and the runtime, and the home folder last.
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  pf::Ref<LibraryDocument> document;
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IRecordList> pair;
};

// The answers in the table are 7 and 8 when a merge ends the dialog at once, for all fields and
// for empty fields, 3 after Save Updates, 4 after Cancel and 1 after Skip.
TEST_F(RecordUpdateDialogTest, EachChoiceWritesItsFieldsAndAnswersItsCode) {
  const ReviewFields all = with(kReviewReference, {{kReviewTitle, L"Salt marsh carbon burial"},
                                                   {kReviewVolume, L"14"},
                                                   {kReviewPages, L"233-241"},
                                                   {kReviewDoi, L"10.5555/marsh.2019.14"}});
  // The user's own title, with "rates" at the end, stays, since that field is not empty in the
  // reference. Volume, pages and DOI are filled in.
  const ReviewFields emptyOnly = with(
      kReviewReference,
      {{kReviewVolume, L"14"}, {kReviewPages, L"233-241"}, {kReviewDoi, L"10.5555/marsh.2019.14"}});
  struct Case {
    const char* name;
    long current, total;
    std::vector<const char*> clicks;  // buttons of the dialog, in order
    const char* forAllRemaining;      // the answer to the question, or none asked
    std::int64_t answer;
    ReviewFields stored;
  };
  // The question comes up only while references remain: 2 of 2 and 1 of 1 expect none, 1 of 3 and
  // 2 of 3 do. "Yes" ends the dialog with the merge saved; "No" keeps it open with the merge
  // unsaved, so a second click decides, and Cancel or Skip then leaves the stored reference
  // unchanged.
  const Case cases[] = {
      {"all fields, last reference", 2, 2, {"Update All ReviewFields"}, nullptr, 7, all},
      {"empty fields, last reference", 1, 1, {"Update Empty ReviewFields"}, nullptr, 8, emptyOnly},
      {"all fields for all remaining", 1, 3, {"Update All ReviewFields"}, "Yes", 7, all},
      {"empty fields for all remaining", 1, 3, {"Update Empty ReviewFields"}, "Yes", 8, emptyOnly},
      {"all fields reviewed, then saved",
       1,
       3,
       {"Update All ReviewFields", "Save Updates"},
       "No",
       3,
       all},
      {"empty fields reviewed, then saved",
       2,
       3,
       {"Update Empty ReviewFields", "Save Updates"},
       "No",
       3,
       emptyOnly},
      {"merged, then cancelled",
       1,
       3,
       {"Update All ReviewFields", "Cancel"},
       "No",
       4,
       kReviewReference},
      {"merged, then skipped",
       1,
       3,
       {"Update All ReviewFields", "Skip"},
       "No",
       1,
       kReviewReference},
      {"skipped", 1, 3, {"Skip"}, nullptr, 1, kReviewReference},
      {"cancelled", 3, 3, {"Cancel"}, nullptr, 4, kReviewReference},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // From the second case on, the records of the previous case are removed, so that makePair
    // again finds two records and the reference is again at index 1.
    if (pair) {
      ASSERT_EQ(db->DeleteRecords(pair.get(), 0, false), 0);
    }
    pair = nullptr;
    makePair();
    auto d = dialog(c.current, c.total);
    // This only registers the script. It runs when doModal below brings up the window.
    agent.expect(Ask::modalWindow(RecordUpdateDialogController::kNibName)).during([&] {
      // The map holds the addresses of the weak references and not the buttons, so a button is
      // looked up at the moment of its click.
      const std::map<std::string, pf::Weak<pf::Button>*> byTitle = {
          {"Update All ReviewFields", &d->mergeAllButton},
          {"Update Empty ReviewFields", &d->mergeEmptyButton},
          {"Save Updates", &d->saveUpdatesButton},
          {"Skip", &d->skipButton},
          {"Cancel", &d->cancelButton}};
      bool asked = false;
      for (const char* click : c.clicks) {
        pf::Button* button = byTitle.at(click)->get();
        ASSERT_TRUE(button);
        // For the second click this also shows that the merge had its effect: Save Updates starts
        // disabled and must be enabled by now.
        EXPECT_TRUE(button->isEnabled()) << click;
        // The reply has to be registered before the click that brings up the question. Later
        // clicks in the same case, such as Save Updates, are expected to ask nothing.
        if (c.forAllRemaining && !asked) {
          agent
              .expect(Ask::alert().message(
                  "Would you like to do this for all remaining references with updates?"))
              .click(c.forAllRemaining);
          asked = true;
        }
        button->performClick(nullptr);
      }
    });
    EXPECT_EQ(d->doModal(), c.answer);
    EXPECT_EQ(storedReference(), c.stored);
  }
}

TEST_F(RecordUpdateDialogTest, TheButtonsFollowTheReferenceSide) {
  makePair();
  // Not the last reference: everything but Save Updates; the reference lacks some fields.
  auto d = dialog(1, 2);
  agent.expect(Ask::modalWindow(RecordUpdateDialogController::kNibName)).during([&] {
    // The citation ends in #2, the record added second, so the title names the user's reference
    // and not the found one.
    EXPECT_EQ(d->window()->title().utf8().value_or(""),
              "Review Available Updates for Reference 1 of 2 Selected - [Brannock, 2019 #2]");
    EXPECT_EQ(d->refTypeTextField->stringValue().utf8(), "Reference Type: Journal Article");
    EXPECT_TRUE(d->leftRefItemTable->readOnly());
    EXPECT_TRUE(d->rightRefItemTable->readOnly());
    EXPECT_EQ(buttons(*d), (Buttons{true, true, true, false, true}));
    // Edit Reference: the merges go, Save Updates comes with the first change.
    d->editReferenceButton->performClick(nullptr);
    EXPECT_FALSE(d->rightRefItemTable->readOnly());
    // Opening the reference for editing changes nothing yet, so Save Updates is still off. Skip
    // remains available.
    EXPECT_EQ(buttons(*d), (Buttons{false, false, false, false, true}));
    OZRefItemTable& right = *d->rightRefItemTable.get();
    // The typed pages end in 240 where the found record has 241, so the stored text can only come
    // from this edit and not from a merge.
    right.setRowText(right.RowIDforFieldID(kReviewPages), pf::String(u"233-240"));
    EXPECT_EQ(buttons(*d), (Buttons{false, false, false, true, true}));
    d->saveUpdatesButton->performClick(nullptr);
  });
  EXPECT_EQ(d->doModal(), 3);
  // Title, volume and DOI are as before: saving a manual edit does not bring in the other
  // differences.
  EXPECT_EQ(storedReference(), with(kReviewReference, {{kReviewPages, L"233-240"}}));

  // The last reference cannot be skipped; with no differing field empty in the reference,
  // Update Empty ReviewFields is off from the start. The close box cancels the run.
  auto last = dialog(2, 2, {kReviewTitle});
  agent.expect(Ask::modalWindow(RecordUpdateDialogController::kNibName)).during([&] {
    // The title differs but is filled in on both sides, so there is something for a full merge and
    // nothing for a merge of empty fields.
    EXPECT_EQ(buttons(*last), (Buttons{true, false, true, false, false}));
    last->window()->performClose(nullptr);
  });
  EXPECT_EQ(last->doModal(), 4);
  // The pages from the first dialog are still there, since both dialogs ran over the same stored
  // records.
  EXPECT_EQ(storedReference(), with(kReviewReference, {{kReviewPages, L"233-240"}}));
}

TEST_F(RecordUpdateDialogTest,
       TheWindowAnswersTheReviewRequestAndWithoutItsWindowTheReferenceIsSkipped) {
  makePair();
  const std::vector<HVServices::FieldID> differing = kReviewDiffering;
  // The message is given pointers to the list and the vector, and both live until the end of the
  // test.
  Controller::RecordUpdateMsg request{pair.get(), &differing, 1, 1};
  HVServices::ParameterVector params = request.Pack();
  auto back = Controller::RecordUpdateMsg::Unpack(&params);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->current, 1);
  EXPECT_EQ(back->total, 1);
  // The fault lasts until the end of the test. The agent has no modal window to expect, so review
  // must return by itself.
  pf::test::NibFault fault(RecordUpdateDialogController::kNibName);
  // The answer is 0, which differs from the 1 that the Skip button gives.
  EXPECT_EQ(RecordUpdateDialogController::review(document.get(), pair.get(), differing, 1, 1), 0);
  EXPECT_EQ(storedReference(), kReviewReference);
}

}  // namespace
