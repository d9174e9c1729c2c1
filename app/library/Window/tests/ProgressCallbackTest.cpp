// The progress callback the engine's long operations report to, with its window's Cancel.
#include <gtest/gtest.h>

#include "Ovalith/CBasePtr.h"
#include "app/preferences/Window/OZProgressWindowController.h"
#include "app/references/Window/IProgressCallbackImp.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Window.h"

namespace {

using pf::test::Ask;
using Refloom::IProgressCallbackImp;

constexpr const char* kSureQuestion = "Are you sure you want to cancel this operation?";

class ProgressCallback : public ::testing::Test {
 protected:
  Ovalith::CBasePtr<IProgressCallbackImp> make() {
    return Ovalith::CBasePtr<IProgressCallbackImp>(IProgressCallbackImp::CreateInstance());
  }
  // Past the moment the window shows.
  void wait() { runtime.clock().advance(OZProgressWindowController::kShowDelay + 0.1); }

  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
};

TEST_F(ProgressCallback, BeginsMakeOneWindowThatFollowsTheRangeAndTheTitle) {
  auto progress = make();
  EXPECT_EQ(progress->RefCount(), 1);
  progress->BeginProgress(0, 0, L"Sorting");
  OZProgressWindowController* window = progress->progressWindowController();
  ASSERT_TRUE(window);
  EXPECT_TRUE(progress->IsIndeterminate());
  EXPECT_EQ(window->window()->title().displayUtf8(), "Sorting");

  progress->BeginProgress(0, 10, L"Copying");
  EXPECT_EQ(progress->progressWindowController(), window);
  EXPECT_FALSE(progress->IsIndeterminate());
  EXPECT_EQ(window->window()->title().displayUtf8(), "Copying");
  EXPECT_EQ(progress->value(), 0);
  for (int i = 0; i < 10; ++i)
    EXPECT_TRUE(progress->IncrementProgress());
  EXPECT_EQ(progress->value(), 10);
  progress->SetStatusMessage(nullptr);
  EXPECT_EQ(window->window()->title().displayUtf8(), "Copying");
  progress->SetRange(3, 3);
  EXPECT_TRUE(progress->IsIndeterminate());

  EXPECT_TRUE(progress->EndProgress());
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
    agent.expect(Ask::session(OZProgressWindowController::kNibName)).click("Cancel");
    agent.expect(Ask::alert().message(kSureQuestion)).click(c.answer);
    EXPECT_EQ(progress->IncrementProgress(), c.goesOn) << c.answer;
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
  EXPECT_TRUE(progress->CheckProgress());
  EXPECT_EQ(cancels, 1);
  progress->StopModal(7);
  EXPECT_EQ(progress->RunModal(), 7);
}

TEST_F(ProgressCallback, WithoutAWindowTheOperationGoesOn) {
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

}  // namespace
