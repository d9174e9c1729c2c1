// The criteria rows of the search panel over the real field lists: each row's choices are
// written back, a change of field type resets the term, "+" and "-" keep the first row
// joinless, and the commands reach the search controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/search/CGlobalSearchSettings.h"
#include "app/search/SearchCriteriaTableModel.h"
#include "app/search/tests/SearchLibrary.h"
#include "app/search/tests/TabController.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TestRuntime.h"

namespace {

using Common::SearchSpec;
using Common::SearchTerm;
using Model = SearchCriteriaTableModel;

class CriteriaTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("XDG_DATA_HOME", (dir.path() / "data").string());
    ASSERT_TRUE(library.Open({{"a", L"Brandt, Ilse", L"Island birds", L"2001"},
                              {"b", L"Okafor, Ben", L"Island lizards", L"2003"},
                              {"c", L"Smith, Jo", L"Coastal birds", L"2005"}}));
    tab.database = library.db();
    model.loadDefaults();
  }
  std::size_t fieldIndex(const Model::Row& row, const std::wstring& name) {
    for (std::size_t i = 0; i < row.fields.size(); ++i)
      if (row.fields[i].name == name) return i;
    ADD_FAILURE() << "no field";
    return 0;
  }
  void fillAll() {
    for (std::size_t r = 0; r < model.numberOfRows(); ++r)
      (void)model.FillRow(r);
  }

  pf::test::TestRuntime runtime;
  pf::test::TempDir dir{"criteria-table"};
  pf::test::ScopedEnv env;
  searchtest::SearchLibrary library;
  searchtest::TabController tab;
  Model model{tab};
};

TEST_F(CriteriaTableTest, TheDefaultRowsAndWhatEachRowShows) {
  ASSERT_EQ(model.numberOfRows(), 3u);
  const Model::Row first = model.FillRow(0);
  EXPECT_FALSE(first.joinShown);
  EXPECT_EQ(first.fields[first.field].name, L"Author");
  EXPECT_EQ(first.operators[first.comparison].name, L"Contains");
  EXPECT_EQ(first.operators.size(), 9u);
  EXPECT_TRUE(first.canAdd);
  EXPECT_TRUE(first.canRemove);
  const Model::Row second = model.FillRow(1);
  EXPECT_TRUE(second.joinShown);
  EXPECT_EQ(second.joins[second.join].name, L"And");
  EXPECT_EQ(model.searchSpec().terms[1].booleanName, L"And");
  EXPECT_EQ(second.fields[second.field].name, L"Year");
}

TEST_F(CriteriaTableTest, ChangingTheFieldKindResetsTheTermAndKeepsItOtherwise) {
  Model::Row row = model.FillRow(2);
  model.termChanged(2, L"birds");
  // Text to text: the term stays.
  model.fieldChanged(2, fieldIndex(row, L"Author"));
  row = model.FillRow(2);
  EXPECT_EQ(row.text, L"birds");
  // To a date field: today's date, and the date operators.
  model.fieldChanged(2, fieldIndex(row, L"Added to Library"));
  row = model.FillRow(2);
  EXPECT_EQ(row.rowType, CGlobalSearchSettings::kDateRow);
  EXPECT_EQ(row.text, Model::Today());
  EXPECT_EQ(model.searchSpec().terms[2].value, Model::Today());
  EXPECT_EQ(model.searchSpec().terms[2].comparison, CGlobalSearchSettings::kIs);
  EXPECT_EQ(row.operators.size(), 5u);
  // To the rating: "0".
  model.fieldChanged(2, fieldIndex(row, L"Rating"));
  row = model.FillRow(2);
  EXPECT_EQ(row.rowType, CGlobalSearchSettings::kRatingRow);
  EXPECT_EQ(row.text, L"0");
  model.ratingChanged(2, L"60");
  model.qualifierChanged(2, 3);
  EXPECT_EQ(model.searchSpec().terms[2].comparison, CGlobalSearchSettings::kGreaterThan);
  EXPECT_EQ(model.searchSpec().terms[2].value, L"60");
}

TEST_F(CriteriaTableTest, PlusAndMinusFollowTheLimitsAndTheFirstRowJoinsNothing) {
  fillAll();
  model.operatorChanged(1, 1);  // Or
  EXPECT_EQ(model.searchSpec().terms[1].booleanOp, 20001);
  ASSERT_TRUE(model.addRow(0));
  ASSERT_EQ(model.numberOfRows(), 4u);
  const Model::Row added = model.FillRow(1);
  EXPECT_EQ(model.searchSpec().terms[1].booleanOp, 20000);
  EXPECT_EQ(added.fields[added.field].name, added.fields.front().name);
  EXPECT_EQ(model.searchSpec().terms[1].comparison, 20005);

  ASSERT_TRUE(model.removeRow(0));
  EXPECT_EQ(model.searchSpec().terms[0].booleanOp, Model::kNoJoin);
  EXPECT_EQ(model.searchSpec().terms[0].booleanName, L"");
  EXPECT_FALSE(model.FillRow(0).joinShown);

  while (model.numberOfRows() < 10)
    ASSERT_TRUE(model.addRow(0));
  EXPECT_FALSE(model.addRow(0));
  EXPECT_FALSE(model.FillRow(3).canAdd);
  while (model.numberOfRows() > 1)
    ASSERT_TRUE(model.removeRow(model.numberOfRows() - 1));
  EXPECT_FALSE(model.removeRow(0));
  // Rows that are not there change nothing.
  model.termChanged(7, L"x");
  model.fieldChanged(7, 0);
  EXPECT_FALSE(model.addRow(7));
  EXPECT_EQ(model.numberOfRows(), 1u);
}

TEST_F(CriteriaTableTest, ATwoRowSearchRunsSavesAndOpensAgain) {
  std::filesystem::path chosen;
  CGlobalSearchSettings::SetFilePanels(
      {[&](const std::wstring&, const std::filesystem::path& folder, const std::string&,
           std::function<void(const std::filesystem::path&)> done) {
         chosen = folder / "Birds.ozq";
         done(chosen);
       },
       [&](const std::wstring&, const std::filesystem::path&, const std::string&,
           std::function<void(const std::filesystem::path&)> done) { done(chosen); },
       nullptr});
  fillAll();
  ASSERT_TRUE(model.removeRow(2));
  Model::Row row = model.FillRow(1);
  model.fieldChanged(1, fieldIndex(row, L"Title"));
  model.termChanged(0, L"brandt");
  model.termChanged(1, L"lizards");
  model.operatorChanged(1, 1);  // Or
  EXPECT_FALSE(model.clearEnabled());
  ASSERT_TRUE(model.searchEnabled());
  tab.showing = library.ListOf({});
  ASSERT_TRUE(model.search(library.db(), tab.showing.get()));
  EXPECT_EQ(library.NamesOf(tab.showing.get()), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(model.clearEnabled());

  bool saved = false;
  model.saveQuery([&] { saved = true; });
  ASSERT_TRUE(saved);
  model.clearSearch();
  EXPECT_EQ(model.numberOfRows(), 3u);
  EXPECT_FALSE(model.clearEnabled());
  model.loadQuery(nullptr);
  ASSERT_EQ(model.numberOfRows(), 2u);
  EXPECT_EQ(model.searchSpec().terms[1].booleanName, L"Or");
  EXPECT_EQ(model.searchSpec().terms[1].value, L"lizards");
  tab.showing = library.ListOf({});
  ASSERT_TRUE(model.search(library.db(), tab.showing.get()));
  EXPECT_EQ(library.NamesOf(tab.showing.get()), (std::vector<std::string>{"a", "b"}));
  CGlobalSearchSettings::SetFilePanels({});
}

TEST_F(CriteriaTableTest, SeparatorsAndSelectionByID) {
  const auto items = Model::ItemList({4, 0x5000, 0x5200, 0x5300, 0x5301, 3},
                                     {L"Author", L"-", L"-", L"-", L"Odd", L"Title"});
  ASSERT_EQ(items.size(), 6u);
  EXPECT_FALSE(items[0].separator);
  EXPECT_TRUE(items[1].separator && items[2].separator && items[3].separator);
  EXPECT_FALSE(items[4].separator);
  EXPECT_EQ(Model::IndexOf(items, 3), 5u);
  EXPECT_EQ(Model::IndexOf(items, 99), 0u);
}

}  // namespace
