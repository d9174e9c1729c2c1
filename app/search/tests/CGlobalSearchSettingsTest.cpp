// The search vocabulary and rules, and the default criteria kept in the user's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/search/CGlobalSearchSettings.h"
#include "app/search/SavedSearchFile.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/TestRuntime.h"

namespace {

using Common::SearchSpec;
using Common::SearchTerm;
using S = CGlobalSearchSettings;

// Sets only the ids and the value; names and the boolean operator keep their defaults unless a
// test fills them in.
SearchTerm rule(std::int32_t fieldID, std::int32_t comparison, const std::wstring& value) {
  SearchTerm t;
  t.fieldID = fieldID;
  t.comparison = comparison;
  t.value = value;
  return t;
}

// The scoped home keeps the defaults file and the searches folder apart from the user's own, and
// each test starts without either.
class SearchSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(apptest::LoadEngineBundle()); }
  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
};

TEST_F(SearchSettingsTest, OperatorsByFieldAndRowTypes) {
  struct Case {
    std::int32_t field;
    std::vector<std::int32_t> operators;
    std::int32_t rowType;
  };
  // Text fields offer all nine operators, 20005 to 20013. The fields 68, 69 and 72 offer only the
  // five from 20006 to 20010, so "Contains" is not among them.
  const std::vector<std::int32_t> text{20005, 20006, 20007, 20008, 20009,
                                       20010, 20011, 20012, 20013};
  const std::vector<std::int32_t> compared{20006, 20007, 20008, 20009, 20010};
  const Case cases[] = {{0, text, 0},      {3, text, 0},      {41, text, 0},
                        {68, compared, 1}, {69, compared, 1}, {72, compared, 2}};
  for (const Case& c : cases) {
    // Stale entries go in to show that the lists are replaced, not appended to.
    std::vector<std::int32_t> ids{1};
    std::vector<std::wstring> names{L"stale"};
    S::GetSearchOperations(ids, names, c.field);
    EXPECT_EQ(ids, c.operators) << c.field;
    ASSERT_EQ(names.size(), ids.size());
    EXPECT_EQ(S::RowTypeForField(c.field), c.rowType);
  }
  std::vector<std::int32_t> ids;
  std::vector<std::wstring> names;
  S::GetSearchOperations(ids, names, 0);
  EXPECT_EQ(names.front(), L"Contains");
  EXPECT_EQ(names.back(), L"Word begins with");

  SearchSpec spec;
  // Fields 4, 68 and 72 map to row types 0, 1 and 2, one for each term in order; the 9 already in
  // the list must be gone.
  spec.terms = {rule(4, 20005, L""), rule(68, 20006, L""), rule(72, 20009, L"")};
  std::vector<std::int32_t> types{9};
  S::GetRowTypeMapping(spec, types);
  EXPECT_EQ(types, (std::vector<std::int32_t>{0, 1, 2}));

  S::GetBooleanOperations(ids, names);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{20000, 20001, 20002}));
  EXPECT_EQ(names, (std::vector<std::wstring>{L"And", L"Or", L"Not"}));
}

TEST_F(SearchSettingsTest, OptionListsByMode) {
  // The mode changes only the wording of the first option, and modes 0 and 3 share theirs. The ids
  // stay 0 to 3 in each mode.
  const std::pair<std::int32_t, std::wstring> modes[] = {{0, L"Search Whole Library"},
                                                         {1, L"Search Whole Group"},
                                                         {3, L"Search Whole Library"},
                                                         {4, L"Search Whole Group Set"}};
  for (const auto& [mode, first] : modes) {
    std::vector<std::int32_t> ids;
    std::vector<std::wstring> names;
    S::GetSearchOptionList(ids, names, mode);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(names, (std::vector<std::wstring>{first, L"Add to showing references",
                                                L"Search showing references",
                                                L"Omit from showing references"}));
  }
}

TEST_F(SearchSettingsTest, ValidityAndTheLimitsOfRows) {
  struct Case {
    std::vector<SearchTerm> terms;
    bool valid, canAdd, canRemove;
  };
  std::vector<SearchTerm> ten(10, rule(3, 20005, L""));
  std::vector<SearchTerm> nine(9, rule(3, 20005, L""));
  // One row under 20006 is valid with an empty value. Two rows under 20005 and 20011 without
  // values are not, but a single "x" among two is enough. Rows can be added up to ten, so nine
  // allows one more and ten does not, and removed only while more than one is left. An empty
  // search can grow but is not valid.
  const Case cases[] = {
      {{rule(3, 20006, L"")}, true, true, false},
      {{rule(3, 20005, L""), rule(4, 20011, L"")}, false, true, true},
      {{rule(3, 20005, L""), rule(4, 20005, L"x")}, true, true, true},
      {ten, false, false, true},
      {nine, false, true, true},
      {{}, false, true, false},
  };
  for (const Case& c : cases) {
    SearchSpec spec;
    spec.terms = c.terms;
    // The number of terms is printed on failure to tell which case it was.
    EXPECT_EQ(S::ValidateSearchSpec(spec), c.valid) << c.terms.size();
    EXPECT_EQ(S::CanAddTerm(spec), c.canAdd) << c.terms.size();
    EXPECT_EQ(S::CanRemoveTerm(spec), c.canRemove) << c.terms.size();
  }
}

TEST_F(SearchSettingsTest, TheSearchableFieldsAreTheEnginesFindList) {
  std::vector<std::int32_t> ids{99};
  std::vector<std::wstring> names{L"stale"};
  S::GetFieldLists(ids, names);
  ASSERT_FALSE(ids.empty());
  ASSERT_EQ(ids.size(), names.size());
  EXPECT_NE(std::find(names.begin(), names.end(), L"Author"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), L"Title"), names.end());
  // The 99 put in beforehand must be gone, so the lists are filled afresh.
  EXPECT_EQ(std::find(ids.begin(), ids.end(), 99), ids.end());
}

TEST_F(SearchSettingsTest, DefaultsWithoutAFileThenSavedAndLoadedWithoutValues) {
  // The scoped home has no defaults file yet, so the first load must give the three built-in
  // criteria.
  ASSERT_FALSE(std::filesystem::exists(S::DefaultsFilePath()));
  SearchSpec spec;
  S::LoadDefaults(spec);
  ASSERT_EQ(spec.terms.size(), 3u);
  const std::pair<std::wstring, std::int32_t> expected[] = {
      {L"Author", 4}, {L"Year", 41}, {L"Title", 3}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(spec.terms[i].fieldName, expected[i].first);
    EXPECT_EQ(spec.terms[i].fieldID, expected[i].second);
    EXPECT_EQ(spec.terms[i].comparison, 20005);
    EXPECT_EQ(spec.terms[i].comparisonName, L"Contains");
    EXPECT_TRUE(spec.terms[i].value.empty());
  }
  // The first criterion has nothing to be joined to: it carries 20003 with an empty name, while
  // the next has 20000, And.
  EXPECT_EQ(spec.terms[0].booleanOp, 20003);
  EXPECT_EQ(spec.terms[0].booleanName, L"");
  EXPECT_EQ(spec.terms[1].booleanOp, 20000);

  // A longer search keeps its fourth criterion, without its value.
  SearchSpec four;
  // LoadDefaults works on the search it is given. This one stays at four terms: the last keeps
  // field 72 but loses its value, 60.
  four.terms = {rule(3, 20005, L"a"), rule(3, 20005, L"b"), rule(3, 20005, L"c"),
                rule(72, 20009, L"60")};
  S::LoadDefaults(four);
  ASSERT_EQ(four.terms.size(), 4u);
  EXPECT_EQ(four.terms[3].fieldID, 72);
  EXPECT_TRUE(four.terms[3].value.empty());

  SearchSpec mine;
  mine.terms = {rule(3, 20013, L"gene"), rule(72, 20009, L"60")};
  mine.terms[0].fieldName = L"Title";
  mine.terms[1].fieldName = L"Rating";
  // Only the id is set here; the name "Or" expected after loading is derived from 20001.
  mine.terms[1].booleanOp = 20001;
  mine.bMatchWholeWords = true;
  ASSERT_TRUE(S::SaveDefaults(mine));
  EXPECT_TRUE(std::filesystem::exists(home.appSupport() / "Refloom/ozsrchde"));
  SearchSpec loaded;
  S::LoadDefaults(loaded);
  ASSERT_EQ(loaded.terms.size(), 2u);
  EXPECT_EQ(loaded.terms[0].fieldName, L"Title");
  EXPECT_EQ(loaded.terms[0].comparison, 20013);
  EXPECT_EQ(loaded.terms[1].booleanName, L"Or");
  // The values "gene" and "60" were in the search that was saved, yet only the fields, operators
  // and options come back.
  EXPECT_TRUE(loaded.terms[0].value.empty() && loaded.terms[1].value.empty());
  EXPECT_TRUE(loaded.bMatchWholeWords);

  // A damaged defaults file counts as absent.
  std::filesystem::resize_file(S::DefaultsFilePath(), 20);
  SearchSpec fallback;
  S::LoadDefaults(fallback);
  ASSERT_EQ(fallback.terms.size(), 3u);
  EXPECT_EQ(fallback.terms[0].fieldName, L"Author");
}

TEST_F(SearchSettingsTest, SaveAndOpenThroughThePanels) {
  std::optional<std::filesystem::path> answer;
  std::vector<std::wstring> titles, alerts;
  std::filesystem::path offered;
  // Stands in for both the save and the open panel. It records what it was offered and calls
  // chosen only if an answer is set, so an empty answer acts as a cancelled panel.
  auto panel = [&](const std::wstring& title, const std::filesystem::path& folder,
                   const std::string& extension,
                   std::function<void(const std::filesystem::path&)> chosen) {
    titles.push_back(title);
    offered = folder;
    EXPECT_EQ(extension, "ozq");
    if (answer) chosen(*answer);
  };
  // The order is save, open, alert.
  S::SetFilePanels({panel, panel, [&](const std::wstring& m) { alerts.push_back(m); }});

  SearchSpec spec;
  spec.terms = {rule(3, 20005, L"island")};
  bool saved = false;
  answer.reset();  // cancelled: nothing happens
  S::SaveSearchCriteria(spec, [&] { saved = true; });
  EXPECT_FALSE(saved);
  // The folder offered to the panel already exists at this point, although the save was cancelled.
  EXPECT_TRUE(std::filesystem::is_directory(offered));
  EXPECT_EQ(offered, home.appSupport() / "Refloom/Searches");

  answer = offered / "Islands.ozq";
  S::SaveSearchCriteria(spec, [&] { saved = true; });
  EXPECT_TRUE(saved);
  std::optional<SearchSpec> opened;
  S::LoadSearchCriteria([&](const SearchSpec& s) { opened = s; });
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->terms.size(), 1u);
  EXPECT_EQ(opened->terms[0].value, L"island");
  // The cancelled save counts too, since its panel was shown: two save titles, then one open.
  EXPECT_EQ(titles,
            (std::vector<std::wstring>{L"Save Search As", L"Save Search As", L"Open Search"}));

  // A wrong file is an alert, never an exception out of the panel's callback.
  answer = home.write("Wrong.ozq", std::string(40, 'x'));
  opened.reset();
  EXPECT_NO_THROW(S::LoadSearchCriteria([&](const SearchSpec& s) { opened = s; }));
  EXPECT_FALSE(opened);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find(L"Wrong.ozq"), std::wstring::npos);
  // The callbacks refer to this test's local variables, so they are removed before those go out of
  // scope.
  S::SetFilePanels({});
}

}  // namespace
