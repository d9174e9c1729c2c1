/*
 * Pins down how stored and caller-supplied bytes become text, and how a styled text keeps its runs
 * in step with its characters. Whether runs arrive through the constructor, decodeRuns or append,
 * their lengths must add up to the text's length, so the tests compare whole run lists built with
 * one small helper. Bad input may cost characters or styles, but never the rest of the text.
 */
#include <gtest/gtest.h>

#include "engine/src/storage/StyledText.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Store {
namespace {

// The engine's rules only: the decoder's edge cases are tested once, with the platform's
// conversions (pf_core's Utf8 and TextConversion tests).
TEST(StorageTextCodec, LibraryTextIsReplacingAndCallerTextUtf8ElseWindows1252) {
  // The literal is split because a hex escape would otherwise take the following b as another
  // digit.
  EXPECT_EQ(TextCodec::toWide("a\xFF"
                              "b\xE2\x82\xAC"),
            L"a\uFFFDb\u20AC");
  // A lone surrogate and a value above 0x10FFFF each become one U+FFFD on the way to UTF-8.
  const std::wstring bad{L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
  EXPECT_EQ(TextCodec::toWide(TextCodec::toUtf8(bad)), L"a\uFFFD\uFFFD");
  // 0xFC cannot occur in UTF-8, so the whole string is read as Windows-1252, where 0x80 is the
  // euro sign.
  EXPECT_EQ(TextCodec::toUtf8FromCaller("M\xFCller \x80"), "M\xC3\xBCller \xE2\x82\xAC");
  // Valid UTF-8 passes through unchanged: the e and its combining accent are not composed into one
  // character.
  EXPECT_EQ(TextCodec::pathFromCaller("/tmp/Bibliothe\xCC\x80que.ozk").string(),
            "/tmp/Bibliothe\xCC\x80que.ozk");
  EXPECT_EQ(TextCodec::pathFromCaller("/tmp/R\xE9sum\xE9.ozk").string(),
            "/tmp/R\xC3\xA9sum\xC3\xA9.ozk");
}

StyleRun run(std::uint32_t length, std::uint16_t style = 0, std::wstring font = L"") {
  StyleRun r;
  r.length = length;
  r.style = style;
  r.font = std::move(font);
  return r;
}

TEST(StorageStyledText, NormalizeKeepsTextAndCoversItExactly) {
  struct Case {
    const char* what;
    std::wstring text;
    std::vector<StyleRun> in;
    std::vector<StyleRun> out;
  } cases[] = {
      {"text without runs becomes one plain run", L"Title", {}, {run(5)}},
      {"empty text has no runs", L"", {run(3, 1)}, {}},
      {"short runs are completed by a plain run", L"abcdef", {run(2, 1)}, {run(2, 1), run(4)}},
      {"long runs are clipped", L"abc", {run(2, 1), run(9, 2)}, {run(2, 1), run(1, 2)}},
      {"empty runs are dropped and equal neighbours merged",
       L"abcd",
       {run(2, 2), run(0, 1), run(2, 2)},
       {run(4, 2)}},
      {"a run past the end goes", L"ab", {run(2, 1), run(3, 2)}, {run(2, 1)}},
  };
  for (const auto& c : cases) {
    StyledText value(c.text, c.in);
    EXPECT_EQ(value.text(), c.text) << c.what;
    EXPECT_EQ(value.runs(), c.out) << c.what;
  }
  StyledText longFont(L"x", {run(1, 0, std::wstring(100, L'F'))});
  EXPECT_EQ(longFont.runs()[0].font.size(), StyleRun::kMaxFontLength);
}

TEST(StorageStyledText, RunsSurviveTheirStoredFormAndDamageCostsOnlyStyles) {
  StyleRun fancy = run(3, 0x01 | 0x20, L"Times \u00c9");
  fancy.size = 12;
  fancy.charset = 238;
  // The lengths 1 + 3 + 8 match the 12 characters, so normalizing changes nothing before the round
  // trip.
  StyledText value(L"H2O is water", {run(1), fancy, run(8, 0x02)});
  StyledText back(value.text());
  EXPECT_TRUE(back.decodeRuns(value.encodeRuns()));
  EXPECT_EQ(back, value);

  const std::string blob = value.encodeRuns();
  // Each strict prefix, the empty one included, must be refused and leave a single plain run.
  for (std::size_t cut = 0; cut < blob.size(); ++cut) {
    StyledText damaged(value.text());
    EXPECT_FALSE(damaged.decodeRuns(blob.substr(0, cut)));
    EXPECT_EQ(damaged.text(), value.text());
    ASSERT_EQ(damaged.runs().size(), 1u);
    EXPECT_TRUE(damaged.isPlain());
  }
  StyledText garbage(L"abc");
  EXPECT_FALSE(garbage.decodeRuns(std::string("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 11)));
  EXPECT_EQ(garbage.text(), L"abc");
}

TEST(StorageStyledText, AppendBuildsRunsPieceByPiece) {
  StyledText value;
  value.append(L"Bold", run(0, 1));
  value.append(L" and", run(0, 1));
  // Lengths come from the pieces, not the runs passed in: 4 + 4 merge into 8, and this empty piece
  // leaves no run despite its different style.
  value.append(L"", run(0, 4));
  value.append(L" plain", run(0));
  EXPECT_EQ(value.text(), L"Bold and plain");
  EXPECT_EQ(value.runs(), (std::vector<StyleRun>{run(8, 1), run(6)}));
  EXPECT_FALSE(value.isPlain());
}

}  // namespace
}  // namespace OZ::Store
