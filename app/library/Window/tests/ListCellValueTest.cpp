#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/core/Window/OZColorExtensions.h"
#include "app/library/Window/List/ListCellValue.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Color.h"

namespace {

// The ranges of the text that carry the term-highlight background.
std::vector<std::pair<std::size_t, std::size_t>> markedRanges(const pf::AttributedString& s) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  s.enumerateAttribute(pf::BackgroundColorAttributeName, pf::Range{0, s.length()},
                       [&](const pf::Value& v, pf::Range r, bool&) {
                         if (v.objectAs<pf::Color>() == OZColorExtensions::ozTermHighlight())
                           out.emplace_back(r.location, r.length);
                       });
  return out;
}

TEST(ListCellValueTest, HitsAreMarkedInTheTextTheTableIsGivenAtTheirUtf16Places) {
  pf::test::TestRuntime runtime;
  OZColorExtensions::appAppearanceChanged();
  ASSERT_TRUE(OZColorExtensions::ozTermHighlight());
  // No hits: the plain text, as before.
  OZListCell plain;
  plain.text = L"Tide pools";
  EXPECT_EQ(ListCellValue::of(plain), pf::Value("Tide pools"));

  struct Case {
    std::wstring text;
    std::vector<std::pair<std::size_t, std::size_t>> hits, marked;
  };
  const Case cases[] = {
      {L"Gene flow and genes", {{0, 4}, {14, 4}}, {{0, 4}, {14, 4}}},
      // A character outside the basic plane is one wide character and two UTF-16 units.
      {L"\U0001F30A gene", {{2, 4}}, {{3, 4}}},
      // A hit past the text is dropped, not marked at a wrong place.
      {L"short", {{9, 3}}, {}},
  };
  for (const Case& c : cases) {
    OZListCell cell;
    cell.text = c.text;
    cell.highlights = c.hits;
    const pf::Value v = ListCellValue::of(cell);
    pf::Ref<pf::AttributedString> styled = v.objectAs<pf::AttributedString>();
    ASSERT_TRUE(styled);
    EXPECT_EQ(styled->string(), pf::String::fromWide(c.text).value_or(pf::String()));
    EXPECT_EQ(markedRanges(*styled), c.marked);
    for (const auto& [at, length] : c.marked)
      EXPECT_EQ(styled->attributeAt(pf::ForegroundColorAttributeName, at).objectAs<pf::Color>(),
                pf::Color::named("selectedTextColor"));
  }
}

}  // namespace
