/*
 * Tests the styled string as text plus an array of runs whose lengths must add up to the text
 * length. The first tests cover the run array and the single run, including font names shared
 * between runs and threads. The next ones pin down editing, slicing, trimming and replacing with
 * exact run splits, which the Styled helper builds by hand. The final test applies random edits to
 * a string and to a simple model with one style per character, and compares the two after each
 * step.
 */
#include "foundation/Common/CStyledString.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The font comes before the size here, unlike in MakeRun of CStyledStringArchiveTest.cpp, so calls
// cannot be copied between the two files unchanged.
CStyleRunElement MakeFontRun(int length, std::uint16_t face = 0, const wchar_t* font = L"",
                             std::uint16_t size = 0, std::uint8_t charSet = 0) {
  CStyleRunElement run;
  run.length = length;
  run.face = face;
  run.size = size;
  run.charSet = charSet;
  run.SetFontName(font);
  return run;
}

CStyledString Styled(std::initializer_list<std::pair<const wchar_t*, CStyleRunElement>> pieces) {
  CStyledString s;
  for (const auto& [text, run] : pieces) {
    CStyleRunElement r = run;
    // The length comes from the text, so whatever length the given run carries is ignored. That is
    // why kBold, kItalic and kPlain can be shared with a length of 0.
    r.length = static_cast<int>(std::wcslen(text));
    s.text += text;
    s.runs.Add(r);  // no merging: the pieces are the runs
  }
  return s;
}

std::vector<int> Lengths(const CStyledString& s) {
  std::vector<int> out;
  for (int i = 0; i < s.runs.GetSize(); ++i)
    out.push_back(s.runs[i].length);
  return out;
}

const CStyleRunElement kBold = MakeFontRun(0, kStyleBold);
const CStyleRunElement kItalic = MakeFontRun(0, kStyleItalic);
const CStyleRunElement kPlain = MakeFontRun(0);

TEST(CStyleRunArray, GrowthZeroFillAndFree) {
  CStyleRunArray a;
  a.SetSize(3);
  EXPECT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a.GetCapacity(), 3);  // step 0: exactly the new count
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(a[i], MakeFontRun(0));
  // Lowering the size still records the step of 10. The next growth to 4 uses it: 3 + 10 = 13.
  a.SetSize(2, 10);
  EXPECT_EQ(a.GetCapacity(), 3);  // lowering keeps the storage
  a.SetSize(4);
  EXPECT_EQ(a.GetCapacity(), 13);  // capacity plus step beats the new count
  a.FreeExtra();
  EXPECT_EQ(a.GetCapacity(), 4);
  // Size 0 releases the storage even though a grow step is still set.
  a.SetSize(0);
  EXPECT_EQ(a.GetCapacity(), 0);
  EXPECT_EQ(a.GetData(), nullptr);
}

TEST(CStyleRunArray, InsertAtInsideAndPastTheEnd) {
  CStyleRunArray a;
  a.Add(MakeFontRun(1, kStyleBold));
  a.Add(MakeFontRun(2, kStyleItalic));
  a.InsertAt(1, MakeFontRun(5, kStyleUnderline), 2);
  ASSERT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a[0], MakeFontRun(1, kStyleBold));
  EXPECT_EQ(a[1], MakeFontRun(5, kStyleUnderline));
  EXPECT_EQ(a[2], MakeFontRun(5, kStyleUnderline));
  EXPECT_EQ(a[3], MakeFontRun(2, kStyleItalic));
  // Index 6 lies two past the end of the four elements, so the size becomes 6 + 1 = 7 and elements
  // 4 and 5 fill the gap.
  a.InsertAt(6, MakeFontRun(7), 1);
  ASSERT_EQ(a.GetSize(), 7);
  EXPECT_EQ(a[4], MakeFontRun(0));  // the gap is zero-filled
  EXPECT_EQ(a[5], MakeFontRun(0));
  EXPECT_EQ(a[6], MakeFontRun(7));
  // The argument refers into the array's own storage, which the insertion shifts or reallocates.
  // The value has to be copied before elements move, or the wrong run would be inserted.
  a.InsertAt(0, a[3], 1);  // an element of the array itself
  EXPECT_EQ(a[0], MakeFontRun(2, kStyleItalic));
}

TEST(CStyleRunArray, MergingAppends) {
  CStyleRunArray a;
  a += MakeFontRun(2, kStyleBold, L"Times");
  a += MakeFontRun(3, kStyleBold, L"Times");
  EXPECT_EQ(a.GetSize(), 1);
  EXPECT_EQ(a[0].length, 5);
  a += MakeFontRun(1, kStyleBold, L"times");  // font names compare with case
  EXPECT_EQ(a.GetSize(), 2);

  CStyleRunArray other;
  other.Add(MakeFontRun(4, kStyleBold, L"times"));
  other.Add(MakeFontRun(4, kStyleBold, L"times"));  // appended as is
  // Just the first appended run is tried against the last one: 1 + 4 = 5. The second run of 4
  // stays separate although its style is the same.
  a += other;
  ASSERT_EQ(a.GetSize(), 3);
  EXPECT_EQ(a[1].length, 5);
  EXPECT_EQ(a[2].length, 4);
  // The source grows while it is being read, so its old size has to be fixed first. The seam joins
  // "times" to "Times", which differ, so 3 + 3 = 6 runs remain.
  a += a;                     // itself
  EXPECT_EQ(a.GetSize(), 6);  // "times" does not merge into "Times"
}

TEST(CStyleRunElement, FontNameIsCutAt63AndAtNul) {
  CStyleRunElement r;
  r.SetFontName(std::wstring(100, L'x'));
  EXPECT_EQ(r.FontName(), std::wstring(63, L'x'));
  // The explicit length of 5 carries the NUL into the wstring, so the cut must happen in
  // SetFontName. The comparison below also shows that nothing of the earlier 63 characters
  // lingers.
  r.SetFontName(std::wstring(L"ab\0cd", 5));
  EXPECT_EQ(r.FontName(), L"ab");
  EXPECT_EQ(r, MakeFontRun(0, 0, L"ab"));
}

// A formatted bibliography holds runs by the hundred thousand: a run costs a few words
// whatever its font's name, the runs of one name share its text (case counts), and names set
// from many threads at once come out whole and shared.
TEST(CStyleRunElement, RunsOfOneFontNameShareItAndStaySmall) {
  // A name of up to 63 characters stored inside the run could not fit in 24 bytes, so this bound
  // keeps the text outside it.
  static_assert(sizeof(CStyleRunElement) <= 24);
  const std::wstring name = L"Palatino Linotype Extended Typographic Alternates";
  const CStyleRunElement a = MakeFontRun(3, 0, name.c_str());
  // The name is passed from a second buffer, so sharing has to come from equal text and not from
  // an equal pointer.
  const CStyleRunElement b = MakeFontRun(5, kStyleBold, std::wstring(name).c_str());
  EXPECT_EQ(a.FontName(), name);
  EXPECT_EQ(a.FontName().data(), b.FontName().data());
  const CStyleRunElement lower =
      MakeFontRun(3, 0, L"palatino linotype extended typographic alternates");
  EXPECT_FALSE(a.SameStyle(lower));
  // Lengths 3 and 9 differ, yet the style is the same: SameStyle leaves the length out, while
  // operator== includes it.
  EXPECT_TRUE(a.SameStyle(MakeFontRun(9, 0, name.c_str())));
  CStyleRunElement reset = a;
  reset.SetFontName(L"");
  EXPECT_TRUE(reset.IsPlain());
  EXPECT_EQ(reset, MakeFontRun(3));

  // Eight threads set the same 100 names 20 times each, so the same name is often set by several
  // threads at about the same time.
  std::vector<std::thread> threads;
  // The outer vector has its final size before the threads start, and each thread appends to its
  // own inner vector. The test data therefore needs no lock, and the shared names are what is
  // being exercised.
  std::vector<std::vector<CStyleRunElement>> made(8);
  for (std::size_t t = 0; t < made.size(); ++t)
    threads.emplace_back([&made, t] {
      for (int i = 0; i < 2000; ++i)
        made[t].push_back(MakeFontRun(1, 0, (L"Face " + std::to_wstring(i % 100)).c_str()));
    });
  for (std::thread& t : threads)
    t.join();
  for (std::size_t t = 0; t < made.size(); ++t)
    for (int i = 0; i < 2000; ++i) {
      const CStyleRunElement& run = made[t][static_cast<std::size_t>(i)];
      ASSERT_EQ(run.FontName(), L"Face " + std::to_wstring(i % 100));
      // Index i has the same name in each thread, so comparing with the first thread's run proves
      // that the threads share one text.
      ASSERT_EQ(run.FontName().data(), made[0][static_cast<std::size_t>(i)].FontName().data());
    }
}

TEST(CStyledString, ConstructionAndAppendingText) {
  CStyledString empty(L"");
  EXPECT_TRUE(empty.runs.IsEmpty());
  EXPECT_TRUE(empty.StyleRunsAreValid());
  empty += L"abc";
  EXPECT_EQ(Lengths(empty), std::vector<int>{3});
  EXPECT_TRUE(empty.runs[0].IsPlain());

  // With an explicit length the text is not cut at a NUL, and the run covers all 3 characters.
  CStyledString withNul(L"a\0b", 3);
  EXPECT_EQ(withNul.GetLength(), 3);
  EXPECT_EQ(Lengths(withNul), std::vector<int>{3});
  EXPECT_THROW(CStyledString(L"abc", -1), std::length_error);

  CStyledString s;
  s += L'x';
  // Appending nothing must not add a run of length 0, which would make the runs invalid.
  s += L"";
  EXPECT_EQ(Lengths(s), std::vector<int>{1});
}

TEST(CStyledString, StyledAppends) {
  CStyledString s;
  s.AddStyledText(L"abc", 3, MakeFontRun(3, kStyleBold, L"Serif", 12, 2));
  // The new character takes font, size and character set from the last run and replaces just the
  // face. Bold therefore merges into the first run, 3 + 1 = 4, while the italic character starts a
  // run that is still Serif 12.
  s.AddStyledCharacter(L'd', kStyleBold);  // same style: merges
  s.AddStyledCharacter(L'e', kStyleItalic);
  ASSERT_EQ(Lengths(s), (std::vector<int>{4, 1}));
  EXPECT_EQ(s.runs[1], MakeFontRun(1, kStyleItalic, L"Serif", 12, 2));
  // The count decides, not the text: with 0 neither a character nor a run is added.
  s.AddStyledText(L"zz", 0, kBold);
  EXPECT_EQ(s.text, L"abcde");
}

TEST(CStyledString, EditTieBreaks) {
  const CStyledString base = Styled({{L"BBB", kBold}, {L"ii", kItalic}});
  CStyledString s = base;
  // Position 3 is the border between bold and italic. An insertion takes the style of the
  // character before it, so the bold run grows to 5.
  s.Insert(3, L"xy", 2);
  EXPECT_EQ(s.text, L"BBBxyii");
  EXPECT_EQ(s, Styled({{L"BBBxy", kBold}, {L"ii", kItalic}}));

  s = base;
  // A replacement that removes something takes the style of the first removed character. That is
  // the italic one at index 3, although the same position gave bold for the insertion above.
  s.Replace(3, 4, L"xy", 2);
  EXPECT_EQ(s, Styled({{L"BBB", kBold}, {L"xyi", kItalic}}));

  s = base;
  // No character stands before position 0, so the first character lends its style.
  s.Insert(0, L"z", 1);
  EXPECT_EQ(s, Styled({{L"zBBB", kBold}, {L"ii", kItalic}}));

  s = base;
  s.Insert(5, L"z", 1);
  EXPECT_EQ(s, Styled({{L"BBB", kBold}, {L"iiz", kItalic}}));
}

TEST(CStyledString, Deletions) {
  const CStyledString base = Styled({{L"aaa", kBold}, {L"bb", kItalic}, {L"ccc", kPlain}});
  CStyledString s = base;
  // The italic run is removed completely and must disappear, not stay behind with length 0.
  s.Delete(3, 2);
  EXPECT_EQ(s, Styled({{L"aaa", kBold}, {L"ccc", kPlain}}));
  s = base;
  s.Delete(1, 6);
  EXPECT_EQ(s, Styled({{L"a", kBold}, {L"c", kPlain}}));
  s = base;
  s.Delete(8, 3);  // at the end: nothing
  EXPECT_EQ(s, base);
  s.Delete(6, 100);  // cut at the end
  EXPECT_EQ(s, Styled({{L"aaa", kBold}, {L"bb", kItalic}, {L"c", kPlain}}));
  // The text is now "aaabbc", so the end is cut from 100 to 6. Q takes the bold style of index 2
  // and merges with the two characters before it into one run of 3.
  s.Replace(2, 100, L"Q", 1);
  EXPECT_EQ(s, Styled({{L"aaQ", kBold}}));
}

TEST(CStyledString, OutOfRangeChangesNothing) {
  const CStyledString base = Styled({{L"aaa", kBold}, {L"bb", kItalic}});
  CStyledString s = base;
  // The text has 5 characters. Position 5 is still valid for an insertion at the end, and 6 is the
  // first one refused.
  EXPECT_THROW(s.Insert(6, L"x", 1), std::out_of_range);
  EXPECT_THROW(s.Delete(-1, 1), std::out_of_range);
  EXPECT_THROW(s.Replace(6, 7, L"x", 1), std::out_of_range);
  EXPECT_THROW(s.Replace(3, 2, L"x", 1), std::out_of_range);
  EXPECT_THROW((void)s.Mid(6, 1), std::out_of_range);
  // Right refuses a count above the length, whereas Left and the count of Mid are cut to what is
  // there.
  EXPECT_THROW((void)s.Right(6), std::out_of_range);
  // Each range check must come before the first change, since a failed call may not leave text and
  // runs out of step.
  EXPECT_EQ(s, base);
}

TEST(CStyledString, Slices) {
  const CStyledString s = Styled({{L"aaa", kBold}, {L"bb", kItalic}, {L"ccc", kPlain}});
  EXPECT_TRUE(s.Left(0).runs.IsEmpty());
  EXPECT_TRUE(s.Mid(4, 0).runs.IsEmpty());
  // Index 3 is the first italic character, so the slice must not begin with an empty bold run.
  EXPECT_EQ(s.Mid(3, 3), Styled({{L"bb", kItalic}, {L"c", kPlain}}));  // starts with the next run
  EXPECT_EQ(s.Left(100), s);
  EXPECT_EQ(s.Left(-2), CStyledString());
  EXPECT_EQ(s.Right(4), Styled({{L"b", kItalic}, {L"ccc", kPlain}}));
  EXPECT_EQ(s.Mid(7, 10), Styled({{L"c", kPlain}}));
  EXPECT_EQ(s.Mid(2, -1), CStyledString());
}

TEST(CStyledString, EqualityComparesTheRunSplit) {
  CStyledString one(L"abcd");
  CStyledString two = Styled({{L"ab", kPlain}, {L"cd", kPlain}});
  // Text and formatting agree and just the split differs, one run of 4 against two of 2.
  // Comparisons with Styled elsewhere in the file therefore check the exact runs too.
  EXPECT_EQ(one.text, two.text);
  EXPECT_NE(one, two);
  EXPECT_EQ(one, CStyledString(L"abcd"));
}

TEST(CStyledString, ConcatenationMergesOnlyTheSeam) {
  const CStyledString a = Styled({{L"x", kItalic}, {L"aa", kBold}});
  const CStyledString b = Styled({{L"bb", kBold}, {L"y", kItalic}});
  // The two bold runs at the seam become one of 2 + 2 = 4, and the outer runs stay as they were.
  EXPECT_EQ(a + b, Styled({{L"x", kItalic}, {L"aabb", kBold}, {L"y", kItalic}}));
  EXPECT_EQ(a + L"zz", Styled({{L"x", kItalic}, {L"aazz", kBold}}));
  // Raw text on the left becomes a plain string first, so it does not take the style of what
  // follows. Raw text on the right continues the last style, as the line above shows.
  EXPECT_EQ(L"zz" + b, Styled({{L"zz", kPlain}, {L"bb", kBold}, {L"y", kItalic}}));
}

TEST(CStyledString, Trims) {
  CStyledString s = Styled({{L"ab", kBold}, {L"c  ", kItalic}});
  RightTrim(s, L" ");
  EXPECT_EQ(s, Styled({{L"ab", kBold}, {L"c", kItalic}}));
  s = CStyledString(L"abc  ");
  RightTrim(s, L" ");
  EXPECT_EQ(Lengths(s), std::vector<int>{3});

  s = CStyledString(L"xx:y");
  // The Not forms drop characters until one from the set appears, and that character is kept:
  // "xx:y" becomes ":y".
  LeftTrimNot(s, L":");
  EXPECT_EQ(s.text, L":y");
  EXPECT_EQ(Lengths(s), std::vector<int>{2});

  s = Styled({{L"  a", kBold}, {L"b:c", kItalic}});
  LeftTrim(s, L" ");
  EXPECT_EQ(s, Styled({{L"a", kBold}, {L"b:c", kItalic}}));
  RightTrimNot(s, L":");
  EXPECT_EQ(s, Styled({{L"a", kBold}, {L"b:", kItalic}}));
  // The set covers the whole remaining text "ab:". Trimming must then drop the runs as well, or
  // the result would not equal an empty string.
  LeftTrim(s, L"ab:");
  EXPECT_EQ(s, CStyledString());
}

TEST(CStyledString, ValidateDropsUntrustedFormattingWhole) {
  CStyledString s = Styled({{L"ab", kBold}, {L"cd", kItalic}});
  // 255 is the largest valid size, as the end of this test shows. One bad run discards the
  // formatting of both, leaving a plain run of 4.
  s.runs[1].size = 256;
  EXPECT_FALSE(s.StyleRunsAreValid());
  s.ValidateStyleRuns();
  EXPECT_EQ(s, CStyledString(L"abcd"));

  // The single run now claims 3 of the 4 characters, so the sum of lengths no longer matches the
  // text.
  s.runs[0].length = 3;
  s.ValidateStyleRuns();
  EXPECT_EQ(s, CStyledString(L"abcd"));

  CStyledString empty;
  empty.runs.Add(MakeFontRun(2));
  empty.ValidateStyleRuns();
  EXPECT_TRUE(empty.runs.IsEmpty());

  CStyledString sized = Styled({{L"ab", MakeFontRun(0, 0, L"", 255)}});
  EXPECT_TRUE(sized.StyleRunsAreValid());
}

TEST(CStyledString, ReplaceStyledStr) {
  struct Case {
    const wchar_t* target;
    const wchar_t* search;
    const wchar_t* replacement;
    const wchar_t* expected;
  };
  // A replacement shorter than the search text is repeated until no match is left: "aabb" loses
  // "ab", becomes "ab" and ends empty. A replacement of equal or greater length gets one pass that
  // skips the text just inserted.
  const Case cases[] = {
      {L"aabb", L"ab", L"", L""},  // a removal that joins text repeats
      {L"xaby", L"ab", L"z", L"xzy"},
      {L"abab", L"ab", L"xab", L"xabxab"},  // contains the search text: one pass
      {L"aab", L"ab", L"bbaa", L"abbaa"},   // would grow without end if repeated
      {L"aaaa", L"aa", L"aa", L"aaaa"},
      {L"abc", L"", L"x", L"abc"},
      {L"abc", L"abcd", L"", L"abc"},
      {L"abcabc", L"bc", L"XY", L"aXYaXY"},
  };
  for (const Case& c : cases) {
    CStyledString s(c.target);
    CStyledString::ReplaceStyledStr(s, c.search, c.replacement);
    EXPECT_EQ(s.text, c.expected) << c.target << " / " << c.search;
    EXPECT_TRUE(s.StyleRunsAreValid()) << c.target;
  }

  CStyledString styled = Styled({{L"xab", kBold}, {L"aby", kItalic}});
  CStyledString::ReplaceStyledStr(styled, L"ab", L"Q");
  // Replaced text is plain and takes nothing from its surroundings, unlike Replace. The two
  // neighbouring Qs share one plain run.
  EXPECT_EQ(styled, Styled({{L"x", kBold}, {L"QQ", kPlain}, {L"y", kItalic}}));
}

// Random edits against a model that keeps the style of every character.
struct Model {
  std::wstring text;
  std::vector<CStyleRunElement> style;  // one per character, length ignored

  // Spreads each run over its characters, so a bold run of 3 becomes three bold entries. Text and
  // style have equal sizes as long as the run lengths add up to the text length.
  static Model Of(const CStyledString& s) {
    Model m;
    m.text = s.text;
    for (int r = 0; r < s.runs.GetSize(); ++r) {
      for (int i = 0; i < s.runs[r].length; ++i)
        m.style.push_back(s.runs[r]);
    }
    return m;
  }
  // How the runs are split is not compared, because the model does not know it. StyleRunsAreValid
  // checks the runs separately.
  bool Same(const Model& other) const {
    if (text != other.text || style.size() != other.style.size()) return false;
    for (std::size_t i = 0; i < style.size(); ++i) {
      if (!style[i].SameStyle(other.style[i])) return false;
    }
    return true;
  }
  // Holds the rule from EditTieBreaks: the first removed character, else the one before start,
  // else the first one, and plain for empty text. It must be called before the model is changed.
  CStyleRunElement StyleForEdit(int start, int removed) const {
    if (style.empty()) return CStyleRunElement{};
    if (removed > 0) return style[start];
    return style[start > 0 ? start - 1 : 0];
  }
  // The style passed in must not refer to an element of the style vector, because the erase shifts
  // elements before the insert reads it. Callers hand over copies.
  void Splice(int start, int removed, const std::wstring& inserted, const CStyleRunElement& st) {
    text.replace(start, removed, inserted);
    style.erase(style.begin() + start, style.begin() + start + removed);
    style.insert(style.begin() + start, inserted.size(), st);
  }
};

// Draws edits and strings from a seeded generator. The same seed gives the same sequence with the
// same standard library, so the seed and step in a failure message lead back to the edit.
class Fuzzer {
 public:
  explicit Fuzzer(unsigned seed) : rng_(seed) {}

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::wstring Text(int max) {
    std::wstring t;
    const int n = Uniform(0, max);
    // Three letters keep the text repetitive, so short searches and trim sets often find a match.
    for (int i = 0; i < n; ++i)
      t += static_cast<wchar_t>(L'a' + Uniform(0, 2));
    return t;
  }
  CStyleRunElement Style() {
    // Serif and serif differ just in case and must not merge. The upper bound 5 in the draw below
    // has to follow the number of entries here.
    static const CStyleRunElement palette[] = {MakeFontRun(0),
                                               MakeFontRun(0, kStyleBold),
                                               MakeFontRun(0, kStyleItalic),
                                               MakeFontRun(0, 0, L"Serif"),
                                               MakeFontRun(0, 0, L"serif"),
                                               MakeFontRun(0, kStyleSuperscript, L"", 9, 2)};
    return palette[Uniform(0, 5)];
  }
  CStyledString Random() {
    CStyledString s;
    const int pieces = Uniform(0, 4);
    for (int i = 0; i < pieces; ++i) {
      const std::wstring t = Text(4);
      CStyleRunElement r = Style();
      r.length = static_cast<int>(t.size());
      // Pieces may be empty and neighbours may share a style, so this also exercises empty appends
      // and merging.
      s.AddStyledText(t.c_str(), r.length, r);
    }
    return s;
  }

 private:
  // Each draw advances this state, so adding or reordering draws changes the later edits of a
  // seed.
  std::mt19937 rng_;
};

void ReplaceInModel(Model& m, const std::wstring& search, const std::wstring& replacement) {
  if (search.empty()) return;
  // Searching starts from the front again because a removal can join characters into a new match.
  // The text gets shorter each time, so the loop ends.
  if (replacement.size() < search.size()) {
    for (;;) {
      const std::size_t p = m.text.find(search);
      if (p == std::wstring::npos) return;
      m.Splice(static_cast<int>(p), static_cast<int>(search.size()), replacement,
               CStyleRunElement{});
    }
  }
  std::size_t from = 0;
  for (;;) {
    const std::size_t p = m.text.find(search, from);
    if (p == std::wstring::npos) return;
    m.Splice(static_cast<int>(p), static_cast<int>(search.size()), replacement, CStyleRunElement{});
    // Continuing behind the inserted text keeps a replacement that contains the search text from
    // being matched again.
    from = p + replacement.size();
  }
}

TEST(CStyledString, RandomEditsKeepTheRunInvariant) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    Fuzzer f(seed);
    CStyledString s = f.Random();
    Model m = Model::Of(s);
    for (int step = 0; step < 300; ++step) {
      // The length before the edit is kept because the appending cases use it afterwards as the
      // position in the model.
      const int len = s.GetLength();
      const int op = f.Uniform(0, 13);
      const std::wstring t = f.Text(3);
      const int n = static_cast<int>(t.size());
      switch (op) {
        case 0: {
          const int pos = f.Uniform(0, len);
          // The style is looked up before the splice, while the model still shows the characters
          // around the edit.
          const CStyleRunElement st = m.StyleForEdit(pos, 0);
          s.Insert(pos, t.c_str(), n);
          if (n > 0) m.Splice(pos, 0, t, st);
          break;
        }
        case 1: {
          const int pos = f.Uniform(0, len);
          const int count = f.Uniform(0, 5);
          s.Delete(pos, count);
          // The count may run past the end. Delete cuts it there, and the model has to do the same
          // before its iterators are formed.
          m.Splice(pos, std::min(count, len - pos), L"", {});
          break;
        }
        case 2: {
          const int start = f.Uniform(0, len);
          // The end may lie up to 2 past the text to exercise the cut. When start equals the
          // length nothing is removed, and the style comes from the character before it.
          const int end = f.Uniform(start, len + 2);
          const int removed = std::min(end, len) - start;
          const CStyleRunElement st = m.StyleForEdit(start, removed);
          s.Replace(start, end, t.c_str(), n);
          m.Splice(start, removed, t, st);
          break;
        }
        case 3: {
          // One more than the length is allowed here because Left cuts it. Right below stays
          // within the length, since it throws beyond it.
          const int k = f.Uniform(0, len + 1);
          s = s.Left(k);
          m.text.resize(std::min(k, len));
          m.style.resize(m.text.size());
          break;
        }
        case 4: {
          const int k = f.Uniform(0, len);
          s = s.Right(k);
          m.text.erase(0, len - k);
          m.style.erase(m.style.begin(), m.style.begin() + (len - k));
          break;
        }
        case 5: {
          const int start = f.Uniform(0, len);
          const int count = f.Uniform(0, len + 1);
          s = s.Mid(start, count);
          const int got = std::min(count, len - start);
          m.text = m.text.substr(start, got);
          m.style =
              std::vector<CStyleRunElement>(m.style.begin() + start, m.style.begin() + start + got);
          break;
        }
        case 6: {
          const CStyleRunElement st = m.style.empty() ? CStyleRunElement{} : m.style.back();
          s += t.c_str();
          m.Splice(len, 0, t, st);
          break;
        }
        case 7: {
          // Values 0 to 3 combine the two lowest face bits. The rest of the style stays that of
          // the last character, or plain when there is none.
          const std::uint16_t face = static_cast<std::uint16_t>(f.Uniform(0, 3));
          CStyleRunElement st = m.style.empty() ? CStyleRunElement{} : m.style.back();
          st.face = face;
          s.AddStyledCharacter(L'q', face);
          m.Splice(len, 0, L"q", st);
          break;
        }
        case 8: {
          CStyleRunElement st = f.Style();
          st.length = n;
          s.AddStyledText(t.c_str(), n, st);
          m.Splice(len, 0, t, st);
          break;
        }
        case 9: {
          const CStyledString other = f.Random();
          const Model mo = Model::Of(other);
          // Both orders are tried, since the string may stand on either side of the seam.
          if (f.Uniform(0, 1) == 0) {
            s = s + other;
            m.text += mo.text;
            m.style.insert(m.style.end(), mo.style.begin(), mo.style.end());
          } else {
            s = other + s;
            m.text = mo.text + m.text;
            m.style.insert(m.style.begin(), mo.style.begin(), mo.style.end());
          }
          break;
        }
        case 10: {
          const wchar_t* sets[] = {L"a", L"ab", L"c"};
          const wchar_t* set = sets[f.Uniform(0, 2)];
          const std::wstring_view sv(set);
          const int which = f.Uniform(0, 3);
          auto in = [&](wchar_t c) { return sv.find(c) != std::wstring_view::npos; };
          // The model narrows a range from..to by the same rule as the trim and cuts text and
          // style to it together, so the two stay equally long.
          std::size_t from = 0;
          std::size_t to = m.text.size();
          if (which == 0) {
            RightTrim(s, set);
            while (to > 0 && in(m.text[to - 1]))
              --to;
          } else if (which == 1) {
            LeftTrim(s, set);
            while (from < to && in(m.text[from]))
              ++from;
          } else if (which == 2) {
            RightTrimNot(s, set);
            while (to > 0 && !in(m.text[to - 1]))
              --to;
          } else {
            LeftTrimNot(s, set);
            while (from < to && !in(m.text[from]))
              ++from;
          }
          m.text = m.text.substr(from, to - from);
          m.style = std::vector<CStyleRunElement>(m.style.begin() + from, m.style.begin() + to);
          break;
        }
        case 11: {
          // Search texts of 0 to 2 characters and replacements of 0 to 3 cover the empty, shorter,
          // equal and longer cases.
          const std::wstring search = f.Text(2);
          const std::wstring replacement = f.Text(3);
          CStyledString::ReplaceStyledStr(s, search.c_str(), replacement.c_str());
          ReplaceInModel(m, search, replacement);
          break;
        }
        // Draws 12 and 13 both end up here, so the single-character append comes up twice as often
        // as another edit.
        default: {
          s += L'z';
          m.Splice(len, 0, L"z", m.style.empty() ? CStyleRunElement{} : m.style.back());
          break;
        }
      }
      ASSERT_TRUE(s.StyleRunsAreValid()) << "seed " << seed << " step " << step << " op " << op;
      // A failed assertion ends the test at once, so the message names the first step at which
      // string and model part.
      ASSERT_TRUE(Model::Of(s).Same(m)) << "seed " << seed << " step " << step << " op " << op;
      // Long texts are cut to keep the run short. String and model must shrink to the same 50
      // characters, or the next comparison would fail.
      if (s.GetLength() > 200) {
        s = s.Left(50);
        m.text.resize(50);
        m.style.resize(50);
      }
    }
  }
}

}  // namespace
