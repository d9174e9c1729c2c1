// The search controller over a real library: each search option gives the set the
// engine's own query gives combined with the shown list; omitting everything and a failed
// add keep the shown list; the last search runs again; a smart group is asked for.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ovalith/CBaseObject.h"
#include "Refloom/IRecordListExtension.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/IGroupSettings.h"
#include "app/search/CSearchController.h"
#include "app/search/tests/SearchLibrary.h"
#include "app/search/tests/TabController.h"
#include "app/testsupport/core/StubController.h"
#include "pf/test/TestRuntime.h"

namespace {

using Common::SearchSpec;
using Common::SearchTerm;
using Ovalith::CBasePtr;
using searchtest::TabController;

// A shown list whose keys cannot be read: every combination with it fails.
class UnreadableList : public HVServices::IRecordList {
 public:
  // The count starts at 0, so the first CBasePtr that holds the list brings it to 1.
  std::int64_t AddRef() noexcept override { return ++m_count; }
  // The new count is kept in a local because the member no longer exists once the object has
  // deleted itself.
  std::int64_t Release() noexcept override {
    const std::int64_t count = --m_count;
    if (count == 0) delete this;
    return count;
  }
  // One record is claimed so that the list does not pass for empty; reading its key then fails,
  // which is the error the add has to handle.
  std::int64_t GetCount() noexcept override { return 1; }
  HVServices::HVResult GetRecordKey(std::int64_t, HVServices::IString**) noexcept override {
    return HVServices::kErrGeneric;
  }
  HVServices::HVResult GetRecordDatabase(const char*, HVServices::IDatabase**) noexcept override {
    return HVServices::kErrGeneric;
  }
  // The calls that change the list report success and do nothing; only those that hand something
  // out fail. A combination is therefore stopped by reading from this list, not by writing to it.
  HVServices::HVResult SortRecords(const char*) noexcept override { return 0; }
  HVServices::HVResult AddRecordKey(const char*) noexcept override { return 0; }
  HVServices::HVResult CopyRange(std::int64_t, std::int64_t,
                                 HVServices::IRecordList**) noexcept override {
    return HVServices::kErrGeneric;
  }
  HVServices::HVResult RemoveAll() noexcept override { return 0; }
  HVServices::HVResult AppendList(IRecordList*) noexcept override { return 0; }
  HVServices::HVResult Union(IRecordList*) noexcept override { return 0; }
  HVServices::HVResult Copy(IRecordList**) noexcept override { return HVServices::kErrGeneric; }
  HVServices::HVResult Intersect(IRecordList*) noexcept override { return 0; }
  HVServices::HVResult Difference(IRecordList*) noexcept override { return 0; }
  HVServices::HVResult RemoveList(IRecordList*) noexcept override { return 0; }
  HVServices::HVResult RemoveRecordKey(const char*) noexcept override { return 0; }

 private:
  std::int64_t m_count = 0;
};

SearchTerm criterion(std::int32_t op, const std::wstring& field, const std::wstring& value) {
  SearchTerm t;
  t.booleanOp = op;
  // Number and name are set together so that they agree: 20001 is Or, 20002 is Not, and anything
  // else, such as the 20003 used by the tests, is And.
  t.booleanName = op == 20001 ? L"Or" : op == 20002 ? L"Not" : L"And";
  t.fieldName = field;
  t.value = value;
  return t;
}

SearchSpec titled(const std::wstring& word, std::int32_t action) {
  SearchSpec spec;
  spec.terms.push_back(criterion(20003, L"Title", word));
  spec.action = action;
  return spec;
}

class SearchOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In these titles "birds" finds a, c and e, "island" a and b, "lizards" b and "stones" d; the
    // author Brandt is on a and e. The expected sets in the tests follow from this, so changing a
    // row can change them.
    ASSERT_TRUE(library.Open({{"a", L"Brandt, Ilse", L"Island birds", L"2001"},
                              {"b", L"Okafor, Ben", L"Island lizards", L"2003"},
                              {"c", L"Smith, Jo", L"Coastal birds", L"2005"},
                              {"d", L"Varga, Eszter", L"Kidney stones", L"2007"},
                              {"e", L"Brandt, Ilse", L"Desert birds", L"2009"}}));
    tab.database = library.db();
  }
  std::vector<std::string> shown() { return library.NamesOf(tab.showing.get()); }
  bool run(const SearchSpec& spec) {
    // The search's own result list is dropped; the tests read what the tab ends up showing, which
    // is what the user would see.
    CBasePtr<HVServices::IRecordList> output;
    return tab.SearchLocal(spec, true, library.db(), tab.showing.get(), output);
  }

  // Destroyed in reverse order: the tab lets go of its lists and database before the library goes,
  // and the runtime is last.
  pf::test::TestRuntime runtime;
  searchtest::SearchLibrary library;
  TabController tab;
};

TEST_F(SearchOptionsTest, EachOptionCombinesTheEnginesSetWithTheShownList) {
  struct Case {
    std::vector<std::string> showing;
    std::wstring word;
    std::int32_t action;
    std::vector<std::string> expected;
  };
  // The last row traced: a, b, c and d are shown and the engine finds a, c and e. Taking those
  // away leaves b and d; e is found but was not shown, so it changes nothing.
  const Case cases[] = {
      {{"d"}, L"birds", SearchSpec::kSearchWholeLibrary, {"a", "c", "e"}},
      {{"d"}, L"island", SearchSpec::kAddToShowing, {"a", "b", "d"}},
      {{"a", "b", "d"}, L"birds", SearchSpec::kSearchShowing, {"a"}},
      {{"a", "b", "c", "d"}, L"birds", SearchSpec::kOmitFromShowing, {"b", "d"}},
  };
  for (const Case& c : cases) {
    tab.showing = library.ListOf(c.showing);
    const SearchSpec spec = titled(c.word, c.action);
    ASSERT_TRUE(run(spec)) << c.action;
    // The engine's own answer, combined by hand.
    const std::vector<std::string> engine = library.EngineFinds(spec);
    std::vector<std::string> expected;
    // Walking the names from a to e puts the hand-made set in the same order as the literal lists,
    // so a plain vector comparison works.
    for (const char* name : {"a", "b", "c", "d", "e"}) {
      const bool found = std::find(engine.begin(), engine.end(), name) != engine.end();
      const bool was = std::find(c.showing.begin(), c.showing.end(), name) != c.showing.end();
      // Actions 0 to 3 are the four options in the order of the cases: replace, union,
      // intersection and difference.
      const bool in = c.action == 0   ? found
                      : c.action == 1 ? found || was
                      : c.action == 2 ? found && was
                                      : was && !found;
      if (in) expected.push_back(name);
    }
    // The literal list is checked against the hand-made set first: a failure here points to the
    // test data or the engine's query, a failure on the next line to the controller.
    EXPECT_EQ(expected, c.expected) << c.action;
    EXPECT_EQ(shown(), c.expected) << c.action;
    EXPECT_EQ(tab.shownTitle, L"Searching ");
    EXPECT_EQ(tab.LastSearchKind(), CSearchController::kLocalSearchKind);
  }
  EXPECT_TRUE(tab.said.empty());
}

TEST_F(SearchOptionsTest, OmittingEverythingOrFindingNothingSaysSoAndKeepsTheList) {
  tab.showing = library.ListOf({"a", "c"});
  // Both shown records have "birds" in the title, so the omission would leave nothing. The list is
  // kept and string 138 is shown, not the 145 of a search without a result.
  EXPECT_FALSE(run(titled(L"birds", SearchSpec::kOmitFromShowing)));
  EXPECT_EQ(shown(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(tab.said, std::vector<std::wstring>{L"string 138"});
  tab.said.clear();
  // "stones" finds only d, which is not shown, so the intersection is empty; "volcano" is in no
  // title. Both end with the same message.
  EXPECT_FALSE(run(titled(L"stones", SearchSpec::kSearchShowing)));
  EXPECT_FALSE(run(titled(L"volcano", SearchSpec::kSearchWholeLibrary)));
  EXPECT_EQ(shown(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(tab.said, (std::vector<std::wstring>{L"string 145", L"string 145"}));
  EXPECT_TRUE(tab.messages.empty());
  // None of the three failed searches counts as the last one, so there is nothing to run again.
  EXPECT_FALSE(tab.HasExecutedSearch());
}

TEST_F(SearchOptionsTest, AFailedAddReportsTheErrorAndKeepsTheShownList) {
  CBasePtr<HVServices::IRecordList> foreign(new UnreadableList());
  tab.showing = foreign;
  EXPECT_FALSE(run(titled(L"island", SearchSpec::kAddToShowing)));
  // Compared by address and not by contents: the same list object must still be shown, not an
  // equal copy.
  EXPECT_EQ(tab.showing.get(), foreign.get());
  ASSERT_EQ(tab.said.size(), 1u);
  EXPECT_EQ(tab.said[0].rfind(L"error: ", 0), 0u);
  EXPECT_TRUE(tab.messages.empty());
}

TEST_F(SearchOptionsTest, AGroupLimitsTheWholeSearchAndTheLibraryDoesNot) {
  tab.showing = library.ListOf({"a", "b", "c", "d", "e"});
  // A group's tab: the group controller answers with its records.
  tab.displayedGroup = Controller::ParameterVector{3, 7, 0};
  tab.groupRecords = library.ListOf({"b", "c", "d"});
  EXPECT_TRUE(tab.OnGroupDisplayed("group-7", L"Field work", false));
  EXPECT_EQ(tab.GetSearchOptionsMode(), Controller::kGroupOptions);
  // The action asks for the whole library, yet the group bounds it: "birds" finds a, c and e, the
  // group holds b, c and d, and only c is in both. The five records shown before play no part.
  ASSERT_TRUE(run(titled(L"birds", SearchSpec::kSearchWholeLibrary)));
  EXPECT_EQ(shown(), std::vector<std::string>{"c"});
  EXPECT_EQ(tab.shownTitle, L"Searching Field work");
  // A group set.
  tab.displayedGroup = Controller::ParameterVector{3, -1, 0};
  tab.OnGroupDisplayed("set-1", L"Fieldwork sets", false);
  EXPECT_EQ(tab.GetSearchOptionsMode(), Controller::kGroupSetOptions);
  // The library: the whole result.
  tab.displayedGroup = Controller::ParameterVector{2, 0, 0};
  tab.OnGroupDisplayed("all", L"All References", false);
  EXPECT_EQ(tab.GetSearchOptionsMode(), Controller::kLibraryOptions);
  // Displaying another row forgets the search that was run in the earlier one.
  EXPECT_FALSE(tab.HasExecutedSearch());
  // The tab could still answer with b, c and d as group records, but for the library row they do
  // not limit the result: a and e are back.
  ASSERT_TRUE(run(titled(L"birds", SearchSpec::kSearchWholeLibrary)));
  EXPECT_EQ(shown(), (std::vector<std::string>{"a", "c", "e"}));
}

TEST_F(SearchOptionsTest, TheModeOfEachKindOfGroup) {
  struct Case {
    std::int64_t subPart;
    std::int32_t type;
    std::wstring name;
    std::int32_t mode;
  };
  // In these rows a sub-part of -1 gives 4, and 0 or -4 gives 0. With sub-part 5 the type counts:
  // 2, 3, 4, 5 and 8 give 1, 7 and 0 give 0, and 6 gives 3 unless the name is "more...".
  const Case cases[] = {{-1, 3, L"x", 4},      {0, 2, L"x", 0}, {-4, 2, L"x", 0},
                        {5, 2, L"x", 1},       {5, 3, L"x", 1}, {5, 4, L"x", 1},
                        {5, 5, L"x", 1},       {5, 8, L"x", 1}, {5, 6, L"PubSource", 3},
                        {5, 6, L"more...", 0}, {5, 7, L"x", 0}, {5, 0, L"x", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(CSearchController::OptionsModeForGroup(c.subPart, c.type, c.name), c.mode)
        << c.subPart << " " << c.type;
}

TEST_F(SearchOptionsTest, TheLastSearchRunsAgainAndClearingForgetsIt) {
  tab.showing = library.ListOf({"a", "b", "c", "d", "e"});
  SearchSpec spec;
  // "brandt" as author gives a and e, and the Or adds b through "lizards".
  spec.terms = {criterion(20003, L"Author", L"brandt"), criterion(20001, L"Title", L"lizards")};
  ASSERT_TRUE(run(spec));
  EXPECT_EQ(shown(), (std::vector<std::string>{"a", "b", "e"}));
  // The shown list is replaced so that only a real second search can bring back a, b and e.
  tab.showing = library.ListOf({"d"});
  std::vector<std::wstring> words;
  tab.RedoLocalSearch(library.db(), tab.showing.get(), words);
  EXPECT_EQ(shown(), (std::vector<std::string>{"a", "b", "e"}));
  EXPECT_TRUE(words.empty());

  tab.ClearSearch();
  EXPECT_FALSE(tab.HasExecutedSearch());
  EXPECT_EQ(tab.LastSearchKind(), CSearchController::kNoSearch);
  EXPECT_EQ(tab.relayed, std::vector<std::int64_t>{Controller::WindowMsg::kDisplayCurrentGroup});
  // With the search forgotten, the redo has nothing to run and leaves d in place.
  tab.showing = library.ListOf({"d"});
  tab.RedoLocalSearch(library.db(), tab.showing.get(), words);
  EXPECT_EQ(shown(), std::vector<std::string>{"d"});
}

TEST_F(SearchOptionsTest, ASearchBecomesASmartGroupOfTheWholeLibrary) {
  SearchSpec spec = titled(L"birds", SearchSpec::kOmitFromShowing);
  EXPECT_TRUE(tab.ConvertToSmartGroup(spec));
  ASSERT_TRUE(tab.smartGroupSpec);
  EXPECT_EQ(tab.smartGroupName, L"string 139");
  // Either failure code in the answer makes the conversion return false, although the same spec
  // was accepted above.
  for (const std::int64_t failed :
       {CSearchController::kSmartGroupFailed, CSearchController::kSmartGroupError}) {
    tab.smartGroupAnswer = failed;
    EXPECT_FALSE(tab.ConvertToSmartGroup(spec)) << failed;
  }
}

TEST_F(SearchOptionsTest, TheVocabularyAndRulesPassThrough) {
  SearchSpec spec;
  EXPECT_FALSE(tab.ValidateSearchSpec(spec));
  spec.terms.push_back(criterion(20003, L"Title", L""));
  spec.terms[0].comparison = 20006;
  EXPECT_TRUE(tab.ValidateSearchSpec(spec));
  // The only term may not be removed, which would leave the kind of empty spec that was refused
  // above.
  EXPECT_FALSE(tab.CanRemoveTerm(spec));
  EXPECT_TRUE(tab.ValidateOperation(Controller::kSaveCriteriaOperation));
  EXPECT_FALSE(tab.ValidateOperation(Controller::kPauseResumeOperation));
  EXPECT_EQ(tab.GetPanelTitle(), L"");
  tab.OnGroupRenamed("", L"My Library");
  EXPECT_EQ(tab.GetPanelTitle(), L"My Library");

  Controller::ISettings* settings = nullptr;
  ASSERT_TRUE(tab.GetSettings(12, 34, &settings));
  std::int64_t part = 0, sub = 0;
  EXPECT_TRUE(settings->GetPartCodes(part, sub));
  EXPECT_EQ(part, 12);
  EXPECT_EQ(sub, 34);
  EXPECT_EQ(settings->GetResourceID(0, -1), -1);
  // GetSettings hands out the object with a reference that belongs to the caller.
  settings->Release();
}

}  // namespace

namespace {

// The settings a group controller reports for one row: its group type and small icon.
class RowSettings : public Controller::IGroupSettings {
 public:
  RowSettings(std::int64_t type, std::int64_t icon) : m_type(type), m_icon(icon) {}
  bool GetLabel(std::wstring&) noexcept override { return false; }
  bool GetDimensions(std::int64_t&, std::int64_t&) noexcept override { return false; }
  bool GetPartCodes(std::int64_t&, std::int64_t&) noexcept override { return false; }
  // An icon number is given only for kind 0 with a nonzero `small`; any other question gets -1,
  // the value that also stands for a row without an icon.
  std::int64_t GetResourceID(std::int64_t kind, std::int64_t small) noexcept override {
    return kind == 0 && small != 0 ? m_icon : -1;
  }
  bool GetDisplayString(std::int64_t, std::wstring&) noexcept override { return false; }
  bool IsBolded() noexcept override { return false; }
  bool IsCollapsed() noexcept override { return false; }
  bool IsHidden() noexcept override { return false; }
  bool IsHierarchical() noexcept override { return false; }
  std::int32_t GetCount() noexcept override { return -1; }
  std::int64_t GetIndent() noexcept override { return 0; }
  bool GetID(std::string&) noexcept override { return false; }
  bool HasIcon() noexcept override { return m_icon != -1; }
  std::int64_t GetType() noexcept override { return m_type; }
  bool IsRenameTarget() noexcept override { return false; }
  bool GetIconFileType(std::wstring&) noexcept override { return false; }
  bool HasSeparator(bool&) noexcept override { return false; }
  bool GetHotSpotImage(std::wstring&) noexcept override { return false; }
  bool HasHotSpot() noexcept override { return false; }
  std::int32_t GetGroupSetGroupCount() noexcept override { return 0; }

 private:
  std::int64_t m_type;
  std::int64_t m_icon;
};

// The group controller that answers for the shown group: the settings of a row, counted.
class GroupsWithSettings : public apptest::StubController<> {
 public:
  std::int64_t type = 0;
  std::int64_t icon = -1;
  std::vector<std::pair<std::int64_t, std::int64_t>> asked;
  bool GetSettings(std::int64_t part, std::int64_t subPart,
                   Controller::ISettings** settings) override {
    asked.emplace_back(part, subPart);
    // CBaseObject supplies the reference counting that RowSettings itself lacks; the AddRef that
    // follows is the reference handed to the caller.
    auto* made = new Ovalith::CBaseObject<RowSettings>(type, icon);
    made->AddRef();
    *settings = made;
    return true;
  }
};

TEST_F(SearchOptionsTest, TheShownGroupsSettingsGiveItsKindAndWhetherItIsShared) {
  struct Case {
    const char* what;
    std::int64_t group;
    std::int64_t type;
    std::int64_t icon;
    std::int32_t mode;
    bool shared;
  };
  // Sharing and mode are separate answers: the shared rows are those with the shared icon, and the
  // last one is a set and shared at once, while sub-part and type give the mode.
  const Case cases[] = {
      {"a group the user shares", 7, 3, CSearchController::kSharedGroupIcon,
       Controller::kGroupOptions, true},
      {"a smart group", 8, 4, 1058, Controller::kGroupOptions, false},
      {"the library's own group", 0, 2, -1, Controller::kLibraryOptions, false},
      {"another group of the library's set", 5, 2, -1, Controller::kGroupOptions, false},
      // The codes alone would make this a group; its settings say otherwise.
      {"a row of a kind searched as the library", 9, 7, -1, Controller::kLibraryOptions, false},
      {"a set", -1, 3, CSearchController::kSharedGroupIcon, Controller::kGroupSetOptions, true},
  };
  GroupsWithSettings groups;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    groups.type = c.type;
    groups.icon = c.icon;
    // Cleared for each case, so the comparison below proves exactly one question with this row's
    // codes.
    groups.asked.clear();
    // The values are the row's part code, its sub-part code and the address of the controller that
    // gives its settings, which must outlive the call. With 0 in the last place there are no
    // settings to ask for.
    tab.displayedGroup = Controller::ParameterVector{3, c.group, Controller::Wire::Word(&groups)};
    tab.OnGroupDisplayed(std::string("group-") + c.what, L"Field work", false);
    EXPECT_EQ(groups.asked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, c.group}}));
    EXPECT_EQ(tab.GetSearchOptionsMode(), c.mode);
    EXPECT_EQ(tab.IsSharedGroup(), c.shared);
  }
  // A group controller that gives no settings: not shared, the codes decide.
  tab.displayedGroup = Controller::ParameterVector{3, 7, 0};
  tab.OnGroupDisplayed("group-7", L"Field work", false);
  EXPECT_FALSE(tab.IsSharedGroup());
  EXPECT_EQ(tab.GetSearchOptionsMode(), Controller::kGroupOptions);
}

TEST_F(SearchOptionsTest, AGroupSearchFindsNothingWhenNobodyAnswersForTheGroupsRecords) {
  tab.showing = library.ListOf({"b", "c"});
  tab.displayedGroup = Controller::ParameterVector{3, 7, 0};
  ASSERT_TRUE(tab.OnGroupDisplayed("group-7", L"Field work", false));
  ASSERT_EQ(tab.GetSearchOptionsMode(), Controller::kGroupOptions);
  // Reset means no answer at all, and then the search finds nothing. An answer that holds a null
  // list, as set further down, is a different state and must not be treated the same.
  tab.groupRecords.reset();
  EXPECT_FALSE(run(titled(L"birds", SearchSpec::kSearchWholeLibrary)));
  EXPECT_EQ(shown(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(tab.said, std::vector<std::wstring>{L"string 145"});
  // Answered without a list: the group bounds nothing, and the whole result shows.
  tab.said.clear();
  tab.groupRecords = CBasePtr<HVServices::IRecordList>();
  ASSERT_TRUE(run(titled(L"birds", SearchSpec::kSearchWholeLibrary)));
  EXPECT_EQ(shown(), (std::vector<std::string>{"a", "c", "e"}));
  EXPECT_TRUE(tab.said.empty());
}

}  // namespace
