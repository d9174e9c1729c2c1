// Small views of the window side: the self-sizing text view in a stack view, the field
// editor that prints its window, and the split delegate with a collapsible last pane.
#include <gtest/gtest.h>

#include <cmath>

#include "app/core/Window/CollapsiblePanelLayoutController.h"
#include "app/core/Window/OZAutolayoutTextView.h"
#include "app/core/Window/OZCustomPrintView.h"
#include "app/core/Window/OZOSDropDownLoader.h"
#include "app/core/Window/WindowTraffic.h"
#include "pf/MethodTable.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Font.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Screen.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/StackView.h"
#include "pf/ui/Window.h"

namespace {

class SmallViewsTest : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
};

// Expected heights are multiples of this, so the tests hold for whatever metrics the font has. It
// must be the font the text view uses for plain strings.
double lineHeight() {
  return pf::Font::userFontOfSize(12)->defaultLineHeight();
}

TEST_F(SmallViewsTest, AnAutolayoutTextViewInAStackTakesTheHeightOfItsLines) {
  auto stack = pf::make<pf::StackView>(pf::Rect(0, 0, 300, 400));
  auto above = pf::make<pf::View>(pf::Rect(0, 0, 300, 20));
  // The starting height of 10 is too small for three lines, so the height checked below has to
  // come from the text.
  auto text = pf::make<OZAutolayoutTextView>(pf::Rect(0, 0, 300, 10));
  stack->addArrangedSubview(above);
  stack->addArrangedSubview(text);
  EXPECT_EQ(text->verticalContentHuggingPriority(), 750);
  // Only the height follows from the text. The width is left to the stack, which gives it 300.
  EXPECT_EQ(text->intrinsicContentSize().width, pf::IntrinsicSizing::NoIntrinsicMetric);

  text->setAttributedStringValue(pf::AttributedString(pf::String(u"one\ntwo\nthree")));
  EXPECT_TRUE(text->intrinsicSizeInvalid());
  stack->layout();
  // Rounded up once for the whole text, not line by line.
  EXPECT_EQ(text->frame().height(), std::ceil(3 * lineHeight()));
  // The text starts below the 20 points of the view above it, plus one spacing.
  EXPECT_EQ(text->frame().minY(), 20 + stack->spacing());
  EXPECT_EQ(text->frame().width(), 300);
  // Layout leaves the size to be asked again: the text may change before the next pass.
  EXPECT_TRUE(text->intrinsicSizeInvalid());

  // A shorter text must shrink the view again, not just stop it growing.
  text->setAttributedStringValue(pf::AttributedString(pf::String(u"one")));
  stack->layout();
  EXPECT_EQ(text->frame().height(), std::ceil(lineHeight()));
  EXPECT_EQ(text->string().displayUtf8(), "one");
}

TEST_F(SmallViewsTest, DetachingFromTheScrollViewPutsTheTextInItsPlaceInTheStack) {
  auto stack = pf::make<pf::StackView>(pf::Rect(0, 0, 300, 400));
  auto first = pf::make<pf::View>(pf::Rect(0, 0, 300, 20));
  auto scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, 300, 40));
  auto last = pf::make<pf::View>(pf::Rect(0, 0, 300, 30));
  auto text = pf::make<OZAutolayoutTextView>(pf::Rect(0, 0, 300, 40));
  scroll->setDocumentView(text);
  stack->addArrangedSubview(first);
  stack->addArrangedSubview(scroll);
  stack->addArrangedSubview(last);
  // The stack is found through the scroll view in between; detaching needs it to know where to put
  // the text.
  ASSERT_EQ(text->enclosingStackView(), stack.get());

  text->detachFromScrollView();
  // Still three: the text takes the scroll view's slot in the middle instead of being appended.
  ASSERT_EQ(stack->arrangedSubviews().size(), 3u);
  EXPECT_EQ(stack->arrangedSubviews()[1].get(), text.get());
  EXPECT_EQ(text->superview(), stack.get());
  EXPECT_EQ(scroll->superview(), nullptr);
  EXPECT_EQ(text->enclosing<pf::ScrollView>(), nullptr);
  // Now it grows with its text.
  text->setAttributedStringValue(pf::AttributedString(pf::String(u"a\nb\nc\nd")));
  stack->layout();
  EXPECT_EQ(text->frame().height(), std::ceil(4 * lineHeight()));
  // The view below has to move down as the text grows to four lines.
  EXPECT_EQ(last->frame().minY(), text->frame().maxY() + stack->spacing());

  // Without a stack view, or without a scroll view, nothing moves.
  auto alone = pf::make<OZAutolayoutTextView>(pf::Rect(0, 0, 100, 20));
  auto outerScroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, 100, 20));
  outerScroll->setDocumentView(alone);
  alone->detachFromScrollView();
  EXPECT_EQ(alone->enclosing<pf::ScrollView>(), outerScroll.get());
  auto stacked = pf::make<OZAutolayoutTextView>(pf::Rect(0, 0, 100, 20));
  stack->addArrangedSubview(stacked);
  stacked->detachFromScrollView();
  // Appended after the three views already there, and left at index 3.
  EXPECT_EQ(stack->indexOfArrangedSubview(*stacked), 3);
}

// A window that counts print requests and who sent them.
class PrintingWindow : public pf::Window {
 public:
  void print(pf::Object* sender) {
    ++prints;
    lastSender = sender;
  }
  // The table leads the "print:" selector to the counting method, and extends the window's own
  // table so that its other actions still work.
  const pf::MethodTable& methods() const override {
    static const auto t = pf::MethodTable::of<PrintingWindow>(pf::Window::classMethods())
                              .action("print:", &PrintingWindow::print);
    return t;
  }
  int prints = 0;
  // Kept for comparison only and not owned; the test holds the sender for as long as it is
  // compared.
  pf::Object* lastSender = nullptr;
};

TEST_F(SmallViewsTest, TheFieldEditorPrintsItsWindowNotItsText) {
  auto window = pf::make<PrintingWindow>();
  auto editor = pf::make<OZCustomPrintView>(pf::Rect(0, 0, 100, 20));
  // Makes the view act as a field editor, the case in which a print request belongs to the window.
  editor->setFieldEditor(true);
  window->contentView()->addSubview(editor);
  editor->setString(pf::String(u"being edited"));
  auto sender = pf::make<pf::Object>();
  // Goes through the selector, as a menu command would, while the calls below use the method
  // directly. The original sender has to arrive at the window.
  ASSERT_TRUE(editor->performAction(pf::Selector("print:"), pf::Value(sender)));
  EXPECT_EQ(window->prints, 1);
  EXPECT_EQ(window->lastSender, sender.get());
  // Outside a window, or in one that cannot print, the request goes nowhere.
  editor->removeFromSuperview();
  editor->print(sender.get());
  auto plain = pf::make<pf::Window>();
  plain->contentView()->addSubview(editor);
  editor->print(sender.get());
  // Still the one print from before: neither direct call reached this window.
  EXPECT_EQ(window->prints, 1);
}

TEST_F(SmallViewsTest, OnlyTheLastPaneCollapsesAndDividersGoWhereTheyAreDragged) {
  // Three panes of 100, 300 and 199 points and two dividers of 1 point add up to 601, so the panes
  // fill the split view exactly.
  auto split = pf::make<pf::SplitView>(pf::Rect(0, 0, 601, 300), true);
  auto a = pf::make<pf::View>(pf::Rect(0, 0, 100, 300));
  auto b = pf::make<pf::View>(pf::Rect(101, 0, 300, 300));
  auto c = pf::make<pf::View>(pf::Rect(402, 0, 199, 300));
  split->addSubviews({a, b, c});
  auto layout = pf::make<CollapsiblePanelLayoutController>();
  // The controller gets its split view before awakeFromNib is called by hand, in the order an
  // interface file would give.
  layout->setSplitter(split.get());
  split->setDelegate(layout.get());
  layout->awakeFromNib();
  // The limits are still reported with these values, although the checks below show that dividers
  // are not held to them.
  EXPECT_EQ(layout->minConstraint(), 64);
  EXPECT_EQ(layout->maxConstraint(), 240);

  EXPECT_EQ(layout->canCollapseSubview(*split, *a), false);
  EXPECT_EQ(layout->canCollapseSubview(*split, *b), false);
  EXPECT_EQ(layout->canCollapseSubview(*split, *c), true);
  // The side bar's limits (64 to 240) no longer hold for the first divider.
  for (long i : {0L, 1L}) {
    // 10 lies below the minimum of 64 and 590 above the maximum of 240, yet each proposal comes
    // back unchanged, for both dividers.
    EXPECT_EQ(layout->constrainSplitPosition(*split, 10, i), 10) << i;
    EXPECT_EQ(layout->constrainMinCoordinate(*split, 5, i), 5) << i;
    EXPECT_EQ(layout->constrainMaxCoordinate(*split, 590, i), 590) << i;
  }
  // The same through the split view itself: 300 is beyond 240 and is kept.
  split->setPositionOfDividerAtIndex(300, 0);
  EXPECT_EQ(split->positionOfDividerAtIndex(0), 300);
}

TEST_F(SmallViewsTest, AWindowBecomingMainKeepsItsTopBelowTheTopOfTheScreen) {
  (void)WindowTraffic::shared();
  // The y axis runs upwards, so a window's top edge is maxY and a gap is subtracted from the
  // screen's height.
  const double screen = pf::Screen::main().frame().height();
  struct Case {
    double topGap;
    double topAfter;
  };
  // The top may be no higher than 65 points below the screen's top. Gaps of 20 and 0 are pushed
  // down to 65, while a gap of 100 is already low enough and stays.
  for (const Case& c : {Case{20, screen - 65}, Case{0, screen - 65}, Case{100, screen - 100}}) {
    auto window = pf::make<pf::Window>(pf::Rect(0, 0, 400, 300));
    window->setFrame(pf::Rect(120, screen - c.topGap - 300, 400, 300));
    // Bringing the window to the front is what triggers the move; setting the frame alone comes
    // before it.
    window->makeKeyAndOrderFront();
    EXPECT_EQ(window->frame().maxY(), c.topAfter) << c.topGap;
    EXPECT_EQ(window->frame().minX(), 120) << c.topGap;
    // The window is moved, not shortened: its height stays 300 and its left edge 120.
    EXPECT_EQ(window->frame().height(), 300) << c.topGap;
    window->close();
  }
  EXPECT_EQ(&WindowTraffic::shared(), &WindowTraffic::shared());
}

TEST_F(SmallViewsTest, TheDropDownLoaderReachesTheSearchFieldOfItsInterfaceFile) {
  // Registration has to come before view(), which needs the registered interface to load from.
  OZOSDropDownLoader::registerNibs(pf::NibRegistry::shared());
  auto loader = pf::make<OZOSDropDownLoader>();
  // The field is empty until view() has been asked for; that call loads the interface and connects
  // it.
  EXPECT_FALSE(loader->libSearchField());
  ASSERT_TRUE(loader->view());
  ASSERT_TRUE(loader->libSearchField());
  EXPECT_EQ(loader->libSearchFieldView(), loader->view());
  EXPECT_EQ(loader->libSearchField()->superview(), loader->libSearchFieldView());
}

}  // namespace
