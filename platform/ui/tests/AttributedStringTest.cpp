/*
 * Checks how pf::AttributedString keeps its text and its attribute runs in step while both are
 * edited. Ranges are {location, length} in UTF-16 units, and runs() flattens the runs to strings,
 * so an expected list shows lengths and attributes at once. The table-driven tests build a fresh
 * string for each case, edit it and compare; the others follow one string through several calls
 * whose order matters. Together they pin down merging of equal neighbours, the attributes new text
 * takes, the edit record, lookups with their ranges, surrogate pairs and out-of-range errors.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "pf/test/TestRuntime.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"

namespace {

using Attrs = pf::AttributedString::Attributes;

// The runs as "length:key=value,..." for readable comparisons.
std::vector<std::string> runs(const pf::AttributedString& s) {
  // An object value prints only as "obj", so runs holding different objects look alike here; the
  // font and colour test counts runs instead. A run without attributes ends at its colon, as in
  // "10:".
  std::vector<std::string> out;
  for (auto& r : s.runs()) {
    std::string text = std::to_string(r.length) + ":";
    bool first = true;
    for (auto& [k, v] : r.attributes) {
      text += (first ? "" : ",") + k + "=" + (v.isObject() ? "obj" : v.describe());
      first = false;
    }
    out.push_back(text);
  }
  return out;
}

// Each expected list is the shortest one that describes the text: no two adjacent entries have
// equal attributes, and the lengths add up to the length of the edited text.
TEST(AttributedStringTest, EqualNeighboursMergeAfterEveryEdit) {
  pf::test::TestRuntime t;
  struct Case {
    const char* name;
    void (*edit)(pf::AttributedString&);
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"fresh text is one run", [](pf::AttributedString&) {}, {"10:"}},
      {"an attribute in the middle splits",
       [](pf::AttributedString& s) {
         // Splits the single run of 10 into units 0-1, 2-4 and 5-9, hence the lengths 2, 3 and 5.
         s.addAttribute("NSUnderline", pf::Value(1), {2, 3});
       },
       {"2:", "3:NSUnderline=1", "5:"}},
      {"the same attribute next to it joins",
       [](pf::AttributedString& s) {
         s.addAttribute("NSUnderline", pf::Value(1), {2, 3});
         // {5, 2} starts where {2, 3} ends and carries the same value, so 3 + 2 units become one
         // run of 5.
         s.addAttribute("NSUnderline", pf::Value(1), {5, 2});
       },
       {"2:", "5:NSUnderline=1", "3:"}},
      {"removing it merges all back",
       [](pf::AttributedString& s) {
         s.addAttribute("NSUnderline", pf::Value(1), {2, 3});
         // The range also takes in units that lack the attribute; those stay as they are, and the
         // three runs collapse into one.
         s.removeAttribute("NSUnderline", {0, 10});
       },
       {"10:"}},
      {"a different value doesn't join",
       [](pf::AttributedString& s) {
         s.addAttribute("NSSuperScript", pf::Value(1), {0, 5});
         s.addAttribute("NSSuperScript", pf::Value(-1), {5, 5});
       },
       {"5:NSSuperScript=1", "5:NSSuperScript=-1"}},
      {"set replaces all attributes of the range",
       [](pf::AttributedString& s) {
         s.addAttributes(
             {{"NSUnderline", pf::Value(1)}, {"Refloom.AllcapsAttribute", pf::Value(1)}}, {0, 10});
         // Units 4-9 lose NSUnderline because setAttributes swaps the whole set of attributes;
         // units 0-3 lie outside the range and keep both.
         s.setAttributes({{"Refloom.AllcapsAttribute", pf::Value(1)}}, {4, 6});
       },
       {"4:NSUnderline=1,Refloom.AllcapsAttribute=1", "6:Refloom.AllcapsAttribute=1"}},
      {"deleting the middle run joins its neighbours",
       [](pf::AttributedString& s) {
         s.addAttribute("NSUnderline", pf::Value(1), {4, 2});
         s.deleteCharacters({4, 2});
       },
       {"8:"}},
      {"inserted text takes the attributes before it",
       [](pf::AttributedString& s) {
         s.addAttribute("NSUnderline", pf::Value(1), {0, 5});
         // An insertion at 5 sits on the border between an underlined and a plain run. It follows
         // unit 4, so the first run grows from 5 to 7.
         s.replaceCharacters({5, 0}, pf::String(u"xy"));
       },
       {"7:NSUnderline=1", "5:"}},
      {"replacing text takes the attributes of its first character",
       [](pf::AttributedString& s) {
         s.addAttribute("NSUnderline", pf::Value(1), {3, 2});
         // The replaced units 3-6 are half underlined, half plain. Unit 3 decides, so the single Z
         // is underlined.
         s.replaceCharacters({3, 4}, pf::String(u"Z"));
       },
       {"3:", "1:NSUnderline=1", "3:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pf::AttributedString s(pf::String(u"0123456789"));
    c.edit(s);
    EXPECT_EQ(runs(s), c.expected);
  }
}

// Edits change the text in place; each must leave the text, the runs and the record of the
// edit (what the layout reads to lay out only the changed lines) as a fresh copy would.
TEST(AttributedStringTest, EditsInPlaceKeepTextRunsAndTheEditRecord) {
  pf::test::TestRuntime t;
  struct Case {
    const char* name;
    pf::Range range;
    const char16_t* text;  // nullptr: the string itself
    const char16_t* expectedText;
    std::vector<std::string> expectedRuns;
    pf::Range recorded;
    // Length of the new text in UTF-16 units; together with the recorded range it says how far the
    // text after the edit has moved.
    std::size_t inserted;
  };
  // "0123456789" with 3..6 underlined.
  const Case cases[] = {
      {"at the start", {0, 0}, u"ab", u"ab0123456789", {"5:", "4:NSUnderline=1", "3:"}, {0, 0}, 2},
      {"at the end", {10, 0}, u"ab", u"0123456789ab", {"3:", "4:NSUnderline=1", "5:"}, {10, 0}, 2},
      {"the first unit", {0, 1}, u"", u"123456789", {"2:", "4:NSUnderline=1", "3:"}, {0, 1}, 0},
      {"the last unit",
       {9, 1},
       u"xyz",
       u"012345678xyz",
       {"3:", "4:NSUnderline=1", "5:"},
       {9, 1},
       3},
      {"an empty range with nothing",
       {4, 0},
       u"",
       u"0123456789",
       {"3:", "4:NSUnderline=1", "3:"},
       {4, 0},
       0},
      {"after the run, taking its attributes",
       {7, 0},
       u"ab",
       u"0123456ab789",
       {"3:", "6:NSUnderline=1", "3:"},
       {7, 0},
       2},
      {"across a run's end", {5, 4}, u"Q", u"01234Q9", {"3:", "3:NSUnderline=1", "1:"}, {5, 4}, 1},
      {"all of a run", {3, 4}, u"", u"012789", {"6:"}, {3, 4}, 0},
      {"the whole text", {0, 10}, u"new", u"new", {"3:"}, {0, 10}, 3},
      {"itself, in the middle",
       {5, 0},
       nullptr,
       u"01234012345678956789",
       {"3:", "2:NSUnderline=1", "3:", "4:NSUnderline=1", "3:", "2:NSUnderline=1", "3:"},
       {5, 0},
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pf::AttributedString s(pf::String(u"0123456789"));
    // Gives every case the runs 3, 4, 3. An edit across a border then shows which side wins: {5,
    // 4} removes units 5-8, and Q takes the underline of unit 5, leaving 3 plain, 3 underlined and
    // 1 plain.
    s.addAttribute("NSUnderline", pf::Value(1), {3, 4});
    // Read after addAttribute and right before the edit, so that it is the version the edit record
    // must name as its starting point.
    const std::uint64_t before = s.textVersion();
    if (c.text)
      s.replaceCharacters(c.range, pf::String(c.text));
    else
      s.replaceCharacters(c.range, s);
    EXPECT_EQ(s.string(), pf::String(c.expectedText));
    EXPECT_EQ(runs(s), c.expectedRuns);
    // back() on an empty list is undefined, so the test has to stop here if no edit was recorded.
    // Even the case that replaces nothing with nothing must leave a record.
    ASSERT_FALSE(s.recentEdits().empty());
    const pf::AttributedString::TextEdit& e = s.recentEdits().back();
    EXPECT_EQ(e.before, before);
    EXPECT_EQ(e.after, s.textVersion());
    EXPECT_EQ(e.replaced, c.recorded);
    EXPECT_EQ(e.insertedLength, c.inserted);
  }

  // Typing into the middle far past the buffer's first size, with deletions, and inserting
  // the string into itself while it must grow: the text matches a plain copy edited alike.
  pf::AttributedString s(pf::String(u"abcdefgh"));
  s.addAttribute("NSUnderline", pf::Value(1), {2, 2});
  std::u16string model = u"abcdefgh";
  for (std::size_t i = 0; i < 3000; ++i) {
    // The modulus is size + 1, so the position can also be the very end. With i = 0 the text has 8
    // units and the position is 0; with i = 1 it has 9 and 7919 % 10 = 9 appends.
    const std::size_t at = (i * 7919) % (model.size() + 1);
    // Every fifth step deletes, unless the position is the end, where there is no unit to delete
    // and the step inserts instead. Insertions outnumber deletions, so the text keeps growing
    // overall.
    if (i % 5 == 4 && at < model.size()) {
      s.deleteCharacters({at, 1});
      model.erase(at, 1);
    } else {
      const char16_t key = char16_t(u'a' + i % 26);
      s.replaceCharacters({at, 0}, pf::String(std::u16string(1, key)));
      model.insert(at, 1, key);
    }
  }
  // The model is still unedited here, so its size is also the length of s, and both edits hit the
  // same middle unit.
  s.replaceCharacters({model.size() / 2, 1}, s);
  // The explicit copy keeps the source text fixed while the model is being rewritten.
  model.replace(model.size() / 2, 1, std::u16string(model));
  ASSERT_EQ(s.string().units(), model);
  // Empty runs are not allowed, and the run lengths must cover the text exactly, with no gap or
  // surplus after thousands of edits.
  std::size_t covered = 0;
  for (const auto& r : s.runs()) {
    EXPECT_GT(r.length, 0u);
    covered += r.length;
  }
  EXPECT_EQ(covered, model.size());
}

TEST(AttributedStringTest, FontObjectsCompareByIdentitySoEqualFontsMerge) {
  pf::test::TestRuntime t;
  pf::AttributedString s(pf::String(u"abcdef"));
  s.addAttribute("NSFont", pf::Value(pf::Font::fontWithName("Helvetica Neue", 14)), {0, 3});
  s.addAttribute("NSFont", pf::Value(pf::Font::fontWithName("Helvetica Neue", 14)), {3, 3});
  // Two separate lookups of the same name and size must give equal values; otherwise a border
  // would remain at unit 3.
  EXPECT_EQ(s.runs().size(), 1u);
  s.addAttribute("NSForegroundColor", pf::Value(pf::Color::textColor()), {0, 2});
  s.addAttribute("NSForegroundColor", pf::Value(pf::Color::rgb(0, 0, 0)), {2, 4});
  EXPECT_EQ(s.runs().size(), 2u);  // an unnamed black is another colour than the text colour
}

TEST(AttributedStringTest, EffectiveRangesAndEnumeration) {
  pf::test::TestRuntime t;
  pf::AttributedString s(pf::String(u"abcdefghij"));
  s.addAttribute("NSUnderline", pf::Value(1), {0, 6});
  // The overlap leaves runs at 0-2 (underline), 3-5 (both), 6-7 (superscript) and 8-9 (none); the
  // ranges expected below follow from these borders.
  s.addAttribute("NSSuperScript", pf::Value(1), {3, 5});
  pf::Range r;
  s.attributesAt(4, &r);
  EXPECT_EQ(r, (pf::Range{3, 3}));
  EXPECT_EQ(s.attributeAt("NSUnderline", 4, &r), pf::Value(1));
  EXPECT_EQ(r, (pf::Range{0, 6}));  // across the runs where only the superscript differs
  EXPECT_TRUE(s.attributeAt("NSUnderline", 8, &r).isNull());
  // A missing attribute has a range too: units 6-9 lack the underline, although they belong to two
  // different runs.
  EXPECT_EQ(r, (pf::Range{6, 4}));

  std::vector<std::pair<std::string, pf::Range>> seen;
  // Ranges are clipped to the requested units 1-8, and stretches without the attribute are
  // reported as well, so the superscript at 3-7 is framed by {1, 2} and {8, 1}.
  s.enumerateAttribute("NSSuperScript", {1, 8}, [&](const pf::Value& v, pf::Range rr, bool&) {
    seen.emplace_back(v.describe(), rr);
  });
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].second, (pf::Range{1, 2}));
  EXPECT_EQ(seen[1].second, (pf::Range{3, 5}));
  EXPECT_EQ(seen[2].second, (pf::Range{8, 1}));
  int calls = 0;
  s.enumerateAttributes({0, 10}, [&](const Attrs&, pf::Range, bool& stop) {
    ++calls;
    // Setting stop ends the walk after the current call, although three more runs follow.
    stop = true;
  });
  EXPECT_EQ(calls, 1);
}

TEST(AttributedStringTest, SurrogatePairsAreNeverSplit) {
  pf::test::TestRuntime t;
  // "a😀b": the emoji is two UTF-16 units at 1 and 2.
  pf::AttributedString s(pf::String(u"a\U0001F600b"));
  // The range is widened to the whole pair, so the run has length 2 rather than 1.
  s.addAttribute("NSFont", pf::Value(1), {2, 1});  // the low half only
  EXPECT_EQ(runs(s), (std::vector<std::string>{"1:", "2:NSFont=1", "1:"}));
  s.deleteCharacters({1, 1});  // the high half only
  EXPECT_EQ(s.string(), pf::String(u"ab"));
  EXPECT_EQ(runs(s), (std::vector<std::string>{"2:"}));
}

TEST(AttributedStringTest, OutsideTheTextThrowsAndChangesNothing) {
  pf::test::TestRuntime t;
  pf::AttributedString s(pf::String(u"abc"));
  // Starts inside the text but ends at 4, one past its length of 3.
  EXPECT_THROW(s.addAttribute("NSUnderline", pf::Value(1), {2, 2}), std::out_of_range);
  EXPECT_THROW(s.attributesAt(3), std::out_of_range);
  // A start equal to the length is a valid insertion point, so the first bad one for this text is
  // 4.
  EXPECT_THROW(s.replaceCharacters({4, 0}, pf::String(u"x")), std::out_of_range);
  // Location plus length wraps round to 1, so a bounds check that merely added the two would
  // accept this range.
  EXPECT_THROW(s.substring({std::size_t(-1), 2}), std::out_of_range);
  EXPECT_EQ(runs(s), (std::vector<std::string>{"3:"}));
  pf::AttributedString empty;
  EXPECT_TRUE(empty.runs().empty());
  empty.append(s);
  EXPECT_EQ(empty, s);
}

TEST(AttributedStringTest, SubstringKeepsTheRunsItCovers) {
  pf::test::TestRuntime t;
  pf::AttributedString s(pf::String(u"0123456789"));
  s.addAttribute("NSUnderline", pf::Value(1), {2, 4});
  // Covers units 4-7, while the underline covers 2-5: two underlined units remain, and the run is
  // cut to fit.
  auto sub = s.substring({4, 4});
  EXPECT_EQ(sub.string(), pf::String(u"4567"));
  EXPECT_EQ(runs(sub), (std::vector<std::string>{"2:NSUnderline=1", "2:"}));
  // The source is also the target, so its text and runs must be taken before the old content goes.
  s.replaceCharacters({0, 10}, s);  // itself
  EXPECT_EQ(runs(s), (std::vector<std::string>{"2:", "4:NSUnderline=1", "4:"}));
}

}  // namespace
