/*
 * Drives a text view through its public calls and checks the text, selection, attributes and line
 * ranges that come out. An edit has three calls in order: ask whether the range may change,
 * replace the characters, then report the change, which posts the notice; typing through
 * insertText needs only one call. Later tests compare the layout the view keeps between edits with
 * one computed from scratch, as edits reach it through the view or straight through its text
 * storage. Ranges count UTF-16 units, so a character outside the basic plane takes two.
 */
#include "pf/ui/TextView.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pf/NotificationCenter.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Font.h"

namespace {

pf::String u(const char16_t* s) {
  return pf::String(std::u16string(s));
}

// Notes each question as "location+length text" before answering, so a test can tell a refusal by
// the delegate from a question that was not put to it. An unset answer leaves the decision to the
// view, which then allows the change if it is editable.
class Guard : public pf::Object, public pf::TextViewDelegate {
 public:
  std::optional<bool> textView_shouldChangeTextInRange_replacementString(
      pf::TextView&, pf::Range range, const pf::String& replacement) override {
    asked.push_back(std::to_string(range.location) + "+" + std::to_string(range.length) + " " +
                    replacement.displayUtf8());
    return answer;
  }
  std::optional<bool> answer;
  std::vector<std::string> asked;
};

TEST(TextView, SelectionStaysInsideTheTextAndNeverCutsASurrogatePair) {
  pf::test::TestRuntime rt;
  auto view = pf::make<pf::TextView>();
  // Setting the text leaves the insertion point at its end: four units, not three characters.
  view->setString(u(u"a\U0001D11Eb"));  // a, a pair of units, b
  EXPECT_EQ(view->selectedRange(), (pf::Range{4, 0}));
  // The pair fills units 1 and 2. An insertion point at 2 would split it and moves back to 1;
  // {1,1} covers half of it and grows to {1,2}; {2,2} has its start moved back but keeps its end
  // at 4, giving {1,3}. Ranges past the end are cut to length 4, and the NotFound length must not
  // overflow when added to the location.
  const struct {
    pf::Range asked, got;
  } cases[] = {
      {{0, 1}, {0, 1}},
      {{2, 0}, {1, 0}},
      {{1, 1}, {1, 2}},
      {{2, 2}, {1, 3}},
      {{3, 9}, {3, 1}},
      {{9, 1}, {4, 0}},
      {{0, pf::Range::NotFound}, {0, 4}},
  };
  for (const auto& c : cases) {
    view->setSelectedRange(c.asked);
    EXPECT_EQ(view->selectedRange(), c.got) << c.asked.location << "+" << c.asked.length;
  }
}

TEST(TextView, ChangesAreAskedOfTheDelegateAndNoticed) {
  pf::test::TestRuntime rt;
  auto view = pf::make<pf::TextView>();
  auto guard = pf::make<Guard>();
  view->setDelegate(guard.get());
  view->setString(u(u"Hello world"));
  view->textStorage().addAttribute(pf::UnderlineStyleAttributeName, pf::Value(1), {6, 5});

  EXPECT_TRUE(view->shouldChangeTextInRange_replacementString({6, 5}, u(u"there")));
  guard->answer = false;
  EXPECT_FALSE(view->shouldChangeTextInRange_replacementString({6, 5}, u(u"there")));
  EXPECT_EQ(guard->asked, (std::vector<std::string>{"6+5 there", "6+5 there"}));
  // With the answer unset again, only the view's own editable state can refuse the next change.
  guard->answer.reset();
  view->setEditable(false);
  EXPECT_FALSE(view->shouldChangeTextInRange_replacementString({0, 1}, u(u"J")));
  EXPECT_EQ(guard->asked.size(), 2u) << "a view that is not editable asks nobody";
  view->setEditable(true);

  int notices = 0;
  auto observation = pf::NotificationCenter::defaultCenter().observe(
      pf::TextView::TextDidChangeNotification, pf::Value(pf::Ref<pf::Object>(view)),
      [&](const pf::Notification&) { ++notices; });
  // This selection is kept through the replacement: {6,5} still fits the new text of 12 units, so
  // it is not stretched to cover the sixth unit of "there!".
  view->setSelectedRange({6, 5});
  view->replaceCharactersInRange_withString({6, 5}, u(u"there!"));
  view->didChangeText();
  EXPECT_EQ(view->string(), u(u"Hello there!"));
  // Unit 8 lies inside the new word, which was put in as plain text; its underline can only come
  // from the old {6,5}.
  EXPECT_EQ(view->textStorage().attributeAt(pf::UnderlineStyleAttributeName, 8).integerValue(), 1)
      << "new text takes the attributes of what it replaced";
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(view->selectedRange(), (pf::Range{6, 5}));

  // Shortening the text keeps the selection inside it.
  view->replaceCharactersInRange_withString({2, 10}, u(u""));
  // Only "He" is left, so both ends of {6,5} are cut back to 2.
  EXPECT_EQ(view->selectedRange(), (pf::Range{2, 0}));
}

}  // namespace

namespace {

TEST(TextView, ComposedTextStaysMarkedUntilTypingOrReturnCommitsIt) {
  pf::test::TestRuntime rt;
  auto view = pf::make<pf::TextView>();
  view->setString(u(u"ab"));
  view->setSelectedRange({1, 0});
  view->setMarkedText(u(u"k"));
  // The second composition replaces the first instead of following it: "k" at 1 gives "akb", then
  // "ka" takes the place of {1,1} and the marked range grows to {1,2}.
  view->setMarkedText(u(u"ka"));
  EXPECT_EQ(view->string(), u(u"akab"));
  EXPECT_EQ(view->markedRange(), (pf::Range{1, 2}));
  // Typing replaces the composition and commits it.
  view->insertText(u(u"\u304B"));
  EXPECT_FALSE(view->hasMarkedText());
  EXPECT_EQ(view->string(), u(u"a\u304Bb"));
  // Return commits a composition without typing a line break; then it types one.
  view->setMarkedText(u(u"x"));
  view->keyDown(pf::Event::keyDown(36, u"\r"));
  EXPECT_FALSE(view->hasMarkedText());
  EXPECT_EQ(view->string(), u(u"a\u304Bxb"));
  // The first Return left the insertion point after the "x", at 3, so the line break goes in
  // there.
  view->keyDown(pf::Event::keyDown(36, u"\r"));
  EXPECT_EQ(view->string(), u(u"a\u304Bx\nb"));
}

TEST(TextView, TypingTakesTheTypingStyleAndTheStyleActionsWorkOnTheSelection) {
  pf::test::TestRuntime rt;
  auto view = pf::make<pf::TextView>();
  int moves = 0;
  auto watch = pf::NotificationCenter::defaultCenter().observe(
      pf::TextView::DidChangeSelectionNotification, pf::Value(pf::Ref<pf::Object>(view)),
      [&](const pf::Notification&) { ++moves; });
  view->insertText(u(u"ab"));
  // Two units typed in one call move the selection once, so there is one notice.
  EXPECT_EQ(moves, 1);
  // Without a selection the actions set what typing takes.
  view->underline(nullptr);
  view->superscript(nullptr);
  view->insertText(u(u"cd"));
  EXPECT_EQ(view->string().displayUtf8(), "abcd");
  EXPECT_EQ(view->selectedRange(), (pf::Range{4, 0}));
  // An attribute that is not set reads as 0, so plain text and a style switched off compare alike.
  const auto at = [&](const char* name, std::size_t i) {
    return view->textStorage().attributeAt(name, i).integerValue(0);
  };
  EXPECT_EQ(at(pf::UnderlineStyleAttributeName, 1), 0);
  EXPECT_EQ(at(pf::UnderlineStyleAttributeName, 2), 1);
  EXPECT_EQ(at(pf::SuperscriptAttributeName, 3), 1);
  // On a selection they change its text: underline as its first character has it.
  view->setSelectedRange({1, 2});
  view->underline(nullptr);
  EXPECT_EQ(at(pf::UnderlineStyleAttributeName, 1), 1);
  EXPECT_EQ(at(pf::UnderlineStyleAttributeName, 2), 1);
  view->setSelectedRange({0, 4});
  view->subscript(nullptr);
  EXPECT_EQ(at(pf::SuperscriptAttributeName, 0), -1);
  view->unscript(nullptr);
  EXPECT_EQ(at(pf::SuperscriptAttributeName, 3), 0);
  // A refused change types nothing.
  view->setEditable(false);
  view->insertText(u(u"x"));
  EXPECT_EQ(view->string().displayUtf8(), "abcd");
}

}  // namespace

namespace {

// Text of words, spaces, line breaks and now and then a word longer than a line.
std::u16string randomText(std::mt19937& rng, std::size_t length) {
  // The pieces mix the cases that matter to line breaking: runs of spaces, empty lines, each kind
  // of line end and a word that must be broken inside.
  static const char16_t* kPieces[] = {
      u"tide ", u"a ",   u"estuary ", u"  ", u"\n",  u"buoy", u"Ostermoorsluicegatekeeperhouse ",
      u"x",     u"\n\n", u"quay ",    u"\r", u"\r\n"};
  std::u16string out;
  while (out.size() < length)
    out += kPieces[rng() % std::size(kPieces)];
  // The loop may overshoot, and the cut can fall inside a piece, for example leaving a lone "\r"
  // of "\r\n". No piece has a surrogate pair, so none can be split.
  out.resize(length);
  return out;
}

}  // namespace

TEST(TextView, TheKeptLayoutEqualsAFreshOneAfterEveryKindOfEdit) {
  pf::test::TestRuntime rt;
  auto view = pf::make<pf::TextView>(pf::Rect(0, 0, 160, 20));
  view->setVerticallyResizable(true);
  // A fixed seed makes runs of the same build take the same steps, so the step number in a failure
  // can be reached again.
  std::mt19937 rng(20261215);
  view->setString(pf::String(randomText(rng, 3000)));
  for (int step = 0; step < 1500; ++step) {
    const std::size_t length = view->string().length();
    // The position may equal the length, which appends. The span is cut to what follows: at 8 of
    // 10 units, a drawn 11 becomes 2.
    const std::size_t at = length ? rng() % (length + 1) : 0;
    const std::size_t span = std::min<std::size_t>(rng() % 12, length - at);
    const pf::String text(randomText(rng, rng() % 4 == 0 ? rng() % 40 : rng() % 3));
    switch (rng() % 6) {
      case 0:  // typed at the insertion point
        view->setSelectedRange(pf::Range{at, 0});
        view->insertText(text);
        break;
      case 1:  // through the change path
        if (view->shouldChangeTextInRange_replacementString(pf::Range{at, span}, text)) {
          view->replaceCharactersInRange_withString(pf::Range{at, span}, text);
          view->didChangeText();
        }
        break;
      case 2:  // straight into the storage, several before the layout is asked
        // The layout is not asked between these three edits, so it has to catch up with them
        // together. The length is read anew each time because the edit before may have changed it.
        for (int k = 0; k < 3; ++k) {
          const std::size_t n = view->textStorage().length();
          const std::size_t p = n ? rng() % (n + 1) : 0;
          view->textStorage().replaceCharacters(
              pf::Range{p, std::min<std::size_t>(rng() % 5, n - p)},
              pf::String(randomText(rng, rng() % 6)));
        }
        break;
      case 3:  // deleted
        view->textStorage().deleteCharacters(pf::Range{at, span});
        break;
      case 4:  // more changes than the storage keeps, then the layout
        // The loop runs kKeptEdits + 1 times, one edit more than the storage keeps, so the layout
        // can't be brought up to date from the kept edits alone.
        if (step % 50 == 0)
          for (std::size_t k = 0; k <= pf::AttributedString::kKeptEdits; ++k)
            view->textStorage().replaceCharacters(pf::Range{0, 0}, pf::String(u"w "));
        break;
      default:  // a narrower or wider view
        if (step % 40 == 0) view->setFrameSize(pf::Size{double(100 + rng() % 200), 20});
        break;
    }
    // Asking after each step makes the next edit start from a layout that was itself updated.
    // ASSERT stops at the first difference, since later ones would only follow from it.
    ASSERT_EQ(view->layoutLineRanges(), view->fullLayoutLineRanges()) << "after step " << step;
  }
  EXPECT_EQ(view->usedHeight(), double(view->fullLayoutLineRanges().size()) *
                                        pf::Font::userFontOfSize(12)->defaultLineHeight() +
                                    2 * view->textContainerInset().height);
}

TEST(TextView, EachLineEndOfAValueBeginsALineAsTheDisplayDrawsIt) {
  pf::test::TestRuntime rt;
  // Wide enough that no line wraps: every line comes from a line end.
  auto view = pf::make<pf::TextView>(pf::Rect(0, 0, 400, 20));
  view->setVerticallyResizable(true);
  const double line = pf::Font::userFontOfSize(12)->defaultLineHeight();
  struct Case {
    const char16_t* text;
    std::vector<pf::Range> lines;
  };
  // A field of several values holds the engine's carriage returns; typed or pasted text
  // brings line feeds, or both as one line end.
  const Case cases[] = {
      {u"Okafor, C.\rLindqvist, M.\rBrennan, A.", {{0, 11}, {11, 14}, {25, 11}}},
      {u"tide\nquay", {{0, 5}, {5, 4}}},
      {u"tide\r\nquay", {{0, 6}, {6, 4}}},
      {u"tide\r\r\nquay", {{0, 5}, {5, 2}, {7, 4}}},
      {u"tide\n\rquay", {{0, 5}, {5, 1}, {6, 4}}},
      {u"tide\r", {{0, 5}, {5, 0}}},
  };
  for (const Case& c : cases) {
    view->setString(u(c.text));
    EXPECT_EQ(view->layoutLineRanges(), c.lines) << pf::String(u(c.text)).displayUtf8();
    // The one view serves all the cases, so its height has to shrink as well as grow when the line
    // count goes from three to two.
    view->sizeToFit();
    EXPECT_EQ(view->frame().height(),
              double(c.lines.size()) * line + 2 * view->textContainerInset().height);
  }
  // Typing a line feed after a value's carriage return makes one line end of the two.
  view->setString(u(u"tide\rquay"));
  view->setSelectedRange(pf::Range{5, 0});
  // The line feed goes in at 5, the start of the second line, yet it lengthens the first from
  // {0,5} to {0,6}. Updating the layout must therefore reach back before the edited unit.
  view->insertText(u(u"\n"));
  EXPECT_EQ(view->layoutLineRanges(), (std::vector<pf::Range>{{0, 6}, {6, 4}}));
}

TEST(TextView, AWholeNewTextOrFontIsLaidOutAfresh) {
  pf::test::TestRuntime rt;
  auto view = pf::make<pf::TextView>(pf::Rect(0, 0, 120, 20));
  view->setString(u(u"harbour tide survey estuary sluice buoy quay harbour tide"));
  const std::vector<pf::Range> before = view->layoutLineRanges();
  // The text must wrap at this width, or the comparisons below would show nothing.
  ASSERT_GT(before.size(), 1u);
  view->setString(u(u"quay"));
  EXPECT_EQ(view->layoutLineRanges(), (std::vector<pf::Range>{{0, 4}}));
  view->setString(u(u"harbour tide survey estuary sluice buoy quay harbour tide"));
  // No character changes here, only an attribute, but the larger glyphs fit fewer to a line, so
  // the kept line ranges must be given up.
  view->textStorage().addAttribute(pf::FontAttributeName,
                                   pf::Value(pf::Ref<pf::Object>(pf::Font::userFontOfSize(30))),
                                   pf::Range{0, view->string().length()});
  EXPECT_GT(view->layoutLineRanges().size(), before.size());
  EXPECT_EQ(view->layoutLineRanges(), view->fullLayoutLineRanges());
}
