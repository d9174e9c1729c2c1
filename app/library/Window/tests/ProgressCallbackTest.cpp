// The progress callback the engine's long operations report to, with its window's Cancel.
#include <gtest/gtest.h>

#include "Ovalith/CBasePtr.h"
#include "app/preferences/Window/OZProgressWindowController.h"
#include "app/references/Window/Dialogs/IProgressCallbackImp.h"
#include "pf/UserAgent.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

using pf::test::Ask;
using Refloom::IProgressCallbackImp;

// The scripted alert is matched by this text, so it has to equal the question the callback puts
// up.
constexpr const char* kSureQuestion = "Are you sure you want to cancel this operation?";

class ProgressCallback : public ::testing::Test {
 protected:
  // The returned pointer holds the sole reference; the first test checks that the count is 1.
  Ovalith::CBasePtr<IProgressCallbackImp> make() {
    return Ovalith::CBasePtr<IProgressCallbackImp>(IProgressCallbackImp::CreateInstance());
  }
  // Past the moment the window shows.
  void wait() { runtime.clock().advance(OZProgressWindowController::kShowDelay + 0.1); }

  // Tests cross the delays by advancing this clock instead of sleeping. It is declared before the
  // agent, so it is built first and destroyed last.
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
};

TEST_F(ProgressCallback, BeginsMakeOneWindowThatFollowsTheRangeAndTheTitle) {
  auto progress = make();
  EXPECT_EQ(progress->RefCount(), 1);
  // Equal bounds make the progress indeterminate, 0 to 0 here as well as 3 to 3 further down.
  progress->BeginProgress(0, 0, L"Sorting");
  OZProgressWindowController* window = progress->progressWindowController();
  ASSERT_TRUE(window);
  EXPECT_TRUE(progress->IsIndeterminate());
  EXPECT_EQ(window->window()->title().displayUtf8(), "Sorting");

  progress->BeginProgress(0, 10, L"Copying");
  // A second begin keeps the same window and gives it the new range and title, with the value at
  // 0.
  EXPECT_EQ(progress->progressWindowController(), window);
  EXPECT_FALSE(progress->IsIndeterminate());
  EXPECT_EQ(window->window()->title().displayUtf8(), "Copying");
  EXPECT_EQ(progress->value(), 0);
  for (int i = 0; i < 10; ++i)
    EXPECT_TRUE(progress->IncrementProgress());
  EXPECT_EQ(progress->value(), 10);
  // A null message leaves the title as it was.
  progress->SetStatusMessage(nullptr);
  EXPECT_EQ(window->window()->title().displayUtf8(), "Copying");
  progress->SetRange(3, 3);
  EXPECT_TRUE(progress->IsIndeterminate());

  EXPECT_TRUE(progress->EndProgress());
  // Ending twice is allowed: the second call answers true as well. The window is gone afterwards,
  // until another begin makes one.
  EXPECT_TRUE(progress->EndProgress());
  EXPECT_FALSE(progress->progressWindowController());
  progress->BeginProgress(0, 5, L"Again");
  EXPECT_NE(progress->progressWindowController(), nullptr);
  EXPECT_TRUE(agent.asked().empty()) << "no window is shown before the delay";
}

TEST_F(ProgressCallback, CancelAsksFirstAndOnlyAConfirmedCancelStopsTheOperation) {
  struct Case {
    const char* answer;
    bool goesOn;
  } cases[] = {{"No", true}, {"Yes", false}};
  for (const Case& c : cases) {
    auto progress = make();
    progress->BeginProgress(0, 100, L"Importing");
    EXPECT_TRUE(progress->IncrementProgress()) << "no window yet";
    wait();
    // The answers are scripted first because the next IncrementProgress() opens the window, takes
    // the click and asks the question before it returns.
    agent.expect(Ask::session(OZProgressWindowController::kNibName)).click("Cancel");
    agent.expect(Ask::alert().message(kSureQuestion)).click(c.answer);
    EXPECT_EQ(progress->IncrementProgress(), c.goesOn) << c.answer;
    // The decision holds for later calls: after "Yes" they keep answering false, after "No" they
    // keep answering true, and no second question is scripted.
    EXPECT_EQ(progress->UpdateProgress(50), c.goesOn) << c.answer;
    EXPECT_EQ(progress->CheckProgress(), c.goesOn) << c.answer;
    progress->EndProgress();
  }
}

TEST_F(ProgressCallback, ACancelHandlerIsCalledWithoutAQuestion) {
  auto progress = make();
  int cancels = 0;
  progress->CreateAsyncProgress(L"Searching", [&] { ++cancels; });
  EXPECT_TRUE(progress->IsIndeterminate());
  wait();
  agent.expect(Ask::session(OZProgressWindowController::kNibName)).click("Cancel");
  // The click runs the handler during this call, yet the answer is still true: stopping the work
  // is left to the handler.
  EXPECT_TRUE(progress->CheckProgress());
  EXPECT_EQ(cancels, 1);
  // The code is given before the loop runs, and RunModal() must still return it.
  progress->StopModal(7);
  EXPECT_EQ(progress->RunModal(), 7);
}

TEST_F(ProgressCallback, WithoutAWindowTheOperationGoesOn) {
  // The factory is shared state, so the previous one is put back at the end. The checks use
  // EXPECT, which does not leave the test on failure, so that last line is reached.
  auto previous =
      IProgressCallbackImp::SetWindowFactory([] { return pf::Ref<OZProgressWindowController>(); });
  auto progress = make();
  progress->BeginProgress(0, 10, L"Converting");
  EXPECT_FALSE(progress->progressWindowController());
  EXPECT_TRUE(progress->IncrementProgress());
  EXPECT_TRUE(progress->UpdateProgress(4));
  EXPECT_TRUE(progress->CheckProgress());
  EXPECT_EQ(progress->RunModal(), 0);
  IProgressCallbackImp::SetWindowFactory(previous);
}

// The window itself: when it shows, how its bar follows, and how its loop ends.
class ProgressWindow : public ProgressCallback {
 protected:
  void advance(double seconds) { runtime.clock().advance(seconds); }
  // Call this before the check that opens the window, because the session is answered during that
  // check.
  pf::test::Expectation& shows() {
    return agent.expect(Ask::session(OZProgressWindowController::kNibName));
  }
};

TEST_F(ProgressWindow, AnIndeterminateOperationShowsOnlyAfterTwoSeconds) {
  auto window = pf::make<OZProgressWindowController>();
  ASSERT_TRUE(window->initIndeterminateWithPrompt_makeThreaded(pf::String(u"Sorting"), true));
  window->beginProgressNoCancel();
  EXPECT_FALSE(window->hasCancelButton());
  EXPECT_TRUE(window->progressIndicator()->isAnimating());
  // The bar takes the button's room.
  EXPECT_GT(window->progressIndicator()->frame().width(), 350);
  advance(1.0);
  EXPECT_TRUE(window->checkProgress());
  advance(1.0);
  EXPECT_TRUE(window->checkProgress()) << "exactly two seconds is not enough";
  EXPECT_FALSE(window->isShown());
  EXPECT_TRUE(agent.asked().empty());
  // Now 2.1 seconds have passed, which is over the limit. The window opens in the next
  // checkProgress(), not when the clock moves.
  advance(0.1);
  shows();
  EXPECT_TRUE(window->checkProgress());
  EXPECT_TRUE(window->isShown());
  EXPECT_EQ(window->promptField()->stringValue(), pf::String(u"Sorting"));
  window->endProgress();
  EXPECT_FALSE(window->isShown());
}

TEST_F(ProgressWindow, ADeterminateBarShowsAsSoonAsItsProjectionPassesTwoSeconds) {
  struct Case {
    int value;
    double after;
    bool shown;
  } cases[] = {{10, 0.19, false}, {10, 0.21, true}, {50, 0.99, false}, {50, 1.01, true},
               {0, 1.99, false},  {0, 2.01, true},  {100, 2.0, false}};
  // The cases fit a projected total of elapsed time times 100 divided by the value, which must
  // exceed two seconds: at 10, 0.19 s projects to 1.9 s and stays hidden, while 0.21 s projects to
  // 2.1 s and shows. At 0 nothing can be projected, so the elapsed time itself counts. At 100
  // after 2.0 s the total is exactly two, which is not enough.
  for (const Case& c : cases) {
    auto window = pf::make<OZProgressWindowController>();
    ASSERT_TRUE(window->initWithPrompt_min_max(pf::String(u"Importing"), 0, 100));
    window->beginProgress();
    window->setValue(c.value);
    advance(c.after);
    if (c.shown) shows();
    EXPECT_TRUE(window->checkProgress());
    EXPECT_EQ(window->isShown(), c.shown) << c.value << "% after " << c.after;
    window->endProgress();
    // Settles the script for this case before the next one starts, so a missing window is reported
    // against the right numbers.
    agent.verify();
  }
}

TEST_F(ProgressWindow, TheBarIsRedrawnAtMostEveryFewTenthsOfASecond) {
  auto window = pf::make<OZProgressWindowController>();
  ASSERT_TRUE(window->initWithPrompt_min_max(pf::String(u"Copying"), 0, 1000));
  window->beginProgress();
  EXPECT_TRUE(window->updateProgress(1));
  EXPECT_EQ(window->shownValue(), 0) << "the interval counts from the begin";
  advance(0.43);
  // Two thousandths after 0.43 seconds project far past two seconds: the window shows.
  shows();
  EXPECT_TRUE(window->updateProgress(2));
  EXPECT_TRUE(window->isShown());
  EXPECT_EQ(window->shownValue(), 2);
  advance(0.1);
  // Only 0.1 seconds after the last drawing, the value moves to 3 but the bar stays at 2.
  EXPECT_TRUE(window->updateProgress(3));
  EXPECT_EQ(window->value(), 3);
  EXPECT_EQ(window->shownValue(), 2);
  advance(0.4);
  // Half a second after the last drawing the bar may move again. The step counts from the value 3,
  // not from the 2 on show, and so gives 4.
  EXPECT_TRUE(window->incrementProgress());
  EXPECT_EQ(window->shownValue(), 4);
  window->setValue(9);
  EXPECT_EQ(window->shownValue(), 9) << "setValue draws at once";
  // A new range starts over at its minimum: 9 would still fit between 5 and 50, but both numbers
  // become 5.
  window->setMin_max(5, 50);
  EXPECT_EQ(window->shownValue(), 5);
  EXPECT_EQ(window->value(), 5);
  // An empty prompt does not replace the title.
  window->setPrompt(pf::String());
  EXPECT_EQ(window->window()->title(), pf::String(u"Copying"));
  window->endProgress();
}

TEST_F(ProgressWindow, ALoopEndedBeforeTheWindowShowsReturnsItsCodeWithoutShowing) {
  auto window = pf::make<OZProgressWindowController>();
  ASSERT_TRUE(window->initIndeterminateWithPrompt(pf::String(u"Waiting for the add-in")));
  window->beginProgressNoCancel();
  // The loop is ended before it is run, so the code has to be kept until runModalLoop() returns
  // it. The clock has not moved, and no window is opened on the way.
  window->endModalLoop(pf::ModalResponseStop);
  EXPECT_EQ(window->runModalLoop(), pf::ModalResponseStop);
  EXPECT_TRUE(agent.asked().empty());
  window->endProgress();
}

}  // namespace
