/*
 * Checks which page, count line, buttons and progress the list's toolbar shows for each display
 * mode. The controller under test asks a fake host for the mode, the search and the sync state, so
 * a test sets plain fields on the fakes and then prompts the controller. The fields announce
 * nothing themselves: a mode change, a refresh, a count change or an idle notification has to
 * follow before the result is looked at. Clicks travel the other way, from a button through the
 * controller into the fake search, which records them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Application/CIdleUpdateTask.h"
#include "app/library/Window/List/LibraryListSearch.h"
#include "app/library/Window/List/LibraryListToolbarController.h"
#include "app/library/Window/List/LibraryListToolbarHost.h"
#include "pf/NotificationCenter.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Font.h"

namespace {

// An online search whose counts the test sets.
class FakeListSearch : public LibraryListSearch {
 public:
  bool running = false;
  bool executed = false;
  std::int64_t requested = 0, remaining = 0, found = 0, displayed = 0;
  bool canPause = false, canResume = false;
  // Names of the operations in the order they arrive, so a test can check the sequence as well as
  // the fact of a call.
  std::vector<std::string> calls;
  struct Fetch {
    std::int64_t first, last;
  };
  std::vector<Fetch> fetches;

  bool IsRunning() override { return running; }
  bool HasExecutedSearch() override { return executed; }
  std::int64_t RecordsRequested() override { return requested; }
  std::int64_t RecordsRemaining() override { return remaining; }
  std::int64_t DisplayedRecordsFound() override { return found; }
  std::int64_t RecordsDisplayed() override { return displayed; }
  // Only pause and resume depend on the flags; other operations are allowed, so they cannot hold a
  // test back.
  bool ValidateOperation(std::int64_t op) override {
    return op == kPauseOperation ? canPause : op == kResumeOperation ? canResume : true;
  }
  void OnCancel() override { calls.push_back("cancel"); }
  // Pausing swaps the two permissions, so a controller that asks again after the call finds resume
  // allowed and pause refused.
  void OnPause() override {
    calls.push_back("pause");
    canPause = false;
    canResume = true;
  }
  void OnResume() override {
    calls.push_back("resume");
    canPause = true;
    canResume = false;
  }
  Common::SearchSpec RemoteSearchSpec() override { return {}; }
  // Stands in for the fetch by asking the controller's range callback which records it wants,
  // given the total found. The callback must accept and clear the flag. No records arrive and
  // displayed stays as it was.
  void SearchRemote(const Common::SearchSpec&, const RangeFunction& range) override {
    // The -1 values show up in a comparison if the callback leaves a bound unset.
    Fetch f{-1, -1};
    bool flag = true;
    EXPECT_TRUE(range(found, f.first, f.last, flag));
    EXPECT_FALSE(flag);
    fetches.push_back(f);
  }
};

class FakeListHost : public LibraryListToolbarHost {
 public:
  int mode = 0;
  FakeListSearch* search = nullptr;
  bool syncActive = false;
  std::optional<SyncProgress> progress;
  int displayMode() override { return mode; }
  LibraryListSearch* searchController() override { return search; }
  pf::String panelTitle() override { return u"PubMed"; }
  bool isSyncActive() override { return syncActive; }
  std::optional<SyncProgress> syncProgress() override { return progress; }
};

class LibraryListToolbar : public ::testing::Test {
 protected:
  // Declared first, so it exists before the views below are made and outlives them. The search and
  // the host likewise precede the controller, which keeps a pointer to the host.
  pf::test::TestRuntime runtime;
  FakeListSearch search;
  FakeListHost host;
  pf::Ref<pf::View> placeholder = pf::make<pf::View>(pf::Rect(0, 0, 640, 44));
  pf::Ref<LibraryListToolbarController> bar = pf::make<LibraryListToolbarController>(&host);

  // The host gets its search before the placeholder is set, so the controller can already reach
  // one when its view is put in place.
  void SetUp() override {
    host.search = &search;
    bar->setPlaceholder(placeholder.get());
    ASSERT_TRUE(bar->view());
  }
  std::string subheader() {
    pf::TextField* f = bar->currentSubHeader();
    return f ? f->stringValue().displayUtf8() : "<none>";
  }
  // The host and the controller each hold a mode, and both have to agree: the count line's wording
  // is taken from the host's.
  void showMode(int mode) {
    host.mode = mode;
    bar->setDisplayMode(mode);
  }
};

TEST_F(LibraryListToolbar, TheBarFillsItsPlaceholderWithOnePagePerSituation) {
  EXPECT_EQ(bar->view()->superview(), placeholder.get());
  EXPECT_EQ(bar->view()->frame(), placeholder->bounds());
  EXPECT_EQ(bar->toolbarTabs()->numberOfTabViewItems(), 8u);
  struct Case {
    int mode;
    long tab;
  };
  // Modes 3 and 2 share page 2 as long as the search is neither running nor executed. Pages 3 and
  // 4 belong to mode 2 with a running and a finished search, and are covered by later tests.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{3, 2}, Case{2, 2}, Case{5, 7}, Case{4, 5}}) {
    showMode(c.mode);
    EXPECT_EQ(bar->toolbarTabs()->indexOfSelectedTabViewItem(), c.tab) << "mode " << c.mode;
    EXPECT_EQ(bar->displayMode(), c.mode);
  }
  // The same mode 4 that gave page 5 above gives page 6 once a sync is active.
  host.syncActive = true;
  showMode(4);
  EXPECT_EQ(bar->toolbarTabs()->indexOfSelectedTabViewItem(), 6);
  // An unknown mode only records itself.
  bar->setDisplayMode(9);
  // The host still says 4 here, because showMode was bypassed; only the controller has recorded 9.
  EXPECT_EQ(bar->displayMode(), 9);
  EXPECT_EQ(bar->toolbarTabs()->indexOfSelectedTabViewItem(), 6);
  bar->refreshToolbar();
  EXPECT_EQ(bar->toolbarTabs()->indexOfSelectedTabViewItem(), 6);
}

TEST_F(LibraryListToolbar, CountLineTextsByModeAndCount) {
  struct Case {
    int mode;
    bool searched;
    std::int64_t count;
    const char* text;
  };
  // One is singular and zero is plural. Thousands are grouped, so 1234567 reads 1,234,567. An
  // executed search turns References into Results in mode 0.
  const Case cases[] = {
      {0, false, 1, "1 Reference"},
      {0, false, 12, "12 References"},
      {0, false, 1234, "1,234 References"},
      {0, false, 1234567, "1,234,567 References"},
      {0, false, 0, "0 References"},
      {0, true, 1, "1 Result"},
      {0, true, 5, "5 Results"},
      {1, false, 1, "1 item in trash"},
      {1, false, 0, "0 items in trash"},
      {1, false, 3, "3 items in trash"},
      {5, false, 1, "1 Shared Group"},
      {5, false, 4, "4 Shared Groups"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Set before the mode and the count, because the wording is chosen when the line is written.
    search.executed = c.searched;
    showMode(c.mode);
    if (c.mode == 5) {
      // Shared groups take their count from the shared-group display, not the list.
      bar->displayedReferenceCountDidChange(99);
      EXPECT_NE(subheader(), "99 Shared Groups");
      bar->displaySharedGroups(c.count);
    } else {
      bar->displayedReferenceCountDidChange(c.count);
    }
    EXPECT_EQ(subheader(), c.text);
  }
  // The loop ended in mode 5, so the host's mode still selects the shared group wording for 7.
  EXPECT_EQ(bar->formattedSubheader(7).displayUtf8(), "7 Shared Groups");
  auto styled = LibraryListToolbarController::attributedStringFromString(u"12 References");
  EXPECT_EQ(styled->attributeAt(pf::FontAttributeName, 0).objectAs<pf::Font>()->pointSize(), 13);
  EXPECT_EQ(styled->attributeAt(pf::ForegroundColorAttributeName, 0).objectAs<pf::Color>(),
            pf::Color::textColor());
  // Only the host's mode changes here, while the controller stays at 5. The empty format shows
  // that the wording follows the host.
  host.mode = 2;
  EXPECT_EQ(bar->subheaderFormatString(3).displayUtf8(), "");
}

TEST_F(LibraryListToolbar, TheSharedGroupButtonFollowsTheCountLine) {
  showMode(0);
  bar->setSubheader(u"1,234 References");
  pf::TextField* sub = bar->defaultSubheader();
  EXPECT_EQ(bar->currentSubHeader(), sub);
  // 16 characters at 6.5 points in the headless metrics, plus the cell's insets.
  EXPECT_EQ(sub->frame().width(), 16 * 6.5 + 4);
  // The text is 108 points wide by the sum above, so the button starts 112 points to the right of
  // the line's left edge. A longer count pushes it further.
  EXPECT_EQ(bar->sharedGroup()->frame().minX(), sub->frame().maxX() + 4);
}

TEST_F(LibraryListToolbar, DownloadButtonsOfAFinishedSearch) {
  struct Case {
    std::int64_t found, shown;
    // Per button 25, 50, 100, 500, All: title ("-" hidden), enabled.
    const char* titles[5];
    bool enabled[5];
  };
  // A button stands for a total to reach, not for a number to add. The first size that reaches the
  // total found takes that total as its title and those after it are hidden: with 80 found, 100
  // becomes 80 while 500 and All go. A button is enabled only if its total exceeds what is shown,
  // so with 25 shown the 25 button is off, and with 3 of 10 shown the first one, titled 10, is on.
  // With nothing found all five stay visible, untitled and disabled.
  const Case cases[] = {
      {80, 25, {"25", "50", "80", "-", "-"}, {false, true, true, false, false}},
      {50, 50, {"25", "50", "-", "-", "-"}, {false, false, false, false, false}},
      {1000, 25, {"25", "50", "100", "500", "1,000"}, {false, true, true, true, true}},
      {0, 0, {"", "", "", "", ""}, {false, false, false, false, false}},
      {10, 3, {"10", "-", "-", "-", "-"}, {true, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.found) + " found, " + std::to_string(c.shown) + " shown");
    search.executed = true;
    search.found = c.found;
    search.displayed = c.shown;
    // From the second case on the mode is already 2, so this relies on setting the same mode again
    // to reread the counts.
    showMode(2);
    EXPECT_EQ(bar->toolbarTabs()->indexOfSelectedTabViewItem(), 4);
    // The row is laid out as a chain that starts at this label.
    const pf::View* previous = bar->dowloadSubheader();
    for (std::size_t i = 0; i < 5; ++i) {
      pf::Button* b = bar->downloadButton(i);
      const std::string want = c.titles[i];
      EXPECT_EQ(b->isHidden(), want == "-") << i;
      EXPECT_EQ(b->title().displayUtf8(), want == "-" ? "" : want) << i;
      EXPECT_EQ(b->isEnabled(), c.enabled[i]) << i;
      // Hidden buttons are checked too: they keep their place in the chain, 4 points after the one
      // before.
      EXPECT_EQ(b->frame().minX(), previous->frame().maxX() + 4) << i;
      previous = b;
    }
    // The title is the search panel's; the count line is empty in this mode.
    EXPECT_EQ(bar->currentHeader()->stringValue().displayUtf8(), "PubMed");
  }
}

TEST_F(LibraryListToolbar, DownloadButtonsFetchTheRecordsAfterThoseShown) {
  search.executed = true;
  search.found = 80;
  search.displayed = 25;
  showMode(2);
  struct Case {
    std::size_t button;
    std::int64_t first, last;
  };
  // 500 and All are hidden and disabled with 80 found.
  for (Case c : {Case{1, 26, 50}, Case{2, 26, 80}}) {
    // The fake leaves displayed at 25, so the second click starts at 26 again and not at 51.
    search.fetches.clear();
    bar->downloadButton(c.button)->performClick();
    ASSERT_EQ(search.fetches.size(), 1u) << c.button;
    EXPECT_EQ(search.fetches[0].first, c.first) << c.button;
    EXPECT_EQ(search.fetches[0].last, c.last) << c.button;
  }
  search.found = 1000;
  // With 80 found the last two buttons were hidden and disabled. The refresh brings them back for
  // 1000 before they are clicked.
  bar->refreshToolbar();
  search.fetches.clear();
  bar->downloadButton(4)->performClick();
  ASSERT_EQ(search.fetches.size(), 1u);
  EXPECT_EQ(search.fetches[0].last, 1000);
  search.fetches.clear();
  bar->downloadButton(3)->performClick();
  EXPECT_EQ(search.fetches[0].last, 500);
  search.fetches.clear();
  // The argument is the total to reach: 100 with 25 shown asks for records 26 to 100, which is 75
  // records.
  bar->downloadBatch(100);
  EXPECT_EQ(search.fetches[0].first, 26);
  EXPECT_EQ(search.fetches[0].last, 100);
  // The 25 button sends nothing of the bar's.
  search.fetches.clear();
  bar->downloadButton(0)->performClick();
  EXPECT_TRUE(search.fetches.empty());
}

TEST_F(LibraryListToolbar, ARunningSearchShowsItsProgressAndPauseOrResume) {
  search.running = true;
  search.requested = 100;
  // Nothing has arrived while remaining equals requested, so the indicator has no fraction to show
  // and is indeterminate.
  search.remaining = 100;
  search.canPause = true;
  showMode(2);
  EXPECT_EQ(bar->toolbarTabs()->indexOfSelectedTabViewItem(), 3);
  EXPECT_TRUE(bar->progressIndicator()->isIndeterminate());
  EXPECT_EQ(bar->pauseBtn()->title().displayUtf8(), "Pause");
  // 100 requested less 60 remaining is 40 done, the same as the count passed next. That call also
  // makes the controller read the search again.
  search.remaining = 60;
  bar->displayedReferenceCountDidChange(40);
  EXPECT_FALSE(bar->progressIndicator()->isIndeterminate());
  EXPECT_EQ(bar->progressIndicator()->minValue(), 0);
  EXPECT_EQ(bar->progressIndicator()->maxValue(), 100);
  EXPECT_EQ(bar->progressIndicator()->doubleValue(), 40);

  // No refresh follows the click, so the new title and action show that the controller asks for
  // the permissions again after passing the click on.
  bar->pauseBtn()->performClick();
  EXPECT_EQ(search.calls, std::vector<std::string>{"pause"});
  EXPECT_EQ(bar->pauseBtn()->title().displayUtf8(), "Resume");
  EXPECT_EQ(bar->pauseBtn()->action().text(), "onResume:");
  bar->pauseBtn()->performClick();
  EXPECT_EQ(bar->pauseBtn()->title().displayUtf8(), "Pause");
  bar->cancelBtn()->performClick();
  EXPECT_EQ(search.calls, (std::vector<std::string>{"pause", "resume", "cancel"}));

  // Allowing neither keeps the button as it is.
  search.canPause = search.canResume = false;
  bar->refreshToolbar();
  EXPECT_EQ(bar->pauseBtn()->title().displayUtf8(), "Pause");
  EXPECT_EQ(bar->pauseBtn()->action().text(), "onPause:");
}

TEST_F(LibraryListToolbar, SyncProgressSwitchesPagesOnIdlePasses) {
  showMode(4);
  bar->setHeader(u"Sync Status");
  bar->viewWillAppear();
  // Appearing twice must not register twice for good: the single viewWillDisappear below has to
  // end the observation.
  bar->viewWillAppear();
  EXPECT_TRUE(bar->isObservingIdleUpdates());
  // Posts the notification of an idle pass directly, so a test decides when the controller looks
  // at the host's progress.
  auto idle = [] {
    pf::NotificationCenter::defaultCenter().post(CIdleUpdateTask::kNotificationName);
  };
  // The values are positional: minimum, maximum, current value, whether the bar animates, and the
  // message.
  host.progress = LibraryListToolbarHost::SyncProgress{0, 10, 3, false, u"Uploading"};
  idle();
  // syncActive is still false here, so it is the progress with its message that brings up the sync
  // page.
  EXPECT_EQ(bar->toolbarTabs()->indexOfSelectedTabViewItem(), 6);
  EXPECT_EQ(bar->syncStatusMessage()->stringValue().displayUtf8(), "Uploading");
  EXPECT_EQ(bar->syncStatusProgress()->doubleValue(), 3);
  EXPECT_EQ(bar->syncStatusProgress()->maxValue(), 10);
  EXPECT_FALSE(bar->syncStatusProgress()->isAnimating());
  // While the sync runs, the title goes to the hidden sync page.
  bar->setHeader(u"Sync Status 2");
  host.progress = LibraryListToolbarHost::SyncProgress{0, 0, 0, true, u"Checking"};
  idle();
  EXPECT_TRUE(bar->syncStatusProgress()->isAnimating());
  // The progress object is still present; an empty message alone is enough to return to page 5.
  host.progress->message = pf::String();
  idle();
  EXPECT_EQ(bar->toolbarTabs()->indexOfSelectedTabViewItem(), 5);
  // The title set while page 6 was showing has to be on page 5 when that page comes back.
  EXPECT_EQ(bar->currentHeader()->stringValue().displayUtf8(), "Sync Status 2");
  bar->viewWillDisappear();
  EXPECT_FALSE(bar->isObservingIdleUpdates());
  // A message would switch to page 6 if the controller still listened, so staying on 5 proves that
  // it has stopped.
  host.progress->message = u"Again";
  idle();
  EXPECT_EQ(bar->toolbarTabs()->indexOfSelectedTabViewItem(), 5);
}

}  // namespace
