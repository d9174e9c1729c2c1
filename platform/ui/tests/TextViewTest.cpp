#include "pf/ui/TextView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pf/NotificationCenter.h"
#include "pf/test/TestRuntime.h"

namespace {

pf::String u(const char16_t* s) {
  return pf::String(std::u16string(s));
}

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
  view->setString(u(u"a\U0001D11Eb"));  // a, a pair of units, b
  EXPECT_EQ(view->selectedRange(), (pf::Range{4, 0}));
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
  guard->answer.reset();
  view->setEditable(false);
  EXPECT_FALSE(view->shouldChangeTextInRange_replacementString({0, 1}, u(u"J")));
  EXPECT_EQ(guard->asked.size(), 2u) << "a view that is not editable asks nobody";
  view->setEditable(true);

  int notices = 0;
  auto observation = pf::NotificationCenter::defaultCenter().observe(
      pf::TextView::TextDidChangeNotification, pf::Value(pf::Ref<pf::Object>(view)),
      [&](const pf::Notification&) { ++notices; });
  view->setSelectedRange({6, 5});
  view->replaceCharactersInRange_withString({6, 5}, u(u"there!"));
  view->didChangeText();
  EXPECT_EQ(view->string(), u(u"Hello there!"));
  EXPECT_EQ(view->textStorage().attributeAt(pf::UnderlineStyleAttributeName, 8).integerValue(), 1)
      << "new text takes the attributes of what it replaced";
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(view->selectedRange(), (pf::Range{6, 5}));

  // Shortening the text keeps the selection inside it.
  view->replaceCharactersInRange_withString({2, 10}, u(u""));
  EXPECT_EQ(view->selectedRange(), (pf::Range{2, 0}));
}

}  // namespace

namespace {

TEST(TextView, TypingTakesTheTypingStyleAndTheStyleActionsWorkOnTheSelection) {
  pf::test::TestRuntime rt;
  auto view = pf::make<pf::TextView>();
  int moves = 0;
  auto watch = pf::NotificationCenter::defaultCenter().observe(
      pf::TextView::DidChangeSelectionNotification, pf::Value(pf::Ref<pf::Object>(view)),
      [&](const pf::Notification&) { ++moves; });
  view->insertText(u(u"ab"));
  EXPECT_EQ(moves, 1);
  // Without a selection the actions set what typing takes.
  view->underline(nullptr);
  view->superscript(nullptr);
  view->insertText(u(u"cd"));
  EXPECT_EQ(view->string().displayUtf8(), "abcd");
  EXPECT_EQ(view->selectedRange(), (pf::Range{4, 0}));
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
