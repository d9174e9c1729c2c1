// Link resolvers: a resolver link's query rewritten by the rules, and the XPath subset that
// reads a resolver's answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/references/FindFullText/FFTOpenURLRules.h"
#include "app/references/FindFullText/FFTSigFilter.h"
#include "app/references/FindFullText/FFTXPathParser.h"

namespace {

using Resolver = FFTOpenURLRules::Resolver;
using QueryHandler = Resolver::QueryHandler;
using Item = QueryHandler::AdjustmentItem;

// The order set here is a placeholder, since rulesWith renumbers its items. An empty before or
// after text inserts nothing, and with erase unset the found text stays.
Item seek(const wchar_t* search, bool erase, const wchar_t* before, const wchar_t* after) {
  Item item;
  item.order = 1;
  item.searchString = search;
  item.deleteSearchString = erase;
  item.insertBeforeString = before;
  item.insertAfterString = after;
  return item;
}

// Carries no search string, because its place is the end of the query. The loading test in
// FullTextRulesTest.cpp has such an item with a search string passed over.
Item toEnd(const wchar_t* after) {
  Item item;
  item.order = 1;
  item.seekMode = QueryHandler::SeekToEnd;
  item.insertAfterString = after;
  return item;
}

// Rules of one resolver with one query handler, the filter's text found anywhere in the query.
FFTOpenURLRules rulesWith(const wchar_t* encoded, const wchar_t* filterText,
                          std::vector<Item> items) {
  FFTOpenURLRules rules;
  rules.serviceParams = {encoded, L"?", L"#"};
  // Orders count from 1 in list order, so a case with two items gets 1 and 2 instead of the same
  // order twice.
  for (std::size_t i = 0; i < items.size(); ++i)
    items[i].order = static_cast<int>(i) + 1;
  QueryHandler handler;
  // The filter is handed over by unique_ptr. Failures are reported with EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  EXPECT_TRUE(handler.Init(
      1, &items, std::make_unique<FFTUrlFilter>(false, filterText, FFTUrlFilter::kAnywhere)));
  // The adjustment cases read no answer; this handler is here to give the resolver a response as
  // well as a query.
  Resolver::ResponseHandler response;
  EXPECT_TRUE(response.Init(1, true, L"/a", L"b", L"/c",
                            std::make_unique<FFTContentFilter>(false, "<a", false)));
  Resolver resolver;
  // The braces copy the handler after it took its filter, and push_back copies the resolver again,
  // so the filter must survive copying for a case's filter text to count.
  const std::vector<QueryHandler> queries{handler};
  const std::vector<Resolver::ResponseHandler> responses{response};
  EXPECT_TRUE(resolver.Init(1, L"campus", &queries, &responses));
  rules.resolvers.push_back(resolver);
  return rules;
}

TEST(FullTextOpenURLTest, AResolverLinksQueryIsAdjustedByItsRules) {
  struct Case {
    const char* what;
    // Works both ways: a listed character is escaped when inserted, and its escape in the link
    // counts as that one character. With ":/" the text "x/" is found in "x%2Fy=1" and four raw
    // characters go; with ":" alone it is not found.
    const wchar_t* encoded;
    const wchar_t* filter;
    // Applied as a whole: when "missing" is not found, the "0" that the item before it would put
    // after "a=" must not show in the link either.
    std::vector<Item> items;
    const wchar_t* link;
    const wchar_t* expected;  // null: left as it came
  };
  // In the first case the query is "sid=x&rft_id=10.5555/abc", between the two tags. "doi:" goes
  // in after "rft_id=" as "doi%3A", while the slash already there stays raw: only inserted text is
  // escaped.
  const Case cases[] = {
      {"a text after a key, its colon encoded; nothing outside the query touched",
       L":/",
       L"rft_id=",
       {seek(L"rft_id=", false, L"", L"doi:")},
       L"http://r.example/go?sid=x&rft_id=10.5555/abc#top:/",
       L"http://r.example/go?sid=x&rft_id=doi%3A10.5555/abc#top:/"},
      {"keys are matched in lower case",
       L":/",
       L"rft_id=",
       {seek(L"rft_id=", false, L"", L"doi:")},
       L"http://r.example/go?RFT_ID=1#",
       L"http://r.example/go?RFT_ID=doi%3A1#"},
      {"without the end tag there is no query",
       L":/",
       L"rft_id=",
       {seek(L"rft_id=", false, L"", L"doi:")},
       L"http://r.example/go?rft_id=1",
       nullptr},
      {"a deleted pair keeps the ampersand before it",
       L":/",
       L"b=2",
       {seek(L"b=2", true, L"", L"")},
       L"http://r.example/?a=1&b=2#",
       L"http://r.example/?a=1&#"},
      {"an encoded listed slash is one character",
       L":/",
       L"",
       {seek(L"x/", true, L"", L"")},
       L"http://r.example/?x%2Fy=1#",
       L"http://r.example/?y=1#"},
      {"an encoded slash not listed stays three",
       L":",
       L"",
       {seek(L"x/", true, L"", L"")},
       L"http://r.example/?x%2Fy=1#",
       nullptr},
      {"a text before the found one",
       L":/",
       L"",
       {seek(L"b=", false, L"c=3&", L"")},
       L"http://r.example/?a=1&b=2#",
       L"http://r.example/?a=1&c=3&b=2#"},
      {"all items or none",
       L":/",
       L"",
       {seek(L"a=", false, L"", L"0"), seek(L"missing", true, L"", L"")},
       L"http://r.example/?a=1#",
       nullptr},
      {"appended at the end of the query",
       L":/",
       L"",
       {toEnd(L"&z=a:b")},
       L"http://r.example/?a=1#",
       L"http://r.example/?a=1&z=a%3Ab#"},
      {"a filter the query does not hold",
       L":/",
       L"rft.genre",
       {toEnd(L"&z=1")},
       L"http://r.example/?a=1#",
       nullptr},
      // A filter without text matches even an empty query: the link must not be spoilt.
      {"a link without a query is never adjusted",
       L":/",
       L"",
       {toEnd(L"&z=1")},
       L"http://r.example/plain",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FFTOpenURLRules rules = rulesWith(c.encoded, c.filter, c.items);
    std::wstring link = c.link;
    EXPECT_EQ(rules.AdjustQueryArgs(link), c.expected != nullptr);
    // AdjustQueryArgs edits the string in place, so a refused link is compared too: false must
    // also mean that nothing was half written.
    EXPECT_EQ(link, c.expected ? c.expected : c.link);
  }
}

// Counts go by logical characters: with "/" listed the input reads as a, %2F, b, %, 4, 1. Reading
// position and output move separately, which is how a text is replaced.
TEST(FullTextOpenURLTest, ThePercentEncodedStreamCopiesEscapesWhole) {
  FFTOpenURLRules::PercentEncodedStream stream(L"a%2Fb%41", L"/");
  EXPECT_TRUE(stream.CopyChars(2));  // "a" and the encoded slash
  EXPECT_EQ(stream.output, L"a%2F");
  // Inserting writes to the output only, so the next character to be read is still "b". The slash
  // is listed and comes out as "%2F".
  EXPECT_TRUE(stream.InsertChars(L"/x"));
  // Passes over "b" without writing it, which is how a search string is deleted.
  EXPECT_TRUE(stream.SkipChars(1));
  EXPECT_TRUE(stream.CopyRemainingChars());
  EXPECT_EQ(stream.output, L"a%2F%2Fx%41");  // "%41" is not listed: three characters
  // At the end of the input, copying the rest is a failure and not an empty success.
  EXPECT_FALSE(stream.CopyRemainingChars());
  EXPECT_FALSE(stream.CopyChars(1));
}

TEST(FullTextOpenURLTest, TheXPathSubsetReadsAnswers) {
  FFTXPathParser parser;
  EXPECT_FALSE(parser.RunQuery(L"/answer"));
  // A document that is not well formed is refused, yet the same parser can load another one
  // afterwards.
  EXPECT_FALSE(parser.LoadDocument("<answer><unclosed></answer>"));
  ASSERT_TRUE(parser.LoadDocument(
      "<answer kind=' full text '><service type='pdf'><link href='http://a.example/1.pdf'/>"
      "<link href=''/><name>One</name></service><service type='html'>"
      "<link href='http://b.example/2'/><name> Two  words </name></service></answer>"));
  struct Case {
    const wchar_t* query;
    const wchar_t* result;  // null: the query is refused
  };
  // Matches are joined by line breaks in document order. The second link's empty href still
  // counts, hence two breaks in a row. A path that finds nothing succeeds with an empty text,
  // unlike a malformed query or a function outside the subset.
  const Case cases[] = {
      {L"/answer/@kind", L" full text "},
      {L"string(/answer/@kind)", L" full text "},
      {L"//link/@href", L"http://a.example/1.pdf\n\nhttp://b.example/2"},
      {L"/answer/service[@type='html']/link/@href", L"http://b.example/2"},
      {L"/answer/service[@type!='html']/name", L"One"},
      {L"/answer/service[name='One']/@type", L"pdf"},
      {L"/answer/service[2]/name/text()", L" Two  words "},
      {L"normalize-space(/answer/service[2]/name)", L"Two words"},
      {L"//service[link]/@type", L"pdf\nhtml"},
      {L"//name/../@type", L"pdf\nhtml"},
      {L"/answer/*/@type", L"pdf\nhtml"},
      {L"/answer//@href", L"http://a.example/1.pdf\n\nhttp://b.example/2"},
      {L"/nothing", L""},
      {L"/answer/service[@type='pdf'", nullptr},
      {L"count(//link)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.query)));
    std::wstring result;
    EXPECT_EQ(parser.RunQuery(c.query), c.result != nullptr);
    // One parser serves all the cases, so after a refused query this also shows that the result of
    // the query before it is not given out.
    EXPECT_EQ(parser.GetResult(result), c.result != nullptr);
    if (c.result) {
      EXPECT_EQ(result, c.result);
    }
  }
}

// MatchesSchema runs the handler's test query on the loaded answer, trims what it gives and
// compares it with testResult, case included.
TEST(FullTextOpenURLTest, AnAnswerIsKnownByItsTestQueryTrimmedButNotFolded) {
  FFTXPathParser parser;
  ASSERT_TRUE(parser.LoadDocument("<answer kind='  full text\n'/>"));
  Resolver::ResponseHandler handler;
  ASSERT_TRUE(handler.Init(1, true, L"/answer/@kind", L"full text", L"//link/@href",
                           std::make_unique<FFTContentFilter>(false, "<answer", false)));
  EXPECT_TRUE(handler.MatchesSchema(parser));
  handler.testResult = L"Full Text";
  EXPECT_FALSE(handler.MatchesSchema(parser));
  // Without an engine nothing is handed over and the page is not taken.
  handler.testResult = L"full text";
  // The matching testResult was put back first, so the missing engine and not a failed schema test
  // is what this call meets.
  EXPECT_FALSE(handler.GetCandidateLinks(nullptr, parser, L"http://r.example/"));
}

}  // namespace
