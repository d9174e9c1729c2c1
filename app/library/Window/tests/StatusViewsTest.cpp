/*
 * Drives the status line and the retraction warning directly and reads their state back from the
 * controls, with a test runtime held by the fixture for each test. One status line goes through
 * two progress runs and a third start, so every step builds on the state the last one left.
 * Drawing is checked through the context's list of recorded operations, not through pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/library/Window/Document/OZStatusView.h"
#include "app/references/Window/Panel/RetractionWatchWarningViewController.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/ScrollView.h"

namespace {

class StatusViews : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
};

TEST_F(StatusViews, ProgressReplacesTheStatusImageUntilItEnds) {
  auto status = OZStatusView::makeStatusLine(pf::Rect(0, 0, 400, 20));
  pf::ProgressIndicator* bar = status->progressIndicator();
  ASSERT_TRUE(bar && status->imageView() && status->textField());
  EXPECT_TRUE(bar->isHidden());

  // Equal limits, here 0 and 0, give no range to measure, so the bar runs as indeterminate.
  status->beginProgress_nMax_strText(0, 0, u"Searching");
  EXPECT_TRUE(status->imageView()->isHidden());
  EXPECT_FALSE(bar->isHidden());
  EXPECT_TRUE(bar->isIndeterminate());
  EXPECT_TRUE(bar->isAnimating());
  EXPECT_EQ(status->textField()->stringValue().displayUtf8(), "Searching");
  status->endProgress();
  EXPECT_FALSE(bar->isAnimating());
  EXPECT_TRUE(bar->isHidden());
  EXPECT_FALSE(status->imageView()->isHidden());
  EXPECT_TRUE(status->textField()->stringValue().empty());

  status->beginProgress_nMax_strText(5, 20, u"Importing");
  EXPECT_FALSE(bar->isIndeterminate());
  EXPECT_EQ(bar->minValue(), 5);
  EXPECT_EQ(bar->maxValue(), 20);
  EXPECT_EQ(bar->doubleValue(), 5);
  // Each increment adds 1 to the starting value, which is the lower limit: 5, 6, 7.
  status->incrementProgress();
  status->incrementProgress();
  EXPECT_EQ(bar->doubleValue(), 7);
  status->updateProgress(12.5);
  EXPECT_EQ(bar->doubleValue(), 12.5);

  // A limit that is not a number is not "equal": the bar stays determinate.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  status->beginProgress_nMax_strText(nan, nan, u"x");
  EXPECT_FALSE(bar->isIndeterminate());
}

TEST_F(StatusViews, TheStatusImageIsDrawnAtTheOriginOverTheBounds) {
  OZStatusView plain(pf::Rect(10, 10, 200, 20));
  pf::GraphicsContext context;
  plain.drawRect(context, plain.bounds());
  // The image may not be available where the test runs; then nothing may be drawn, and the checks
  // below do not apply.
  if (!plain.image()) {
    EXPECT_TRUE(context.drawList().empty());
    return;
  }
  ASSERT_EQ(context.drawList().size(), 1u);
  // The view's frame starts at (10, 10), but drawing uses its own bounds, which start at (0, 0).
  EXPECT_EQ(context.drawList()[0].rect, pf::Rect(0, 0, 200, 20));
  EXPECT_EQ(context.drawList()[0].operation, pf::CompositingOperation::SourceOver);
}

TEST_F(StatusViews, ARetractionWarningStartsCollapsedAndFollowsItsDisclosure) {
  auto warning = pf::make<RetractionWatchWarningViewController>();
  ASSERT_TRUE(warning->view());
  EXPECT_TRUE(warning->isCollapsed());
  pf::TextView* message = warning->retractionMessage();
  ASSERT_TRUE(message);
  // Out of its scroll view, in the scroll view's place, without line padding.
  EXPECT_EQ(message->enclosing<pf::ScrollView>(), nullptr);
  EXPECT_EQ(message->superview(), warning->body());
  EXPECT_EQ(message->frame(), pf::Rect(8, 4, 384, 48));
  EXPECT_EQ(message->containerLineFragmentPadding(), 0);

  pf::Button* disclosure = warning->disclosureButton();
  disclosure->performClick();
  EXPECT_EQ(disclosure->state(), pf::OnState);
  EXPECT_FALSE(warning->isCollapsed());
  disclosure->performClick();
  EXPECT_TRUE(warning->isCollapsed());
  // Expanding from code must show the body just as the button does.
  warning->setCollapsed(false);
  EXPECT_FALSE(warning->body()->isHidden());
}

}  // namespace
