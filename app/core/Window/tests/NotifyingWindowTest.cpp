/*
 * Checks a window that tells the views on its responder chain about events and focus changes, and
 * lets registered controllers answer for it. The test views write into one shared journal, so
 * comparing the whole journal proves the order of calls as well as the absence of others. Views
 * are nested as inner, outer, content and window, which is the path that filters, notices and
 * actions climb. Focus has to be set first, since it decides where that climb begins.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/Window/OZNotifyingWindow.h"
#include "pf/MethodTable.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/View.h"

namespace {

// A focusable view that notes the events and notices it gets and may take events.
class NoticingView : public pf::View,
                     public OZWindowEventFilter,
                     public OZFirstResponderResignedObserver,
                     public OZFirstResponderChangedObserver {
 public:
  // The journal is only pointed to, not owned, and has to outlive the view.
  NoticingView(std::string viewName, std::vector<std::string>* journal)
      : pf::View(pf::Rect(0, 0, 50, 50)), m_name(std::move(viewName)), m_log(journal) {}
  // The answer of the filter: true takes the event, so it goes neither to the next filter nor to
  // normal dispatch.
  bool consumes = false;
  // Set to false, the view refuses focus, which makes a focus change fail on demand.
  bool accepts = true;
  bool acceptsFirstResponder() const override { return accepts; }
  bool filterWindowEvent(const pf::Event&) override {
    // Noted before the answer is given, so a consumed event still appears in the journal.
    m_log->push_back(m_name + " filter");
    return consumes;
  }
  // Does not pass the key on to the base class, so the climb of a key event ends at the view that
  // got it.
  void keyDown(const pf::Event&) override { m_log->push_back(m_name + " key"); }
  void firstResponderResigned(pf::Responder*) override { m_log->push_back(m_name + " resigned"); }
  void firstResponderChanged(pf::Responder*) override { m_log->push_back(m_name + " changed"); }

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

// A controller with one action and its validation.
class Helper : public pf::Object {
 public:
  int runs = 0;
  bool enable = false;
  void doHelp(pf::Object*) { ++runs; }
  bool validateMenuItem(pf::MenuItem&) { return enable; }
  // The table ties selector names to the functions and is built once, on first use. It extends the
  // table of the base class, so inherited selectors are still found.
  const pf::MethodTable& methods() const override {
    static const auto t = pf::MethodTable::of<Helper>(pf::Object::classMethods())
                              .action("doHelp:", &Helper::doHelp)
                              .method("validateMenuItem:", &Helper::validateMenuItem);
    return t;
  }
};

// Counts the Term Lists default action that the window sends along the chain.
class TermListsTarget : public pf::View {
 public:
  using pf::View::View;
  int runs = 0;
  bool acceptsFirstResponder() const override { return true; }
  void defaultAction(pf::Object*) { ++runs; }
  const pf::MethodTable& methods() const override {
    // Registers under the window's own constant, so the action reaches this view only if the
    // window sends that same name.
    static const auto t =
        pf::MethodTable::of<TermListsTarget>(pf::View::classMethods())
            .action(OZNotifyingWindow::kTermListsDefaultAction, &TermListsTarget::defaultAction);
    return t;
  }
};

class NotifyingWindowTest : public ::testing::Test {
 protected:
  // The members exist by the time this body runs; here they are only nested into each other.
  NotifyingWindowTest() {
    window->setContentView(content);
    content->addSubview(outer);
    outer->addSubview(inner);
  }
  pf::test::TestRuntime runtime;
  // Declared before the views that keep its address, so it is destroyed after them.
  std::vector<std::string> log;
  pf::Ref<OZNotifyingWindow> window = pf::make<OZNotifyingWindow>(pf::Rect(0, 0, 300, 200));
  pf::Ref<pf::View> content = pf::make<pf::View>(pf::Rect(0, 0, 300, 200));
  pf::Ref<NoticingView> outer = pf::make<NoticingView>("outer", &log);
  pf::Ref<NoticingView> inner = pf::make<NoticingView>("inner", &log);
};

TEST_F(NotifyingWindowTest, AnEventConsumedOnTheChainIsNeitherPassedUpNorDispatched) {
  ASSERT_TRUE(window->makeFirstResponder(inner.get()));
  // Taking focus already wrote a notice; the journal is emptied so that only the event is seen.
  log.clear();
  window->sendEvent(pf::Event::keyDown(0, u"a"));
  // All filters are asked first, from the focused view outwards, and only then does the focused
  // view get the key.
  EXPECT_EQ(log, (std::vector<std::string>{"inner filter", "outer filter", "inner key"}));
  log.clear();
  inner->consumes = true;
  window->sendEvent(pf::Event::keyDown(0, u"a"));
  EXPECT_EQ(log, std::vector<std::string>{"inner filter"});
}

TEST_F(NotifyingWindowTest, FocusNoticesReachTheNearestListenerOfEachChainOnlyOnSuccess) {
  // Nothing focused before: only the new chain hears, and only its nearest listener.
  ASSERT_TRUE(window->makeFirstResponder(inner.get()));
  // The outer view listens as well but hears nothing, because the search ends at the first
  // listener.
  EXPECT_EQ(log, std::vector<std::string>{"inner changed"});
  log.clear();
  ASSERT_TRUE(window->makeFirstResponder(outer.get()));
  // The old chain is told before the new one. Each search starts at its own view, so the inner
  // view hears of the loss and the outer one of the gain.
  EXPECT_EQ(log, (std::vector<std::string>{"inner resigned", "outer changed"}));
  log.clear();
  // The same responder again still tells both chains.
  ASSERT_TRUE(window->makeFirstResponder(outer.get()));
  EXPECT_EQ(log, (std::vector<std::string>{"outer resigned", "outer changed"}));
  log.clear();
  inner->accepts = false;
  // The refused change leaves focus where it was, and neither chain is told, not even the one that
  // would have lost it.
  EXPECT_FALSE(window->makeFirstResponder(inner.get()));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(window->firstResponder(), outer.get());
}

TEST_F(NotifyingWindowTest, TheChainWalkStopsWhenTheVisitorSaysSo) {
  std::vector<pf::Responder*> seen;
  // The visitor returns true to go on to the next responder and false to stop.
  OZNotifyingWindow::walkResponderChain_startingWith(
      [&](pf::Responder* r) {
        seen.push_back(r);
        return true;
      },
      inner.get());
  // Guards the indexing below. It sets a minimum only; what is fixed is the first three places and
  // the window at the end.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0], inner.get());
  EXPECT_EQ(seen[1], outer.get());
  EXPECT_EQ(seen[2], content.get());
  EXPECT_EQ(seen.back(), window.get());
  seen.clear();
  OZNotifyingWindow::walkResponderChain_startingWith(
      [&](pf::Responder* r) {
        seen.push_back(r);
        return false;
      },
      inner.get());
  EXPECT_EQ(seen.size(), 1u);
  // A null start is allowed: the walk simply has nothing to visit.
  OZNotifyingWindow::walkResponderChain_startingWith([&](pf::Responder*) { return true; }, nullptr);
}

TEST_F(NotifyingWindowTest, ARegisteredControllerAnswersForTheWindowUntilItLeaves) {
  auto helper = pf::make<Helper>();
  const pf::Selector help("doHelp:");
  EXPECT_FALSE(window->respondsTo(help));
  window->addAlternateViewController(helper.get());
  // Adding the same controller again is ignored, so there is one entry and, below, one run per
  // action.
  window->addAlternateViewController(helper.get());
  EXPECT_EQ(window->alternateViewControllers().size(), 1u);
  EXPECT_TRUE(window->respondsTo(help));
  EXPECT_TRUE(window->performAction(help, pf::Value()));
  EXPECT_EQ(helper->runs, 1);

  pf::MenuItem helpItem(u"Help", help);
  pf::MenuItem closeItem(u"Close", pf::Selector("performClose:"));
  // Implementing the action is not enough to enable the item; the controller's own validation has
  // the say.
  EXPECT_FALSE(window->validateMenuItem(helpItem));
  helper->enable = true;
  EXPECT_TRUE(window->validateMenuItem(helpItem));
  // An action no controller implements is the window's own.
  EXPECT_TRUE(window->validateMenuItem(closeItem));

  // One removal undoes both additions, since the second was never stored.
  window->removeAlternateViewController(helper.get());
  EXPECT_TRUE(window->alternateViewControllers().empty());
  EXPECT_FALSE(window->respondsTo(help));
  EXPECT_FALSE(window->performAction(help, pf::Value()));
  // Removing a controller that is no longer registered does nothing.
  window->removeAlternateViewController(helper.get());
}

TEST_F(NotifyingWindowTest, CommandOneAloneRunsTheTermListsDefaultAction) {
  auto target = pf::make<TermListsTarget>(pf::Rect(0, 0, 10, 10));
  content->addSubview(target);
  window->makeKeyAndOrderFront();
  // The action is sent along the chain from the focused view, so the target needs focus to receive
  // it.
  ASSERT_TRUE(window->makeFirstResponder(target.get()));
  // Caps Lock is a state and not a chosen modifier, so it must not spoil the shortcut.
  constexpr std::uint64_t kCapsLock = 0x10000;
  struct Case {
    std::u16string chars;
    std::uint64_t modifiers;
    bool handled;
  };
  // Command has to be the only real modifier and "1" the only character. Shift or Option beside
  // it, another modifier instead of it, or an empty text leaves the event unhandled.
  const Case cases[] = {
      {u"1", pf::CommandKeyMask, true},
      {u"1", pf::CommandKeyMask | kCapsLock, true},
      {u"1", pf::CommandKeyMask | pf::ShiftKeyMask, false},
      {u"1", pf::ControlKeyMask, false},
      {u"1", pf::OptionKeyMask, false},
      {u"1", pf::CommandKeyMask | pf::OptionKeyMask, false},
      {u"2", pf::CommandKeyMask, false},
      {u"", pf::CommandKeyMask, false},
  };
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.modifiers));
    // The key code is 18 in each case, even for "2" and the empty text, so it is the characters
    // that decide.
    pf::Event e = pf::Event::keyDown(18, c.chars, c.modifiers);
    EXPECT_EQ(window->performKeyEquivalent(e), c.handled);
    expected += c.handled ? 1 : 0;
    // The total is compared after each case, which ties a wrong run to the case that caused it.
    EXPECT_EQ(target->runs, expected);
  }
  window->close();
}

}  // namespace
