/*
 * Builds each pane view of the library window on its own, without a document, and checks its frame
 * and identifier. The runtime in the fixture has to exist before a view is made. The toolbar and
 * sync pane are given a null host, so only construction and layout are tested, not their contents.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library/Window/Document/LibraryPaneViews.h"
#include "pf/test/TestRuntime.h"

namespace {

class LibraryPaneViewsTest : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
};

// Collects identifiers in the order visit reaches the views, leaving out views without one. The
// root itself is included.
std::vector<std::string> identifiersOf(pf::View& root) {
  std::vector<std::string> ids;
  root.visit([&](pf::View& v) {
    if (!v.identifier().empty()) ids.push_back(v.identifier());
  });
  return ids;
}

TEST_F(LibraryPaneViewsTest, PaneViewsComeWithFramesAndIdentifiers) {
  auto groups = LibraryPaneViews::makeGroupsView(pf::Rect(0, 0, 220, 500));
  EXPECT_EQ(groups->identifier(), "GroupsView");
  EXPECT_EQ(groups->frame(), pf::Rect(0, 0, 220, 500));
  auto preview = LibraryPaneViews::makePreviewView(pf::Rect(0, 0, 300, 200));
  EXPECT_EQ(preview->identifier(), "PreviewView");
  EXPECT_FALSE(preview->isEditable());
  auto status = LibraryPaneViews::makeStatusLine(pf::Rect(0, 0, 600, 20));
  EXPECT_EQ(identifiersOf(*status), (std::vector<std::string>{"StatusLine", "StatusImage",
                                                              "StatusText", "StatusProgress"}));

  // The header bar fills its placeholder and follows its width.
  auto placeholder = pf::make<pf::View>(pf::Rect(0, 456, 640, 44));
  auto bar = LibraryPaneViews::makeListToolbar(*placeholder, nullptr);
  ASSERT_EQ(placeholder->subviews().size(), 1u);
  EXPECT_EQ(placeholder->subviews()[0]->identifier(), "LibraryListToolbar");
  // Only the placeholder is resized; the bar has to follow by itself, and its header is 16 points
  // narrower, 784 of 800.
  placeholder->setFrameSize(pf::Size{800, 44});
  EXPECT_EQ(bar->view()->frame().width(), 800);
  EXPECT_EQ(bar->currentHeader()->frame().width(), 800 - 16);

  auto sync = LibraryPaneViews::makeSyncStatusPane(nullptr, pf::Rect(0, 0, 250, 300));
  EXPECT_EQ(sync->view()->frame(), pf::Rect(0, 0, 250, 300));
  EXPECT_EQ(sync->view()->identifier(), "SyncStatus");
  auto warning = LibraryPaneViews::makeRetractionWarning();
  EXPECT_EQ(warning->view()->identifier(), "RetractionWarning");
  EXPECT_TRUE(warning->isCollapsed());
}

}  // namespace
