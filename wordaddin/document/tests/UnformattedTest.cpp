// The finder of temporary citations: matches inside fields, holding fields, spanning
// paragraphs or longer than 51200 characters are passed over; the scanned range's end
// stops the search.

#include <gtest/gtest.h>

#include "pf/word/Field.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/WTUnformatted.h"
#include "wordaddin/document/tests/AddinDocumentTest.h"

namespace WT::test {
namespace {

class UnformattedTest : public AddinDocumentTest {
 protected:
  std::vector<std::u16string> FindAll(const pf::word::DocumentPtr& doc,
                                      const pf::word::RangePtr& range, const wchar_t* open = L"{",
                                      const wchar_t* close = L"}") {
    auto finder = Model(doc)->GetFirstUnformatted(open, close, range);
    std::vector<std::u16string> found;
    while (finder->Find())
      found.push_back(ToWord(finder->Text().View()));
    return found;
  }
  void AddFieldShowing(const pf::word::DocumentPtr& doc, const std::u16string& after,
                       const std::u16string& shown) {
    auto field = After(doc, after)->addField(pf::word::FieldType::AddIn, u"OTHER");
    field->result()->setText(shown);
  }
};

TEST_F(UnformattedTest, MatchesInOrHoldingFieldsOrAcrossParagraphsArePassedOver) {
  auto doc = NewDocument(
      u"See {Hale, 1999 #1} and A|. Then {Two\rparas} and {Holds B| in} and C| end}, "
      u"last {Roe, 2004 #9}.");
  AddFieldShowing(doc, u"A|", u"{Inside, 2000 #3}");
  AddFieldShowing(doc, u"B|", u"x");
  // A match that starts in a field's result and ends after the field is not inside it.
  AddFieldShowing(doc, u"C|", u"{Begins");
  EXPECT_EQ(FindAll(doc, doc->content()),
            (std::vector<std::u16string>{u"{Hale, 1999 #1}", u"{Begins end}", u"{Roe, 2004 #9}"}));
}

TEST_F(UnformattedTest, TheLengthLimitAndTheScannedRangesEnd) {
  const std::u16string limit = u"{" + std::u16string(51198, u'x') + u"}";
  auto doc =
      NewDocument(u"A " + limit + u" B {" + std::u16string(51199, u'y') + u"} C {Ash, 2003}");
  const auto found = FindAll(doc, doc->content());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].size(), 51200u);
  EXPECT_EQ(found[1], u"{Ash, 2003}");

  // A match reaching past the scanned range ends the search, even a valid one.
  auto small = NewDocument(u"One {Ash, 2003} two {Birch, 2005} three.");
  auto part = small->content();
  part->setEnd(FindText(small, u"Birch")->end());
  EXPECT_EQ(FindAll(small, part), std::vector<std::u16string>{u"{Ash, 2003}"});
}

TEST_F(UnformattedTest, DelimitersThatAreWildcardCharactersMatchLiterally) {
  EXPECT_EQ(WTUnformatted::MakePattern(u"[*", u"?]"), u"\\[\\*(*)\\?\\]");
  auto doc = NewDocument(u"A [*Hale, 1999?] b {Not, 2000} c [*Roe?].");
  EXPECT_EQ(FindAll(doc, doc->content(), L"[*", L"?]"),
            (std::vector<std::u16string>{u"[*Hale, 1999?]", u"[*Roe?]"}));
}

}  // namespace
}  // namespace WT::test
