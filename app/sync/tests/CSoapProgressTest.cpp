/*
 * Checks the adapter that passes sync status on to the engine's progress display and asks that
 * display whether to go on. A recording display collects the prompts and supplies the answer
 * through `goOn`. The adapter is shared through g_pSoapProgress, so a test has to let go of its
 * references before another display can be attached; the local smart pointers do that when a test
 * ends.
 */
#include "app/sync/Sync/CSoapProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HVServices/IProgress.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "pf/Dispatch.h"
#include "pf/EventSource.h"
#include "pf/Runtime.h"
#include "pf/test/TestRuntime.h"

namespace {

// Prompts are recorded from BeginProgress alone. The increment, update and check calls all answer
// `goOn`, so clearing it acts as the user's stop.
class RecordingProgress : public Ovalith::CBaseObject<HVServices::IProgress> {
 public:
  void BeginProgress(std::int32_t, std::int32_t, const wchar_t* prompt) noexcept override {
    prompts.push_back(prompt);
  }
  void BeginProgressNoCancel(std::int32_t, std::int32_t, const wchar_t*) noexcept override {}
  bool EndProgress() noexcept override { return true; }
  bool IncrementProgress() noexcept override { return goOn; }
  bool UpdateProgress(std::int32_t) noexcept override { return goOn; }
  bool CheckProgress() noexcept override { return goOn; }

  std::vector<std::wstring> prompts;
  bool goOn = true;
};

class CSoapProgressTest : public ::testing::Test {
 protected:
  pf::test::TestRuntime runtime;
  Ovalith::CBasePtr<RecordingProgress> engine{new RecordingProgress};
};

// Id 3 has no text of its own: it shows "Syncing..." at first, then repeats "Adding Citations..."
// once that has been shown.
TEST_F(CSoapProgressTest, MessageIdsShowTheirTextAndUnknownIdsThePromptShownLast) {
  Ovalith::CBasePtr<ISoapProgress> progress(ISoapProgress::CreateInstance(engine.get()));
  progress->SetStatusMessage(3);
  progress->SetStatusMessage(CSoapProgress::kAddingCitations);
  progress->SetStatusMessage(3);
  progress->SetStatusMessage(CSoapProgress::kAuthorizing);
  progress->SetStatusMessage(CSoapProgress::kAuthorizingAgain);
  progress->SetStatusMessage(CSoapProgress::kRetrievingAccount);
  progress->SetStatusMessage(L"Sharing the group");
  EXPECT_EQ(engine->prompts,
            (std::vector<std::wstring>{
                L"Syncing...", L"Adding Citations...", L"Adding Citations...", L"Authorizing...",
                L"Authorizing...", L"Retrieving Account Information...", L"Sharing the group"}));
}

// While an adapter lives, CreateInstance returns it and ignores the display passed in. Both
// references must go before `other` can receive a prompt.
TEST_F(CSoapProgressTest, OneAdapterLivesAtATime) {
  Ovalith::CBasePtr<RecordingProgress> other(new RecordingProgress);
  Ovalith::CBasePtr<ISoapProgress> first(ISoapProgress::CreateInstance(engine.get()));
  Ovalith::CBasePtr<ISoapProgress> second(ISoapProgress::CreateInstance(other.get()));
  EXPECT_EQ(first.get(), second.get());
  second->SetStatusMessage(L"Still the first display");
  EXPECT_EQ(engine->prompts.size(), 1u);
  EXPECT_TRUE(other->prompts.empty());
  first = nullptr;
  second = nullptr;
  EXPECT_EQ(g_pSoapProgress, nullptr);
  Ovalith::CBasePtr<ISoapProgress> third(ISoapProgress::CreateInstance(other.get()));
  third->SetStatusMessage(L"Now the other");
  EXPECT_EQ(other->prompts.size(), 1u);
}

// The posted event and the queued block both stay pending while the display says to go on. Once
// `goOn` is false, one HandleEvents call runs both and returns false.
TEST_F(CSoapProgressTest, EventsAreHandledOnlyOnceTheUserStops) {
  Ovalith::CBasePtr<ISoapProgress> progress(ISoapProgress::CreateInstance(engine.get()));
  int dispatched = 0;
  runtime.runtime().eventSource().setDispatcher([&](const pf::Event&) { ++dispatched; });
  bool replyRan = false;
  pf::dispatch::main().async([&] { replyRan = true; });
  runtime.runtime().eventSource().postQueued(pf::Event{});
  EXPECT_TRUE(progress->HandleEvents());
  EXPECT_EQ(dispatched, 0);
  EXPECT_FALSE(replyRan);
  engine->goOn = false;
  EXPECT_FALSE(progress->HandleEvents());
  EXPECT_EQ(dispatched, 1);
  EXPECT_TRUE(replyRan);
}

}  // namespace
