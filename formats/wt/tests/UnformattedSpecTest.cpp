/*
 * Checks how citations become delimited text and how that text is escaped and split again. The
 * tests build an UnformattedSpec, which takes its markers and delimiters from the preferences, and
 * compare its output with literal strings. The preferences are shared state, which the fixture
 * redirects to a temporary directory, and they must be set before the spec that should see them is
 * built.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/wt/UnformattedSpec.h"
#include "foundation/Common/CPrefString.h"
#include "pf/test/ScopedPreferences.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

class UnformattedSpecTest : public ::testing::Test {
 protected:
  static void SetPref(const wchar_t* key, const wchar_t* value) {
    Common::CPrefString pref(L"Preferences", key, L"");
    pref = value;
  }

  pf::test::TestRuntime runtime_;
  // Declared before prefs_, which needs its path; members are destroyed in reverse order, so the
  // directory outlives the preferences in it.
  pf::test::TempDir dir_;
  pf::test::ScopedPreferences prefs_{dir_.path()};
};

struct CitationCase {
  const char* what;
  WT::Citation citation;
  const wchar_t* text;
};

WT::Citation Cite(const wchar_t* author, const wchar_t* year, const wchar_t* recNum) {
  WT::Citation c;
  c.Author = author;
  c.Year = year;
  c.RecNum = recNum;
  return c;
}

// The citation comes in by value, so the shared smith stays unchanged and each row differs from it
// only by its own change.
template <class F>
WT::Citation With(WT::Citation c, F change) {
  change(c);
  return c;
}

TEST_F(UnformattedSpecTest, WorkedExamples) {
  const WT::Citation smith = Cite(L"Smith", L"1999", L"12");
  // Without pages, the first switch follows a doubled marker and later ones a single marker. A
  // suffix with no record number needs two commas, as IDText would stand between them: "1999,,x"
  // against "1999, id,s". The closing brace in IDText turns into a space, while the semicolon is
  // escaped. With no record number, an excluded author and year move behind their empty places as
  // "Smith 1999". A note replaces the other fields.
  const CitationCase cases[] = {
      {"plain", smith, L"Smith, 1999 #12"},
      {"prefix and pages", With(smith, [](auto& c) { c.Prefix = L"see ", c.Pages = L"5"; }),
       L"see \\Smith, 1999 #12@5"},
      {"author excluded", With(smith, [](auto& c) { c.ExcludeAuth = 1; }), L", 1999 #12"},
      {"hidden without pages", With(smith, [](auto& c) { c.Hidden = 1; }),
       L"Smith, 1999 #12@@hidden"},
      {"all switches", With(smith, [](auto& c) { c.AuthorYear = c.Hidden = c.SharedGroups = 1; }),
       L"Smith, 1999 #12@@author-year@hidden@shared-groups"},
      {"reserved author", Cite(L"Smith, J.", L"1999", L"12"), L"Smith`, J., 1999 #12"},
      {"suffix without record",
       With(Cite(L"Smith", L"1999", L""), [](auto& c) { c.Suffix = L"x"; }), L"Smith, 1999,,x"},
      {"suffix after record", With(smith, [](auto& c) { c.Suffix = L" ch. 3"; }),
       L"Smith, 1999 #12 ch. 3"},
      // Digits right after the record number would read back as part of it.
      {"digit suffix after record", With(smith, [](auto& c) { c.Suffix = L"3 pages"; }),
       L"Smith, 1999 #12,3 pages"},
      {"id text", With(Cite(L"Smith", L"1999", L""), [](auto& c) { c.IDText = L"a;b}c"; }),
       L"Smith, 1999, a`;b c"},
      {"id text and suffix",
       With(Cite(L"Smith", L"1999", L""), [](auto& c) { c.IDText = L"id", c.Suffix = L"s"; }),
       L"Smith, 1999, id,s"},
      {"excluded author as tail",
       With(Cite(L"Smith", L"1999", L""), [](auto& c) { c.ExcludeAuth = c.ExcludeYear = 1; }),
       L", , Smith 1999"},
      {"empty citation", WT::Citation(), L", "},
      {"note", With(smith, [](auto& c) { c.Note = L"see the appendix"; }),
       L"NOTE:see the appendix"},
  };
  WT::UnformattedSpec spec(false);
  for (const CitationCase& c : cases) {
    EXPECT_EQ(spec.MakeUnformatted(c.citation), CString(c.text)) << c.what;
  }
  // The list form adds the delimiters and the semicolon between citations; the single form above
  // has neither.
  EXPECT_EQ(spec.MakeUnformatted(std::vector<WT::Citation>{smith, Cite(L"Jones", L"2001", L"7")}),
            CString(L"{Smith, 1999 #12;Jones, 2001 #7}"));
  EXPECT_EQ(spec.MakeUnformatted(std::vector<WT::Citation>{
                With(WT::Citation(), [](auto& c) { c.Note = L"see the appendix"; })}),
            CString(L"{NOTE:see the appendix}"));
  EXPECT_EQ(spec.MakeUnformatted(std::vector<WT::Citation>{}), CString(L"{}"));
}

TEST_F(UnformattedSpecTest, EscapingTableAndRoundTrips) {
  WT::UnformattedSpec spec(false);
  struct Case {
    const wchar_t* plain;
    const wchar_t* escaped;
  };
  const Case cases[] = {
      {L"Smith", L"Smith"}, {L"a#b", L"a`#b"},         {L"a,b", L"a`,b"},
      {L"a;b", L"a`;b"},    {L"a@b", L"a`@b"},         {L"a`b", L"a``b"},
      {L"\\x", L"`\\x"},    {L"#,;@`", L"`#`,`;`@``"}, {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spec.EscapeReserved(c.plain), CString(c.escaped)) << c.plain;
    EXPECT_EQ(WT::UnformattedSpec::UnescapeReserved(c.escaped), CString(c.plain)) << c.plain;
    CString fixed = c.escaped;
    spec.FixUnescapedReserved(fixed);
    EXPECT_EQ(fixed, CString(c.escaped)) << "already escaped stays: " << c.plain;
  }
  // Backquotes in the input are doubled, so x`y becomes x``y and unescapes to x`y again.
  for (const wchar_t* any : {L"``;``", L"`", L"a``#b`", L"`;`;", L"x`y"}) {
    EXPECT_EQ(WT::UnformattedSpec::UnescapeReserved(spec.EscapeReserved(any)), CString(any));
  }
  // This backquote stands before an ordinary letter, so it escapes nothing and is doubled; the one
  // in `# below already escapes the marker and stays.
  CString lone = L"a`b";
  spec.FixUnescapedReserved(lone);
  EXPECT_EQ(lone, CString(L"a``b"));
  CString hash = L"`#";
  spec.FixUnescapedReserved(hash);
  EXPECT_EQ(hash, CString(L"`#"));
  CString bare = L"#a,b";
  spec.FixUnescapedReserved(bare);
  EXPECT_EQ(bare, CString(L"`#a`,b"));
}

TEST_F(UnformattedSpecTest, Splitting) {
  WT::UnformattedSpec spec(false);
  struct Case {
    const wchar_t* text;
    int n;
    bool found;
    const wchar_t* out;
  };
  const Case cases[] = {
      {L"A; B", 0, true, L"A"},   {L"A; B", 1, true, L"B"},
      {L"A;  B", 1, true, L" B"}, {L";B", 0, true, L""},
      {L";B", 1, true, L"B"},     {L"A;B", 2, false, L""},
      {L"A;B", -1, false, L""},   {L"a`;b;c", 0, true, L"a`;b"},
      {L"a`;b;c", 1, true, L"c"}, {L"NOTE:x;y", 0, true, L"NOTE:x;y"},
  };
  for (const Case& c : cases) {
    // The old content shows that an index out of range clears the output as well as returning
    // false.
    CString out = L"previous";
    EXPECT_EQ(spec.ExtractCitation(out, c.text, c.n), c.found) << c.text << " " << c.n;
    EXPECT_EQ(out, CString(c.out)) << c.text << " " << c.n;
  }
  // A note counts as one citation whatever semicolons it holds. Asking for a second one fails too,
  // but leaves the output untouched, unlike the cases above.
  CString kept = L"kept";
  EXPECT_FALSE(spec.ExtractCitation(kept, L"NOTE:x", 1));
  EXPECT_EQ(kept, CString(L"kept"));
  CString none = L"x";
  EXPECT_FALSE(spec.ExtractCitSubString(none, nullptr, 0));
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(spec.FindCitEnd(nullptr), nullptr);

  EXPECT_EQ(spec.StripDelimiters(L"{Smith, 1999 #12}"), CString(L"Smith, 1999 #12"));
  EXPECT_EQ(spec.MakeDelimited(L"x"), CString(L"{x}"));
}

TEST_F(UnformattedSpecTest, PreferencesAndTheCache) {
  SetPref(L"tempCitePrefixMarker", L"%");
  SetPref(L"tempCiteOpenExpr", L"[");
  SetPref(L"tempCiteCloseExpr", L"]");
  WT::UnformattedSpec spec(false);
  EXPECT_TRUE(spec.IsReserved(L'%'));
  EXPECT_FALSE(spec.IsReserved(L'\\'));
  EXPECT_EQ(spec.EscapeReserved(L"50%"), CString(L"50`%"));
  WT::Citation c = Cite(L"A%", L"2000", L"");
  // The closing delimiter is now ], so it is this character that turns into a space.
  c.IDText = L"x]y";
  EXPECT_EQ(spec.MakeUnformatted(std::vector<WT::Citation>{c}), CString(L"[A`%, 2000, x y]"));

  {
    // While this object lives, new specs get the settings it holds, so the open delimiter stays [
    // until the scope ends.
    WT::StCacheUnformattedSpec cache;
    SetPref(L"tempCiteOpenExpr", L"<<");
    // A change during a command takes effect at the next one.
    EXPECT_EQ(WT::UnformattedSpec(false).m_openDelimiter, CString(L"["));
    EXPECT_EQ(WT::MakeUnformatted(std::vector<WT::Citation>{}), CString(L"[]"));
  }
  EXPECT_EQ(WT::UnformattedSpec(false).m_openDelimiter, CString(L"<<"));

  WT::UnformattedSpec changed(false);
  changed.m_recNumMarker = L"No.";
  // Writes the changed marker to the preferences and returns whether anything differed; the fresh
  // spec below reads it back.
  EXPECT_TRUE(changed.UpdateProfile());
  EXPECT_FALSE(changed.UpdateProfile());  // nothing differs any more
  EXPECT_EQ(WT::UnformattedSpec(false).m_recNumMarker, CString(L"No."));

  WT::UnformattedSpec empty(false);
  // IsReserved follows the member, not the stored preference, which still names %.
  empty.m_prefixMarker = L"";
  EXPECT_FALSE(empty.IsReserved(L'%'));
}

TEST_F(UnformattedSpecTest, QuillonMode) {
  WT::UnformattedSpec spec(true);
  WT::Citation c = Cite(L"Smith", L"1999", L"12");
  c.ExcludeAuth = 1;
  c.Prefix = L"see";
  c.Pages = L"5";
  // ExcludeAuth does not drop the author in this mode, and the prefix moves behind the record
  // number in quotes.
  EXPECT_EQ(spec.MakeUnformatted(c), CString(L"Smith, 1999 12 /id /d /pt \"see\"@5"));
  spec.m_recordIDMode = 1;
  EXPECT_EQ(spec.MakeUnformatted(Cite(L"Smith", L"1999", L"12")), CString(L"12"));
  CString out;
  // The comma ends the first citation in this mode, and /id is put before the number that is left.
  EXPECT_TRUE(spec.ExtractCitation(out, L" Smith 1999, 12", 0));
  EXPECT_EQ(out, CString(L"Smith /id 1999"));
  // Assignment keeps the mode; copying takes it.
  WT::UnformattedSpec standard(false);
  standard = spec;
  EXPECT_FALSE(standard.m_quillon);
  EXPECT_TRUE(WT::UnformattedSpec(spec).m_quillon);
}

}  // namespace
