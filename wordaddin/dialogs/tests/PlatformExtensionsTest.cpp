// The add-in's additions to the platform: a delayed call that later ones of its kind replace,
// and an alert's two texts from one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pf/MethodTable.h"
#include "pf/Perform.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Alert.h"
#include "wordaddin/dialogs/PlatformExtensions.h"

namespace {

// Stands in as the target of the delayed calls: each run of the action adds one entry to times.
// The method table extends the base object's with "called:", so the call made by selector name
// ends up in the C++ member below.
class Calls : public pf::Object {
 public:
  // Without a clock a call is still counted, with time 0.
  void called(pf::Object*) { times.push_back(clock ? clock() : 0); }
  const pf::MethodTable& methods() const override {
    static const auto table =
        pf::MethodTable::of<Calls>(pf::Object::classMethods()).action("called:", &Calls::called);
    return table;
  }
  std::function<double()> clock;
  std::vector<double> times;
};

TEST(CoalescedPerform, ABurstRunsOnceTheDelayAfterTheLastCallAndEachObjectHasItsOwn) {
  pf::test::TestRuntime runtime;
  auto calls = pf::make<Calls>();
  double now = 0;
  calls->clock = [&now] { return now; };
  const pf::Selector selector("called:");
  const pf::Value first(pf::Ref<pf::Object>(pf::make<pf::Object>()));
  const pf::Value second(pf::Ref<pf::Object>(pf::make<pf::Object>()));
  for (int i = 0; i < 3; ++i) {
    // The three calls come at 0, 0.1 and 0.2 s, and the loop leaves the clock at 0.3 s. Each call
    // waits 0.5 s, so none is due inside the loop, and replacing the pending one starts the wait
    // again.
    CocoaDialogs::coalescedPerformSelector_withObject_afterDelay(*calls, selector, first, 0.5);
    runtime.driver().runFor(0.1);
    now += 0.1;
  }
  EXPECT_TRUE(calls->times.empty());
  for (int i = 0; i < 6; ++i) {
    // The loop runs before the clock moves on, so a call firing within a slice reads the time at
    // which that slice began. The call due at 0.7 s may therefore record 0.6, which the tolerance
    // of 0.11 allows for.
    runtime.driver().runFor(0.1);
    now += 0.1;
  }
  ASSERT_EQ(calls->times.size(), 1u);
  EXPECT_NEAR(calls->times[0], 0.7, 0.11) << "0.5 s after the third call, at 0.2 s";

  // Two objects that differ are two calls.
  calls->times.clear();
  // Target, selector and delay are the same as in the next call. Only the object differs, and that
  // alone must keep the second from replacing the first.
  CocoaDialogs::coalescedPerformSelector_withObject_afterDelay_inModes(*calls, selector, first, 0.2,
                                                                       {pf::RunLoop::Common});
  CocoaDialogs::coalescedPerformSelector_withObject_afterDelay_inModes(*calls, selector, second,
                                                                       0.2, {pf::RunLoop::Common});
  runtime.driver().runFor(0.5, pf::RunLoop::ModalPanel);
  EXPECT_EQ(calls->times.size(), 2u) << "in a modal run as well";
}

TEST(AlertTexts, TheFirstPairOfCarriageReturnsSplitsMessageFromDetails) {
  struct Case {
    std::u16string text, message, informative;
  };
  const std::vector<Case> cases = {
      {u"Save first?\r\rThe copy keeps the fields.", u"Save first?", u"The copy keeps the fields."},
      {u"One\r\rTwo\r\rThree", u"One", u"Two\r\rThree"},
      {u"Only a message", u"Only a message", u""},
      {u"One line\rthen another", u"One line\rthen another", u""},
      {u"\r\rAll details", u"", u"All details"},
  };
  for (const Case& c : cases) {
    auto alert = pf::make<pf::Alert>();
    // Only a double carriage return splits, and the pair itself is dropped. Later pairs stay in
    // the details, a single return stays in the message, and a pair at the very start leaves the
    // message empty.
    CocoaDialogs::OZAlertHelpers::setMessageAndInformativeText(*alert, pf::String(c.text));
    EXPECT_EQ(alert->messageText().units(), c.message);
    EXPECT_EQ(alert->informativeText().units(), c.informative);
  }
  // The bundle has no icon file beside this test: the alert keeps its own.
  auto alert = pf::make<pf::Alert>();
  CocoaDialogs::OZAlertHelpers::setServerIcon(*alert);
  EXPECT_EQ(alert->icon(), nullptr);
}

}  // namespace
