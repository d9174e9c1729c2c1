#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/Common/Search/SearchSpec.h"
#include "app/search/CSearchController.h"

namespace {

struct QuickSpecCase {
  std::wstring text;
  std::vector<std::wstring> values;  // the terms' values, in order
  std::vector<std::wstring> marked;  // what is highlighted
};

TEST(CSearchControllerQuickSpec, PhrasesThenWordsEachAnyFieldContains) {
  const QuickSpecCase cases[] = {
      {L"gene", {L"gene"}, {L"gene"}},
      {L"\"", {L"\""}, {L"\""}},
      {L"a  b", {L"a", L"", L"b"}, {L"a", L"b"}},
      {L"\"\" x", {L"", L"", L"x"}, {L"x"}},
  };
  for (const QuickSpecCase& c : cases) {
    std::vector<std::wstring> words;
    Common::SearchSpec spec;
    ASSERT_TRUE(CSearchController::_build_search_spec(c.text, words, spec));
    std::vector<std::wstring> values;
    for (const auto& term : spec.terms) {
      values.push_back(term.value);
      EXPECT_EQ(term.comparison, 20005);
      EXPECT_EQ(term.booleanOp, 20000);
      EXPECT_EQ(term.fieldID, 0);
      EXPECT_EQ(term.fieldName, L"Any Field");
    }
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(words, c.marked);
    EXPECT_TRUE(spec.bRecNumOptional);
    EXPECT_FALSE(spec.bMatchCase || spec.bMatchWholeWords || spec.bSearchRemote);
  }
}

TEST(CSearchControllerQuickSpec, AQuotedPhraseAndAWordMakeTwoMarkedTerms) {
  std::vector<std::wstring> words;
  Common::SearchSpec spec;
  ASSERT_TRUE(CSearchController::_build_search_spec(L"\"gene flow\" island", words, spec));
  EXPECT_EQ(words, (std::vector<std::wstring>{L"gene flow", L"island"}));
  // The phrase's place becomes a space: an empty criterion the query leaves out.
  std::string xml;
  ASSERT_TRUE(spec.make_xml_query(xml));
  EXPECT_NE(xml.find("[gene flow]"), std::string::npos) << xml;
  EXPECT_NE(xml.find("[island]"), std::string::npos) << xml;

  std::vector<std::wstring> none;
  Common::SearchSpec empty;
  EXPECT_FALSE(CSearchController::_build_search_spec(L"", none, empty));
  EXPECT_TRUE(empty.terms.empty());
}

}  // namespace
