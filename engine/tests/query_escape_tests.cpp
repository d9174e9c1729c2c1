// The flat query's escapes: what the application writes for each character the
// syntax reserves, what the engine's reader makes of it, and text that only
// looks like an escape.

#include <gtest/gtest.h>

#include "HVServices/FlatQueryEscape.h"
#include "engine/src/query/QueryParser.h"

namespace OZ::Query::test {
namespace {

using HVServices::FlatQuery::escape;
using HVServices::FlatQuery::Part;
using HVServices::FlatQuery::unescape;

struct EscapeCase {
  const wchar_t* text;
  Part part;
  const wchar_t* escaped;
};

constexpr EscapeCase kEscapeCases[] = {
    {L"", Part::kValue, L""},
    {L"a]b", Part::kValue, L"a&#093;b"},
    {L"f(x)", Part::kValue, L"f&#040;x)"},
    {L"[1]", Part::kValue, L"[1&#093;"},
    {L"c:\\x\\\\y", Part::kValue, L"c:\\\\\\\\x\\\\\\\\\\\\\\\\y"},
    // An ampersand is escaped only where it would start an escape.
    {L"AT&T & co&", Part::kValue, L"AT&T & co&"},
    {L"&#093;", Part::kValue, L"&#038;#093;"},
    {L"&&#", Part::kValue, L"&&#038;#"},
    // Apostrophes end a field name, not a value.
    {L"O'Brien", Part::kValue, L"O'Brien"},
    {L"Notes 'A'", Part::kName, L"Notes &#039;A&#039;"},
    {L"(]&#'\\", Part::kName, L"&#040;&#093;&#038;#&#039;\\\\\\\\"},
    {L"M\u00FCller \U0001F600", Part::kValue, L"M\u00FCller \U0001F600"},
};

TEST(FlatQueryEscape, EveryReservedCharacterBothWays) {
  for (const EscapeCase& c : kEscapeCases) {
    SCOPED_TRACE(testing::Message() << "text: " << testing::PrintToString(std::wstring(c.text)));
    EXPECT_EQ(escape(c.text, c.part), c.escaped);
    EXPECT_EQ(unescape(c.escaped), c.text);
  }
  // The table covers every escape, in both kinds of text.
  for (const HVServices::FlatQuery::Escape& e : HVServices::FlatQuery::kEscapes) {
    const std::wstring one(1, e.c);
    EXPECT_EQ(escape(one + L"#", Part::kName), std::wstring(e.text) + L"#");
    EXPECT_EQ(unescape(e.text), one);
  }
}

TEST(FlatQueryEscape, TheEngineReadsBackWhatWasWritten) {
  for (const EscapeCase& c : kEscapeCases) {
    SCOPED_TRACE(testing::Message() << "text: " << testing::PrintToString(std::wstring(c.text)));
    const std::wstring name = std::wstring(L"F ") + c.text;
    const std::wstring flat = L"('" + escape(name, Part::kName) + L"' CONTAINS [" +
                              escape(c.text, Part::kValue) + L"]) " + escape(L"OR", Part::kName) +
                              L" ('Title' IS [" + escape(c.text) + L"])";
    ParsedQuery parsed;
    ASSERT_TRUE(QueryParser::parseFlat(flat, parsed).isOk());
    ASSERT_TRUE(parsed.root && parsed.root->kind == QueryNode::Kind::Or);
    EXPECT_EQ(parsed.root->left->term.fieldName, name);
    EXPECT_EQ(parsed.root->left->term.value, c.text);
    EXPECT_EQ(parsed.root->right->term.value, c.text);
  }
}

TEST(FlatQueryEscape, WhatIsNotAWholeEscapeStaysAsItIs) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"&#093", L"&#093"},                // no semicolon
      {L"&#09;", L"&#09;"},                // too short
      {L"&#094;&#041;", L"&#094;&#041;"},  // not among the escapes
      {L"&amp;#093;", L"&amp;#093;"},      // the XML parser's business, already done
      {L"&", L"&"},
      {L"a&#", L"a&#"},
      {L"\\", L"\\"},
      {L"\\\\\\", L"\\\\\\"},       // three backslashes
      {L"\\\\\\\\\\", L"\\\\"},     // five: one escape and one left over
      {L"&#038;#093;", L"&#093;"},  // undone once, never twice
      {L"&#039&#040;", L"&#039("},  // a broken escape before a whole one
      {L"]('", L"]('"},             // reserved characters unescaped are left to the reader
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
    EXPECT_EQ(unescape(text), expected);
  }
}

}  // namespace
}  // namespace OZ::Query::test
