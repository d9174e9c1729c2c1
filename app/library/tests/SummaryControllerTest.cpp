// Record Summary and Library Summary: when the commands are enabled, the dialog they ask
// for, and the figures the summary window is given.
#include <gtest/gtest.h>

#include "Refloom/ITermList.h"
#include "Refloom/ITermLists.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/ILibrarySettings.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/controllers/CSummaryController.h"
#include "app/library/tests/LibraryControllerTestSupport.h"
#include "pf/TextConversion.h"

namespace {

using namespace libtest;
using HVServices::Fields;

// Drives a summary command the way a user would: the menu command makes the window record a dialog
// and its owner, and the owner is then asked for the settings that the dialog would display. The
// tests compare those texts by their index.
class SummaryController : public LibraryFixture {
 protected:
  // Runs the command and answers the settings its dialog's controller gives for it.
  std::map<std::int64_t, std::wstring> Summary(std::int64_t menuId) {
    std::map<std::int64_t, std::wstring> out;
    // Cleared so that the checks below see only the dialog this command asks for, even when a test
    // has run a command before.
    window->dialogs.clear();
    window->dialogOwners.clear();
    RunMenu(menuId);
    // The dialog carries the same number as the menu command, which is why callers can pass a
    // DialogId here.
    EXPECT_EQ(window->dialogs, std::vector<std::int64_t>{menuId});
    // With no owner to ask, the map stays empty and a caller's at() throws, which fails its test.
    if (window->dialogOwners.size() != 1 || !window->dialogOwners[0]) return out;
    auto* owner = reinterpret_cast<Controller::CBaseController*>(window->dialogOwners[0]);
    Controller::ISettings* settings = nullptr;
    EXPECT_TRUE(owner->GetSettings(menuId, 0, &settings));
    auto* strings = dynamic_cast<Controller::ILibrarySettings*>(settings);
    // An index enters the map only when GetDisplayString accepts it. A missing key therefore means
    // a figure that is not given, which differs from one given as empty text.
    for (std::int64_t i = 0; strings && i <= 16; ++i) {
      std::wstring text;
      if (strings->GetDisplayString(i, text)) out[i] = text;
    }
    EXPECT_FALSE(owner->GetSettings(59, 0, &settings));
    // The strings pointer is another view of this same object, so the release has to follow its
    // last use.
    if (settings) settings->Release();
    return out;
  }
};

TEST_F(SummaryController, RecordSummaryIsForOneSelectedReferenceOutsideOnlineGroups) {
  const std::string a = Add({{Fields::kTitle, L"A"}});
  const std::string b = Add({{Fields::kTitle, L"B"}});
  EXPECT_TRUE(Enabled(Controller::MenuId::kLibrarySummary));
  Select({a, b});
  EXPECT_FALSE(Enabled(Controller::MenuId::kRecordSummary));
  Select({a});
  EXPECT_TRUE(Enabled(Controller::MenuId::kRecordSummary));
  // The selection is still the single reference that enabled the command a moment ago, so the
  // online groups alone turn it off. The library's own summary does not depend on them.
  groups->ShowOnline();
  EXPECT_FALSE(Enabled(Controller::MenuId::kRecordSummary));
  EXPECT_TRUE(Enabled(Controller::MenuId::kLibrarySummary));
}

// In the first row the value ends at the carriage return and keeps the space after the colon, so
// the later "30" is not taken. The rows without a return give bare digits, even from "about 7
// times". No digits or no label gives an empty string.
TEST(SummaryTimesCited, TheValueAfterTheLabel) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"Times Cited: 12\rCited References: 30", L" 12"},
      {L"Note. Times Cited: 12", L"12"},
      {L"Times Cited: about 7 times", L"7"},
      {L"Times Cited: none", L""},
      {L"No count here", L""},
  };
  for (const auto& [notes, value] : cases)
    EXPECT_EQ(CSummaryController::TimesCited(notes), value) << pf::wideToUtf8Replacing(notes);
}

TEST_F(SummaryController, LibrarySummaryCountsRecordsTypesAttachmentsAndFigures) {
  // Six reference types in use, the first used most.
  int n = 0;
  // Type 2 gets 7 references, type 3 gets 6, and so on down to 2 for type 7, making 27. No two
  // counts are equal, so the order by use is settled.
  for (HVServices::ReferenceTypeID type = 2; type <= 7; ++type)
    for (int i = 0; i < 9 - type; ++i, ++n)
      Add({{Fields::kTitle, L"T" + std::to_wstring(n)}}, type);
  // Both extra references are of type 2, already the most used, so the ranking stays and the total
  // becomes 29. Both have an attachment but only the second a figure, hence 2 and 1 below.
  Add({{Fields::kTitle, L"With file"}, {Fields::kFileAttachments, L"ozdata:1/a.pdf"}}, 2);
  Add({{Fields::kTitle, L"With both"},
       {Fields::kFileAttachments, L"ozdata:2/b.pdf"},
       {Fields::kFigure, L"fig.png"}},
      2);
  const auto s = Summary(Controller::DialogId::kLibrarySummary);
  EXPECT_EQ(s.at(0), L"Library.ozk");
  EXPECT_NE(s.at(1).find(L"Library.ozk"), std::wstring::npos);
  EXPECT_EQ(s.at(3), std::to_wstring(n + 2));
  EXPECT_EQ(s.at(5), L"6");
  // Five names, the most used first.
  EXPECT_EQ(s.at(6), L"Artwork, Audiovisual Material, Bill, Book Section, Book");
  EXPECT_EQ(s.at(7), L"2");
  EXPECT_EQ(s.at(8), L"1");
  for (std::int64_t i : {9, 10, 11})
    EXPECT_TRUE(s.count(i)) << i;
  // Indexes from 12 up belong to the summary of a single reference and must be refused here.
  for (std::int64_t i = 12; i <= 16; ++i)
    EXPECT_FALSE(s.count(i)) << i;
}

TEST_F(SummaryController, LibrarySummaryCountsEachTermListByWhatItHolds) {
  // The authors' field linked to a list of the user's, the default authors' list gone:
  // the journals' list comes first and the authors' last.
  Ovalith::CBasePtr<Refloom::ITermLists> lists = GetTermLists(db.get());
  ASSERT_TRUE(lists);
  ASSERT_EQ(lists->CreateTermList(L"Contributors", false, 0), 0);
  Ovalith::CBasePtr<Refloom::ITermList> contributors, journals, keywords;
  ASSERT_EQ(lists->FindTermList(L"Contributors", contributors.Out()), 0);
  ASSERT_EQ(contributors->LinkField(Fields::kAuthor), 0);
  ASSERT_EQ(lists->DeleteTermList(L"Authors"), 0);
  ASSERT_EQ(lists->FindTermList(L"Journals", journals.Out()), 0);
  ASSERT_EQ(lists->FindTermList(L"Keywords", keywords.Out()), 0);
  std::int64_t row = 0;
  // Three names, two journals and four keywords: with different sizes, a count taken from the
  // wrong list shows.
  for (const wchar_t* name : {L"Osei, Ama", L"Varga, Bence", L"Lund, Tove"})
    ASSERT_EQ(contributors->AddTerm(name, &row), 0);
  for (const wchar_t* name : {L"Journal of Tidal Studies", L"Estuary Letters"})
    ASSERT_EQ(journals->AddJournal(name, L"", L"", L"", &row), 0);
  for (const wchar_t* word : {L"kelp", L"salinity", L"dunes", L"herons"})
    ASSERT_EQ(keywords->AddTerm(word, &row), 0);
  Ovalith::CBasePtr<Refloom::ITermList> first;
  ASSERT_EQ(lists->GetTermList(0, first.Out()), 0);
  // Makes sure the lists really are out of their usual order; otherwise the figures below could
  // come out right by position alone.
  ASSERT_TRUE(first->IsJournalList());

  const auto s = Summary(Controller::DialogId::kLibrarySummary);
  // The authors' figure follows the list linked to the author field, whatever its name or place.
  EXPECT_EQ(s.at(9), L"3");
  EXPECT_EQ(s.at(10), L"2");
  EXPECT_EQ(s.at(11), L"4");
}

TEST_F(SummaryController, RecordSummaryOfTheSelectedReference) {
  const std::string a = Add({{Fields::kTitle, L"Cited"}, {Fields::kNotes, L"Times Cited: 12\r"}});
  Select({a});
  const auto s = Summary(Controller::DialogId::kRecordSummary);
  // The space is kept because the note ends in a carriage return, as in the first row of the
  // TimesCited cases.
  EXPECT_EQ(s.at(12), L" 12");
  EXPECT_FALSE(s.at(13).empty());
  EXPECT_FALSE(s.at(14).empty());
  EXPECT_EQ(s.at(15), L"2");
  EXPECT_FALSE(s.count(16));
  // The library's figures, 0 to 11, are refused for a single reference, so the two dialogs share
  // no index.
  for (std::int64_t i = 0; i <= 11; ++i)
    EXPECT_FALSE(s.count(i)) << i;
}

}  // namespace
