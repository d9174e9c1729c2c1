/*
 * Checks modal runs, modal sessions and alerts without a person at the screen. A scripted user
 * agent is told beforehand which question to expect and how to answer it; the run then turns on a
 * test clock until a button, a timer or an abort stops it with a code. Expectations therefore have
 * to be queued before the run starts. Tests that provoke a fault on purpose set expectFaults first
 * and then examine the faults collected.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pf/EventSource.h"
#include "pf/MethodTable.h"
#include "pf/RunLoop.h"
#include "pf/Timer.h"
#include "pf/UserAgent.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Panel.h"
#include "pf/ui/Window.h"
#include "platform/ui/tests/UiFixture.h"

namespace {

using pf::test::Ask;

// A dialog whose buttons end the modal run with their tags.
class Dialog : public pf::Panel {
 public:
  // Return presses "OK" and Escape presses "Cancel". Without the default, "OK" has no key, which
  // leaves an agent that presses the default button nothing to press.
  explicit Dialog(bool withDefault = true) : pf::Panel(pf::Rect(0, 0, 300, 120)) {
    setTitle(u"Choose");
    add(u"OK", 1, withDefault ? u"\r" : u"");
    add(u"Cancel", 0, u"\x1b");
    add(u"Later", 7, u"");
  }
  // The tag does double duty: it marks the button and, through endWith, becomes the code the modal
  // run returns. "OK" thus gives 1, "Cancel" 0 and "Later" 7.
  void add(const char16_t* title, long tag, std::u16string key) {
    auto b = pf::make<pf::Button>(pf::Rect(0, 0, 80, 30), title);
    b->setTag(tag);
    b->setKeyEquivalent(std::move(key));
    b->setTarget(this);
    b->setAction("endWith:");
    contentView()->addSubview(b);
  }
  void endWith(pf::Button* sender) { pf::Application::shared().stopModalWithCode(sender->tag()); }
  // Buttons send "endWith:" by name, so the name has to be listed here, on top of the panel's own
  // methods, to reach the member function.
  const pf::MethodTable& methods() const override {
    static const auto t =
        pf::MethodTable::of<Dialog>(pf::Panel::classMethods()).action("endWith:", &Dialog::endWith);
    return t;
  }
};

class ModalTest : public uitest::UiTest {};

TEST_F(ModalTest, ModalWindowRunsUntilItsButtonStopsIt) {
  struct Case {
    const char* name;
    const char* click;
    std::optional<double> afterSeconds;
    std::optional<int> atPass;
    long expected;
    double elapsed;
  };
  // The first pass comes at time 0 and the ticker causes one more each half second, so the fourth
  // pass falls at 3 × 0.5 = 1.5 seconds.
  const Case cases[] = {
      {"OK at once", "OK", {}, {}, 1, 0},
      {"Cancel after three seconds", "Cancel", 3.0, {}, 0, 3},
      {"Later at the fourth pass", "Later", {}, 4, 7, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pf::test::ScriptedUserAgent ua;
    auto& e = ua.expect(Ask::modalWindow().title(u"Choose")).click(c.click);
    if (c.afterSeconds) e.afterSeconds(*c.afterSeconds);
    if (c.atPass) e.atPass(*c.atPass);
    // Work that arrives every half second, so passes go by.
    auto& loop = t.runtime().mainRunLoop();
    // Both the timer and the empty work it posts name the modal panel mode, since that is the mode
    // the loop runs in while the dialog is up.
    auto ticker = pf::Timer::make(
        0.5, true, [&loop](pf::Timer&) { loop.perform([] {}, 0, {pf::RunLoop::ModalPanel}); });
    loop.addTimer(ticker, {pf::RunLoop::ModalPanel});
    auto dialog = pf::make<Dialog>();
    double start = t.clock().monotonic();
    EXPECT_EQ(app().runModalForWindow(*dialog), c.expected);
    EXPECT_DOUBLE_EQ(t.clock().monotonic() - start, c.elapsed);
    EXPECT_EQ(app().modalWindow(), nullptr);
    // Ending the run neither hides the dialog nor takes its key status; that is left to the
    // caller, hence the orderOut below.
    EXPECT_EQ(app().keyWindow(), dialog.get());
    // The loop outlives this case, and a repeating timer left in it would add passes to the next
    // one.
    ticker->invalidate();
    dialog->orderOut();
  }
}

TEST_F(ModalTest, TimerOfTheProgramCanEndTheRun) {
  pf::test::ScriptedUserAgent ua;
  ua.expect(Ask::modalWindow());
  auto dialog = pf::make<Dialog>();
  // Fires once after two seconds. No click is scripted, so the timer is the one thing that can end
  // this run, and stopModal gives the plain stop code instead of a button's tag.
  auto timer = pf::Timer::make(2, false, [](pf::Timer&) { pf::Application::shared().stopModal(); });
  t.runtime().mainRunLoop().addTimer(timer, {pf::RunLoop::ModalPanel});
  EXPECT_EQ(app().runModalForWindow(*dialog), pf::ModalResponseStop);
}

TEST_F(ModalTest, HeadlessAgentPressesTheDefaultButtonOrAbortsARunThatCanNeverEnd) {
  // No script is in force yet, so the fixture's own agent answers: it presses "OK" when that is
  // the default button and otherwise aborts.
  auto withDefault = pf::make<Dialog>();
  EXPECT_EQ(app().runModalForWindow(*withDefault), 1);
  auto dialog = pf::make<Dialog>(false);
  EXPECT_EQ(app().runModalForWindow(*dialog), pf::ModalResponseAbort);
  // A script fails the test and aborts too.
  pf::test::ScriptedUserAgent ua;
  ua.expect(Ask::modalWindow());
  long code = 0;
  // Collects the failure the script raises, so that it can be examined here instead of failing
  // this test.
  auto failures = uitest::failuresOf([&] { code = app().runModalForWindow(*dialog); });
  EXPECT_EQ(code, pf::ModalResponseAbort);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("nothing able to arrive"), std::string::npos) << failures[0];
}

TEST_F(ModalTest, InputForOtherWindowsIsRefusedWhileAModalRunIsUp) {
  struct Clicks : pf::Window {
    int downs = 0;
    void mouseDown(const pf::Event&) override { ++downs; }
  };
  auto doc = pf::make<Clicks>();
  doc->makeKeyAndOrderFront();
  auto dialog = pf::make<Dialog>();
  pf::test::ScriptedUserAgent ua;
  ua.expect(Ask::modalWindow()).click("OK").afterSeconds(2);
  // Aimed at the document window and due after one second, while the scripted "OK" comes after
  // two, so the click arrives in the middle of the run.
  pf::Event click;
  click.type = pf::EventType::LeftMouseDown;
  click.windowNumber = doc->windowNumber();
  t.runtime().eventSource().post(click, 1);
  // Taken before the run so that one refused click shows as exactly one more beep.
  long beeps = app().beepCount();
  EXPECT_EQ(app().runModalForWindow(*dialog), 1);
  EXPECT_EQ(doc->downs, 0);
  EXPECT_EQ(app().beepCount(), beeps + 1);
  // Once the run is over the window takes clicks again.
  app().sendEvent(click);
  EXPECT_EQ(doc->downs, 1);
}

TEST_F(ModalTest, SessionsAnswerContinueUntilStoppedAndNestInnermostFirst) {
  pf::test::ScriptedUserAgent ua;
  // Expectations are matched to sessions in the order they begin: the first is for the outer one,
  // the second leaves the inner one without an answer of its own.
  ua.expect(Ask::session()).click("Cancel").atPass(3);
  ua.expect(Ask::session());
  auto outerWin = pf::make<Dialog>();
  auto innerWin = pf::make<Dialog>();
  pf::ModalSession outer = app().beginModalSessionForWindow(*outerWin);
  EXPECT_EQ(app().runModalSession(outer), pf::ModalResponseContinue);
  EXPECT_EQ(app().runModalSession(outer), pf::ModalResponseContinue);

  pf::ModalSession inner = app().beginModalSessionForWindow(*innerWin);
  EXPECT_EQ(app().modalWindow(), innerWin.get());
  expectFaults = true;
  // The refusal is reported as a fault and leaves both sessions standing, so the inner one can
  // still be stopped below.
  app().endModalSession(outer);  // not the innermost: refused
  EXPECT_EQ(faults.size(), 1u);
  // The code goes to the innermost session. It is given out by the next runModalSession and then
  // cleared, so a further call answers "continue" again.
  app().stopModalWithCode(5);
  EXPECT_EQ(app().runModalSession(inner), 5);
  EXPECT_EQ(app().runModalSession(inner), pf::ModalResponseContinue);  // reported once
  app().endModalSession(inner);
  EXPECT_TRUE(innerWin->isVisible());  // the window stays

  // This is the outer session's third pass: two came before the inner session began, and the
  // passes of the inner one in between don't count.
  EXPECT_EQ(app().runModalSession(outer), 0);  // the scripted Cancel at the third pass
  app().endModalSession(outer);
  EXPECT_EQ(app().modalWindow(), nullptr);
}

TEST_F(ModalTest, StopWithoutAModalRunIsIgnored) {
  std::vector<std::string> lines;
  t.runtime().setLogSink([&](std::string_view l) { lines.emplace_back(l); });
  app().stopModal();
  app().abortModal();
  // One log line for each of the two calls shows that a stray stop is noted without touching
  // anything else.
  EXPECT_EQ(lines.size(), 2u);
}

// A reply answers by code and a click by title. With neither, the alert is answered by its default
// button.
struct AlertCase {
  const char* name;
  std::vector<const char16_t*> buttons;
  std::optional<long> reply;
  const char* click;
  long expected;
};

TEST_F(ModalTest, AlertAnswersTheCodeOfTheChosenButton) {
  // Codes count up from 1000 in the order the buttons were added, so "Cancel" as the third gives
  // 1002. An alert without buttons behaves as if it had one.
  const AlertCase cases[] = {
      {"no buttons: OK", {}, {}, nullptr, pf::AlertFirstButtonReturn},
      {"the default", {u"Save", u"Don't Save", u"Cancel"}, {}, nullptr, 1000},
      {"the second by code", {u"Save", u"Don't Save", u"Cancel"}, 1001, nullptr, 1001},
      {"the third by title", {u"Save", u"Don't Save", u"Cancel"}, {}, "Cancel", 1002},
  };
  for (const AlertCase& c : cases) {
    SCOPED_TRACE(c.name);
    pf::test::ScriptedUserAgent ua;
    auto& e = ua.expect(Ask::alert().message(u"Save changes to the PDF?").informative(u"Or not."));
    if (c.reply) e.reply(*c.reply);
    if (c.click) e.click(c.click);
    auto alert = pf::make<pf::Alert>();
    alert->setMessageText(u"Save changes to the PDF?");
    alert->setInformativeText(u"Or not.");
    alert->setAlertStyle(pf::AlertStyle::Critical);
    for (auto* b : c.buttons)
      (void)alert->addButtonWithTitle(b);
    EXPECT_EQ(alert->runModal(), c.expected);
    ASSERT_EQ(ua.asked().size(), 1u);
    const pf::Question& q = ua.asked()[0];
    EXPECT_EQ(q.style, 2);
    // The first button gets Return whatever its title, including the one supplied when none was
    // added.
    EXPECT_EQ(q.buttons.front().keyEquivalent, "\r");
    // The case without titles has a single button, so the third may be looked at only after this
    // check.
    if (c.buttons.size() == 3) {
      EXPECT_EQ(q.buttons[2].keyEquivalent, "\x1b");
    }
  }
}

TEST_F(ModalTest, ClassicPanelAnswersOneZeroMinusOne) {
  struct Case {
    const char* name;
    // An absent title and an empty one differ: the first leaves the button out, while the second
    // makes a button with no text.
    std::optional<pf::String> def, alt, other;
    const char* click;
    long expected;
    std::vector<std::string> buttons;
  };
  const Case cases[] = {
      {"no titles: one OK", {}, {}, {}, nullptr, 1, {"OK"}},
      {"default", pf::String(u"Yes"), pf::String(u"No"), {}, "Yes", 1, {"Yes", "No"}},
      {"alternate", pf::String(u"Yes"), pf::String(u"No"), {}, "No", 0, {"Yes", "No"}},
      {"other",
       pf::String(u"Replace"),
       pf::String(u"Cancel"),
       pf::String(u"Keep Both"),
       "Keep Both",
       -1,
       {"Replace", "Cancel", "Keep Both"}},
      {"an empty alternate title is a button",
       pf::String(u"OK"),
       pf::String(u""),
       {},
       nullptr,
       1,
       {"OK", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pf::test::ScriptedUserAgent ua;
    // The message must arrive exactly as given: the percent signs are plain text and not places
    // for arguments.
    auto& e = ua.expect(Ask::alert().title(u"Refloom").message(u"50% of %d done"));
    if (c.click) e.click(c.click);
    EXPECT_EQ(pf::Alert::runClassicPanel(u"Refloom", u"50% of %d done", c.def, c.alt, c.other),
              c.expected);
    std::vector<std::string> titles;
    for (auto& b : ua.asked()[0].buttons)
      titles.push_back(b.title);
    EXPECT_EQ(titles, c.buttons);
  }
}

TEST_F(ModalTest, AlertAnswerThatNamesNoButtonIsAFault) {
  expectFaults = true;
  pf::test::ScriptedUserAgent ua;
  // Two buttons have the codes 1000 and 1001, so 1005 belongs to neither. The alert records a
  // fault that names the number and falls back to the first button.
  ua.expect(Ask::alert()).reply(1005);
  auto alert = pf::make<pf::Alert>();
  (void)alert->addButtonWithTitle(u"OK");
  (void)alert->addButtonWithTitle(u"Cancel");
  EXPECT_EQ(alert->runModal(), 1000);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("1005"), std::string::npos);
}

TEST_F(ModalTest, AnAnswerMayActWhileTheAlertIsUp) {
  pf::test::ScriptedUserAgent ua;
  pf::Window* modalDuring = nullptr;
  bool visibleDuring = false;
  // The callback runs before the answer is given, so it sees the alert as the modal window and
  // still visible. What it saw is kept in locals and checked after the run.
  ua.expect(Ask::alert().message(u"Disk full")).during([&] {
    modalDuring = app().modalWindow();
    visibleDuring = modalDuring && modalDuring->isVisible();
    // The clock moves by hand inside the callback, and the two seconds must show up as the whole
    // length of the run.
    t.clock().advance(2);
  });
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(u"Disk full");
  double start = t.clock().monotonic();
  EXPECT_EQ(alert->runModal(), 1000);
  EXPECT_EQ(modalDuring, &alert->window());
  EXPECT_TRUE(visibleDuring);
  EXPECT_FALSE(alert->window().isVisible());
  EXPECT_EQ(app().modalWindow(), nullptr);
  EXPECT_DOUBLE_EQ(t.clock().monotonic() - start, 2);
}

}  // namespace
